// OS users: which /etc/passwd lines are read and how levels are mined; user creation with groups,
// the default password from its setting, audit flags and levels, in order; second runs; bad tables.
// Creates accounts: sandbox only.
#include "usersupport.h"

#include "support/sandbox.h"

#include "vexafunc/steps/users/users.h"

#include "vexadata/maindata.h"
#include "vexadata/parsecom.h"
#include "vexarelease/osrelease.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

using namespace userstest;

using Rows = QList<std::pair<Cell, Cell>>;
// Lets Rows be a QTest data column in badTablesChangeNothing.
Q_DECLARE_METATYPE(Rows)

namespace {

// The built-in default password. It is used when the setting file is missing, as
// passwordComesFromTheSetting shows by removing the file and reading it back.
const QString kPassword = QStringLiteral("40917362");

QStringList call(std::initializer_list<QString> words) { return QStringList(words); }

// The stand-in calls of a new account: audit flags, then the first level form.
QList<QStringList> newAccountCalls(const QString &name, const QString &level)
{
    // The level is passed with a leading colon, so a table level "2" becomes ":2".
    return {call({QStringLiteral("useraud"), QStringLiteral("-m"), name, ParseCom::audit_usr}),
            call({userTool(), ParseCom::usermac_key, QStringLiteral(":") + level, name})};
}

// For an account that already exists, only the level call is expected. Second runs and the skipped
// audit on 1.6 use this.
QList<QStringList> levelCalls(const QString &name, const QString &level)
{
    return {call({userTool(), ParseCom::usermac_key, QStringLiteral(":") + level, name})};
}

// Matches a part of a line, unlike QStringList::contains, which needs a whole line to match.
bool anyContains(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

// The line must start with the level word and a space, so "ERROR" matches "ERROR ..." but never a
// line that only mentions the word later on.
bool logHolds(const QStringList &lines, const QString &level, const QString &text)
{
    for (const QString &line : lines) {
        if (line.startsWith(level + QLatin1Char(' ')) && line.contains(text))
            return true;
    }
    return false;
}

} // namespace

// The accounts live in the sandbox for the whole test case. init resets the tools' recorded state,
// the log mark and the statuses before each slot, so the checks see only that slot's effects.
class TestAccounts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void passwdLineSelection_data();
    void passwdLineSelection();
    void levelMining_data();
    void levelMining();
    void passwdThatCannotBeOpened();
    void passwdLineThatIsNotText();

    void creation();
    void secondRunOnlySetsLevels();
    void passwordComesFromTheSetting();
    void secretStaysOutOfLogJournalAndConsole_data();
    void secretStaysOutOfLogJournalAndConsole();
    void groupLpmacCreatedOnce();
    void lpmacOnlyInsideAnotherName();
    void secondLevelForm();
    void auditFailureEndsTheStepAtThatRow();
    void skipUserAudit16();
    void aldStatusOnlyReadsTheRows();
    void badTablesChangeNothing_data();
    void badTablesChangeNothing();

private:
    // Runs users_creation on `rows` into m_values; returns the console lines.
    QStringList create(const UserTableSnapshot &rows, bool ald = false);

    std::unique_ptr<Environment> m_env;
    // Collects each status the step reports, in order.
    functest::RecordingStatusLine m_line;
    // Replaced on each create, so it holds only the latest run's values.
    vexafunc::RunValues m_values;
};

void TestAccounts::initTestCase()
{
    m_env = std::make_unique<Environment>();
    // Made sure of once for the whole test case, before any slot runs.
    ensureUid1000();
}

void TestAccounts::init()
{
    vexatest::resetStandins();
    // Removes the level tool's preset output, so the tool prints its own unless a slot writes one.
    QFile::remove(QStringLiteral("/var/lib/vexa-sandbox/parsec/user-show"));
    // lines() then returns only what this slot logs.
    m_env->log().mark();
    m_line.statuses.clear();
    PARAMS::skip_user_audit_16 = false;
}

