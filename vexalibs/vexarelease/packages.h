#pragma once
// Rules shared by the package installers: the GUI runtime one here (before Qt is loaded) and
// the web one in vexafunc. Each installer runs the commands and reports in its own words.
#include <optional>
#include <string>

namespace vexarelease {

// The output of "blkid /dev/cdrom" shows the OS installation disc: it contains
// LABEL="Astra smolensk amd64" (plain, case-sensitive substring).
bool isInstallationDisc(const std::string& blkidOutput);

// Package name of a package file name: first group of "(.[^_]*)_{1}", or nothing.
std::optional<std::string> packageNameOf(const std::string& fileName);
// A file name that stays in the package folder: not empty, no "/" and no NUL.
bool isPackageFileName(const std::string& fileName);
// A name dpkg accepts: "[a-z0-9][a-z0-9+.-]+", whole text. Such a name is never an option.
bool isDebianPackageName(const std::string& name);
// The package name of a package file name (packageNameOf) when the file name passes
// isPackageFileName and the name isDebianPackageName; else nothing.
std::optional<std::string> checkedPackageNameOf(const std::string& fileName);

// The output of "dpkg -s <name>" says the package itself is installed: a line
// "Status: <want> <flag> installed" (words separated by blanks or tabs). A removed package
// whose configuration is left, or the word in a description line, does not count.
bool statusSaysInstalled(const std::string& dpkgStatusOutput);

// The digest in gostsum's output: the text before its first white space (blank, tab, line
// break, CR, VT or FF).
std::string digestOf(const std::string& gostsumOutput);
// The digest equals the reference exactly; an empty digest or an empty reference never matches.
bool digestMatches(const std::string& digest, const std::string& reference);

} // namespace vexarelease
