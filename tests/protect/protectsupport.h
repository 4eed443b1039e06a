#pragma once
// Helpers of the OS protection tests: set-up inside the sandbox, a recording status line, a fake
// start window, the log and the console as text, file metadata, read-only mounts.
#include "vexafunc/interfaces.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <functional>
#include <memory>

#include <sys/types.h>

namespace protecttest {

// Refuses to run outside the sandbox, then sets the release from /etc/lsb-release, the shared
// data and ParseCom for it, and opens the log (debug threshold) in a temporary data folder.
void setUpSystem();

// The release the sandbox simulates: 1.4, 1.5 or 1.6.
double release();

class RecordingStatusLine : public StepStatusLine {
public:
    void Show_result_icon(const QString &status = QString()) override { statuses << status; }
    QStringList statuses;
};

class FakeWindow : public ActionWindow {
public:
    UserTableSnapshot userTableSnapshot() const override { return UserTableSnapshot(); }
    void StartWindow_Rollbacking(bool successfull) override { reports << successfull; }
    QVector<bool> reports;
};

// The log written since mark(): "LEVEL message" per entry (a message may hold line breaks).
void markLog();
QStringList logLines();
// True when some entry since mark() equals `line`.
bool logHas(const QString &line);
// Entries since mark() that start with `prefix`, in order.
QStringList logStartingWith(const QString &prefix);

// Lines printed on standard output while `body` runs.
QStringList captureConsole(const std::function<void()> &body);

// The stand-in calls since the journal was last cleared, each as one line of words joined by
// blanks ("update-grub", "systemctl status gpm.service").
QStringList journal();

// Resets the stand-ins (journal, failure switches) and the shared service database.
void resetPlatform();

// Writes a fixture, making folders; false when it cannot.
bool putFile(const QString &path, const QByteArray &content, int mode = 0644);
// Removes a file if it exists (never a folder).
void removeFile(const QString &path);

struct Meta {
    bool exists = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
Meta meta(const QString &path); // follows links

// Mounts `folder` read-only on itself for the lifetime of the object.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &folder);
    ~ReadOnlyFolder();
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    bool m_ok = false;
};

// Moves a stand-in out of PATH for the lifetime of the object, so that the shell reports it as
// not found.
class MissingTool {
public:
    explicit MissingTool(const QString &tool);
    ~MissingTool();

private:
    QString m_path;
};

} // namespace protecttest
