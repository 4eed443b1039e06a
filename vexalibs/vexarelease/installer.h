#pragma once
// The package installer: from the OS installation disc through apt-get, else from the program's
// own package files, each checked against its reference digest. The GUI runtime packages
// (OSRelease::Installing_Qt) and vexafunc's web packages (Installing_packs) are package sets of
// this one installer.
#include "vexarelease/hash.h"

#include <optional>
#include <string>
#include <vector>

namespace vexarelease {

// One package set: its apt-get commands, its package tables and its texts.
struct PackageSet {
    std::vector<std::vector<std::string>> aptCommands;   // program and arguments, in this order
    // + the error output of an apt-get command, logged and the failure's text; no value: the
    // error stream goes to the console and is not looked at.
    std::optional<std::string> aptErrorPrefix;
    std::string aptOutputPrefix;   // + the output of an apt-get command, logged
    const PackageTable* table14 = nullptr;
    const PackageTable* table15 = nullptr;
    // Any other release; null: nothing is installed, printed or logged on other releases.
    const PackageTable* tableOther = nullptr;
    std::string discStart;          // printed before the apt-get commands
    std::string successPrinted;
    std::string successLogged;
    std::string discNotUsed;        // printed; logged with the error's text appended
    std::string packageStart;       // + file name: the start of one package file
    std::string dpkgErrorPrinted;   // between the file name and the error output of "dpkg -i"
    std::string dpkgErrorLogged;
    std::string packageFailure;     // + the failure's text
    std::string failureEnd;         // after the failure's text, when not empty
    // Prints "type: std::string", "value^ " and the error output of every "dpkg -i" in quotes.
    bool typeLine = false;
};

// The GUI runtime set of OSRelease::Installing_Qt: libqt5widgets5 from the disc, else
// OSRelease::Hash::packages_qt_14 or packages_qt_15; nothing on release 1.6.
const PackageSet& guiRuntimePackages();

// Installs a package set; the console and the log say what happens. When "blkid /dev/cdrom"
// shows the OS installation disc it runs the set's apt-get commands and returns true (a failure
// there goes on with the package files). Otherwise it walks the release's table (1.4, 1.5, any
// other) and installs with "dpkg -i" every file of `folder` whose package is not installed yet
// ("dpkg -s"), each only after its gostsum digest has matched the table's reference (an empty
// reference or an empty digest never matches). The first failed package is reported and the
// call returns false; packages installed before it stay installed. The commands run from
// argument lists, one after the other.
bool installPackageSet(const PackageSet& set, double release, const std::string& folder);

} // namespace vexarelease
