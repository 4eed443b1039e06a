// Level names, unlocking users, the media and executable-bit bans, and print marking off.
#include "vexafunc/steps/utility/utility.h"

#include "vexafunc/accessory.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexafunc/readers.h"
#include "vexafunc/runner.h"
#include "vexafunc/steps/users/userchecks.h"
#include "vexafunc/steps/users/users.h"

#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

namespace UtilityFunctions {
namespace {

// This record and Users_unlocking_action are built with only a name and a description, unlike the
// step records, which also carry a callable.
const vexafunc::Action test_raise_exept_action("UtilityFunctions::test_raise_exept",
                                               QStringLiteral("Проверка обработки ошибок действия"));

const vexafunc::Action Levelname_changing_action(
    "UtilityFunctions::Levelname_changing", QStringLiteral("Смена наименований мандатных уровней 0-3"),
    [](const vexafunc::StepCall &call) { Levelname_changing(call.frameline); });

const vexafunc::Action Marker_disabling_action(
    "UtilityFunctions::Marker_disabling", QStringLiteral("Отключение маркировки печати в CUPS"),
    [](const vexafunc::StepCall &call) { Marker_disabling(call.frameline); });

const vexafunc::Action Storages_prohibition_action(
    "UtilityFunctions::Storages_prohibition",
    QStringLiteral("Запрет монтирования неучтенных носителей: пользователи выводятся из групп fuse и floppy"),
    [](const vexafunc::StepCall &call) { Storages_prohibition(call.frameline, call.values); });

const vexafunc::Action Users_unlocking_action(
    "UtilityFunctions::Users_unlocking",
    QStringLiteral("Разблокировка пользователей: счетчик неудачных входов, пароль и срок действия"));

const vexafunc::Action Xbite_prohibition_action(
    "UtilityFunctions::Xbite_prohibition", QStringLiteral("Запрет установки исполняемого бита"),
    [](const vexafunc::StepCall &call) { Xbite_prohibition(call.frameline); });

// Adds `line` to `path` through "<path>.tmp" unless a line of the file already holds it; the
// sibling never remains. A file the shell sources is written only when the shell can parse it.
void ensureLine(const QString &path, const QString &line, bool shellSourced)
{
    vexafunc::EditOptions options;
    options.sibling = path + QStringLiteral(".tmp");
    if (shellSourced)
        options.check = vexafunc::shellSyntaxCheck(path);
    vexafunc::editTextFile(path, [&](const QString &text) {
        // contains is a substring test, not a line test: a line such as "#/usr/sbin/cupsd" already
        // counts as holding "/usr/sbin/cupsd", and nothing is appended.
        return text.contains(line) ? text : vexafunc::withLinesAppended(text, line + QLatin1Char('\n'));
    }, options);
}

} // namespace

void test_raise_exept()
{
    vexafunc::vexawrapper(test_raise_exept_action, nullptr, [] { bash(QStringLiteral("echo 1")); });
}

void Levelname_changing(StepStatusLine *frameline)
{
    vexafunc::vexawrapper(Levelname_changing_action, frameline, [] {
        const QString names[] = {MainData::Parsec::macLvlZeroName, MainData::Parsec::macLvlOneName,
                                 MainData::Parsec::macLvlTwoName, MainData::Parsec::macLvlThreeName};
        // All four names are checked before any rename, so a bad third name also leaves levels 0
        // and 1 unchanged.
        for (int level = 0; level < 4; ++level)
            vexafunc::users::checkLevelName(level, names[level]);
        VLOG_INFO(QStringLiteral("Переименование мандатных уровней..."));
        // Each name is shell-quoted into one argument; the levels are renamed in order 0 to 3, and
        // the first failing command ends the step with the earlier renames kept.
        for (int level = 0; level < 4; ++level)
            bash(QStringLiteral("userlev %1 -r ").arg(level) + vexafunc::shellQuote(names[level]));
    });
}

void Storages_prohibition(StepStatusLine *frameline, vexafunc::RunValues *values)
{
    vexafunc::vexawrapper(Storages_prohibition_action, frameline, [values] {
        // When values is null, users refers into own, so own is declared in the body to outlive
        // the loop below.
        vexafunc::RunValues own;
        const MainData::DataBase::UserLevels &users = ProcessingFunctions::system_users_init(values ? *values : own);
        QStringList groups;
        // Compares the double release exactly: 1.6 skips fuse, and any other value, 1.5 included,
        // removes both groups.
        if (OSRelease::release != 1.6)
            groups << QStringLiteral("fuse");
        groups << QStringLiteral("floppy");
        for (auto user = users.constBegin(); user != users.constEnd(); ++user) {
            for (const QString &group : groups) {
                if (!vexafunc::users::isGroupMember(user.key(), group)) {
                    VLOG_DEBUG(QStringLiteral("Пользователь %1 не состоит в группе %2: пропущен").arg(user.key(), group));
                    continue;
                }
                // The group names are fixed literals and go unquoted; only the user name is
                // quoted.
                bash(QStringLiteral("gpasswd -d ") + vexafunc::shellQuote(user.key()) + QLatin1Char(' ') + group);
            }
        }
    });
}

void Xbite_prohibition(StepStatusLine *frameline)
{
    vexafunc::vexawrapper(Xbite_prohibition_action, frameline, [] {
        // The kernel's switch takes the value by a write; the file that sets it at boot is
        // replaced whole or not at all.
        bash(QStringLiteral("echo 1 > /parsecfs/nochmodx"));
        // The kernel switch is set first, so a failed echo leaves the boot file untouched;
        // replaceFile then writes "1\n" whole.
        vexafunc::replaceFile(QStringLiteral("/etc/parsec/nochmodx"), QByteArrayLiteral("1\n"));
    });
}

void Users_unlocking(const QStringList &userbase)
{
    vexafunc::vexawrapper(Users_unlocking_action, nullptr, [&] {
        // Every name is checked before any command runs, so one system account in the list leaves
        // all the others locked.
        for (const QString &name : userbase)
            vexafunc::checkNotSystemAccount(name);
        for (const QString &name : userbase) {
            const QString quoted = vexafunc::shellQuote(name);
            // The three commands run per name in this order; a failure on the second name leaves
            // the first fully unlocked and the rest untouched.
            bash(QStringLiteral("faillog -ru ") + quoted);
            bash(QStringLiteral("passwd -u -- ") + quoted);
            bash(QStringLiteral("chage -E-1 -- ") + quoted);
        }
    });
}

void Users_unlocking(const MainData::DataBase::UserTable &userbase)
{
    // Only the table's keys, the account names, are passed; its values are not used.
    Users_unlocking(QStringList(userbase.keys()));
}

void Marker_disabling(StepStatusLine *frameline)
{
    vexafunc::vexawrapper(Marker_disabling_action, frameline, [] {
        const QString privsock = QStringLiteral("/etc/parsec/privsock.conf");
        const QString cups = QStringLiteral("/etc/default/cups");
        // Both files are backed up on every release, though only release 1.5 edits them.
        AccessoryFunctions::Backuping_files({privsock, cups});
        if (OSRelease::release == 1.5) {
            ensureLine(privsock, QStringLiteral("/usr/sbin/cupsd"), false);
            // The cups defaults file is sourced by a shell, so its edit has to pass the syntax
            // check; privsock.conf is not checked.
            ensureLine(cups, QStringLiteral("PATH=/usr/lib/parsec/bin:$PATH"), true);
        }
        // cupsctl runs on every release, after any edits.
        bash(QStringLiteral("cupsctl MacEnable=Off"));
    });
}

} // namespace UtilityFunctions