QStringList TestAccounts::create(const UserTableSnapshot &rows, bool ald)
{
    functest::FakeWindow window;
    window.table = rows;
    // Cleared first, so no value from an earlier create can satisfy a check.
    m_values = vexafunc::RunValues();
    return functest::captureConsole([&] { ProcessingFunctions::users_creation(&window, ald, &m_line, &m_values); });
}

void TestAccounts::passwdLineSelection_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("mined"); // the level tool was asked about the account

    // Selection follows the uid alone. 1001, 1500, 1501, 1502 and 2999 are taken, while 1000,
    // 3000, 10001, 120 and 0 are not. The gid plays no part, as row 1500:0 is taken and 1000:1001
    // is not.
    QTest::newRow("uid 1001") << "ivanov:x:1001:1001::/home/ivanov:/bin/bash" << "ivanov" << true << true;
    QTest::newRow("uid and gid 1000") << "admin:x:1000:1000::/home/admin:/bin/bash" << "admin" << false << false;
    QTest::newRow("uid 1000, gid 1001") << "admin:x:1000:1001::/home/admin:/bin/bash" << "admin" << false << false;
    QTest::newRow("system uid, gid 1001") << "svc:x:120:1001::/var/svc:/bin/false" << "svc" << false << false;
    QTest::newRow("root's uid, gid 1500") << "secsys:x:0:1500::/root:/bin/bash" << "secsys" << false << false;
    QTest::newRow("uid 1500, gid 0") << "g0:x:1500:0::/:/bin/sh" << "g0" << true << true;
    QTest::newRow("five digits") << "big:x:10001:10001::/home/big:/bin/bash" << "big" << false << false;
    QTest::newRow("3000") << "u3:x:3000:3000::/home/u3:/bin/bash" << "u3" << false << false;
    QTest::newRow("comment ,123") << "c:x:5:5:,123:/h:/bin/false" << "c" << false << false;
    // Lines without colons, a "+" entry, an empty line and a "#" line are passed over without
    // stopping the walk.
    QTest::newRow("odd lines before") << "garbage without colons\n+::::::\n\n#:1500:\nok:x:1500:1500::/:/bin/sh"
                                      << "ok" << true << true;
    QTest::newRow("shell characters in the name")
        << "$(touch /tmp/vexa-pwned):x:1501:1501::/:/bin/sh" << "$(touch /tmp/vexa-pwned)" << true << true;
    // "-m" is selected but never passed to the level tool; an ERROR line says the value starts
    // with "-".
    QTest::newRow("name read as an option") << "-m:x:1502:1502::/:/bin/sh" << "-m" << true << false;
    QTest::newRow("last line without line break") << "last:x:2999:2999::/:/bin/sh" << "last" << true << true;
}

void TestAccounts::passwdLineSelection()
{
    QFETCH(QString, lines);
    QFETCH(QString, name);
    QFETCH(bool, selected);
    QFETCH(bool, mined);

    const QByteArray original = vexatest::readFile(QStringLiteral("/etc/passwd"));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/passwd"), original + lines.toUtf8()));
    const MainData::DataBase::UserLevels users = ProcessingFunctions::system_users_init();
    // The original file is written back before any check that could end the slot early.
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/passwd"), original));

    QCOMPARE(users.contains(name), selected);
    // The function returns a reference to the process-wide currentUsers.
    QCOMPARE(&ProcessingFunctions::system_users_init(), &MainData::DataBase::currentUsers);
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/vexa-pwned")));
    bool asked = false;
    // mined is judged by any call of the level tool that mentions the name. A mined name must also
    // appear as the exact two-word call.
    for (const QStringList &levelCall : vexatest::journalCalls(userTool()))
        asked = asked || levelCall.contains(name);
    QCOMPARE(asked, mined);
    if (mined)
        QVERIFY(vexatest::journalCalls(userTool()).contains(call({userTool(), name})));
    if (selected) {
        QCOMPARE(users.value(name).size(), 1);
        // Each selected account carries one value, which is set only when its level was mined.
        QCOMPARE(users.value(name).first().has_value(), mined);
    }
    if (selected && !mined)
        QVERIFY(logHolds(m_env->log().lines(), QStringLiteral("ERROR"),
                         QStringLiteral("ОШИБКА! Значение \"%1\" начинается с \"-\"").arg(name)));
}

