// The Red-Book items and their checks, and the two routines that run them in order.
#include "vexafunc/steps/redbook/redbook.h"

#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/readers.h"
#include "vexafunc/runner.h"
#include "vexafunc/steps/protection/security.h"

#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

#include <typeinfo>

namespace {

using AccessoryFunctions::justloging;
using AccessoryFunctions::trying;
using vexafunc::Access;

const QString kGrub = QStringLiteral("/etc/default/grub");
const QString kLimits = QStringLiteral("/etc/security/limits.conf");
const QString kSysctl = QStringLiteral("/etc/sysctl.conf");
const QString kRcLocal = QStringLiteral("/etc/rc.local");
const QString kNewRcLocal = QStringLiteral("/etc/newrc.local");
const QString kAccess = QStringLiteral("/etc/security/access.conf");
const QString kLogin = QStringLiteral("/etc/pam.d/login");
const QString kGroup = QStringLiteral("/etc/group");
const QString kStatoverride = QStringLiteral("/var/lib/dpkg/statoverride");

const QString kConsoleGroup = QStringLiteral("astra-console");
const QString kAdminGroup = QStringLiteral("astra-admin");
// ConsoleAccess appends this rule once. It looks for the rule only after a line break.
const QString kAccessRule = QStringLiteral("-:ALL EXCEPT astra-console :LOCAL");
const QString kPamAccessLine = QStringLiteral("account required pam_access.so");
// The leading space lets the device list be appended straight after a command.
const QString kDevices = QStringLiteral(" /dev/pts /dev/pts/* /dev/ptmx /dev/tty*");
// rcLocalText writes this line, and ConsoleAccess_check looks for the same substring in rc.local.
const QString kChownLine = QStringLiteral("chown root:astra-console") + kDevices;

// For every _ctype* file this adds a root root 640 override. A repeated run makes
// dpkg-statoverride report an existing override, which permissionItem counts as done.
const QString kPythonCommand =
    QStringLiteral("find /usr/lib/python* -type f -name \"_ctype*\" -exec sudo dpkg-statoverride --update --add root root 640 {} \\;");
const QString kVlcCommand =
    QStringLiteral("find /usr/lib/ -type f -name \"liblua_plugin*\" -exec sudo dpkg-statoverride --update --add root root 640 {} \\;");

// One entry of limits.conf or sysctl.conf: the pattern that finds it, the line added when it is
// missing, and the key and value that the line sets.
struct Entry {
    // The pattern is searched in the whole text and starts with "\n". An entry on the very first
    // line is therefore not found and gets appended again.
    QString pattern;
    QString line;
    QString key;
    QString value;
};

// Selects how valueOf splits a line: by white-space columns or at the first "=".
enum class Syntax { Limits, Sysctl };

// `sibling` is the intermediate file that applyEntries writes and keeps next to the configuration.
struct EntryFile {
    QString path;
    QString sibling;
    Syntax syntax;
    QVector<Entry> entries;
};

const EntryFile &limitsFile()
{
    // A function-local static is built on first use and shared by applyEntries and checkEntries.
    static const EntryFile file{kLimits, QStringLiteral("/etc/security/newlimits.conf"), Syntax::Limits,
                                {{QStringLiteral("\n\\* hard core.*"), QStringLiteral("* hard core 0"),
                                  QStringLiteral("core"), QStringLiteral("0")},
                                 {QStringLiteral("\n\\* hard fsize.*"), QStringLiteral("* hard fsize 50000000"),
                                  QStringLiteral("fsize"), QStringLiteral("50000000")},
                                 {QStringLiteral("\n\\* hard nproc.*"), QStringLiteral("* hard nproc 1000"),
                                  QStringLiteral("nproc"), QStringLiteral("1000")}}};
    return file;
}

Entry sysctlEntry(const char *key, const char *value)
{
    const QString name = QString::fromLatin1(key);
    // Example: ("kernel.sysrq", "0") gives the pattern "\nkernel\.sysrq( = |=).*" and the line
    // "kernel.sysrq = 0". A line with other spacing around "=" is not found by the pattern,
    // although valueOf still reads it.
    return {QStringLiteral("\n") + QRegularExpression::escape(name) + QStringLiteral("( = |=).*"),
            name + QStringLiteral(" = ") + QLatin1String(value), name, QString::fromLatin1(value)};
}

const EntryFile &sysctlFile()
{
    static const EntryFile file{kSysctl, QStringLiteral("/etc/newsysctl.conf"), Syntax::Sysctl,
                                {sysctlEntry("kernel.sysrq", "0"), sysctlEntry("fs.suid_dumpable", "0"),
                                 sysctlEntry("kernel.randomize_va_space", "2"),
                                 sysctlEntry("net.ipv4.ip_forward", "0"),
                                 sysctlEntry("net.ipv4.conf.all.send_redirects", "0"),
                                 sysctlEntry("net.ipv4.conf.default.send_redirects", "0")}};
    return file;
}

// The value a line sets for `key`, when it is an active line of that key (any white space
// between the columns of limits.conf, blanks around "=" in sysctl.conf).
std::optional<QString> valueOf(Syntax syntax, const QString &line, const QString &key)
{
    const QString trimmed = line.trimmed();
    // Blank lines and lines commented with '#' or ';' set nothing.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';')))
        return std::nullopt;
    if (syntax == Syntax::Limits) {
        static const QRegularExpression space(QStringLiteral("\\s+"));
        // Example: "*\thard  core   0" gives ["*","hard","core","0"] and returns "0". A line for a
        // user or group other than "*" is not read.
        const QStringList fields = trimmed.split(space);
        if (fields.size() >= 4 && fields[0] == QLatin1String("*") && fields[1] == QLatin1String("hard") &&
            fields[2] == key)
            return fields[3];
        return std::nullopt;
    }
    // The split is at the first '='. "fs.suid_dumpable= 2" returns "2", and "a=b=c" returns "b=c"
    // for key "a".
    const int equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0 || trimmed.left(equals).trimmed() != key)
        return std::nullopt;
    return trimmed.mid(equals + 1).trimmed();
}

