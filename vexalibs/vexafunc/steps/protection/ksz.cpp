// OS operation settings (boot timeout, profiling libraries, /bin/ln, gpm) and the spare PAM
// editors.
#include "vexafunc/steps/protection/security.h"

#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexafunc/readers.h"
#include "vexafunc/runner.h"
#include "vexafunc/wholetext.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

using vexafunc::replaceLiteral;

// Applies OS hardening steps: it sets the boot menu timeout to zero in the grub defaults file and
// rebuilds the boot config, limits the profiling libraries and /bin/ln to their owner, disables
// and stops gpm, and edits PAM files for password history and lockout. Each step runs inside
// vexawrapper under its Action, which supplies the name and title. The four boolean steps treat an
// empty result from vexawrapper as false. KSZ_enabling calls those four in order, collects the
// names of the ones that failed, and throws one error that names them all.
const QString kGrub = QStringLiteral("/etc/default/grub");
const QString kNewGrub = QStringLiteral("/etc/default/newgrub");
const QString kGrubDropIns = QStringLiteral("/etc/default/grub.d");
const QString kGrubTitle = QStringLiteral("GRUB_TIMEOUT changed");

// Each path is tried on its own. A path that is not a regular file is skipped without error.
const char *const kProfilingLibraries[] = {
    "/lib/x86_64-linux-gnu/libpcprofile.so",
    "/lib32/libpcprofile.so",
};
// Gives the owner read and write only. Group and others get nothing, and nobody gets execute.
constexpr mode_t kProfilingMode = 0600;
const QString kLn = QStringLiteral("/bin/ln");
// Gives the owner read, write and execute. Group and others can no longer run or read ln.
constexpr mode_t kLnMode = 0700;

const QString kGpmUnit = QStringLiteral("gpm.service");
// systemctl status exits with 4 when the unit does not exist. GPM_prohibition treats every other
// code, including 3 for a stopped unit, as installed.
constexpr int kSystemctlNoUnit = 4;
const QString kGpmDisableFailed = QStringLiteral("ERROR: ошибка дизактивации сервиса gpm");

// This is the only action in this file given a callable. It forwards the step's status line and
// run values to KSZ_enabling.
const vexafunc::Action ksz_enabling_action(
    "SecurityFunctions::KSZ::KSZ_enabling",
    QStringLiteral("Настройка прочих параметров, необходимых для эксплуатации ОС"),
    [](const vexafunc::StepCall &call) { SecurityFunctions::KSZ::KSZ_enabling(call.frameline, call.values); });
const vexafunc::Action grub_tuning_action(
    "SecurityFunctions::KSZ::GRUB_tuning",
    QStringLiteral("Нулевое время ожидания меню загрузчика (GRUB_TIMEOUT=0)"));
const vexafunc::Action libpcprofiling_action(
    "SecurityFunctions::KSZ::Libpcprofiling",
    QStringLiteral("Доступ к библиотекам libpcprofile.so только для владельца"));
const vexafunc::Action symlinks_prohibition_action(
    "SecurityFunctions::KSZ::Symlinks_prohibition",
    QStringLiteral("Запуск /bin/ln только владельцем"));
const vexafunc::Action gpm_prohibition_action(
    "SecurityFunctions::KSZ::GPM_prohibition",
    QStringLiteral("Остановка и отключение сервиса gpm"));
const vexafunc::Action passwd_policy_history_action(
    "SecurityFunctions::KSZ::Passwd_policy_history",
    QStringLiteral("Число запоминаемых паролей (remember=) в common-password"));
const vexafunc::Action passwd_policy_locking_action(
    "SecurityFunctions::KSZ::Passwd_policy_locking",
    QStringLiteral("Блокировка после неудачных входов (deny=, unlock_time=) в common-auth"));

void setMode(const QString &path, mode_t mode)
{
    // chmod follows a symbolic link and changes its target. A failure throws, and the message
    // carries errno.
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        throw VexaError(vexafunc::systemError(QStringLiteral("не удалось сменить права"), path, errno));
}

// "<command>" завершилась с кодом N: <errors> - for a command whose exit status is read.
QString commandFailure(const QString &command, const vexafunc::RunResult &result)
{
    // For example, update-grub exiting with 1 gives: команда "update-grub" завершилась с кодом 1:
    // followed by the error output.
    return QStringLiteral("команда \"%1\" завершилась с кодом %2: %3")
        .arg(command, QString::number(result.exitStatus), result.errors);
}