void TestAccounts::levelMining_data()
{
    // Written as the tool's preset output before reading.
    QTest::addColumn<QString>("show");       // the tool's output; "" keeps its own
    QTest::addColumn<QString>("failure");    // failure switch of the tool
    QTest::addColumn<int>("level15");        // -1: no value
    QTest::addColumn<int>("level16");
    QTest::addColumn<bool>("errorLogged");   // else no value prints the three fault lines

    // The tool's own output gives 2 because the slot sets level 2 beforehand.
    QTest::newRow("the tool's own output") << "" << "" << 2 << 2 << false;
    QTest::newRow("only the second pattern") << "Пользователь\nмаксимальная метка: 3:Высокий:Нет\n" << "" << 3 << 3
                                             << false;
    // This form yields a level only outside release 1.6.
    QTest::newRow("release 1.5 form") << "Пользователь\nмаксимальный уровень: Секретно(1)\n" << "" << 1 << -1
                                      << false;
    QTest::newRow("unexpected output") << "что-то неожиданное\n" << "" << -1 << -1 << false;
    // The "stderr" failure gives no usable output and no logged error, so the three fault lines
    // are printed. "exit:1" logs an error and prints no fault lines.
    QTest::newRow("no output") << "" << "stderr" << -1 << -1 << false;
    QTest::newRow("tool fails") << "" << "exit:1" << -1 << -1 << true;
}

void TestAccounts::levelMining()
{
    QFETCH(QString, show);
    QFETCH(QString, failure);
    QFETCH(int, level15);
    QFETCH(int, level16);
    QFETCH(bool, errorLogged);

    const QString name = QStringLiteral("miner");
    ensureAccount(name);
    // Sets level 2 through the tool's -l option before reading.
    QCOMPARE(run(userTool(), {QStringLiteral("-l"), QStringLiteral(":2"), name}), 0);
    if (!show.isEmpty())
        QVERIFY(vexatest::writeFile(QStringLiteral("/var/lib/vexa-sandbox/parsec/user-show"), show));
    if (!failure.isEmpty())
        vexatest::setFailure(userTool(), failure);
    m_env->log().mark();

    MainData::DataBase::UserLevels users;
    const QStringList console = functest::captureConsole([&] { users = ProcessingFunctions::system_users_init(); });

    // The sandbox release chooses which column applies.
    const int expected = m_env->release() == QLatin1String("1.6") ? level16 : level15;
    QVERIFY(users.contains(name));
    QCOMPARE(users.value(name).size(), 1);
    QCOMPARE(users.value(name).first(), expected < 0 ? std::optional<int>() : std::optional<int>(expected));
    // Fault lines are printed only when no level was mined and no error was logged.
    const bool faultLines = expected < 0 && !errorLogged;
    QCOMPARE(console.contains(QStringLiteral("User lvl mining fault")), faultLines);
    if (faultLines)
        QVERIFY(console.contains(QStringLiteral("output =  ") + show.section(QLatin1Char('\n'), 0, 0)));
    QCOMPARE(logHolds(m_env->log().lines(), QStringLiteral("ERROR"),
                      QStringLiteral("ОШИБКА!: Инициализация текущих пользователей: ")),
             errorLogged);
    // The passwd DEBUG line is logged in every row, even when mining fails.
    QVERIFY(logHolds(m_env->log().lines(), QStringLiteral("DEBUG"),
                     QStringLiteral("Инициализация текущих пользователей passwd. Выполненно!")));
}

void TestAccounts::passwdThatCannotBeOpened()
{
    ensureAccount(QStringLiteral("keeper"));
    const MainData::DataBase::UserLevels before = ProcessingFunctions::system_users_init();
    QVERIFY(before.contains(QStringLiteral("keeper")));
    m_env->log().mark();

    // With the file renamed away the open fails. It is renamed back before any check.
    QVERIFY(QFile::rename(QStringLiteral("/etc/passwd"), QStringLiteral("/etc/passwd.away")));
    const MainData::DataBase::UserLevels after = ProcessingFunctions::system_users_init();
    QVERIFY(QFile::rename(QStringLiteral("/etc/passwd.away"), QStringLiteral("/etc/passwd")));

    // After a failed read, the users read before are returned unchanged.
    QCOMPARE(after, before);
    QVERIFY(logHolds(m_env->log().lines(), QStringLiteral("ERROR"),
                     QStringLiteral("ОШИБКА!: Инициализация текущих пользователей passwd: ")));
}