// True when every entry is found by its pattern and every active line of its key sets the
// recommended value; a line with another value is logged as a warning.
bool entriesHold(const EntryFile &file, const QString &text)
{
    // The loops do not stop at the first failure, so every off-value line is warned about.
    bool hold = true;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const Entry &entry : file.entries) {
        if (!QRegularExpression(entry.pattern).match(text).hasMatch())
            hold = false;
        // Every line is checked for each key, so a duplicate with another value fails even when a
        // correct line also exists.
        for (const QString &line : lines) {
            const std::optional<QString> value = valueOf(file.syntax, line, entry.key);
            if (value && *value != entry.value) {
                hold = false;
                const QString warning = QStringLiteral("ВНИМАНИЕ! ") + file.path + QStringLiteral(": строка \"") +
                                        line + QStringLiteral("\" оставлена, рекомендуемое значение ") + entry.value;
                VLOG_INFO(warning);
                vexafunc::consoleLine(warning);
            }
        }
    }
    return hold;
}

// Appends the missing entries (through the kept sibling), then sets `flag` when every entry holds
// its value.
void applyEntries(const QString &title, const EntryFile &file, bool &flag)
{
    // trying catches any error. The flag is then left as it was, because it is only ever set to
    // true below.
    trying(title, [&] {
        vexafunc::makeBackup(file.path);
        vexafunc::EditOptions options;
        options.sibling = file.sibling;
        options.keepSibling = true;
        // The check reads exactly the text the editor returned, not the file read again.
        QString written;
        vexafunc::editTextFile(file.path, [&](const QString &text) {
            QString missing;
            for (const Entry &entry : file.entries)
                if (!QRegularExpression(entry.pattern).match(text).hasMatch())
                    missing += entry.line + QLatin1Char('\n');
            // Only missing lines are appended. Existing lines with other values are left in place
            // and reported by entriesHold.
            written = missing.isEmpty() ? text : vexafunc::withLinesAppended(text, missing);
            return written;
        }, options);
        if (entriesHold(file, written))
            flag = true;
    });
}

