// Reference checksums and the checksum file "hash".
#include "vexarelease/hash.h"
#include "vexarelease/files.h"
#include "vexarelease/internal.h"
#include "vexarelease/vexalog.h"

#include <cstdlib>

#include <sys/stat.h>

using vexarelease::PackageTable;
using vexarelease::FileError;

// Looks up through find, which scans in table order, so when a file name appears twice the first
// entry wins. The exception text carries the missing name.
const std::string& PackageTable::at(const std::string& fileName) const
{
    if (const std::string* digest = find(fileName))
        return *digest;
    throw std::out_of_range("no package file " + fileName);
}

// The program carries no reference digests of its own yet: every entry is empty, and an empty
// reference never matches a file, so nothing is installed or trusted on these values.
namespace {

// Builds a new map on each call, so resetHashGroup can bring back the built-in entries after
// Hash_reading has overwritten one. The keys are doubles, so a release finds its entry only when
// it equals one of these literals exactly.
std::map<double, std::string> builtInUpdIso()
{
    return {{1.4, ""}, {1.5, ""}, {1.6, ""}};
}

} // namespace

// Set to true only by Hash_reading, when the working hash file has an entry for the running
// release; resetHashGroup clears it.
bool OSRelease::Hash::hashGottenFromHashfile = false;
// Digest of the running release, copied out of updISO_versions at the end of Hash_reading; it is
// empty when the map has no key for that release.
std::string OSRelease::Hash::updISO;
// Built by the same function resetHashGroup uses, so program start and every reset give the same
// map.
std::map<double, std::string> OSRelease::Hash::updISO_versions = builtInUpdIso();

// Iteration follows this listing order, and installPackageSet installs the files in that order.
// The tables for 1.4 and 1.5 name the same packages, some at different versions.
const PackageTable OSRelease::Hash::packages_apache_14 = {
    {"libapr1_1.4.6-3+deb7u1_amd64.deb", ""},
    {"libaprutil1_1.4.1-2astra1_amd64.deb", ""},
    {"libaprutil1-dbd-sqlite3_1.4.1-2astra1_amd64.deb", ""},
    {"libaprutil1-ldap_1.4.1-2astra1_amd64.deb", ""},
    {"apache2.2-bin_2.2.22-13astra.se11_amd64.deb", ""},
    {"apache2-utils_2.2.22-13astra.se11_amd64.deb", ""},
    {"apache2.2-common_2.2.22-13astra.se11_amd64.deb", ""},
    {"apache2-mpm-prefork_2.2.22-13astra.se11_amd64.deb", ""},
    {"apache2_2.2.22-13astra.se11_amd64.deb", ""},
    {"libapache2-mod-auth-pam_1.1.1-9astra.se3_amd64.deb", ""},
};

const PackageTable OSRelease::Hash::packages_printctl_14 = {
    {"php5-common_5.4.4-2astra2_amd64.deb", ""},
    {"libonig2_5.9.1-1_amd64.deb", ""},
    {"libqdbm14_1.8.78-2_amd64.deb", ""},
    {"libapache2-mod-php5_5.4.4-2astra2_amd64.deb", ""},
    {"php5-cli_5.4.4-2astra2_amd64.deb", ""},
    {"printcontrol-web_1.0-3_all.deb", ""},
};

const PackageTable OSRelease::Hash::packages_qt_14 = {
    {"libqt5test5_5.3.0+dfsg-2astra6_amd64.deb", ""},
    {"libqt5core5a_5.3.0+dfsg-2astra6_amd64.deb", ""},
    {"libqt5gui5_5.3.0+dfsg-2astra6_amd64.deb", ""},
    {"libqt5widgets5_5.3.0+dfsg-2astra6_amd64.deb", ""},
};

const PackageTable OSRelease::Hash::packages_apache_15 = {
    {"libapr1_1.4.6-3+deb7u1_amd64.deb", ""},
    {"libaprutil1_1.4.1-2astra1_amd64.deb", ""},
    {"libaprutil1-dbd-sqlite3_1.4.1-2astra1_amd64.deb", ""},
    {"libaprutil1-ldap_1.4.1-2astra1_amd64.deb", ""},
    {"apache2.2-bin_2.2.22-13astra.se15_amd64.deb", ""},
    {"apache2-utils_2.2.22-13astra.se15_amd64.deb", ""},
    {"apache2.2-common_2.2.22-13astra.se15_amd64.deb", ""},
    {"apache2-mpm-prefork_2.2.22-13astra.se15_amd64.deb", ""},
    {"apache2_2.2.22-13astra.se15_amd64.deb", ""},
    {"libapache2-mod-auth-pam_1.1.1-9astra.se3_amd64.deb", ""},
};