void TestAccounts::passwdLineThatIsNotText()
{
    ensureAccount(QStringLiteral("keeper"));
    QVERIFY(ProcessingFunctions::system_users_init().contains(QStringLiteral("keeper")));
    m_env->log().mark();

    // A Latin-1 byte in the third line: the walk ends there, the two lines before it count.
    const QByteArray original = vexatest::readFile(QStringLiteral("/etc/passwd"));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/passwd"), QByteArray("pa1:x:1601:1601::/:/bin/sh\n"
                                                                          "pa2:x:1602:1602::/:/bin/sh\n"
                                                                          "caf\xe9:x:1603:1603::/:/bin/sh\n"
                                                                          "pa4:x:1604:1604::/:/bin/sh\n") +
                                                               original));
    const MainData::DataBase::UserLevels users = ProcessingFunctions::system_users_init();
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/passwd"), original));

    QCOMPARE(QStringList(users.keys()), (QStringList{QStringLiteral("pa1"), QStringLiteral("pa2")}));
    QVERIFY(logHolds(m_env->log().lines(), QStringLiteral("ERROR"),
                     QStringLiteral("ОШИБКА!: Инициализация текущих пользователей passwd: файл не является текстом "
                                    "UTF-8: /etc/passwd, строка 3")));
}

void TestAccounts::creation()
{
    // A copy of the process-wide users taken before the run, to show the run leaves them alone.
    const MainData::DataBase::UserLevels shared = MainData::DataBase::currentUsers;
    // Three rows as name and level pairs. A Cyrillic name and one with "_" and "-" are accepted;
    // levels are 2, 0 and 3.
    const QStringList rows = {QStringLiteral("ivanov"), QStringLiteral("2"), QStringLiteral("иван"),
                              QStringLiteral("0"),      QStringLiteral("petr_1-a"), QStringLiteral("3")};
    const QStringList console = create(table(rows));

    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    QVERIFY(console.contains(QStringLiteral("Создание пользователей: выполнено!")));
    QList<QStringList> expected;
    // Expected calls in row order: ivanov ":2", иван ":0", petr_1-a ":3".
    for (int i = 0; i < rows.size(); i += 2)
        expected << newAccountCalls(rows.at(i), rows.at(i + 1));
    QCOMPARE(changeCalls(), expected);

    const QStringList groups = {"video", "users", "plugdev", "dialout", "cdrom", "audio", "lpmac"};
    for (int i = 0; i < rows.size(); i += 2) {
        const QString name = rows.at(i);
        QVERIFY2(accountExists(name), qPrintable(name));
        for (const QString &group : groups)
            QVERIFY2(groupsOf(name).contains(group), qPrintable(name + QLatin1Char(' ') + group));
        // passwd field 6 is the shell and field 5 the home folder, which must exist.
        QCOMPARE(passwdField(name, 6), QStringLiteral("/bin/bash"));
        QVERIFY(QFileInfo(passwdField(name, 5)).isDir());
        QVERIFY(passwordIs(name, kPassword));
        QCOMPARE(parsecState(QStringLiteral("user-levels"), name), QStringLiteral("0:") + rows.at(i + 1));
        QCOMPARE(parsecState(QStringLiteral("user-audit"), name), ParseCom::audit_usr);
        QCOMPARE(m_values.currentUsers.value(name),
                 QList<std::optional<int>>{std::optional<int>(rows.at(i + 1).toInt())});
    }
    QVERIFY(m_values.usersRead);
    // Six cells make three rows.
    QCOMPARE(m_values.userTableRowCount, std::optional<int>(3));
    // The accounts read are the run's: the process-wide ones stay for the GUI thread to store.
    QCOMPARE(MainData::DataBase::currentUsers, shared);
}