bool isWholeNumber(const QString &text)
{
    // The pattern is built once, on first use. [0-9]+ needs at least one digit, so an empty field
    // never passes.
    static const QRegularExpression number = vexafunc::wholeText(QStringLiteral("[0-9]+"));
    return number.match(text).hasMatch();
}

// A PAM file is written only when every rule stays one libpam takes.
vexafunc::EditOptions pamOptions(const QString &path)
{
    vexafunc::EditOptions options;
    // editTextFile receives this check, which is built for the file being edited.
    options.check = vexafunc::pam::wellFormedCheck(path);
    return options;
}

} // namespace

namespace vexafunc {

QVector<GrubFile> grubFiles(Access access)
{
    // The main file always comes first, read with the caller's access. The drop-ins follow.
    QVector<GrubFile> files{{kGrub, readRegularFile(kGrub, access), QString()}};
    // The names sh's "*.cfg" gives: as bytes (a name that is not UTF-8 counts too), no hidden
    // ones, in byte order. No folder, or one that cannot be listed, gives none, as for sh.
    const std::string folder = QFile::encodeName(kGrubDropIns).toStdString();
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const struct dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // d_name is never empty, so name[0] is always readable. A length above 4 keeps a bare
            // ".cfg" out. For example, "40_custom.cfg" is kept, while ".x.cfg" and "a.cfgx" are
            // dropped.
            if (name[0] != '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".cfg") == 0)
                names.push_back(name);
        }
        ::closedir(dir);
    }
    // std::string compares by raw bytes, so the order does not depend on the locale.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = folder + '/' + name;
        struct stat st;
        // update-grub skips a dangling link.
        if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            continue;
        // An unreadable drop-in stays in the list with empty content and its error text. One bad
        // file therefore does not stop the others from being read.
        GrubFile file{QFile::decodeName(QByteArray::fromStdString(path)), QByteArray(), QString()};
        try {
            file.content = QByteArray::fromStdString(vexarelease::readRegularFile(path));
        } catch (const vexarelease::FileError &error) {
            file.error = QString::fromLocal8Bit(error.withAction().c_str());
        }
        files << file;
    }
    return files;
}

GrubTimeout zeroGrubTimeout()
{
    // "newgrub" gets the new text with the original's mode and owner, is copied over the
    // original and stays.
    EditOptions newgrub;
    newgrub.sibling = kNewGrub;
    newgrub.keepSibling = true;
    // update-grub sources the file: a text the shell cannot parse stays unwritten.
    newgrub.check = shellSyntaxCheck(kGrub);
    // withGrubTimeoutZero produces the new text. It is checked and written through the sibling set
    // up above.
    editTextFile(kGrub, withGrubTimeoutZero, newgrub);
    // Read back with its own line ends: a CR before the line feed is part of the value for sh.
    return grubTimeout(grubFiles());
}

} // namespace vexafunc

