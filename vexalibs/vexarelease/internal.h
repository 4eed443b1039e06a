#pragma once
// Helpers shared by the files of vexarelease (and reached by its tests). Not for other libraries.
#include "vexarelease/packages.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vexarelease::detail {

// One console line on standard output: the items joined by single blanks, then flushed.
void console(const std::vector<std::string>& items);

// The system's description of errno `err`, the same in every locale.
std::string errnoText(int err);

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

} // namespace vexarelease::detail

namespace vexalog::detail {
// Mode of a log file when it is created: the log holds listings of the protected tree.
constexpr mode_t fileMode = 0600;
// Directs the log to `file` (appended, created with fileMode when missing, never opened through
// a link; a regular file of the running user with a wider mode gets fileMode) with the threshold
// and line layout of a debug or a normal run. Throws std::runtime_error when the file cannot be
// opened.
void open(const std::string& file, bool debug);
}