void TestAccounts::secondRunOnlySetsLevels()
{
    create(table({QStringLiteral("twice"), QStringLiteral("1")}));
    QVERIFY(accountExists(QStringLiteral("twice")));
    // The journal and statuses are cleared, so only the second run's calls are compared.
    vexatest::clearJournal();
    m_line.statuses.clear();

    // A changed password must survive the second run.
    QProcess chpasswd;
    // chpasswd reads "name:password" lines on its standard input.
    chpasswd.start(QStringLiteral("chpasswd"), QStringList());
    chpasswd.write("twice:Changed#2024\n");
    chpasswd.closeWriteChannel();
    QVERIFY(chpasswd.waitForFinished(-1));
    QVERIFY(passwordIs(QStringLiteral("twice"), QStringLiteral("Changed#2024")));

    create(table({QStringLiteral("twice"), QStringLiteral("3")}));
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    // The account exists already, so the second run makes only the level call, and the changed
    // password stays.
    QCOMPARE(changeCalls(), levelCalls(QStringLiteral("twice"), QStringLiteral("3")));
    QVERIFY(passwordIs(QStringLiteral("twice"), QStringLiteral("Changed#2024")));
    QCOMPARE(parsecState(QStringLiteral("user-levels"), QStringLiteral("twice")), QStringLiteral("0:3"));
}

void TestAccounts::passwordComesFromTheSetting()
{
    const QString setting = vexafunc::defaultPasswordFile();
    QCOMPARE(setting, m_env->dataPath() + QStringLiteral("default_password"));
    // A setting readable by others (0644) is used, and the run sets it back to 0600.
    QVERIFY(vexatest::writeFile(setting, QByteArray("Other-Secret-77\n"), 0644));

    create(table({QStringLiteral("fromsetting"), QStringLiteral("0")}));
    QVERIFY(passwordIs(QStringLiteral("fromsetting"), QStringLiteral("Other-Secret-77")));
    QCOMPARE(meta(setting).mode, 0600); // a readable setting is closed again

    // With the setting removed, the built-in password is used and written to a new setting file
    // with a newline, mode 0600 and owner root.
    QVERIFY(QFile::remove(setting));
    create(table({QStringLiteral("builtin"), QStringLiteral("0")}));
    QVERIFY(passwordIs(QStringLiteral("builtin"), kPassword));
    QCOMPARE(vexatest::readFile(setting), QByteArray("40917362\n"));
    const FileMeta created = meta(setting);
    QCOMPARE(created.mode, 0600);
    QCOMPARE(created.uid, 0u);

    // A setting holding only a newline counts as empty. The step fails before the account is made.
    QVERIFY(vexatest::writeFile(setting, QByteArray("\n")));
    const QStringList console = create(table({QStringLiteral("emptysetting"), QStringLiteral("0")}));
    QCOMPARE(m_line.statuses.last(), QStringLiteral("failure"));
    QVERIFY(!accountExists(QStringLiteral("emptysetting")));
    QVERIFY(console.join(QLatin1Char('\n')).contains(QStringLiteral("пуст")));
    QVERIFY(QFile::remove(setting));
}

void TestAccounts::secretStaysOutOfLogJournalAndConsole_data()
{
    QTest::addColumn<QByteArray>("chpasswd"); // a script in its place; empty: the real tool
    QTest::newRow("real chpasswd, failing audit tool") << QByteArray();
    QTest::newRow("chpasswd repeats its input on standard output") << QByteArray("#!/bin/sh\ncat\n");
    QTest::newRow("chpasswd repeats its input on its error stream, then fails")
        << QByteArray("#!/bin/sh\ncat >&2\nexit 1\n");
}

