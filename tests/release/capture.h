#pragma once
// Small helpers of the release tests: capturing a standard stream, unprivileged file access,
// reading the log.
#include "support/sandbox.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>

#include <sys/fsuid.h>
#include <unistd.h>

namespace releasetest {

// The time stamp of a log line, "[dd.mm.yyyy hh:mm]".
inline const QString datePattern = QStringLiteral(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d\])");

// The lines of a text file, without their line breaks.
inline QStringList lines(const QString& path)
{
    QString text = vexatest::readTextFile(path);
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// Whole-line match of a normal-layout line.
inline bool isNormalLine(const QString& line, const QString& level, const QString& message)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(
        "# " + level + " " + datePattern + "  " + QRegularExpression::escape(message)));
    return re.match(line).hasMatch();
}

// Sends file descriptor 1 or 2 into a temporary file until finish() (or destruction).
class FdCapture {
public:
    explicit FdCapture(int fd) : m_fd(fd)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_file.open();
        m_saved = ::dup(m_fd);
        ::dup2(m_file.handle(), m_fd);
    }
    ~FdCapture() { finish(); }

    // Restores the stream and returns what was written to it.
    QByteArray finish()
    {
        if (m_saved >= 0) {
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(m_saved, m_fd);
            ::close(m_saved);
            m_saved = -1;
            m_file.seek(0);
            m_text = m_file.readAll();
        }
        return m_text;
    }

private:
    int m_fd;
    int m_saved = -1;
    QTemporaryFile m_file;
    QByteArray m_text;
};

// File access checked as the user "nobody" while it lives (root would pass every check).
// Affects only the file-system identity of this thread.
class Unprivileged {
public:
    Unprivileged()
    {
        if (::geteuid() == 0) {
            ::setfsgid(65534);
            ::setfsuid(65534);
            m_active = true;
        }
    }
    ~Unprivileged()
    {
        if (m_active) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool m_active = false;
};

} // namespace releasetest