namespace SecurityFunctions {
namespace KSZ {

void KSZ_enabling(StepStatusLine *frameline, vexafunc::RunValues *values)
{
    // The wrapper reports progress on frameline for the whole group.
    vexafunc::vexawrapper(ksz_enabling_action, frameline, [&] {
        // The sub-actions get no status line; each runs whatever the earlier ones did.
        QStringList failed;
        if (GRUB_tuning()) {
            // values may be null. The grub flag is set only when GRUB_tuning succeeds.
            if (values)
                values->grub = true;
        } else {
            failed << grub_tuning_action.name();
        }
        if (!Libpcprofiling())
            failed << libpcprofiling_action.name();
        if (!Symlinks_prohibition())
            failed << symlinks_prohibition_action.name();
        if (!GPM_prohibition())
            failed << gpm_prohibition_action.name();
        // This throws only after all four steps have run, so one failure never skips the rest.
        if (!failed.isEmpty())
            throw VexaError(QStringLiteral("ОШИБКА! не выполнено: ") +
                            failed.join(QStringLiteral(", ")));
    });
}

bool GRUB_tuning()
{
    const std::optional<bool> done = vexafunc::vexawrapper(grub_tuning_action, nullptr, [&] {
        // The backup is taken before the file is rewritten.
        AccessoryFunctions::Backuping_files({kGrub});
        const vexafunc::GrubTimeout timeout = vexafunc::zeroGrubTimeout();

        vexafunc::RunOptions options;
        // A non-zero exit does not throw inside runShell. The status is checked by hand below.
        options.checkExitStatus = false;
        // Its progress is worded in the administrator's language: only the exit status counts.
        const QString updateGrub = QStringLiteral("update-grub");
        const vexafunc::RunResult update = vexafunc::runShell(updateGrub, options);
        // update-grub runs even when the timeout did not come out as zero. A failed rebuild is
        // reported ahead of a wrong timeout.
        if (update.exitStatus != 0) {
            VLOG_ERROR(QStringLiteral("ОШИБКА!: ") + kGrubTitle + QStringLiteral(": ") +
                       commandFailure(updateGrub, update));
            // The details are already in the log, so the exception carries no text of its own.
            throw VexaError(QString());
        }
        // timeout was read back from the main file and every drop-in. reason says which value kept
        // it from being zero.
        if (!timeout.zero) {
            VLOG_ERROR(QStringLiteral("ОШИБКА!: ") + kGrubTitle + QStringLiteral(": ") + timeout.reason);
            throw VexaError(QString());
        }
        VLOG_INFO(QStringLiteral("Выполнено!: ") + kGrubTitle);
        return true;
    });
    return done.value_or(false);
}

bool Libpcprofiling()
{
    const std::optional<bool> done = vexafunc::vexawrapper(libpcprofiling_action, nullptr, [&] {
        // Success is logged even when neither library exists.
        for (const char *library : kProfilingLibraries) {
            const QString path = QString::fromUtf8(library);
            if (QFileInfo(path).isFile())
                setMode(path, kProfilingMode);
        }
        VLOG_INFO(QStringLiteral("Выполнено!: Libpcprofile restricted"));
        return true;
    });
    return done.value_or(false);
}

bool Symlinks_prohibition()
{
    const std::optional<bool> done =
        vexafunc::vexawrapper(symlinks_prohibition_action, nullptr, [&] {
            // A missing /bin/ln is not an error. The step still logs success.
            if (QFileInfo(kLn).isFile())
                setMode(kLn, kLnMode);
            VLOG_INFO(QStringLiteral("Выполнено!: Symlinks restricted"));
            return true;
        });
    return done.value_or(false);
}

bool GPM_prohibition()
{
    const std::optional<bool> done = vexafunc::vexawrapper(gpm_prohibition_action, nullptr, [&] {
        // On these two releases gpm is handled through chkconfig and service. Their output is not
        // inspected here.
        if (OSRelease::release == 1.5 || OSRelease::release == 1.4) {
            bash(QStringLiteral("chkconfig -d gpm"));
            bash(QStringLiteral("service gpm stop"));
            VLOG_INFO(QStringLiteral("Выполнено!: GPM service stopped"));
            return true;
        }

        vexafunc::RunOptions options;
        options.checkExitStatus = false;
        const QString systemctl = QStringLiteral("systemctl");
        const vexafunc::RunResult status =
            vexafunc::run(systemctl, {QStringLiteral("status"), kGpmUnit}, options);
        // For example, an installed but stopped unit makes status exit with 3, so it counts as
        // installed. Only exit code 4 means absent.
        const bool installed = status.exitStatus != kSystemctlNoUnit;
        QString disableFailure;
        if (installed) {
            // A failed disable is caught and kept, so stop still runs. The error is raised after
            // stop.
            try {
                const vexafunc::RunResult disable =
                    vexafunc::run(systemctl, {QStringLiteral("disable"), kGpmUnit}, options);
                if (disable.exitStatus != 0)
                    throw VexaError(commandFailure(QStringLiteral("systemctl disable gpm.service"),
                                                   disable));
                VLOG_INFO(QStringLiteral("Выполнено!: GPM service stopped"));
            } catch (const std::exception &error) {
                vexafunc::consoleLine(kGpmDisableFailed);
                VLOG_ERROR(kGpmDisableFailed);
                disableFailure = vexafunc::errorMessage(error);
            }
        }
        // stop always runs, whether or not the unit was found. Its exit code matters only for an
        // installed unit.
        const vexafunc::RunResult stop =
            vexafunc::run(systemctl, {QStringLiteral("stop"), kGpmUnit}, options);

        // A disable failure takes priority over a stop failure in the message thrown.
        if (!disableFailure.isEmpty())
            throw VexaError(kGpmDisableFailed + QStringLiteral(": ") + disableFailure);
        // Without the unit there is nothing to stop; an installed one that stays up is a failure.
        if (installed && stop.exitStatus != 0)
            throw VexaError(QStringLiteral("ОШИБКА! сервис gpm не остановлен: ") +
                            commandFailure(QStringLiteral("systemctl stop gpm.service"), stop));
        return true;
    });
    return done.value_or(false);
}

void Passwd_policy_history(const QString &filepath)
{
    vexafunc::vexawrapper(passwd_policy_history_action, nullptr, [&] {
        try {
            const QMap<QString, QString> &history = MainData::Passwords::history;
            // A missing key throws, and the catch below turns it into a console line.
            if (!history.contains(QStringLiteral("remember")))
                throw VexaError(QStringLiteral("нет значения 'remember' в MainData::Passwords::history"));
            const QString value = history.value(QStringLiteral("remember"));
            // When the value is not a number, neither the backup nor the edit happens. The step
            // just returns.
            if (!isWholeNumber(value)) {
                vexafunc::consoleLine(QStringLiteral("Введите целое число в поле !remember_int!"));
                return;
            }

            // The backup comes before the edit, and only after the value has been checked.
            AccessoryFunctions::Backuping_files({filepath});
            vexafunc::editTextFile(filepath, [&](const QString &text) {
                // The option goes after the last argument of every pam_unix rule that lacks it.
                static const QRegularExpression remember(QStringLiteral("remember=\\d*"));
                QString result;
                // Each unit is a copy, so append changes only what goes into result.
                for (vexafunc::pam::Unit unit : vexafunc::pam::units(text)) {
                    const QString words = unit.words();
                    if (unit.isRule() && words.contains(QLatin1String("pam_unix.so")) &&
                        !remember.match(words).hasMatch())
                        unit.append(QStringLiteral(" remember=") + value);
                    result += unit.text();
                }
                // Every remember= in the whole text, with or without digits, is then set to value.
                // For example, with 5, "remember=3" becomes "remember=5". One just appended stays
                // "remember=5".
                return replaceLiteral(result, remember, QStringLiteral("remember=") + value);
            }, pamOptions(filepath));
        } catch (const std::exception &error) {
            vexafunc::consoleItems(
                {QStringLiteral("Непредвиденная ошибка: "), vexafunc::errorMessage(error)});
        }
    });
}

void Passwd_policy_locking(const QString &filepath, const QString &deny_int,
                           const QString &unlock_time_int)
{
    vexafunc::vexawrapper(passwd_policy_locking_action, nullptr, [&] {
        try {
            // Both fields are checked before anything is backed up or written.
            if (!isWholeNumber(deny_int) || !isWholeNumber(unlock_time_int)) {
                vexafunc::consoleLine(
                    QStringLiteral("Введите целое число в поле !deny_int or unlock_time_int!"));
                return;
            }
            AccessoryFunctions::Backuping_files({filepath});
            // There are three passes: set every deny= to deny_int, delete every unlock_time=N,
            // then append unlock_time after each deny=. For example, with 3 and 600, "deny=5
            // unlock_time=900" becomes "deny=3 unlock_time=600" followed by the space that stood
            // before the old option. An unlock_time on a rule with no deny= is removed and not
            // added back.
            vexafunc::editTextFile(filepath, [&](QString text) {
                static const QRegularExpression deny(QStringLiteral("deny=\\d*"));
                static const QRegularExpression unlockTime(QStringLiteral("unlock_time=\\d*"));
                text = replaceLiteral(text, deny, QStringLiteral("deny=") + deny_int);
                text = replaceLiteral(text, unlockTime, QString());
                return replaceLiteral(text, deny,
                                      QStringLiteral("deny=") + deny_int +
                                          QStringLiteral(" unlock_time=") + unlock_time_int);
            }, pamOptions(filepath));
        } catch (const std::exception &error) {
            // Errors from the checks or the edit end here. They are printed to the console and do
            // not leave the wrapper.
            vexafunc::consoleItems(
                {QStringLiteral("Непредвиденная ошибка"), vexafunc::errorMessage(error)});
        }
    });
}

} // namespace KSZ
} // namespace SecurityFunctions