const PackageTable OSRelease::Hash::packages_printctl_15 = {
    {"php5-common_5.4.4-2astra2_amd64.deb", ""},
    {"libonig2_5.9.1-1_amd64.deb", ""},
    {"libqdbm14_1.8.78-2astra.se2_amd64.deb", ""},
    {"libapache2-mod-php5_5.4.4-2astra2_amd64.deb", ""},
    {"php5-cli_5.4.4-2astra2_amd64.deb", ""},
    {"printcontrol-web_1.0-4_all.deb", ""},
};

const PackageTable OSRelease::Hash::packages_qt_15 = {
    {"libqt5test5_5.5.1+dfsg-8astra5_amd64.deb", ""},
    {"libqt5core5a_5.5.1+dfsg-8astra5_amd64.deb", ""},
    {"libqt5gui5_5.5.1+dfsg-8astra5_amd64.deb", ""},
    {"libqt5widgets5_5.5.1+dfsg-8astra5_amd64.deb", ""},
};

// The GUI runtime set refers to none of these: it leaves tableOther null, so release 1.6 installs
// nothing there.
const PackageTable OSRelease::Hash::packages_apache_16 = {};
const PackageTable OSRelease::Hash::packages_printctl_16 = {};
const PackageTable OSRelease::Hash::packages_qt_16 = {};

namespace vexarelease::detail {

// setUp calls this before the release is read, so every set-up starts with the built-in map, the
// flag cleared and no chosen digest.
void resetHashGroup()
{
    OSRelease::Hash::hashGottenFromHashfile = false;
    OSRelease::Hash::updISO_versions = builtInUpdIso();
    OSRelease::Hash::updISO.clear();
}

} // namespace vexarelease::detail

namespace {

// stat follows symbolic links, so a link to a regular file counts. A missing path, a folder or a
// failed stat gives false.
bool isRegularFile(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

void OSRelease::Hash_reading()
{
    static const std::string warning = "ВНИМАНИЕ!! В файле hash не найдена контрольная сумма "
                                       "ораза обновлений, эталон будет взят из программы: ";
    static const std::string errorPrefix =
        "ОШИБКА!! Инициализации программы. Модуль \"Хэш\": ";

    // The shipped copy under the program root is only a source. The working copy in the data
    // folder is the one that is read.
    const std::string distributed = vexaroot_path + "VexaData/hash";
    const std::string working = localAppDataPath + "hash";
    try {
        // Copies only when no working file exists yet, so an existing working file is never
        // replaced. When the working path exists but is not a regular file, nothing is copied.
        if (isRegularFile(distributed) && !isRegularFile(working))
            vexarelease::copyFile(distributed, working);
        // Any existing path is read, not only a regular file. readExistingFileRw throws FileError
        // for anything it cannot read as UTF-8 text, and that lands in the handlers below.
        if (vexarelease::pathExists(working)) {
            const std::string text = vexarelease::detail::readExistingFileRw(working);
            // The captured value replaces the built-in reference of the running release, even when
            // it is empty. For example, the text "[Release 1.5]\nupdateISO=abc" on release 1.5
            // sets updISO_versions[1.5] to "abc".
            if (const auto entry = vexarelease::detail::findUpdIsoEntry(text, releaseText())) {
                Hash::updISO_versions[release] = *entry;
                Hash::hashGottenFromHashfile = true;
            } else {
                // With no entry the built-in value stays; only the warning goes out.
                vexarelease::detail::console({warning});
                VLOG_ERROR(warning);
            }
        }
    } catch (const FileError& e) {
        vexarelease::detail::console({errorPrefix + e.what()});
        VLOG_EXCEPTION(errorPrefix, e.kind + ": " + e.withAction());
    } catch (const std::exception& e) {
        vexarelease::detail::console({errorPrefix + e.what()});
        VLOG_EXCEPTION(errorPrefix, std::string("std::exception: ") + e.what());
    }
    // Runs on every path that reaches it, success or caught failure, so updISO follows the map. A
    // release missing from the map gives an empty digest.
    const auto entry = Hash::updISO_versions.find(release);
    Hash::updISO = entry != Hash::updISO_versions.end() ? entry->second : std::string();
}