void checkEntries(const QString &title, const EntryFile &file, bool &flag)
{
    // The flag takes the check's result whether true or false. A read error leaves it unchanged.
    trying(title, [&] { flag = entriesHold(file, vexafunc::readTextFile(file.path, Access::ReadWrite)); });
}

// For the commands whose outcome an item reads itself (exit status or error stream): the runner
// throws only when the command cannot be run at all.
vexafunc::RunOptions outcomeRead(bool captureErrors = true)
{
    vexafunc::RunOptions options;
    options.checkExitStatus = false;
    options.captureErrors = captureErrors;
    return options;
}

QString quotaPackage()
{
    // The path is built from the local distribution path, the release text and a fixed package
    // path.
    return QString::fromStdString(OSRelease::localAppDistribPath) +
           QString::fromStdString(OSRelease::releaseText()) +
           QStringLiteral("/packages/quota_4.00-4+deb7u1_amd64.deb");
}

// The members of group `name` in the text of /etc/group (exact names, empty ones skipped);
// nothing when no group has that name.
std::optional<QStringList> groupMembers(const QString &groupText, const QString &name)
{
    // Each line has the form name:password:gid:members. Members "u1,,u2" give ["u1","u2"], and a
    // group with no members gives an empty list rather than nothing.
    for (const QString &line : groupText.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(':'));
        if (fields.size() >= 4 && fields[0] == name)
            return fields[3].split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    return std::nullopt;
}

bool consoleGroupHasMember()
{
    // /etc/group is read from disk on every call, so it sees members that usermod has just added.
    return !groupMembers(vexafunc::readTextFile(kGroup), kConsoleGroup).value_or(QStringList()).isEmpty();
}

// access.conf and pam.d/login lock local logins to the console group: never while it is empty.
void requireConsoleMember(const QString &path)
{
    if (!consoleGroupHasMember())
        throw VexaError(QStringLiteral("в группе astra-console нет ни одного пользователя, ") + path +
                        QStringLiteral(" не изменен"));
}

QString rcLocalText()
{
    // The script chowns the devices to the console group, gives that group read and execute and
    // removes them from others, then ends with exit 0.
    return QStringLiteral("#!/bin/sh -e\n") + kChownLine + QStringLiteral("\nchmod g+rx") + kDevices +
           QStringLiteral("\nchmod o-rx") + kDevices + QStringLiteral("\nexit 0\n");
}

// --- Red-Book items ---------------------------------------------------------------------------

// Each item and check sets its own flag of the routine's flags.
using Flags = vexafunc::redbook::Flags;
// These are indexes into Flags. Both statoverride items share PythonCtypeFlag.
enum Flag { GrubFlag, QuotaFlag, UlimitsFlag, SyscontrolFlag, PythonCtypeFlag, ConsoleAccessFlag };

void GRUB_hiding(Flags &flags)
{
    trying(QStringLiteral("Замена GRUB-Timeout (Red-Book)"), [&flags] {
        vexafunc::makeBackup(kGrub);
        // update-grub runs even when the timeout did not become zero. The flag needs both a zero
        // timeout and exit status 0.
        const vexafunc::GrubTimeout timeout = vexafunc::zeroGrubTimeout();
        // Judged by its exit status: its wording follows the locale.
        const vexafunc::RunResult update = vexafunc::runShell(QStringLiteral("update-grub"), outcomeRead());
        const QString title = QStringLiteral("Grub-update (Red-Book)");
        // A failing update-grub is reported first, ahead of a nonzero timeout.
        if (update.exitStatus != 0) {
            justloging(title, VexaError(update.errors));
        } else if (!timeout.zero) {
            justloging(title, VexaError(timeout.reason));
        } else {
            justloging(title);
            vexafunc::consoleLine(QStringLiteral("grub is fine"));
            flags[GrubFlag] = true;
        }
    });
}

