// The web server's and the print-control application's package sets of the package installer
// (vexarelease/installer.h).
#include "vexafunc/steps/printcontrol/web.h"

#include "vexafunc/errors.h"

namespace SecurityFunctions {
namespace PrintcontrolWeb {

namespace {

// Builds the apache2 package set: two apt-get commands, installed in order, one per package.
vexarelease::PackageSet makeApacheVariant()
{
    vexarelease::PackageSet v;
    v.aptCommands = {
        {"apt-get", "install", "-qq", "apache2"},
        {"apt-get", "install", "-qq", "libapache2-mod-auth-pam"},
    };
    // The fields are pointers to the OSRelease::Hash tables. tableOther takes the _16 table, so
    // the set never owns or copies the table data.
    v.table14 = &OSRelease::Hash::packages_apache_14;
    v.table15 = &OSRelease::Hash::packages_apache_15;
    v.tableOther = &OSRelease::Hash::packages_apache_16;
    // Each text is Russian and meant for the user. The "Printed" texts carry surrounding line
    // breaks for the console, while the matching "Logged" texts have none.
    v.discStart = "\n** Установка пакетов веб-сервера (apache2) с диска Astra Linux. Ожидайте... **\n";
    v.aptErrorPrefix = "ОШИБКА! Установка пакетов apache2: ";
    v.aptOutputPrefix = "Установка пакетов apt apache2 прошла со следующим выводом:\n";
    v.successPrinted = "\n** Пакеты веб-сервера (apache2) успешно установлены! **\n";
    v.successLogged = "** Пакеты веб-сервера (apache2) успешно установлены! **";
    v.discNotUsed = "\n** Не удалось обнаружить диск Astra Linux. Пакеты веб-сервера (apache2) "
                    "будут установлены из собственого дитрибутива **\n";
    v.packageStart = "Установка пакета веб-сервера (apache2) ";
    v.dpkgErrorPrinted = " - ОШИБКА установки (apache2)!: ";
    v.dpkgErrorLogged = "  ОШИБКА установки (apache2)!:";
    v.packageFailure = "ОШИБКА! Установки пакетов веб-сервера (apache2): ";
    return v;
}

// The same layout as the apache2 set, but with a single apt-get command and its own tables and
// messages.
vexarelease::PackageSet makePrintctlVariant()
{
    vexarelease::PackageSet v;
    v.aptCommands = {{"apt-get", "install", "-qq", "printcontrol-web"}};
    v.table14 = &OSRelease::Hash::packages_printctl_14;
    v.table15 = &OSRelease::Hash::packages_printctl_15;
    v.tableOther = &OSRelease::Hash::packages_printctl_16;
    v.discStart = "\n** Установка пакетов приложения \"Управление печатью\" (php5) с диска Astra "
                  "Linux. Ожидайте... **\n";
    v.aptErrorPrefix = "ОШИБКА! Установка пакетов \"Управление печатью\" (php5): ";
    v.aptOutputPrefix = "Установка пакетов apt \"Управление печатью\" (php5) прошла со следующим выводом:\n";
    v.successPrinted = "\n** Пакеты \"Управление печатью\" (php5) успешно установлены! **\n";
    v.successLogged = "** Пакеты \"Управление печатью\" (php5) успешно установлены! **";
    v.discNotUsed = "\n** Не удалось обнаружить диск Astra Linux. Пакеты \"Управление печатью\" "
                    "(php5) будут установлены из собственого дитрибутива **\n";
    v.packageStart = "Установка пакета \"Управление печатью\" (php5) ";
    v.dpkgErrorPrinted = " - ОШИБКА установки (php5)!: ";
    v.dpkgErrorLogged = "  ОШИБКА установки (php5)!:";
    v.packageFailure = "ОШИБКА! Установки пакетов \"Управление печатью\" (php5): ";
    // Only this set raises typeLine; the apache2 set keeps the field's default.
    v.typeLine = true;
    return v;
}

} // namespace

// A function-local static is built once, on the first call, with initialisation that C++11 makes
// thread-safe. The returned reference stays valid for the rest of the program.
const vexarelease::PackageSet &apacheVariant()
{
    static const vexarelease::PackageSet variant = makeApacheVariant();
    return variant;
}

const vexarelease::PackageSet &printctlVariant()
{
    static const vexarelease::PackageSet variant = makePrintctlVariant();
    return variant;
}

// The release and the package path pass straight to installPackageSet, the path converted to a
// UTF-8 std::string. A false return becomes ActionAbort, so the calling step stops instead of
// going on without the packages.
void Installing_packs(const vexarelease::PackageSet &variant, double release, const QString &packpath)
{
    if (!vexarelease::installPackageSet(variant, release, packpath.toStdString()))
        throw ActionAbort();
}

} // namespace PrintcontrolWeb
} // namespace SecurityFunctions