void TestAccounts::secretStaysOutOfLogJournalAndConsole()
{
    QFETCH(QByteArray, chpasswd);
    // With the setting removed, the built-in kPassword is the password that must not leak.
    QFile::remove(vexafunc::defaultPasswordFile());
    QStringList console;
    if (chpasswd.isEmpty()) {
        // The failing audit ends the first run at secret1. A second run with the audit tool
        // working goes through the real chpasswd.
        vexatest::setFailure(QStringLiteral("useraud"), QStringLiteral("stderr:audit failed"));
        console = create(table({QStringLiteral("secret1"), QStringLiteral("1"), QStringLiteral("secret2"),
                                QStringLiteral("2")}));
        vexatest::clearFailure(QStringLiteral("useraud"));
        console += create(table({QStringLiteral("secret3"), QStringLiteral("1")}));
        QVERIFY(passwordIs(QStringLiteral("secret3"), kPassword));
    } else {
        // First in PATH inside the sandbox.
        const QString fake = QStringLiteral("/usr/local/sbin/chpasswd");
        // The script writes back all its input, which includes the password.
        QVERIFY(vexatest::writeFile(fake, chpasswd, 0755));
        console = create(table({QStringLiteral("echoed"), QStringLiteral("1")}));
        QVERIFY(QFile::remove(fake));
        removeAccount(QStringLiteral("echoed"));
        // The echoed input must appear masked as "echoed:********" in the log or on the console.
        QVERIFY(m_env->log().lines().join(QLatin1Char('\n')).contains(QStringLiteral("echoed:********")) ||
                console.join(QLatin1Char('\n')).contains(QStringLiteral("echoed:********")));
    }

    const QByteArray log = vexatest::readFile(m_env->dataPath() + QStringLiteral("VeXA.log"));
    QVERIFY(!log.isEmpty());
    // The log file, the tool journal and the console never hold the password.
    QVERIFY(!log.contains(kPassword.toUtf8()));
    QVERIFY(!vexatest::readFile(vexatest::journalPath()).contains(kPassword.toUtf8()));
    QVERIFY(!console.join(QLatin1Char('\n')).contains(kPassword));
}

void TestAccounts::groupLpmacCreatedOnce()
{
    // With the group deleted, the first run creates it, logs that at INFO, backs up /etc/group and
    // records the backup.
    run(QStringLiteral("groupdel"), {QStringLiteral("lpmac")});
    QVERIFY(membersOf(QStringLiteral("lpmac")).isEmpty());
    create(table(QStringList()));
    QCOMPARE(run(QStringLiteral("getent"), {QStringLiteral("group"), QStringLiteral("lpmac")}), 0);
    QVERIFY(m_env->log().lines().contains(QStringLiteral("INFO Группа 'lpmac' успешно создана")));
    QVERIFY(QFile::exists(QStringLiteral("/etc/group.VeXAbackup")));
    QVERIFY(MainData::DataCollections::bkup_files_collection.contains(QStringLiteral("/etc/group")));

    m_env->log().mark();
    const QStringList console = create(table(QStringList()));
    // The second run finds the group and logs nothing at INFO about it.
    QVERIFY(!logHolds(m_env->log().lines(), QStringLiteral("INFO"), QStringLiteral("lpmac")));
    QVERIFY(console.contains(QStringLiteral("Создание пользователей: выполнено!")));
    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("fine")}));
}

void TestAccounts::lpmacOnlyInsideAnotherName()
{
    run(QStringLiteral("groupdel"), {QStringLiteral("lpmac")});
    ensureAccount(QStringLiteral("lpmacuser"));
    run(QStringLiteral("groupadd"), {QStringLiteral("prn")});
    // "lpmac" now appears in /etc/group only inside the member name lpmacuser.
    QCOMPARE(run(QStringLiteral("gpasswd"), {QStringLiteral("-a"), QStringLiteral("lpmacuser"), QStringLiteral("prn")}), 0);

    create(table({QStringLiteral("nolpmac"), QStringLiteral("1")}));
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    QVERIFY(accountExists(QStringLiteral("nolpmac")));
    QVERIFY(!groupsOf(QStringLiteral("nolpmac")).contains(QStringLiteral("lpmac")));
    QVERIFY(groupsOf(QStringLiteral("nolpmac")).contains(QStringLiteral("video")));
    // The run still ends fine and the account gets the other groups, but not lpmac, and an ERROR
    // says the group was not created.
    QVERIFY(m_env->log().lines().contains(QStringLiteral(
        "ERROR Пользователи созданы без добавления в группу lpmac, так как её создание не отработано!")));
    // The group is created again for the slots that follow.
    QCOMPARE(run(QStringLiteral("groupadd"), {QStringLiteral("lpmac")}), 0);
}

