#pragma once
// The process-wide log: one file for every thread, written line by line.
#include <string>
#include <string_view>
#include <type_traits>

namespace vexalog {

enum class Level { Debug, Info, Error, Critical };

// Writes one message issued at source line `line` as one line: its control characters are
// escaped ("\n", "\t", "\x1b", ...), so no text starts a line of its own; line breaks at its end
// stay (empty lines). Never fails towards the caller.
void write(Level level, int line, const std::string& message);
// Error-level message followed, on the next line, by the details of the error being handled
// (escaped the same way).
void writeException(int line, const std::string& message, const std::string& details);
// Back to the state before the set-up: the file is closed, later messages go to the console.
// For tests only.
void reset();

// Accepts std::string, C strings and anything with toStdString() (QString) without pulling Qt in.
template <class S>
std::string text(const S& s)
{
    if constexpr (std::is_convertible_v<const S&, std::string_view>)
        return std::string(std::string_view(s));
    else
        return s.toStdString();
}

} // namespace vexalog

#define VLOG_DEBUG(msg) ::vexalog::write(::vexalog::Level::Debug, __LINE__, ::vexalog::text(msg))
#define VLOG_INFO(msg) ::vexalog::write(::vexalog::Level::Info, __LINE__, ::vexalog::text(msg))
#define VLOG_ERROR(msg) ::vexalog::write(::vexalog::Level::Error, __LINE__, ::vexalog::text(msg))
#define VLOG_CRITICAL(msg) ::vexalog::write(::vexalog::Level::Critical, __LINE__, ::vexalog::text(msg))
#define VLOG_EXCEPTION(msg, details) \
    ::vexalog::writeException(__LINE__, ::vexalog::text(msg), ::vexalog::text(details))
