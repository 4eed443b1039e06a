#pragma once
// Helpers shared by the files of vexarelease (and reached by its tests). Not for other libraries.
#include "vexarelease/packages.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexarelease {
class PackageTable;
}

namespace vexarelease::detail {

// One console line on standard output: the items joined by single blanks, then flushed.
void console(const std::vector<std::string>& items);

bool isValidUtf8(const std::string& text);
// Byte length of the UTF-8 sequence starting at text[pos] (1 for a stray byte).
std::size_t utf8Length(const std::string& text, std::size_t pos);
// Code point at text[pos] of valid UTF-8 text.
char32_t utf8At(const std::string& text, std::size_t pos);
// What the \s class of a Unicode regular expression matches.
bool isUnicodeSpace(char32_t c);

// Whole content of an existing regular file opened for reading and writing (never created,
// nothing written, never waiting on a named pipe). Throws FileError on any failure, also when the
// content is not UTF-8 text.
std::string readExistingFileRw(const std::string& path);

// Result of a child process.
struct ProcessResult {
    int exitStatus = -1;   // exit code, or minus the signal that ended it
    std::string out;       // captured standard output (empty when not captured)
    std::string err;       // captured error stream (empty when not captured)
};

// Runs argv[0] with the arguments (PATH lookup, no shell), standard input from /dev/null.
// A stream that is not captured goes to the console. Throws std::runtime_error when the
// program cannot be started at all.
ProcessResult runArgv(const std::vector<std::string>& argv, bool captureOut, bool captureErr);
// Runs "/bin/sh -c command".
ProcessResult runShell(const std::string& command, bool captureOut, bool captureErr);

// "\nDISTRIB_RELEASE=1<any one character but a line break><digit>\n" somewhere in text.
bool hasReleaseLine(const std::string& text, char digit);
// First group of "\[Release <release>\]\s*updateISO=(\S*)\s*" in text, or nothing.
std::optional<std::string> findUpdIsoEntry(const std::string& text, const std::string& release);

// Folder part of the program's first command-line word (see the examples in osrelease.cpp).
std::string folderOfProgram(const std::string& argv0);
// Parent of that folder, made absolute against cwd, normalised as text, with a trailing "/".
std::string programRoot(const std::string& folder, const std::string& cwd);

// OSRelease::Hash back to its built-in values (start of the set-up).
void resetHashGroup();

// The release number read from an lsb-release file; 1.5 and one console line on any error.
double releaseFromFile(const std::string& path);

// Shared with vexafunc, see packages.h.
using vexarelease::packageNameOf;
// Installs the files of the table from qt_path that are not installed yet, each after its digest
// matched; on the first failure reports it and throws ExitRequest(0).
void installPackages(const PackageTable& table, const std::string& qt_path);
// The installed state of the package itself ("dpkg -s", statusSaysInstalled).
bool packageInstalled(const std::string& packageName);

} // namespace vexarelease::detail

namespace vexalog::detail {
// Directs the log to `file` (appended, created when missing) with the threshold and line
// layout of a debug or a normal run. Throws std::runtime_error when the file cannot be opened.
void open(const std::string& file, bool debug);
}