void Quota(Flags &flags)
{
    try {
        // Exit status 0 counts as quota being installed. Error output is not captured for this
        // probe.
        if (vexafunc::runShell(QStringLiteral("quota"), outcomeRead(false)).exitStatus == 0) {
            flags[QuotaFlag] = true;
            return;
        }
        VLOG_INFO(QStringLiteral("Пакет quota не установлен,"));
        trying(QStringLiteral("Установка пакета quota (Red-Book)"), [&flags] {
            // The package path is shell-quoted, and quota is probed again after the installation.
            bash(QStringLiteral("dpkg -i ") + vexafunc::shellQuote(quotaPackage()));
            const int status = vexafunc::runShell(QStringLiteral("quota"), outcomeRead(false)).exitStatus;
            if (status != 0)
                throw VexaError(QStringLiteral("quota после установки пакета завершилась с кодом ") +
                                QString::number(status));
            flags[QuotaFlag] = true;
        });
    } catch (const std::exception &error) {
        justloging(QStringLiteral("Quota (Red-Book)"), error);
    }
}

// One permission item: true when its overrides are in place (a clean run or a repeated one).
bool permissionItem(const QString &command, const QString &runTitle, const QString &repeatTitle)
{
    try {
        const QString errors = vexafunc::runShell(command, outcomeRead()).errors;
        // The pattern matches dpkg-statoverride's Russian message saying that an override already
        // exists.
        static const QRegularExpression existing(QStringLiteral("dpkg-statoverride: ошибка: замещение.*уже существует"));
        if (existing.match(errors).hasMatch()) {
            justloging(repeatTitle);
            return true;
        }
        // Any error output counts as failure. The item holds only when the error stream is empty.
        justloging(runTitle, errors);
        return errors.isEmpty();
    } catch (const std::exception &error) {
        justloging(runTitle, error);
        return false;
    }
}

