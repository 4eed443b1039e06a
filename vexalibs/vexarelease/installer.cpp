// Installation of the GUI runtime packages: from the OS disc, else from the program's own files.
#include "vexarelease/files.h"
#include "vexarelease/hash.h"
#include "vexarelease/internal.h"
#include "vexarelease/packages.h"
#include "vexarelease/shell.h"
#include "vexarelease/vexalog.h"

using vexarelease::detail::console;
using vexarelease::detail::ProcessResult;

namespace {

// Package from the OS disc whose dependencies bring the whole GUI runtime.
const char* const guiRuntimePackage = "libqt5widgets5";
const char* const successText = "** Пакеты интерфейса успешно установлены! **";
const char* const abortPrefix = "ОШИБКА! Установки пакетов графического интерфейса: ";
const char* const abortSuffix = ". Аварийный выход из приложения";

// A failure of the installation with the reason that is reported.
struct InstallFailure {
    std::string reason;
};

std::string commandFailed(const std::string& command, int status)
{
    return "Command '" + command + "' returned non-zero exit status " + std::to_string(status)
        + ".";
}

// Runs a shell line and returns its standard output, which must be UTF-8 text; a non-zero
// exit status is a failure.
std::string checkedOutput(const std::string& command)
{
    const ProcessResult r = vexarelease::detail::runShell(command, true, false);
    if (r.exitStatus != 0)
        throw std::runtime_error(commandFailed(command, r.exitStatus));
    if (!vexarelease::detail::isValidUtf8(r.out))
        throw std::runtime_error("the output of '" + command + "' is not UTF-8 text");
    return r.out;
}

// A path as a shell operand that can never be read as an option.
std::string operand(const std::string& path)
{
    const std::string p = (!path.empty() && path.front() == '-') ? "./" + path : path;
    return vexarelease::shellQuote(p);
}

bool installFromDisc()
{
    try {
        const std::string blkid = checkedOutput("blkid /dev/cdrom");
        if (!vexarelease::isInstallationDisc(blkid))
            return false;
        console({"\n** Установка пакетов интерфейса с диска Astra Linux. Ожидайте... **\n"});
        const std::string command = std::string("apt-get install -qq ") + guiRuntimePackage;
        const ProcessResult apt = vexarelease::detail::runShell(command, true, false);
        if (!vexarelease::detail::isValidUtf8(apt.out))
            throw std::runtime_error("the output of '" + command + "' is not UTF-8 text");
        if (!apt.out.empty()) {
            VLOG_INFO("Установка пакетов apt qt прошла со следующим выводом:\n" + apt.out);
            console({apt.out});
        }
        console({std::string("\n") + successText + "\n"});
        VLOG_INFO(successText);
        return true;
    } catch (const std::exception& e) {
        const std::string text = "\n** Не удалось обнаружить диск Astra Linux. Пакеты для граф. "
                                 "интерфейса программы будут установлены из собственого "
                                 "дитрибутива **\n";
        console({text});
        VLOG_ERROR(text + e.what());
        return false;
    }
}

void installFile(const std::string& fileName, const std::string& reference,
                 const std::string& qt_path)
{
    const std::string path = qt_path + fileName;
    const auto package = vexarelease::checkedPackageNameOf(fileName);
    if (!package)
        throw InstallFailure{"no package name in " + fileName};
    if (vexarelease::detail::packageInstalled(*package))
        return;

    if (!vexarelease::pathExists(path)) {
        VLOG_ERROR("ОШИБКА! Пакет " + path + " не найден!");
        throw InstallFailure{"ОШИБКА! Отсутствует пакет:" + path};
    }

    const std::string sum = checkedOutput("gostsum " + operand(path));
    if (!vexarelease::digestMatches(vexarelease::digestOf(sum), reference)) {
        const std::string text = "ОШИБКА! Хэш-сумма " + fileName + " не совпадает с эталоном!";
        VLOG_ERROR(text);
        throw InstallFailure{text};
    }

    console({"Установка пакета интерфейса ", fileName, ":"});
    VLOG_INFO("Установка пакета интерфейса " + fileName + ":");

    const ProcessResult dpkg = vexarelease::detail::runShell("dpkg -i " + operand(path), true, true);
    if (!dpkg.err.empty()) {
        const std::string phrase = " не установлен! Ошибка: ";
        console({fileName, phrase, dpkg.err, dpkg.out});
        VLOG_CRITICAL(fileName + phrase + dpkg.err + dpkg.out);
        throw InstallFailure{""};
    }
    console({"Успех!"});
    VLOG_INFO("Установка пакета интерфейса " + fileName + " прошла успешно.");
}

} // namespace

namespace vexarelease::detail {

bool packageInstalled(const std::string& packageName)
{
    // A checked package name is never an option; no shell is involved.
    const ProcessResult r = runArgv({"dpkg", "-s", packageName}, true, true);
    return r.exitStatus == 0 && statusSaysInstalled(r.out);
}

} // namespace vexarelease::detail

namespace vexarelease::detail {

void installPackages(const PackageTable& table, const std::string& qt_path)
{
    try {
        for (const auto& [fileName, digest] : table)
            installFile(fileName, digest, qt_path);
    } catch (const InstallFailure& failure) {
        VLOG_ERROR(abortPrefix + failure.reason + abortSuffix);
        console({abortPrefix, failure.reason, abortSuffix});
        throw ExitRequest(0);
    } catch (const std::exception& e) {
        VLOG_ERROR(abortPrefix + std::string(e.what()) + abortSuffix);
        console({abortPrefix, e.what(), abortSuffix});
        throw ExitRequest(0);
    }
    console({std::string("\n") + successText + "\n"});
    VLOG_INFO(successText);
}

} // namespace vexarelease::detail

void OSRelease::Installing_Qt(double release, const std::string& qt_path)
{
    if (installFromDisc())
        return;
    if (release == 1.4)
        vexarelease::detail::installPackages(Hash::packages_qt_14, qt_path);
    else if (release == 1.5)
        vexarelease::detail::installPackages(Hash::packages_qt_15, qt_path);
}
