// Installer of the web server's and the print-control application's packages: from the OS
// installation disc through apt-get, else from the program's own checked package files.
#include "vexafunc/web.h"

#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/runner.h"
#include "vexarelease/packages.h"
#include "vexarelease/vexalog.h"

namespace SecurityFunctions {
namespace PrintcontrolWeb {

namespace {

using vexafunc::consoleItems;
using vexafunc::consoleLine;

// Turns the std::string results of the vexarelease helpers into QString, for package names and the
// table's file names and reference digests.
QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// The package name of a package file (vexarelease::checkedPackageNameOf). Names that cannot be
// a Debian package, and file names that would leave the package folder, are refused.
QString packageNameOf(const QString &fileName)
{
    // The file name is checked before any package name is taken from it, so a refused file name
    // gets its own message instead of the package name one.
    const std::string file = fileName.toStdString();
    if (!vexarelease::isPackageFileName(file))
        throw VexaError(QStringLiteral("ОШИБКА! Недопустимое имя файла пакета: \"%1\"").arg(fileName));
    const std::optional<std::string> name = vexarelease::checkedPackageNameOf(file);
    if (!name)
        throw VexaError(QStringLiteral("ОШИБКА! В имени файла \"%1\" нет допустимого имени пакета")
                            .arg(fileName));
    return fromStd(*name);
}

// The package itself is installed (vexarelease::statusSaysInstalled). A package that is only
// listed (removed with its configuration left, or another package whose name contains this one)
// does not count.
bool packageInstalled(const QString &name)
{
    // The exit status is not checked because dpkg -s exits non-zero for an unknown package, which
    // here only means "not installed"; the status text must also say installed.
    vexafunc::RunOptions options;
    options.checkExitStatus = false;
    const vexafunc::RunResult status =
        vexafunc::run(QStringLiteral("dpkg"), {QStringLiteral("-s"), name}, options);
    return status.exitStatus == 0 && vexarelease::statusSaysInstalled(status.output.toStdString());
}

// The disc: apt-get from the configured package sources. Returns false when the disc is not
// the installation disc; throws on any other failure.
bool installFromDisc(const PacksVariant &variant)
{
    // A failing blkid is left to run() to report, and the exception reaches Installing_packs,
    // which then falls back to the package files.
    vexafunc::RunOptions probe;
    probe.captureErrors = false;
    probe.checkExitStatus = true;
    const vexafunc::RunResult blkid =
        vexafunc::run(QStringLiteral("blkid"), {QStringLiteral("/dev/cdrom")}, probe);
    if (!vexarelease::isInstallationDisc(blkid.output.toStdString()))
        return false;

    // Announced only once blkid's output has shown the installation disc.
    consoleLine(variant.discStart);
    // Each command is the program followed by its arguments. Any text on standard error fails the
    // install, whatever the exit status, because checkExitStatus is off.
    for (const QStringList &command : variant.aptCommands) {
        vexafunc::RunOptions apt;
        apt.checkExitStatus = false;
        const vexafunc::RunResult result = vexafunc::run(command.first(), command.mid(1), apt);
        if (!result.errors.isEmpty()) {
            const QString text = variant.aptErrorPrefix + result.errors;
            VLOG_ERROR(text);
            throw VexaError(text);
        }
        // Empty apt output is neither logged nor printed.
        if (!result.output.isEmpty()) {
            VLOG_INFO(variant.aptOutputPrefix + result.output);
            consoleLine(result.output);
        }
    }
    // The caller prints and logs the success lines.
    return true;
}

// One file of the table; throws on any failure.
void installFile(const PacksVariant &variant, const QString &fileName, const QString &reference,
                 const QString &packpath)
{
    // An installed package is skipped before its file is even looked for, so the table may list
    // packages the system already has.
    const QString name = packageNameOf(fileName);
    if (packageInstalled(name))
        return;

    // Plain concatenation, so packpath must end in a separator, e.g. "/opt/packs/" + "a.deb".
    const QString path = packpath + fileName;
    if (!vexafunc::pathExists(path)) {
        VLOG_ERROR(QStringLiteral("ОШИБКА! Пакет ") + path + QStringLiteral(" не найден!"));
        throw VexaError(QStringLiteral("ОШИБКА! Отсутствует пакет:") + path);
    }

    vexafunc::RunOptions sum;
    sum.checkExitStatus = true;
    // gostsum's error text is only shown. The digest comparison below decides whether the file is
    // used.
    const vexafunc::RunResult gostsum = vexafunc::run(QStringLiteral("gostsum"), {path}, sum);
    if (!gostsum.errors.isEmpty()) {
        QString errors = gostsum.errors;
        // One trailing line break is cut before the text is printed.
        if (errors.endsWith(QLatin1Char('\n')))
            errors.chop(1);
        consoleLine(errors);
    }
    // The digest is the output's first word; no output gives no digest, which never matches,
    // and neither does an empty reference.
    const std::string digest = vexarelease::digestOf(gostsum.output.toStdString());
    // On a mismatch nothing is installed. The VexaError reaches Installing_packs, which stops the
    // whole run.
    if (!vexarelease::digestMatches(digest, reference.toStdString())) {
        const QString text = QStringLiteral("ОШИБКА! Хэш-сумма ") + fileName +
                             QStringLiteral(" не совпадает с эталоном!");
        VLOG_ERROR(text);
        throw VexaError(text);
    }

    consoleItems({variant.packageStart, fileName, QStringLiteral(":")});
    VLOG_INFO(variant.packageStart + fileName + QStringLiteral(":"));

    // As with apt, the exit status is ignored and any error text from dpkg -i counts as failure.
    vexafunc::RunOptions dpkgOptions;
    dpkgOptions.checkExitStatus = false;
    const vexafunc::RunResult dpkg =
        vexafunc::run(QStringLiteral("dpkg"), {QStringLiteral("-i"), path}, dpkgOptions);
    if (variant.typeLine)
        consoleItems({QStringLiteral("type: QString"), QStringLiteral("value^ "),
                      QLatin1Char('\'') + dpkg.errors + QLatin1Char('\'')});
    if (!dpkg.errors.isEmpty()) {
        consoleItems({fileName, variant.dpkgErrorPrinted, dpkg.errors, dpkg.output});
        VLOG_CRITICAL(fileName + variant.dpkgErrorLogged + dpkg.errors + dpkg.output);
        // The message is empty because the file name, dpkg's errors and its output were already
        // printed and logged here.
        throw VexaError(QString());
    }
    consoleLine(QStringLiteral("Успех!"));
    VLOG_INFO(variant.packageStart + fileName + QStringLiteral(" прошла успешно."));
}

// The web server's variant has two apt commands and a package table for each release, and it never
// prints the dpkg type line.
PacksVariant makeApacheVariant()
{
    PacksVariant v;
    v.aptCommands = {
        {QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-qq"), QStringLiteral("apache2")},
        {QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-qq"),
         QStringLiteral("libapache2-mod-auth-pam")},
    };
    v.table14 = &OSRelease::Hash::packages_apache_14;
    v.table15 = &OSRelease::Hash::packages_apache_15;
    v.tableOther = &OSRelease::Hash::packages_apache_16;
    v.discStart = QStringLiteral("\n** Установка пакетов веб-сервера (apache2) с диска Astra Linux. Ожидайте... **\n");
    v.aptErrorPrefix = QStringLiteral("ОШИБКА! Установка пакетов apache2: ");
    v.aptOutputPrefix = QStringLiteral("Установка пакетов apt apache2 прошла со следующим выводом:\n");
    v.successPrinted = QStringLiteral("\n** Пакеты веб-сервера (apache2) успешно установлены! **\n");
    v.successLogged = QStringLiteral("** Пакеты веб-сервера (apache2) успешно установлены! **");
    v.discNotUsed = QStringLiteral("\n** Не удалось обнаружить диск Astra Linux. Пакеты веб-сервера (apache2) "
                                   "будут установлены из собственого дитрибутива **\n");
    v.packageStart = QStringLiteral("Установка пакета веб-сервера (apache2) ");
    v.dpkgErrorPrinted = QStringLiteral(" - ОШИБКА установки (apache2)!: ");
    v.dpkgErrorLogged = QStringLiteral("  ОШИБКА установки (apache2)!:");
    v.packageFailure = QStringLiteral("ОШИБКА! Установки пакетов веб-сервера (apache2): ");
    v.typeLine = false;
    return v;
}

// The print-control variant has a single apt command and prints the dpkg type line.
PacksVariant makePrintctlVariant()
{
    PacksVariant v;
    v.aptCommands = {
        {QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-qq"),
         QStringLiteral("printcontrol-web")},
    };
    v.table14 = &OSRelease::Hash::packages_printctl_14;
    v.table15 = &OSRelease::Hash::packages_printctl_15;
    v.tableOther = &OSRelease::Hash::packages_printctl_16;
    v.discStart = QStringLiteral("\n** Установка пакетов приложения \"Управление печатью\" (php5) с диска Astra "
                                 "Linux. Ожидайте... **\n");
    v.aptErrorPrefix = QStringLiteral("ОШИБКА! Установка пакетов \"Управление печатью\" (php5): ");
    v.aptOutputPrefix =
        QStringLiteral("Установка пакетов apt \"Управление печатью\" (php5) прошла со следующим выводом:\n");
    v.successPrinted = QStringLiteral("\n** Пакеты \"Управление печатью\" (php5) успешно установлены! **\n");
    v.successLogged = QStringLiteral("** Пакеты \"Управление печатью\" (php5) успешно установлены! **");
    v.discNotUsed = QStringLiteral("\n** Не удалось обнаружить диск Astra Linux. Пакеты \"Управление печатью\" "
                                   "(php5) будут установлены из собственого дитрибутива **\n");
    v.packageStart = QStringLiteral("Установка пакета \"Управление печатью\" (php5) ");
    v.dpkgErrorPrinted = QStringLiteral(" - ОШИБКА установки (php5)!: ");
    v.dpkgErrorLogged = QStringLiteral("  ОШИБКА установки (php5)!:");
    v.packageFailure = QStringLiteral("ОШИБКА! Установки пакетов \"Управление печатью\" (php5): ");
    v.typeLine = true;
    return v;
}

} // namespace

// Built on the first call. The reference stays valid for the rest of the program.
const PacksVariant &apacheVariant()
{
    static const PacksVariant variant = makeApacheVariant();
    return variant;
}

const PacksVariant &printctlVariant()
{
    static const PacksVariant variant = makePrintctlVariant();
    return variant;
}

// The disc comes first. An exception there, including an apt failure, prints discNotUsed and falls
// back to the files. A false return means the disc is not the installation disc and goes to the
// files with no message.
void Installing_packs(const PacksVariant &variant, double release, const QString &packpath)
{
    try {
        if (installFromDisc(variant)) {
            consoleLine(variant.successPrinted);
            VLOG_INFO(variant.successLogged);
            return;
        }
    } catch (const std::exception &error) {
        consoleLine(variant.discNotUsed);
        VLOG_ERROR(variant.discNotUsed + vexafunc::errorMessage(error));
    }

    // Release 1.4 picks table14 and 1.5 picks table15; any other value, 1.6 say, picks tableOther.
    const vexarelease::PackageTable *table = release == 1.4   ? variant.table14
                                             : release == 1.5 ? variant.table15
                                                              : variant.tableOther;
    // With no table nothing is installed, yet the success lines below are still printed.
    if (table) {
        for (const auto &[fileName, reference] : *table) {
            try {
                installFile(variant, fromStd(fileName), fromStd(reference), packpath);
            } catch (const std::exception &error) {
                const QString text = vexafunc::errorMessage(error);
                VLOG_ERROR(variant.packageFailure + text);
                consoleItems({variant.packageFailure, text});
                // The first failing file ends the loop, and later files are never tried. Packages
                // installed before it stay installed, and ExitRequest is thrown after the failure
                // is logged and printed here.
                throw ExitRequest();
            }
        }
    }
    consoleLine(variant.successPrinted);
    VLOG_INFO(variant.successLogged);
}

} // namespace PrintcontrolWeb
} // namespace SecurityFunctions