void ConsoleAccess(Flags &flags)
{
    // The four parts run independently. ConsoleAccessFlag is set only when all four succeed.
    const bool group = trying(QStringLiteral("Добавление пользователей в astra-console"), [] {
        vexafunc::makeBackup(kGroup);
        // The text is read once. After addgroup, `console` is still empty, so every admin gets
        // usermod.
        const QString text = vexafunc::readTextFile(kGroup, Access::ReadWrite);
        const std::optional<QStringList> console = groupMembers(text, kConsoleGroup);
        if (!console)
            bash(QStringLiteral("addgroup --gid 333 astra-console"));
        const std::optional<QStringList> admins = groupMembers(text, kAdminGroup);
        // May throw after astra-console has already been created, so the group then exists with no
        // members.
        if (!admins)
            throw VexaError(QStringLiteral("в /etc/group нет группы astra-admin"));
        for (const QString &name : *admins)
            if (!console || !console->contains(name))
                bash(QStringLiteral("usermod -aG astra-console -- ") + vexafunc::shellQuote(name));
        // Confirms from disk that the group now has at least one member.
        if (!consoleGroupHasMember())
            throw VexaError(QStringLiteral("в группе astra-console нет ни одного пользователя"));
    });

    // rc.local is replaced as a whole. An existing file goes through the sibling with a shell
    // syntax check; a new one is checked first and then written with mode 0755.
    const bool rcLocal = trying(QStringLiteral("Конфигурация rc.local (Red-Book)"), [] {
        const QString text = rcLocalText();
        if (QFileInfo::exists(kRcLocal)) {
            vexafunc::makeBackup(kRcLocal);
            vexafunc::EditOptions options;
            options.sibling = kNewRcLocal;
            options.check = vexafunc::shellSyntaxCheck(kRcLocal);
            vexafunc::editTextFile(kRcLocal, [&](const QString &) { return text; }, options);
        } else {
            vexafunc::shellSyntaxCheck(kRcLocal)(text);
            vexafunc::replaceFile(kRcLocal, text.toUtf8(), 0755);
        }
    });

    const bool access = trying(QStringLiteral("Конфигурация access.conf (Red-Book)"), [] {
        // The refusal comes before the backup, so an empty group leaves no backup and no edit.
        requireConsoleMember(kAccess);
        vexafunc::makeBackup(kAccess);
        vexafunc::editTextFile(kAccess, [](const QString &text) {
            // The rule is searched only after a line break. A rule on the first line is not seen
            // and is appended again.
            static const QRegularExpression rule(QStringLiteral("\n") + QRegularExpression::escape(kAccessRule));
            return rule.match(text).hasMatch() ? text : vexafunc::withLinesAppended(text, kAccessRule + QLatin1Char('\n'));
        });
    });

    const bool login = trying(QStringLiteral("Конфигурация pam.d/login (Red-Book)"), [] {
        requireConsoleMember(kLogin);
        vexafunc::makeBackup(kLogin);
        vexafunc::EditOptions options;
        options.check = vexafunc::pam::wellFormedCheck(kLogin);
        vexafunc::editTextFile(kLogin, [](const QString &text) {
            // An active line is kept as it is. A line such as "# account required pam_access.so"
            // is replaced by the plain line. Otherwise the line is inserted after the marker
            // comment.
            static const QRegularExpression active(
                QStringLiteral("^[ \\t]*account[ \\t]+required[ \\t]+pam_access\\.so([ \\t].*)?$"),
                QRegularExpression::MultilineOption);
            if (active.match(text).hasMatch())
                return text;
            static const QRegularExpression anyLine(QStringLiteral(".*account.*required.*pam_access\\.so.*"));
            if (anyLine.match(text).hasMatch())
                return vexafunc::replaceLiteral(text, anyLine, kPamAccessLine);
            static const QRegularExpression marker(QStringLiteral("# \\(Replaces /etc/login\\.access file\\)\n"));
            if (marker.match(text).hasMatch())
                return vexafunc::replaceLiteral(text, marker,
                                                QStringLiteral("# (Replaces /etc/login.access file)\n") +
                                                    kPamAccessLine + QLatin1Char('\n'));
            // With neither a pam_access line nor the marker, the call throws and the file is not
            // written.
            throw VexaError(QStringLiteral("в ") + kLogin +
                            QStringLiteral(" нет строки pam_access.so и комментария \"# (Replaces /etc/login.access file)\", файл не изменен"));
        }, options);
    });

    if (group && rcLocal && access && login)
        flags[ConsoleAccessFlag] = true;
}

// --- checks ---------------------------------------------------------------------------------

void GRUB_check(Flags &flags)
{
    trying(QStringLiteral("Проверка GRUB (RedBook)"), [&flags] {
        // Reads /etc/default/grub and its drop-ins without changing them. A read error throws into
        // trying and leaves the flag as it was.
        flags[GrubFlag] = vexafunc::grubTimeout(vexafunc::grubFiles(Access::ReadWrite)).zero;
    });
}

void Quota_check(Flags &flags)
{
    const QString title = QStringLiteral("Проверка Quota (RedBook)");
    try {
        // Unlike Quota, error output is captured here. Only the exit status decides the flag.
        if (vexafunc::runShell(QStringLiteral("quota"), outcomeRead()).exitStatus == 0) {
            flags[QuotaFlag] = true;
        } else {
            flags[QuotaFlag] = false;
            VLOG_INFO(QStringLiteral("!quota не найдена (пакет не установлен)"));
        }
    } catch (const std::exception &error) {
        const QString message = vexafunc::errorMessage(error);
        vexafunc::consoleItems({QStringLiteral("ОШИБКА!:"), title, message});
        VLOG_ERROR(QStringLiteral("ОШИБКА!: ") + title + QStringLiteral(": ") + message);
    }
}

void Python_ctype_check(Flags &flags)
{
    trying(QStringLiteral("Проверка Python_ctype (Red-Book)"), [&flags] {
        // Any "_ctype" substring anywhere in the statoverride file counts.
        if (vexafunc::readTextFile(kStatoverride).contains(QStringLiteral("_ctype")))
            flags[PythonCtypeFlag] = true;
    });
}

