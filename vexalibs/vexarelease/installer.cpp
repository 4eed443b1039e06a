// The package installer and its GUI runtime set.
#include "vexarelease/installer.h"

#include "vexarelease/files.h"
#include "vexarelease/internal.h"
#include "vexarelease/packages.h"
#include "vexarelease/process.h"
#include "vexarelease/vexalog.h"

using vexarelease::detail::console;

namespace vexarelease {

namespace {

// A path as an argument that can never be read as an option.
std::string operand(const std::string& path)
{
    // A relative name such as "-x.deb" becomes "./-x.deb", so gostsum and dpkg cannot parse it as
    // an option. An empty path, or one starting with any other character, passes unchanged.
    return !path.empty() && path.front() == '-' ? "./" + path : path;
}

// Runs a command whose exit status counts: a non-zero status or a signal is a failure.
ProcessResult checked(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    // Callers get only results whose status is zero; anything else throws with the command text.
    const ProcessResult result = runProcess(argv, options);
    if (result.exitStatus != 0)
        throw std::runtime_error(exitFailure(commandText(argv), result));
    return result;
}

// Returns false when "blkid /dev/cdrom" shows no installation disc; throws on any failure.
bool installFromDisc(const PackageSet& set)
{
    // The error stream of blkid is not collected. A failing blkid, such as one with no disc
    // device, throws from checked, and installPackageSet then treats the disc as not used.
    ProcessOptions probe;
    probe.captureErrors = false;
    // False here means blkid ran, but what it reported is not the installation disc.
    if (!isInstallationDisc(checked({"blkid", "/dev/cdrom"}, probe).output))
        return false;

    console({set.discStart});
    for (const std::vector<std::string>& command : set.aptCommands) {
        ProcessOptions apt;
        // The error stream is captured only when the set has an error prefix, and the dereference
        // below is meant for captured text.
        apt.captureErrors = set.aptErrorPrefix.has_value();
        // The exit status of apt-get is not looked at: only non-empty error output fails. Commands
        // run in list order, and the first failure skips the rest.
        const ProcessResult result = runProcess(command, apt);
        if (!result.errors.empty()) {
            const std::string text = *set.aptErrorPrefix + result.errors;
            VLOG_ERROR(text);
            throw std::runtime_error(text);
        }
        if (!result.output.empty()) {
            VLOG_INFO(set.aptOutputPrefix + result.output);
            console({result.output});
        }
    }
    return true;
}

// The package itself is installed (statusSaysInstalled).
bool packageInstalled(const std::string& name)
{
    // A zero status alone is not enough; the status text must also say the package is installed.
    const ProcessResult status = runProcess({"dpkg", "-s", name});
    return status.exitStatus == 0 && statusSaysInstalled(status.output);
}

// One file of the table; throws on any failure, with the failure's text.
void installFile(const PackageSet& set, const std::string& fileName, const std::string& reference,
                 const std::string& folder)
{
    // Both name checks run before any command, so a rejected name never reaches gostsum or dpkg.
    if (!isPackageFileName(fileName))
        throw std::runtime_error("ОШИБКА! Недопустимое имя файла пакета: \"" + fileName + "\"");
    const std::optional<std::string> name = checkedPackageNameOf(fileName);
    if (!name)
        throw std::runtime_error("ОШИБКА! В имени файла \"" + fileName
                                 + "\" нет допустимого имени пакета");
    // An installed package is skipped before its file is looked for, so a missing file of an
    // installed package is no error.
    if (packageInstalled(*name))
        return;

    const std::string path = folder + fileName;
    if (!pathExists(path)) {
        VLOG_ERROR("ОШИБКА! Пакет " + path + " не найден!");
        throw std::runtime_error("ОШИБКА! Отсутствует пакет:" + path);
    }

    // gostsum must exit with zero. Its error text is only printed, with one trailing newline
    // dropped, and does not fail the file by itself.
    const ProcessResult gostsum = checked({"gostsum", operand(path)}, ProcessOptions());
    if (!gostsum.errors.empty()) {
        std::string errors = gostsum.errors;
        // errors is not empty here, so back() has a character to read.
        if (errors.back() == '\n')
            errors.pop_back();
        console({errors});
    }
    // The digest is the output's first word; no output gives no digest, which never matches,
    // and neither does an empty reference.
    if (!digestMatches(digestOf(gostsum.output), reference)) {
        const std::string text = "ОШИБКА! Хэш-сумма " + fileName + " не совпадает с эталоном!";
        VLOG_ERROR(text);
        throw std::runtime_error(text);
    }

    // Printed only after the digest has matched.
    console({set.packageStart, fileName, ":"});
    VLOG_INFO(set.packageStart + fileName + ":");

    // The exit status of dpkg is not looked at; non-empty error output is the failure. The thrown
    // text is empty because the details were already printed and logged.
    const ProcessResult dpkg = runProcess({"dpkg", "-i", operand(path)});
    // When typeLine is set, this prints for every dpkg run, including an empty error text shown as
    // ''.
    if (set.typeLine)
        console({"type: std::string", "value^ ", "'" + dpkg.errors + "'"});
    if (!dpkg.errors.empty()) {
        console({fileName, set.dpkgErrorPrinted, dpkg.errors, dpkg.output});
        VLOG_CRITICAL(fileName + set.dpkgErrorLogged + dpkg.errors + dpkg.output);
        throw std::runtime_error("");
    }
    console({"Успех!"});
    VLOG_INFO(set.packageStart + fileName + " прошла успешно.");
}

PackageSet makeGuiRuntimePackages()
{
    // aptErrorPrefix stays without a value, so apt error output is not captured. tableOther stays
    // null, so releases other than 1.4 and 1.5 install nothing. typeLine stays false.
    PackageSet set;
    // The package of the disc whose dependencies bring the whole GUI runtime.
    set.aptCommands = {{"apt-get", "install", "-qq", "libqt5widgets5"}};
    set.aptOutputPrefix = "Установка пакетов apt qt прошла со следующим выводом:\n";
    set.table14 = &OSRelease::Hash::packages_qt_14;
    set.table15 = &OSRelease::Hash::packages_qt_15;
    set.discStart = "\n** Установка пакетов интерфейса с диска Astra Linux. Ожидайте... **\n";
    set.successPrinted = "\n** Пакеты интерфейса успешно установлены! **\n";
    set.successLogged = "** Пакеты интерфейса успешно установлены! **";
    set.discNotUsed = "\n** Не удалось обнаружить диск Astra Linux. Пакеты для граф. интерфейса "
                      "программы будут установлены из собственого дитрибутива **\n";
    set.packageStart = "Установка пакета интерфейса ";
    set.dpkgErrorPrinted = " не установлен! Ошибка: ";
    set.dpkgErrorLogged = " не установлен! Ошибка: ";
    set.packageFailure = "ОШИБКА! Установки пакетов графического интерфейса: ";
    set.failureEnd = ". Аварийный выход из приложения";
    return set;
}

} // namespace

const PackageSet& guiRuntimePackages()
{
    // A function-local static, built on the first call and then shared by reference.
    static const PackageSet set = makeGuiRuntimePackages();
    return set;
}

bool installPackageSet(const PackageSet& set, double release, const std::string& folder)
{
    try {
        // Any exception on the disc path, including a failed apt command, prints discNotUsed and
        // goes on with the package files. A plain false return goes on silently.
        if (installFromDisc(set)) {
            console({set.successPrinted});
            VLOG_INFO(set.successLogged);
            return true;
        }
    } catch (const std::exception& error) {
        console({set.discNotUsed});
        VLOG_ERROR(set.discNotUsed + error.what());
    }

    // Exact double comparison: only the values 1.4 and 1.5 that releaseFromFile sets pick those
    // tables. Anything else, such as 1.6, uses tableOther.
    const PackageTable* table = release == 1.4 ? set.table14
        : release == 1.5                       ? set.table15
                                               : set.tableOther;
    // A null table counts as success, with no success text printed.
    if (!table)
        return true;
    for (const auto& [fileName, reference] : *table) {
        try {
            installFile(set, fileName, reference, folder);
        } catch (const std::exception& error) {
            VLOG_ERROR(set.packageFailure + error.what() + set.failureEnd);
            // With an empty failureEnd, the console line omits it so no trailing blank appears;
            // the log line always appends it.
            if (set.failureEnd.empty())
                console({set.packageFailure, error.what()});
            else
                console({set.packageFailure, error.what(), set.failureEnd});
            return false;
        }
    }
    // An empty table also reaches this line, so success is printed with nothing installed.
    console({set.successPrinted});
    VLOG_INFO(set.successLogged);
    return true;
}

} // namespace vexarelease

// A failed install becomes ProgramExit with code 0.
void OSRelease::Installing_Qt(double release, const std::string& qt_path)
{
    if (!vexarelease::installPackageSet(vexarelease::guiRuntimePackages(), release, qt_path))
        throw vexarelease::ProgramExit(0);
}
