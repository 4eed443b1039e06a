#pragma once
// The update from a disc image: the procedure and its worker. The procedure checks the
// installation disc and the image, compares the image's checksum with the reference, mounts the
// image, registers it with apt-cdrom and runs the upgrade and the repair of dependencies in two
// terminal windows, appending the package tools' output to "Update.log" in the install folder.
#include "vexafunc/interfaces.h"

#include <QPointer>
#include <QString>
#include <QThread>

#include <chrono>
#include <memory>
#include <optional>

class UpdateSubwindow;

// What one run works on, taken in the GUI thread when "Запуск" is pressed: the image path and
// the skip box as they stood then, the window that started the run and relays of its three step
// lines (made in the GUI thread). The run reports to that window only, while it exists.
struct UpdateRun {
    QString image;
    bool skipHash = false;
    QPointer<UpdateSubwindow> window;
    std::shared_ptr<StepStatusLine> hashLine;
    std::shared_ptr<StepStatusLine> mountLine;
    std::shared_ptr<StepStatusLine> updateLine;
};

// One update run, in the worker's thread. Every widget change (marks, panels, veils, the update
// window's visibility) is queued to the GUI thread in the order it is made; the call never
// waits for one. Returns 1 when a check stops the run: no installation disc, no image file, a
// checksum that does not match (or cannot be taken); nothing when the run went on to its end,
// whatever the mount and upgrade blocks did (their marks tell).
std::optional<int> Updating(const UpdateRun &run);

// The name the image is registered under with apt-cdrom: group 1 of the first match of
// "/(\d{6,8}\w\w\d{2}).*\." in "/" + the file name, else in the whole path, else
// MainData::Updates::last_upd.
QString updateName(const QString &image);

// The time stamp of the update log's header: YYYY-MM-DD HH:MM:SS.ffffff in local time, without
// the point and the fraction when the microseconds are zero.
QString updateLogStamp(std::chrono::system_clock::time_point when);

namespace Threads {

// The update worker: logs its start, runs the procedure once and logs its end, also after an
// error that left the procedure (logged). Runs once; made and started by the update window.
class Updating : public QThread {
    Q_OBJECT

public:
    explicit Updating(UpdateRun run);

protected:
    void run() override;

private:
    const UpdateRun m_run;
};

} // namespace Threads