void TestAccounts::secondLevelForm()
{
    // The first form fails: the second one sets the level.
    vexatest::setFailure(userTool(), QStringLiteral("stderr:bad option"), ParseCom::usermac_key);
    create(table({QStringLiteral("secondform"), QStringLiteral("2"), QStringLiteral("afterit"), QStringLiteral("1")}));

    const QStringList first = {userTool(), ParseCom::usermac_key, QStringLiteral(":2"), QStringLiteral("secondform")};
    const QStringList second = {userTool(), ParseCom::usermac_key_updated_15, QStringLiteral(":2"),
                                QStringLiteral("secondform")};
    const QList<QStringList> calls = changeCalls();
    QVERIFY(calls.indexOf(first) >= 0);
    // The second form must be the call right after the failing first one.
    QCOMPARE(calls.value(calls.indexOf(first) + 1), second);
    if (ParseCom::usermac_key == ParseCom::usermac_key_updated_15) {
        // Release 1.6: both forms are the same and both fail; the step ends at that row.
        QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
        QVERIFY(!accountExists(QStringLiteral("afterit")));
    } else {
        QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
        QCOMPARE(parsecState(QStringLiteral("user-levels"), QStringLiteral("secondform")), QStringLiteral("0:2"));
        QVERIFY(accountExists(QStringLiteral("afterit")));
    }
}

void TestAccounts::auditFailureEndsTheStepAtThatRow()
{
    vexatest::setFailure(QStringLiteral("useraud"), QStringLiteral("stderr:useraud: no audit"));
    // The audit tool fails for every row.
    const QStringList console =
        create(table({QStringLiteral("audit1"), QStringLiteral("1"), QStringLiteral("audit2"), QStringLiteral("2")}));

    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QVERIFY(accountExists(QStringLiteral("audit1")));
    QVERIFY(!accountExists(QStringLiteral("audit2")));
    // Only audit1's audit call is recorded. The account audit1 exists, and the step ends before
    // audit2.
    QCOMPARE(changeCalls(),
             (QList<QStringList>{call({QStringLiteral("useraud"), QStringLiteral("-m"), QStringLiteral("audit1"),
                                       ParseCom::audit_usr})}));
    // The error quotes the bash command, with the name in single quotes and output sent to
    // /dev/null, and then the tool's message.
    const QString message = QStringLiteral("Module users_creation ошибка: ОШИБКА! bash: команда \"useraud -m "
                                           "'audit1' %1 >> /dev/null\" вернула ошибку: useraud: no audit\n")
                                .arg(ParseCom::audit_usr);
    QVERIFY(console.join(QLatin1Char('\n')).contains(message.trimmed()));
    QVERIFY(logHolds(m_env->log().lines(), QStringLiteral("ERROR"), message.trimmed()));
    QVERIFY(!console.contains(QStringLiteral("Создание пользователей: выполнено!")));
}

void TestAccounts::skipUserAudit16()
{
    PARAMS::skip_user_audit_16 = true;
    create(table({QStringLiteral("noaudit"), QStringLiteral("1")}));
    // The audit is skipped only on release 1.6; other releases still run it.
    const bool skipped = m_env->release() == QLatin1String("1.6");
    QCOMPARE(changeCalls(), skipped ? levelCalls(QStringLiteral("noaudit"), QStringLiteral("1"))
                                    : newAccountCalls(QStringLiteral("noaudit"), QStringLiteral("1")));
    QVERIFY(accountExists(QStringLiteral("noaudit")));
}

