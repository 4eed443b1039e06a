#pragma once
// The update worker: one run of the update procedure (vexafunc/steps/update/update.h) on values
// taken in the GUI thread. What the run reports and finds comes back as queued signals; the worker
// touches no widget and nothing shared.
#include "vexafunc/steps/update/update.h"

#include <QMetaType>
#include <QString>
#include <QThread>

Q_DECLARE_METATYPE(vexafunc::update::Step)
Q_DECLARE_METATYPE(vexafunc::update::Result)

namespace Threads {

// Logs its start, runs the procedure once and logs its end, also after an error that left the
// procedure (logged and sent as failed()). A new object per start.
class Updating : public QThread {
    Q_OBJECT

public:
    explicit Updating(vexafunc::update::Request request);

signals:
    // A step line's mark: "fine", "pass" or "failure".
    void stepMarked(vexafunc::update::Step step, const QString &status);
    // true while the image is copied and its checksum taken, then false.
    void checksumWait(bool waiting);
    // A check stopped the run, or an error left the procedure: the text for the window's panel.
    void failed(const QString &text);
    // The procedure has returned (no error left it): how it ended and what it found.
    void ranThrough(const vexafunc::update::Result &result);

protected:
    void run() override;

private:
    const vexafunc::update::Request m_request;
};

} // namespace Threads
