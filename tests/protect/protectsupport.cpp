#include "protectsupport.h"

#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace protecttest {
namespace {

// The log of the process, opened by setUpSystem().
std::unique_ptr<functest::LogReader> &logReader()
{
    // A single reader serves the whole process; each setUpSystem() replaces it, and calling a log
    // helper before the first setUpSystem() dereferences a null pointer.
    static std::unique_ptr<functest::LogReader> reader;
    return reader;
}

bool runQuietly(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // The wait has no timeout, and success requires a normal exit with code 0; a crash or a failed
    // start counts as failure.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

void setUpSystem()
{
    vexatest::requireSandbox();
    OSRelease::release = OSRelease::Release_defining();
    vexadata::initialise();
    logReader() = std::make_unique<functest::LogReader>();
}

double release() { return OSRelease::release; }

void markLog() { logReader()->mark(); }

QStringList logLines() { return logReader()->lines(); }

bool logHas(const QString &line) { return logLines().contains(line); }

QStringList logStartingWith(const QString &prefix)
{
    QStringList result;
    for (const QString &line : logLines())
        if (line.startsWith(prefix))
            result << line;
    return result;
}

void verifyStepFailure(const QString &action, const RecordingStatusLine &line,
                       const QStringList &console, const QString &message)
{
    QCOMPARE(line.statuses, QStringList({QStringLiteral("fine"), QStringLiteral("failure")}));
    const QString head = QStringLiteral("Module ") + action + QStringLiteral(" ошибка: ");
    const QStringList errors = logStartingWith(QStringLiteral("ERROR ") + head);
    // Exactly one matching error entry must be logged, and it may carry more text after the
    // message.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("ERROR ") + head + message),
             qPrintable(errors.first()));
    // The console lines are joined with newlines so that a message spanning several lines can
    // still match.
    QVERIFY(console.join(QLatin1Char('\n')).contains(head + message));
}

QStringList journal()
{
    QStringList result;
    for (const QStringList &call : vexatest::journalCalls())
        result << call.join(QLatin1Char(' '));
    return result;
}

void resetPlatform()
{
    vexatest::resetStandins();
    QDir(QStringLiteral("/var/lib/vexa-sandbox/services")).removeRecursively();
}

bool putFile(const QString &path, const QByteArray &content, int mode)
{
    return vexatest::writeFile(path, content, mode);
}

void removeFile(const QString &path)
{
    // A symlink to a folder is unlinked, but a real folder is left alone; unlink errors are
    // ignored, so a missing file is not a failure.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        return;
    ::unlink(QFile::encodeName(path).constData());
}

Meta meta(const QString &path)
{
    Meta m;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return m;
    m.exists = true;
    // The 07777 mask keeps the permission bits plus setuid, setgid and sticky, and drops the
    // file-type bits; when stat fails, the result keeps exists false and all fields zero.
    m.mode = st.st_mode & 07777;
    m.uid = st.st_uid;
    m.gid = st.st_gid;
    return m;
}

ReadOnlyFolder::ReadOnlyFolder(const QString &folder) : m_folder(folder)
{
    QDir().mkpath(folder);
    // Bind-mounting the folder onto itself comes first, because the read-only remount applies to
    // that bind.
    if (!runQuietly(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}))
        return;
    m_ok = runQuietly(QStringLiteral("mount"),
                      {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), folder, folder});
    // If the remount fails, the bind is undone; m_ok stays false so the destructor does not
    // unmount a second time.
    if (!m_ok)
        runQuietly(QStringLiteral("umount"), {folder});
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_ok)
        runQuietly(QStringLiteral("umount"), {m_folder});
}

MissingTool::MissingTool(const QString &tool)
    : m_path(QStringLiteral("/usr/local/sbin/") + tool)
{
    // The rename's result is not checked, and the destructor moves the file back whether or not it
    // was moved away.
    QFile::rename(m_path, m_path + QStringLiteral(".away"));
}

MissingTool::~MissingTool() { QFile::rename(m_path + QStringLiteral(".away"), m_path); }

} // namespace protecttest
