// Configuration snapshot for reports: a folder named after the host with copies of the
// configuration files and the label and level-name listings.
#include "vexafunc/steps/utility/utility.h"

#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexafunc/runner.h"
#include "vexafunc/steps/users/userchecks.h"

#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

#include <sys/stat.h>

namespace UtilityFunctions {
namespace {

// Step record: the name, the description, and a callable that passes the call's window and status
// line to OS_config_getting.
const vexafunc::Action OS_config_getting_action(
    "UtilityFunctions::OS_config_getting",
    QStringLiteral("Снимок конфигурации для отчетов: копии файлов настроек, мандатные метки и уровни"),
    [](const vexafunc::StepCall &call) { OS_config_getting(call.windowObject, call.frameline); });

// Each existing file is copied under its base name into the report folder; a missing one only
// prints a warning.
const char *const kFiles[] = {
    "/etc/ald/ald.conf",
    "/etc/pam.conf",
    "/etc/passwd",
    "/etc/pam.d/common-auth",
    "/etc/fstab",
    "/etc/parsec/swap_wiper.conf",
    "/etc/cups/cupsd.conf",
    "/etc/afick.conf",
    "/etc/digsig/digsig_initramfs.conf",
    "/parsecfs/nochmodx",
    "/etc/networks",
    "/etc/hosts",
    "/etc/cups/printers.conf",
};

// Standard output of a command run without a shell; its error stream goes to ours.
QString commandOutput(const QString &program, const QStringList &arguments)
{
    vexafunc::RunOptions options;
    options.captureErrors = false;
    return vexafunc::run(program, arguments, options).output;
}

void makeReportFolder(const QString &path)
{
    // A plain mkdir: an existing path fails with errno instead of being reused, and the 0770 mode
    // is further reduced by the umask.
    if (::mkdir(QFile::encodeName(path).constData(), 0770) != 0)
        throw VexaError(vexafunc::systemError(QStringLiteral("ОШИБКА! Не удалось создать папку"), path, errno));
}

} // namespace

void OS_config_getting(ActionWindow *windowObject, StepStatusLine *frameline)
{
    vexafunc::vexawrapper(OS_config_getting_action, frameline, [windowObject] {
        if (!windowObject)
            throw VexaError(QStringLiteral("ОШИБКА! Не передано окно с таблицей пользователей"));
        // Takes the first non-empty line of hostname's output without its line feed, since "."
        // stops at line feeds and the match must end on another character: "host1\n" gives
        // "host1", and empty output gives no match.
        const QRegularExpressionMatch first =
            QRegularExpression(QStringLiteral(".*[^\\n]")).match(commandOutput(QStringLiteral("hostname"), {}));
        const QString host = first.captured(0);
        // The name becomes one path component, so "/", "." or ".." would put the report somewhere
        // else.
        if (!first.hasMatch() || host.contains(QLatin1Char('/')) || host == QLatin1String(".") ||
            host == QLatin1String(".."))
            throw VexaError(QStringLiteral("ОШИБКА! Имя узла не подходит для имени папки отчета: \"%1\"").arg(host));

        QString folder = QString::fromStdString(OSRelease::localAppDistribPath) + host;
        // A folder left by an earlier snapshot is kept and the new one gets a minute-precision
        // suffix, so a second run within the same minute fails in mkdir and ends the step.
        if (QFileInfo(folder).isDir()) {
            folder += QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm"));
            makeReportFolder(folder);
        } else {
            AccessoryFunctions::trying(QStringLiteral("Создание папки для отчетов"), false,
                                       [&] { makeReportFolder(folder); });
        }

        for (const char *name : kFiles) {
            const QString path = QString::fromUtf8(name);
            const QFileInfo info(path);
            // isFile follows links and is false for a missing path or a folder.
            if (info.isFile())
                vexafunc::copyFilePreserving(path, folder + QLatin1Char('/') + info.fileName());
            else
                vexafunc::consoleItems({QStringLiteral("ВНИМАНИЕ! Файл для копирования "), path,
                                        QStringLiteral(" отсутствует!")});
        }

        // The root comes from the window's table snapshot, the tree that the protected-folder step
        // builds.
        const QString root = windowObject->userTableSnapshot().treeRoot();
        if (QFileInfo(root).isDir()) {
            vexafunc::users::checkOperand(root, QStringLiteral("pdp-ls"));
            const QString listing = commandOutput(QStringLiteral("pdp-ls"), {QStringLiteral("-lMR"), root});
            // pdp-ls errors went to the console, so the file holds only its standard output.
            vexafunc::replaceFile(folder + QStringLiteral("/pdp-ls"), listing.toUtf8());
        } else {
            // A missing tree does not end the step: the warning goes to the console and the error
            // log, and userlev is still saved.
            const QString warning = QStringLiteral("ВНИМАНИЕ! Каталог для копирования отсутствует: ") + root;
            vexafunc::consoleLine(warning);
            VLOG_ERROR(warning);
        }

        vexafunc::replaceFile(folder + QStringLiteral("/userlev"), commandOutput(QStringLiteral("userlev"), {}).toUtf8());
    });
}

} // namespace UtilityFunctions
