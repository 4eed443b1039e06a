#include "funcsupport.h"

#include "vexarelease/osrelease.h"

#include <QFile>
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

} // namespace functest
