#include "protectsupport.h"

#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace protecttest {
namespace {

QTemporaryDir *dataFolder()
{
    static QTemporaryDir dir;
    return &dir;
}

qint64 &logMark()
{
    static qint64 offset = 0;
    return offset;
}

QString logPath() { return dataFolder()->path() + QStringLiteral("/VeXA.log"); }

bool runQuietly(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

void setUpSystem()
{
    vexatest::requireSandbox();
    OSRelease::release = OSRelease::Release_defining();
    vexadata::initialise();
    PARAMS::debug = true;
    OSRelease::Logging_and_env((dataFolder()->path() + QStringLiteral("/")).toStdString());
    markLog();
}

double release() { return OSRelease::release; }

void markLog() { logMark() = QFileInfo(logPath()).size(); }

QStringList logLines()
{
    QFile file(logPath());
    QStringList result;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(logMark()))
        return result;
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression head(
        QStringLiteral("^# (DEBUG|INFO|ERROR|CRITICAL) \\[[^\\]]*\\] <\\d+> "),
        QRegularExpression::MultilineOption);
    QVector<QRegularExpressionMatch> heads;
    QRegularExpressionMatchIterator it = head.globalMatch(text);
    while (it.hasNext())
        heads << it.next();
    for (int i = 0; i < heads.size(); ++i) {
        const int start = heads[i].capturedEnd();
        const int end = i + 1 < heads.size() ? heads[i + 1].capturedStart() : text.size();
        QString message = text.mid(start, end - start);
        if (message.endsWith(QLatin1String(" \n")))
            message.chop(2);
        result << heads[i].captured(1) + QLatin1Char(' ') + message;
    }
    return result;
}

bool logHas(const QString &line) { return logLines().contains(line); }

QStringList logStartingWith(const QString &prefix)
{
    QStringList result;
    for (const QString &line : logLines())
        if (line.startsWith(prefix))
            result << line;
    return result;
}

QStringList captureConsole(const std::function<void()> &body)
{
    std::fflush(stdout);
    char name[] = "/tmp/protect-console-XXXXXX";
    const int file = ::mkstemp(name);
    if (file < 0)
        throw std::runtime_error("mkstemp failed");
    ::unlink(name);
    const int saved = ::dup(1);
    ::dup2(file, 1);
    auto restore = [&] {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
    };
    try {
        body();
    } catch (...) {
        restore();
        ::close(file);
        throw;
    }
    restore();
    QByteArray bytes;
    ::lseek(file, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, int(got));
    ::close(file);
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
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
    m.mode = st.st_mode & 07777;
    m.uid = st.st_uid;
    m.gid = st.st_gid;
    return m;
}

ReadOnlyFolder::ReadOnlyFolder(const QString &folder) : m_folder(folder)
{
    QDir().mkpath(folder);
    if (!runQuietly(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}))
        return;
    m_ok = runQuietly(QStringLiteral("mount"),
                      {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), folder, folder});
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
    QFile::rename(m_path, m_path + QStringLiteral(".away"));
}

MissingTool::~MissingTool() { QFile::rename(m_path + QStringLiteral(".away"), m_path); }

} // namespace protecttest
