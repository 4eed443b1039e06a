#include "funcsupport.h"

#include "vexarelease/osrelease.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace functest {

LogReader::LogReader() : m_dir(std::make_unique<QTemporaryDir>())
{
    PARAMS::debug = true;
    OSRelease::Logging_and_env((m_dir->path() + QStringLiteral("/")).toStdString());
    mark();
}

LogReader::~LogReader() = default;

QString LogReader::dataPath() const
{
    return m_dir->path() + QStringLiteral("/");
}

void LogReader::mark()
{
    m_offset = QFile(dataPath() + QStringLiteral("VeXA.log")).size();
}

QVector<LogEntry> LogReader::entries() const
{
    QFile file(dataPath() + QStringLiteral("VeXA.log"));
    QVector<LogEntry> result;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_offset))
        return result;
    const QString text = QString::fromUtf8(file.readAll());
    // "# LEVEL [dd.mm.yyyy hh:mm] <line> message " - a message may run over several lines.
    static const QRegularExpression head(
        QStringLiteral("^# (DEBUG|INFO|ERROR|CRITICAL) \\[\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d\\] <\\d+> "),
        QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator it = head.globalMatch(text);
    QVector<QRegularExpressionMatch> heads;
    while (it.hasNext())
        heads << it.next();
    for (int i = 0; i < heads.size(); ++i) {
        const int start = heads[i].capturedEnd();
        const int end = i + 1 < heads.size() ? heads[i + 1].capturedStart() : text.size();
        QString message = text.mid(start, end - start);
        if (message.endsWith(QLatin1String(" \n")))
            message.chop(2);
        result.push_back({heads[i].captured(1), message});
    }
    return result;
}

QStringList LogReader::lines() const
{
    QStringList result;
    for (const LogEntry &entry : entries())
        result << entry.level + QLatin1Char(' ') + entry.message;
    return result;
}

QStringList captureConsole(const std::function<void()> &body)
{
    std::fflush(stdout);
    char name[] = "/tmp/vexafunc-console-XXXXXX";
    const int file = ::mkstemp(name);
    if (file < 0)
        throw std::runtime_error("mkstemp failed");
    ::unlink(name);
    const int saved = ::dup(1);
    ::dup2(file, 1);
    try {
        body();
    } catch (...) {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(file);
        throw;
    }
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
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

ReaderResult runReader(const QString &program, const QStringList &arguments, const QStringList &environment)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ReaderResult result;
    if (!process.waitForStarted() || !process.waitForFinished(60000)) {
        result.errors = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString shellSyntaxError(const QString &path)
{
    const ReaderResult result = runReader(QStringLiteral("/bin/dash"), {QStringLiteral("-n"), path});
    return result.exitStatus == 0 ? QString() : result.errors.trimmed() + QStringLiteral(" (status ") +
                                                    QString::number(result.exitStatus) + QLatin1Char(')');
}

QString sourcedValue(const QString &path, const QString &name)
{
    // The name goes in as an argument: the value is read with eval of a fixed text.
    const ReaderResult result = runReader(
        QStringLiteral("/bin/dash"),
        {QStringLiteral("-c"), QStringLiteral(". \"$1\" >/dev/null 2>&1; eval \"printf '%s' \\\"\\${$2}\\\"\""),
         QStringLiteral("dash"), path, name});
    return result.output;
}

} // namespace functest