void VLC_check(Flags &flags)
{
    const QString title = QStringLiteral("Проверка VLS macros (Red-Book)");
    try {
        const QString errors = vexafunc::runShell(kVlcCommand, outcomeRead()).errors;
        static const QRegularExpression refused(QStringLiteral("dpkg-statoverride: ошибка: замещение"));
        // Clean output, or the message that an override already exists, counts as success.
        flags[PythonCtypeFlag] = errors.isEmpty() || refused.match(errors).hasMatch();
    } catch (const std::exception &error) {
        flags[PythonCtypeFlag] = false;
        // The console shows the exception's type name; the log shows its message.
        vexafunc::consoleItems({QStringLiteral("ОШИБКА!:"), title, QString::fromLatin1(typeid(error).name())});
        VLOG_ERROR(QStringLiteral("ОШИБКА!: ") + title + QStringLiteral(": ") + vexafunc::errorMessage(error));
    }
}

void ConsoleAccess_check(Flags &flags)
{
    trying(QStringLiteral("Проверка rc.local (Red-Book)"), [&flags] {
        // Anything that is not a regular file, including a missing rc.local, counts as not
        // configured.
        if (!QFileInfo(kRcLocal).isFile()) {
            flags[ConsoleAccessFlag] = false;
            return;
        }
        flags[ConsoleAccessFlag] =
            vexafunc::readTextFile(kRcLocal, Access::ReadWrite).contains(kChownLine);
    });
}

} // namespace

namespace vexafunc {
namespace redbook {

void apply(Flags &flags)
{
    // Console lines appear only in debug or non-release runs. The log always gets them.
    const bool console = PARAMS::debug || !PARAMS::release;
    if (console)
        vexafunc::consoleLine(QStringLiteral("Red-Book Thread start:"));
    VLOG_INFO(QStringLiteral("Red-Book Thread start:"));
    // Every item catches its own errors, so later items still run. apply only ever sets flags to
    // true and never clears them.
    GRUB_hiding(flags);
    Quota(flags);
    applyEntries(QStringLiteral("Настройка ulimits (Red-Book)"), limitsFile(), flags[UlimitsFlag]);
    applyEntries(QStringLiteral("Настройка syscontrol (Red-Book)"), sysctlFile(), flags[SyscontrolFlag]);
    const bool python = permissionItem(kPythonCommand, QStringLiteral("Обработка Python_ctype (Red-Book)"),
                                       QStringLiteral("Повторная обработка Python_ctype (Red-Book)"));
    const bool vlc = permissionItem(kVlcCommand, QStringLiteral("Обработка расширений VLS macros (Red-Book)"),
                                    QStringLiteral("Повторная обработка VLC (Red-Book)"));
    if (python && vlc)
        flags[PythonCtypeFlag] = true;
    ConsoleAccess(flags);
    if (console)
        vexafunc::consoleLine(QStringLiteral("Red-Book Tread finished!"));
    VLOG_INFO(QStringLiteral("Red-Book Tread finished!"));
}

void check(Flags &flags)
{
    VLOG_INFO(QStringLiteral("Red-Book cheking Thread start:"));
    // Unlike apply, these checks mostly assign their flags outright. Python_ctype_check only ever
    // sets its flag to true.
    GRUB_check(flags);
    Quota_check(flags);
    checkEntries(QStringLiteral("Проверка ulimits (Red-Book)"), limitsFile(), flags[UlimitsFlag]);
    checkEntries(QStringLiteral("Проверка syscontrol (Red-Book)"), sysctlFile(), flags[SyscontrolFlag]);
    Python_ctype_check(flags);
    VLC_check(flags);
    ConsoleAccess_check(flags);
    VLOG_INFO(QStringLiteral("Red-Book cheking Thread finished!"));
}

} // namespace redbook
} // namespace vexafunc
