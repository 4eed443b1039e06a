#pragma once
// Helpers of the vexafunc tests: fakes of the window interfaces, a log reader and a console
// catcher.
#include "vexafunc/interfaces.h"

#include <QString>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <functional>
#include <memory>

namespace functest {

// Records every status it is sent.
class RecordingStatusLine : public StepStatusLine {
public:
    void Show_result_icon(const QString &status = QString()) override { statuses << status; }
    QStringList statuses;
};

// A start window with a fixed table that records its rollback reports.
class FakeWindow : public ActionWindow {
public:
    UserTableSnapshot userTableSnapshot() const override { return table; }
    void StartWindow_Rollbacking(bool successfull) override { reports << successfull; }

    UserTableSnapshot table;
    QVector<bool> reports;
};

// One log entry: the level name and the message (continuation lines included).
struct LogEntry {
    QString level;
    QString message;
};

// Opens the process log in a temporary data folder with debug lines, and reads what was
// written since the last mark().
class LogReader {
public:
    LogReader();
    ~LogReader();
    void mark();
    QVector<LogEntry> entries() const;
    // "LEVEL message" per entry, for compact comparisons.
    QStringList lines() const;
    QString dataPath() const; // the data folder, with a trailing "/"

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    qint64 m_offset = 0;
};

// Lines printed on standard output while `body` runs.
QStringList captureConsole(const std::function<void()> &body);

// The programs that read what the steps write, run on a written file (Debian packages that
// scripts/install-deps.sh installs for the tests).
struct ReaderResult {
    int exitStatus = -1; // -1: the program could not be run
    QString output;
    QString errors;
};
ReaderResult runReader(const QString &program, const QStringList &arguments,
                       const QStringList &environment = QStringList());
// "dash -n FILE": empty when the shell parses the file, else its message.
QString shellSyntaxError(const QString &path);
// The value of the variable `name` after dash sources the file (". FILE"), as update-grub and
// the initramfs hooks read their settings.
QString sourcedValue(const QString &path, const QString &name);
// GRUB_TIMEOUT as update-grub gets it from `folder`/grub and `folder`/grub.d/*.cfg (the sandbox's
// grubsettings.sh, which the update-grub stand-in uses too).
QString updateGrubTimeout(const QString &folder = QStringLiteral("/etc/default"));

// libpam's reading of a PAM file. The text stands as a service in a private configuration folder
// beside the files of `includes` (name -> text; libpam takes @include only with a full path:
// "{folder}" in a text stands for the folder). Every module becomes
// pam_permit.so, except `traced`, which becomes pam_exec.so running echo, so that the arguments
// libpam hands that rule come back as a line. Each of the four stacks runs once for root.
struct PamReading {
    // The result of pam_authenticate, pam_acct_mgmt, pam_chauthtok and pam_open_session (0 is
    // PAM_SUCCESS; a rule libpam cannot read makes its stack fail); -1: pam_start failed.
    int auth = -1, account = -1, password = -1, session = -1;
    // The arguments of the traced rules of each stack, one line per rule run.
    QStringList authArguments, passwordArguments;
    bool accepted() const { return auth == 0 && account == 0 && password == 0 && session == 0; }
    QString describe() const;
};
PamReading readWithLibpam(const QString &text, const QString &traced = QString(),
                          const QMap<QString, QString> &includes = QMap<QString, QString>());

} // namespace functest
