#pragma once
// Small helpers of the release tests: capturing a standard stream, unprivileged file access.
#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>

#include <sys/fsuid.h>
#include <unistd.h>

namespace releasetest {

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
