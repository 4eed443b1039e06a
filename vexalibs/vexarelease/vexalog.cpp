// The process-wide log: serialised, one whole line per message, flushed as it is written.
#include "vexarelease/vexalog.h"
#include "vexarelease/files.h"
#include "vexarelease/internal.h"
#include "vexarelease/unwind.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexalog {

namespace {

std::mutex logMutex;
int logFd = -1;                    // -1 until the set-up
bool debugLayout = false;
Level threshold = Level::Info;

const char* levelName(Level level)
{
    switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Error: return "ERROR";
    case Level::Critical: return "CRITICAL";
    }
    return "INFO";
}

std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M", &local);
    return std::string(buf, n);
}

// The text on one line: line breaks, tabs and the other control characters (C0, DEL, and C1
// in UTF-8) escaped, "\n", "\r", "\t" or "\xHH" per byte. Everything else is kept as it is, and
// so are line breaks at the very end: they only add empty lines, on which nothing follows.
std::string oneLine(const std::string& text)
{
    const std::size_t end = text.find_last_not_of('\n') + 1;   // 0 when only line breaks
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto hex = [&](unsigned char c) {
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 0xF];
    };
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            hex(c);
        } else if (c == 0xC2 && i + 1 < end
                   && static_cast<unsigned char>(text[i + 1]) >= 0x80
                   && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            hex(c);
            hex(static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    out.append(text, end, std::string::npos);
    return out;
}

// Writes the whole text with as few calls as the kernel allows; false on failure.
bool writeAll(int fd, const std::string& text, int& err)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void emit(Level level, int line, const std::string& message, const std::string* details)
{
    std::lock_guard<std::mutex> lock(logMutex);
    if (logFd < 0) {
        // Before the set-up only errors reach the console, in the bare "LEVEL:root:msg" form.
        if (level != Level::Error && level != Level::Critical)
            return;
        std::string text = std::string(levelName(level)) + ":root:" + message;
        if (details && !details->empty())
            text += "\n" + *details;
        text += '\n';
        int err = 0;
        writeAll(2, text, err);
        return;
    }
    if (level < threshold)
        return;
    std::string text = "# ";
    text += levelName(level);
    text += " [" + timeStamp() + "]";
    if (debugLayout)
        text += " <" + std::to_string(line) + "> " + oneLine(message) + " ";
    else
        text += "  " + oneLine(message);
    if (details && !details->empty())
        text += "\n" + oneLine(*details);
    text += '\n';
    int err = 0;
    if (!writeAll(logFd, text, err)) {
        const std::string report =
            vexarelease::systemError(err, "VeXA.log: message lost") + "\n";
        writeAll(2, report, err);
    }
}

} // namespace

void write(Level level, int line, const std::string& message)
{
    try {
        emit(level, line, message, nullptr);
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        // Anything else: logging never fails towards its caller.
    }
}

void writeException(int line, const std::string& message, const std::string& details)
{
    try {
        emit(Level::Error, line, message, &details);
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
    }
}

void reset()
{
    std::lock_guard<std::mutex> lock(logMutex);
    if (logFd >= 0)
        ::close(logFd);
    logFd = -1;
    debugLayout = false;
    threshold = Level::Info;
}

namespace detail {

void open(const std::string& file, bool debug)
{
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, fileMode);
    if (fd < 0)
        throw std::runtime_error(vexarelease::systemError(errno, file));
    // A log of ours that an older version left readable to others (0644) becomes owner-only.
    struct stat st;
    if (::fstat(fd, &st) != 0
        || (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777 & ~fileMode) != 0
            && ::fchmod(fd, fileMode) != 0)) {
        const int err = errno;
        ::close(fd);
        throw std::runtime_error(vexarelease::systemError(err, file));
    }
    std::lock_guard<std::mutex> lock(logMutex);
    if (logFd >= 0)
        ::close(logFd);
    logFd = fd;
    debugLayout = debug;
    threshold = debug ? Level::Debug : Level::Info;
}

} // namespace detail

} // namespace vexalog