void TestAccounts::aldStatusOnlyReadsTheRows()
{
    run(QStringLiteral("groupadd"), {QStringLiteral("lpmac")}); // whether or not it is there yet
    // The same inode before and after shows /etc/group was not replaced.
    const auto inodeOfGroup = [] {
        struct stat st = {};
        ::stat("/etc/group", &st);
        return st.st_ino;
    };
    const ino_t group = inodeOfGroup();
    const QStringList console = create(table({QStringLiteral("aldonly"), QStringLiteral("1")}), true);
    // The step only reads /etc/group: writing it back would race the account tools' own writes.
    QCOMPARE(inodeOfGroup(), group);
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    // With ald set, the rows are read and counted but no account tool is called and no account is
    // made.
    QVERIFY(changeCalls().isEmpty());
    QVERIFY(!accountExists(QStringLiteral("aldonly")));
    QVERIFY(!console.contains(QStringLiteral("Создание пользователей: выполнено!")));
    QCOMPARE(m_values.userTableRowCount, std::optional<int>(1));

    // A row whose level cell was never filled fails even with ald set.
    create(table(Rows{{Cell(QStringLiteral("x")), Cell()}}), true);
    QCOMPARE(m_line.statuses.last(), QStringLiteral("failure"));
}

void TestAccounts::badTablesChangeNothing_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("message");

    // A valid first row and a bad second row. Each message names row 2, and nothing from row 1 may
    // be applied.
    const auto rows = [](const QString &name, const Cell &level = Cell(QStringLiteral("1"))) {
        return Rows{{Cell(QStringLiteral("goodfirst")), Cell(QStringLiteral("1"))},
                                            {Cell(name), level}};
    };
    const QString badName = QStringLiteral("ОШИБКА! Недопустимое имя пользователя в строке 2: \"%1\"");
    const QString badLevel =
        QStringLiteral("ОШИБКА! Недопустимый мандатный уровень пользователя \"bad\" в строке 2: \"%1\"");

    // Rejected names: blanks, quotes, shell syntax, a leading dash, 33 letters, Cyrillic with a
    // blank, a semicolon, an empty name and the one letter "x".
    for (const QString &name : {QStringLiteral("a b"), QStringLiteral("it's"), QStringLiteral("$(touch /tmp/vexa-pwned)"),
                                QStringLiteral("`touch /tmp/vexa-pwned`"), QStringLiteral("-ab"), QString(33, QLatin1Char('a')),
                                QStringLiteral("иван петров"), QStringLiteral("a;b"), QString(), QStringLiteral("x")})
        QTest::newRow(qPrintable(QStringLiteral("name ") + name)) << rows(name) << badName.arg(name);
    for (const QString &level : {QStringLiteral("4"), QStringLiteral("-1"), QStringLiteral("12"), QString(),
                                 QStringLiteral("1 "), QStringLiteral("1; id")})
        QTest::newRow(qPrintable(QStringLiteral("level ") + level))
            << rows(QStringLiteral("bad"), Cell(level)) << badLevel.arg(level);
    // A Cell() that was never filled has its own message, apart from the empty-string level.
    QTest::newRow("cell never filled") << rows(QStringLiteral("bad"), Cell())
                                       << QStringLiteral("ОШИБКА! Не заполнена строка 2 таблицы пользователей (столбец УРОВЕНЬ)");
}

void TestAccounts::badTablesChangeNothing()
{
    QFETCH(Rows, rows);
    QFETCH(QString, message);

    const QByteArray passwd = vexatest::readFile(QStringLiteral("/etc/passwd"));
    const QByteArray group = vexatest::readFile(QStringLiteral("/etc/group"));
    const QStringList console = create(table(rows));

    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QVERIFY2(anyContains(console, QStringLiteral("Module users_creation ошибка: ") + message),
             qPrintable(console.join(QLatin1Char('\n'))));
    QVERIFY(logHolds(m_env->log().lines(), QStringLiteral("ERROR"), QStringLiteral("Module users_creation ошибка: ") + message));
    // No tool was called and both tables are byte for byte as before, so the table is checked
    // before the first row is acted on.
    QVERIFY(vexatest::journalCalls().isEmpty());
    QCOMPARE(vexatest::readFile(QStringLiteral("/etc/passwd")), passwd);
    QCOMPARE(vexatest::readFile(QStringLiteral("/etc/group")), group);
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/vexa-pwned")));
}

QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
