#pragma once
// Helpers of the OS protection tests: set-up inside the sandbox, the log and the console as text,
// file metadata, read-only mounts. The status line, start window and console catcher are those of
// the vexafunc tests.
#include "../func/funcsupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace protecttest {

// Refuses to run outside the sandbox, then sets the release from /etc/lsb-release, the shared
// data and ParseCom for it, and opens the log (debug threshold) in a temporary data folder.
void setUpSystem();

// The release the sandbox simulates: 1.4, 1.5 or 1.6.
double release();

using functest::captureConsole;
using functest::FakeWindow;
using functest::RecordingStatusLine;

// The log written since mark(): "LEVEL message" per entry (a message may hold line breaks).
void markLog();
QStringList logLines();
// True when some entry since mark() equals `line`.
bool logHas(const QString &line);
// Entries since mark() that start with `prefix`, in order.
QStringList logStartingWith(const QString &prefix);

// Checks the wrapper's report of the step `action` that failed while running with `line` and
// printing `console`: the line marked "fine" then "failure", and one logged entry
// "ERROR Module <action> ошибка: <message>..." whose text the console shows too. A caller that
// checks more afterwards returns first when QTest::currentTestFailed().
void verifyStepFailure(const QString &action, const RecordingStatusLine &line,
                       const QStringList &console, const QString &message);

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
