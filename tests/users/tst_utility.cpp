// Level names, the media ban, the executable-bit ban, unlocking users, print marking off and the
// configuration snapshot. Changes accounts and files under /etc: sandbox only.
#include "usersupport.h"

#include "support/sandbox.h"

#include "vexafunc/errors.h"
#include "vexafunc/steps/users/users.h"
#include "vexafunc/steps/utility/utility.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

using namespace userstest;

namespace {

QStringList words(std::initializer_list<QString> list) { return QStringList(list); }

// Feeds "name:password" on standard input to chpasswd and waits with no timeout. The exit status
// is not checked, so a failure shows up only in later assertions.
void setPassword(const QString &name, const QByteArray &password)
{
    QProcess chpasswd;
    chpasswd.start(QStringLiteral("chpasswd"), QStringList());
    chpasswd.write(name.toUtf8() + ':' + password + '\n');
    chpasswd.closeWriteChannel();
    chpasswd.waitForFinished(-1);
}

// "P" usable password, "L" locked, as "passwd -S" tells.
QString passwordState(const QString &name)
{
    QString output;
    run(QStringLiteral("passwd"), {QStringLiteral("-S"), QStringLiteral("--"), name}, &output);
    // Takes the second blank-separated field of the "passwd -S" line, which follows the account
    // name.
    return output.section(QLatin1Char(' '), 1, 1);
}

// Expiry date field of /etc/shadow (empty: never).
QString expiry(const QString &name)
{
    QString output;
    run(QStringLiteral("getent"), {QStringLiteral("shadow"), QStringLiteral("--"), name}, &output);
    // Index 7 of the colon-separated shadow line is the eighth field, the account expiration date;
    // the line is trimmed first so the trailing newline does not end up in that field.
    return output.trimmed().section(QLatin1Char(':'), 7, 7);
}

// Leaves the account both locked and expired. The password is set first so that passwd -l has a
// hash to lock, and the expiry date lies in the past; unlocking has to undo both.
void lock(const QString &name)
{
    ensureAccount(name);
    setPassword(name, "Secret#1");
    run(QStringLiteral("passwd"), {QStringLiteral("-l"), QStringLiteral("--"), name});
    run(QStringLiteral("chage"), {QStringLiteral("-E"), QStringLiteral("2000-01-01"), QStringLiteral("--"), name});
}

// Compares modification times in milliseconds, so a copy only matches if its time was carried over
// and was not set when the copy was made.
qint64 mtime(const QString &path) { return QFileInfo(path).lastModified().toMSecsSinceEpoch(); }

} // namespace

class TestUtility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void levelNames_data();
    void levelNames();
    void mediaBanSkipsNonMembers();
    void executableBitBan();
    void unlocking();
    void unlockingStopsAtAnUnknownName();
    void systemAccountsAreNotUnlocked_data();
    void systemAccountsAreNotUnlocked();
    void printMarking_data();
    void printMarking();
    void printMarkingFailures();
    void printMarkingKeepsWhatTheShellCannotRead();
    void printMarkingOnANamedPipe();
    void snapshot();
    void snapshotWithoutTree();
    void snapshotListingFails();
    void snapshotRootReadAsAnOption();

private:
    // Runs the step body and returns what it printed to the console, one entry per line, so tests
    // can look for error messages there.
    template <class F>
    QStringList step(F body)
    {
        return functest::captureConsole(body);
    }

    // Created once in initTestCase and shared by all tests; its log is re-marked in init so each
    // test reads only its own lines.
    std::unique_ptr<Environment> m_env;
    // Collects the statuses a step reports, in order; a successful step leaves just "fine", a
    // failing one "fine" then "failure".
    functest::RecordingStatusLine m_line;
    functest::FakeWindow m_tree;   // the run's table, for the tree root the report snapshot lists
};

void TestUtility::initTestCase()
{
    m_env = std::make_unique<Environment>();
}

void TestUtility::init()
{
    vexatest::resetStandins();
    m_env->log().mark();
    m_line.statuses.clear();
    MainData::Parsec::macLvlZeroName = QStringLiteral("несекретно");
    MainData::Parsec::macLvlOneName = QStringLiteral("ДСП");
    MainData::Parsec::macLvlTwoName = QStringLiteral("секретно");
    MainData::Parsec::macLvlThreeName = QStringLiteral("совсекретно");
}

void TestUtility::levelNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("failure");  // failure switch of userlev for level 2
    QTest::addColumn<int>("renamed");      // levels renamed, in order from 0
    QTest::addColumn<QString>("message");  // empty: success

    QTest::newRow("defaults") << QStringList{"несекретно", "ДСП", "секретно", "совсекретно"} << "" << 4 << "";
    // Blanks, $(...), backticks and quotes must arrive as one argument. If a shell ever expanded
    // them, the vexa-pwned file would be created, and levelNames checks that it is absent.
    QTest::newRow("blanks and shell characters reach the tool as one word")
        << QStringList{"уровень ноль", "$(touch vexa-pwned)", "`id`;x", "it's \"3\""} << "" << 4 << "";
    // These validation rows expect renamed 0: every name is checked before the first userlev call,
    // so one bad name stops all four renames.
    QTest::newRow("a name with a slash: nothing renamed")
        << QStringList{"a", "b/c", "d", "e"} << "" << 0
        << "ОШИБКА! Недопустимое наименование мандатного уровня 1: \"b/c\"";
    QTest::newRow("an empty name: nothing renamed")
        << QStringList{"a", "b", "c", ""} << "" << 0 << "ОШИБКА! Недопустимое наименование мандатного уровня 3: \"\"";
    QTest::newRow("a line break: nothing renamed")
        << QStringList{"a\nb", "b", "c", "d"} << "" << 0
        << "ОШИБКА! Недопустимое наименование мандатного уровня 0: \"a\nb\"";
    QTest::newRow("a name the tool would take for an option: nothing renamed")
        << QStringList{"a", "b", "-r", "d"} << "" << 0
        << "ОШИБКА! Недопустимое наименование мандатного уровня 2: \"-r\"\n"
           "Наименование мандатного уровня 2\n не должно начинаться с \"-\"";
    QTest::newRow("a name longer than a folder name: nothing renamed")
        << QStringList{"a", QString(128, QChar(0x0436)), "c", "d"} << "" << 0
        << "ОШИБКА! Недопустимое наименование мандатного уровня 1: \"" + QString(128, QChar(0x0436)) + "\"\n"
           "Наименование мандатного уровня 1\n не должно быть длиннее 255 байт";
    // Levels 0 and 1 are renamed and the call for level 2 fails. The message quotes the command
    // with the name in single quotes.
    QTest::newRow("the tool rejects level 2: the step ends there")
        << QStringList{"n0", "n1", "n2", "n3"} << "stderr:userlev: отказ" << 2
        << "ОШИБКА! bash: команда \"userlev 2 -r 'n2'\" вернула ошибку: userlev: отказ";
}

void TestUtility::levelNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, failure);
    QFETCH(int, renamed);
    QFETCH(QString, message);

    MainData::Parsec::macLvlZeroName = names.at(0);
    MainData::Parsec::macLvlOneName = names.at(1);
    MainData::Parsec::macLvlTwoName = names.at(2);
    MainData::Parsec::macLvlThreeName = names.at(3);
    if (!failure.isEmpty())
        vexatest::setFailure(QStringLiteral("userlev"), failure, QStringLiteral("2"));

    const QStringList console = step([&] { UtilityFunctions::Levelname_changing(&m_line); });

    QList<QStringList> expected;
    // The expected calls are levels 0 to renamed-1, plus the failing call at index renamed when a
    // message is expected and renamed is nonzero. For the userlev row (renamed 2) that gives calls
    // 0, 1 and 2. For validation rows (renamed 0) it gives none.
    for (int level = 0; level < 4 && (level < renamed || (!message.isEmpty() && renamed && level == renamed)); ++level)
        expected << words({QStringLiteral("userlev"), QString::number(level), QStringLiteral("-r"), names.at(level)});
    QCOMPARE(vexatest::journalCalls(), expected);
    for (int level = 0; level < renamed; ++level)
        QCOMPARE(parsecState(QStringLiteral("level-names"), QString::number(level)), names.at(level));
    // A relative path: the file would appear in the working directory if the $(touch ...) name had
    // been run by a shell.
    QVERIFY(!QFile::exists(QStringLiteral("vexa-pwned")));
    if (message.isEmpty()) {
        QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
        QVERIFY(m_env->log().lines().contains(QStringLiteral("INFO Переименование мандатных уровней...")));
    } else {
        QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
        QVERIFY2(console.join(QLatin1Char('\n')).contains(QStringLiteral("Module Levelname_changing ошибка: ") + message),
                 qPrintable(console.join(QLatin1Char('\n'))));
    }
}

void TestUtility::mediaBanSkipsNonMembers()
{
    // The fuse group may be missing in the sandbox, so it is created before accounts join it.
    run(QStringLiteral("groupadd"), {QStringLiteral("fuse")});
    for (const QString &name : {QStringLiteral("mb1"), QStringLiteral("mb2"), QStringLiteral("mb3")})
        ensureAccount(name);
    // mb1 sits in both floppy and fuse, mb3 only in floppy and mb2 only in audio. This covers
    // removal from each media group and leaves one account to be skipped.
    run(QStringLiteral("gpasswd"), {QStringLiteral("-a"), QStringLiteral("mb1"), QStringLiteral("floppy")});
    run(QStringLiteral("gpasswd"), {QStringLiteral("-a"), QStringLiteral("mb1"), QStringLiteral("fuse")});
    run(QStringLiteral("gpasswd"), {QStringLiteral("-a"), QStringLiteral("mb3"), QStringLiteral("floppy")});
    run(QStringLiteral("gpasswd"), {QStringLiteral("-a"), QStringLiteral("mb2"), QStringLiteral("audio")});

    vexafunc::RunValues values;
    const MainData::DataBase::UserLevels shared = MainData::DataBase::currentUsers;
    step([&] { UtilityFunctions::Storages_prohibition(&m_line, &values); });

    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    // The accounts it read are the run's, not the process-wide ones.
    QVERIFY(values.usersRead && values.currentUsers.contains(QStringLiteral("mb3")));
    QCOMPARE(MainData::DataBase::currentUsers, shared);
    QVERIFY(!membersOf(QStringLiteral("floppy")).contains(QStringLiteral("mb1")));
    QVERIFY(!membersOf(QStringLiteral("floppy")).contains(QStringLiteral("mb3")));
    // On release 1.6 mb1 keeps its fuse membership; on every other release it is removed from fuse
    // as well.
    const bool fuseToo = m_env->release() != QLatin1String("1.6");
    QCOMPARE(membersOf(QStringLiteral("fuse")).contains(QStringLiteral("mb1")), !fuseToo);
    QVERIFY(membersOf(QStringLiteral("audio")).contains(QStringLiteral("mb2")));
    QVERIFY(m_env->log().lines().contains(QStringLiteral("DEBUG Пользователь mb2 не состоит в группе floppy: пропущен")));

    // Nobody left in the groups: the step runs no command and succeeds.
    m_line.statuses.clear();
    // Called without RunValues. Every member was removed by the first run, so there is nothing
    // left to do and the step still reports only "fine".
    step([&] { UtilityFunctions::Storages_prohibition(&m_line); });
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
}

void TestUtility::executableBitBan()
{
    // The step first runs without /parsecfs. It must fail without writing /etc/parsec/nochmodx, so
    // the directory is removed and any earlier file deleted beforehand.
    QDir(QStringLiteral("/parsecfs")).removeRecursively();
    QVERIFY(QDir().mkpath(QStringLiteral("/etc/parsec")));
    QFile::remove(QStringLiteral("/etc/parsec/nochmodx"));
    step([&] { UtilityFunctions::Xbite_prohibition(&m_line); });
    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QVERIFY(!QFile::exists(QStringLiteral("/etc/parsec/nochmodx")));

    QVERIFY(QDir().mkpath(QStringLiteral("/parsecfs")));
    m_line.statuses.clear();
    step([&] { UtilityFunctions::Xbite_prohibition(&m_line); });
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    // Once /parsecfs exists, the same value "1\n" is written to the file there and to the copy in
    // /etc/parsec.
    QCOMPARE(vexatest::readFile(QStringLiteral("/parsecfs/nochmodx")), QByteArray("1\n"));
    QCOMPARE(vexatest::readFile(QStringLiteral("/etc/parsec/nochmodx")), QByteArray("1\n"));
}

void TestUtility::unlocking()
{
    lock(QStringLiteral("ul1"));
    lock(QStringLiteral("ul2"));
    QCOMPARE(passwordState(QStringLiteral("ul1")), QStringLiteral("L"));
    QVERIFY(!expiry(QStringLiteral("ul1")).isEmpty());

    step([] { UtilityFunctions::Users_unlocking(QStringList{QStringLiteral("ul1")}); });
    QCOMPARE(passwordState(QStringLiteral("ul1")), QStringLiteral("P"));
    QCOMPARE(expiry(QStringLiteral("ul1")), QString());
    QCOMPARE(passwordState(QStringLiteral("ul2")), QStringLiteral("L"));

    step([] { UtilityFunctions::Users_unlocking(MainData::DataBase::UserTable{{QStringLiteral("ul2"), {QStringLiteral("1")}}}); });
    QCOMPARE(passwordState(QStringLiteral("ul2")), QStringLiteral("P"));
    QVERIFY(m_env->log().lines().filter(QStringLiteral("ERROR")).isEmpty());

    m_env->log().mark();
    step([] { UtilityFunctions::Users_unlocking(); });
    // With no accounts the step logs its start line and nothing else, which is why the log is
    // re-marked just before.
    QCOMPARE(m_env->log().lines(), QStringList{QStringLiteral("DEBUG Module Users_unlocking старт")});
}

void TestUtility::unlockingStopsAtAnUnknownName()
{
    lock(QStringLiteral("ul3"));
    const QStringList console = step([] {
        // The unknown name comes first and doubles as a shell-injection probe. ul3 after it must
        // stay locked, and the error goes both to the console and to the log as ERROR.
        UtilityFunctions::Users_unlocking(QStringList{QStringLiteral("$(touch vexa-pwned)'x"), QStringLiteral("ul3")});
    });
    QVERIFY(!QFile::exists(QStringLiteral("vexa-pwned")));
    QCOMPARE(passwordState(QStringLiteral("ul3")), QStringLiteral("L"));
    QVERIFY(!console.filter(QStringLiteral("Module Users_unlocking ошибка: ОШИБКА! Пользователь "
                                           "\"$(touch vexa-pwned)'x\" не найден")).isEmpty());
    QVERIFY(!m_env->log().lines().filter(QStringLiteral("ERROR Module Users_unlocking ошибка: ")).isEmpty());
}

void TestUtility::systemAccountsAreNotUnlocked_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("gid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");

    // The refusal boundary lies between user id 999 and 1000; group id 1500 shows that a system
    // user id is refused even with an ordinary group. Row 0 reuses root's id through useradd -o.
    QTest::newRow("root's user id, group id 1500") << "0" << "1500" << "secsys" << true;
    QTest::newRow("user id 999") << "999" << "1500" << "sys999" << true;
    QTest::newRow("user id 1000") << "1000" << "1000" << "adm1000" << false;
    QTest::newRow("user id 1500") << "1500" << "1500" << "ord1500" << false;
}

// A locked account refused among others changes none of them; the same check guards deletion.
void TestUtility::systemAccountsAreNotUnlocked()
{
    QFETCH(QString, uid);
    QFETCH(QString, gid);
    QFETCH(QString, name);
    QFETCH(bool, refused);

    // -o allows a group id already in use, such as 1000 or 1500 from another row, under the name
    // g<gid>.
    run(QStringLiteral("groupadd"), {QStringLiteral("-o"), QStringLiteral("-g"), gid, QStringLiteral("g") + gid});
    // Rows that share a name with an earlier run reuse the account. -M creates no home directory.
    if (!accountExists(name))
        QCOMPARE(run(QStringLiteral("useradd"), {QStringLiteral("-o"), QStringLiteral("-u"), uid, QStringLiteral("-g"), gid,
                                                 QStringLiteral("-M"), QStringLiteral("--"), name}),
                 0);
    lock(name);
    lock(QStringLiteral("ul4"));
    QCOMPARE(passwordState(name), QStringLiteral("L"));

    // ul4 is listed before the tested account. When that account is refused, ul4 must stay locked
    // too, which shows that every name is checked before any account changes.
    const QStringList console =
        step([&] { UtilityFunctions::Users_unlocking(QStringList{QStringLiteral("ul4"), name}); });

    const QString state = refused ? QStringLiteral("L") : QStringLiteral("P");
    QCOMPARE(passwordState(name), state);
    QCOMPARE(passwordState(QStringLiteral("ul4")), state);
    const QString message = QStringLiteral("ОШИБКА! Учетная запись \"%1\" системная (идентификатор пользователя %2)")
                                .arg(name, uid);
    QCOMPARE(!console.filter(QStringLiteral("Module Users_unlocking ошибка: ") + message).isEmpty(), refused);
    // checkNotSystemAccount must throw a VexaError whose message starts with the same text as the
    // unlocking refusal, and must not throw for ordinary accounts.
    bool deletionRefused = false;
    try {
        vexafunc::checkNotSystemAccount(name);
    } catch (const VexaError &error) {
        deletionRefused = error.message().startsWith(message);
    }
    QCOMPARE(deletionRefused, refused);
}

void TestUtility::printMarking_data()
{
    // Inputs are the starting privsock.conf and /etc/default/cups; the two 1.5 columns are the
    // contents expected after the step on release 1.5. Other releases leave both files as they
    // were.
    QTest::addColumn<QByteArray>("privsock");
    QTest::addColumn<QByteArray>("cups");
    QTest::addColumn<QByteArray>("privsock15"); // the files after the step on release 1.5
    QTest::addColumn<QByteArray>("cups15");

    QTest::newRow("lines added")
        << QByteArray("/usr/sbin/sshd\n") << QByteArray("# Cups configure options\nLOAD_LP_MODULE=yes\n")
        << QByteArray("/usr/sbin/sshd\n/usr/sbin/cupsd\n")
        << QByteArray("# Cups configure options\nLOAD_LP_MODULE=yes\nPATH=/usr/lib/parsec/bin:$PATH\n");
    // A commented line that mentions cupsd, or a PATH line with more after the parsec entry,
    // already counts as present and adds nothing.
    QTest::newRow("lines present, also commented or longer")
        << QByteArray("# /usr/sbin/cupsd\n") << QByteArray("export PATH=/usr/lib/parsec/bin:$PATH:/x\n")
        << QByteArray("# /usr/sbin/cupsd\n") << QByteArray("export PATH=/usr/lib/parsec/bin:$PATH:/x\n");
    // When the last line has no line break, one is added before the new line. An empty cups file
    // gets just the PATH line.
    QTest::newRow("no final line break, empty file")
        << QByteArray("/usr/sbin/sshd") << QByteArray() << QByteArray("/usr/sbin/sshd\n/usr/sbin/cupsd\n")
        << QByteArray("PATH=/usr/lib/parsec/bin:$PATH\n");
    // The added privsock line copies the file's CR LF ending. The cups file's last line ends in
    // LF, so the PATH line does too.
    QTest::newRow("CR LF lines stay CR LF, the added line ends as the last one")
        << QByteArray("/usr/sbin/sshd\r\n") << QByteArray("A=1\r\nB=2\n")
        << QByteArray("/usr/sbin/sshd\r\n/usr/sbin/cupsd\r\n") << QByteArray("A=1\r\nB=2\nPATH=/usr/lib/parsec/bin:$PATH\n");
}

void TestUtility::printMarking()
{
    QFETCH(QByteArray, privsock);
    QFETCH(QByteArray, cups);
    QFETCH(QByteArray, privsock15);
    QFETCH(QByteArray, cups15);

    const QString privsockPath = QStringLiteral("/etc/parsec/privsock.conf");
    const QString cupsPath = QStringLiteral("/etc/default/cups");
    // Old backups are removed so the step makes new ones from the contents written below; the
    // stale .tmp next to the cups file checks what happens to a leftover temporary file.
    for (const QString &path : {privsockPath, cupsPath})
        QFile::remove(path + QStringLiteral(".VeXAbackup"));
    QVERIFY(vexatest::writeFile(privsockPath, privsock, 0640));
    QVERIFY(vexatest::writeFile(cupsPath, cups, 0644));
    QVERIFY(vexatest::writeFile(cupsPath + QStringLiteral(".tmp"), QByteArray("stale\n")));

    // The second pass shows the step is idempotent. On 1.5 the files already hold the added lines
    // and nothing is added twice. The backups still match the original inputs, so an existing
    // backup is not overwritten with edited text.
    for (int runNumber = 0; runNumber < 2; ++runNumber) {
        m_line.statuses.clear();
        vexatest::clearJournal();
        step([&] { UtilityFunctions::Marker_disabling(&m_line); });
        QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
        QCOMPARE(vexatest::journalCalls(), QList<QStringList>{words({QStringLiteral("cupsctl"), QStringLiteral("MacEnable=Off")})});
        const bool edits = m_env->release() == QLatin1String("1.5");
        QCOMPARE(vexatest::readFile(privsockPath), edits ? privsock15 : privsock);
        QCOMPARE(vexatest::readFile(cupsPath), edits ? cups15 : cups);
        QCOMPARE(vexatest::readFile(privsockPath + QStringLiteral(".VeXAbackup")), privsock);
        QCOMPARE(vexatest::readFile(cupsPath + QStringLiteral(".VeXAbackup")), cups);
        QCOMPARE(meta(privsockPath).mode, 0640);
        QCOMPARE(QFile::exists(privsockPath + QStringLiteral(".tmp")), false);
        // On 1.5 the stale temporary file next to the cups file is gone after the edit; on other
        // releases it is left untouched.
        QCOMPARE(QFile::exists(cupsPath + QStringLiteral(".tmp")), !edits);
        // What the print service's start script gets when it sources the file.
        QCOMPARE(functest::shellSyntaxError(cupsPath), QString());
        if (edits)
            QVERIFY(functest::sourcedValue(cupsPath, QStringLiteral("PATH")).startsWith(QStringLiteral("/usr/lib/parsec/bin:")));
    }
}

void TestUtility::printMarkingKeepsWhatTheShellCannotRead()
{
    const QString privsockPath = QStringLiteral("/etc/parsec/privsock.conf");
    const QString cupsPath = QStringLiteral("/etc/default/cups");
    // The if has no fi, so sh -n fails on the text with the PATH line added. The step must then
    // keep the file as it was and not run cupsctl.
    const QByteArray cups = "# Cups configure options\nif [ -e /dev/lp0 ]; then\n  LOAD_LP_MODULE=yes\n";
    QVERIFY(vexatest::writeFile(privsockPath, QByteArray("/usr/sbin/cupsd\n")));
    QVERIFY(vexatest::writeFile(cupsPath, cups));
    QFile::remove(cupsPath + QStringLiteral(".tmp"));
    step([&] { UtilityFunctions::Marker_disabling(&m_line); });

    QCOMPARE(vexatest::readFile(cupsPath), cups);
    QVERIFY(!QFile::exists(cupsPath + QStringLiteral(".tmp")));
    if (m_env->release() != QLatin1String("1.5")) {
        QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
        return;
    }
    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QVERIFY(vexatest::journalCalls().isEmpty());
    const QString error = QStringLiteral("ERROR Module Marker_disabling ошибка: ОШИБКА! /etc/default/cups: новый текст не "
                                         "проходит проверку оболочки (sh -n): /bin/sh: 5: Syntax error: end of file "
                                         "unexpected (expecting \"fi\"); файл не изменен");
    QVERIFY2(m_env->log().lines().contains(error), qPrintable(m_env->log().lines().join(QLatin1Char('\n'))));
}

void TestUtility::printMarkingFailures()
{
    const QString privsockPath = QStringLiteral("/etc/parsec/privsock.conf");
    const QString cupsPath = QStringLiteral("/etc/default/cups");
    QVERIFY(vexatest::writeFile(cupsPath, QByteArray("X=1\n")));
    // privsock.conf is missing. On 1.5 the step fails before cups is edited or cupsctl runs;
    // elsewhere it goes on to cupsctl.
    QFile::remove(privsockPath);
    step([&] { UtilityFunctions::Marker_disabling(&m_line); });
    const bool edits = m_env->release() == QLatin1String("1.5");
    // On 1.5 a missing privsock.conf ends the step before cups and cupsctl; elsewhere it is only not backed up.
    QCOMPARE(m_line.statuses.last(), edits ? QStringLiteral("failure") : QStringLiteral("fine"));
    QCOMPARE(vexatest::readFile(cupsPath), QByteArray("X=1\n"));
    QCOMPARE(vexatest::journalCalls().isEmpty(), edits);

    QVERIFY(vexatest::writeFile(privsockPath, QByteArray("/usr/sbin/cupsd\n")));
    // cupsctl now fails. The step reports failure and quotes the command, but on 1.5 the cups file
    // was already edited, as the check after this shows.
    vexatest::setFailure(QStringLiteral("cupsctl"), QStringLiteral("stderr:cupsctl: Unable to connect to server"));
    m_line.statuses.clear();
    const QStringList console = step([&] { UtilityFunctions::Marker_disabling(&m_line); });
    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QVERIFY(!console.filter(QStringLiteral("Module Marker_disabling ошибка: ОШИБКА! bash: команда \"cupsctl MacEnable=Off\"")).isEmpty());
    if (edits)
        QCOMPARE(vexatest::readFile(cupsPath), QByteArray("X=1\nPATH=/usr/lib/parsec/bin:$PATH\n"));
}

void TestUtility::printMarkingOnANamedPipe()
{
    // Where /etc/default/cups belongs stands a named pipe that nobody writes: nothing may wait for it.
    const QString privsockPath = QStringLiteral("/etc/parsec/privsock.conf");
    const QString cupsPath = QStringLiteral("/etc/default/cups");
    QFile::remove(cupsPath);
    QFile::remove(cupsPath + QStringLiteral(".VeXAbackup"));
    QVERIFY(vexatest::writeFile(privsockPath, QByteArray("/usr/sbin/cupsd\n")));
    // mkfifo returns 0 on success. Since no process ever writes to the pipe, a plain blocking read
    // of it would hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(cupsPath).constData(), 0644), 0);

    step([&] { UtilityFunctions::Marker_disabling(&m_line); });
    // The pipe is removed right away so later tests find no FIFO where the cups file belongs.
    QFile::remove(cupsPath);

    // On 1.5 the pipe ends the step; elsewhere it is only not backed up.
    const bool edits = m_env->release() == QLatin1String("1.5");
    QCOMPARE(m_line.statuses.last(), edits ? QStringLiteral("failure") : QStringLiteral("fine"));
    QCOMPARE(vexatest::journalCalls().isEmpty(), edits);
    QVERIFY(!QFile::exists(cupsPath + QStringLiteral(".VeXAbackup")));
}

void TestUtility::snapshot()
{
    // The tree root contains a blank and $(...). Both pdp-ls and the copy must take it as one
    // argument, without a shell expanding it.
    const QString root = QStringLiteral("/home/snap $(touch vexa-pwned)/");
    QVERIFY(QDir().mkpath(root + QStringLiteral("несекретно/user")));
    QCOMPARE(run(QStringLiteral("pdpl-file"), {QStringLiteral("-R"), QStringLiteral("1:0:0:0"), root}), 0);
    m_tree.table = UserTableSnapshot({}, 3, root);
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/cups/cupsd.conf"), QByteArray("LogLevel warn\n"), 0640));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/cups/printers.conf"), QByteArray("<Printer p>\n</Printer>\n"), 0600));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/parsec/swap_wiper.conf"), QByteArray("ENABLED=Y\n"), 0644));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/afick.conf"), QByteArray("database:=/var/lib/afick\n"), 0600));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/digsig/digsig_initramfs.conf"), QByteArray("DIGSIG_ENFORCE=1\n")));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/pam.d/common-auth"), QByteArray("auth required pam_unix.so\n")));
    QFile::remove(QStringLiteral("/etc/ald/ald.conf"));
    QDir(QStringLiteral("/parsecfs")).removeRecursively();
    {
        QFile afick(QStringLiteral("/etc/afick.conf"));
        QVERIFY(afick.open(QIODevice::ReadOnly));
        QVERIFY(afick.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), QFileDevice::FileModificationTime));
    }
    const QString folder = m_env->installPath() + QStringLiteral("vexa-test-host");
    QDir(folder).removeRecursively();
    vexatest::clearJournal();

    const QStringList console = step([&] { UtilityFunctions::OS_config_getting(&m_tree, &m_line); });

    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    QCOMPARE(console, (QStringList{QStringLiteral("ВНИМАНИЕ! Файл для копирования  /etc/ald/ald.conf  отсутствует!"),
                                   QStringLiteral("ВНИМАНИЕ! Файл для копирования  /parsecfs/nochmodx  отсутствует!")}));
    const QStringList copies = {"/etc/pam.conf", "/etc/passwd", "/etc/pam.d/common-auth", "/etc/fstab",
                                "/etc/parsec/swap_wiper.conf", "/etc/cups/cupsd.conf", "/etc/afick.conf",
                                "/etc/digsig/digsig_initramfs.conf", "/etc/networks", "/etc/hosts",
                                "/etc/cups/printers.conf"};
    QStringList names;
    for (const QString &path : copies) {
        const QString copy = folder + QLatin1Char('/') + QFileInfo(path).fileName();
        names << QFileInfo(path).fileName();
        QCOMPARE(vexatest::readFile(copy), vexatest::readFile(path));
        QCOMPARE(meta(copy).mode, meta(path).mode);
        QCOMPARE(mtime(copy), mtime(path));
    }
    names << QStringLiteral("pdp-ls") << QStringLiteral("userlev");
    names.sort();
    // The folder must hold exactly the copied files plus the saved pdp-ls and userlev output, with
    // no extra or hidden files.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
    // umask can only be read by setting it, so it is set to 0 and restored right away. The folder
    // is expected to be 0770 with the process mask applied.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(meta(folder).mode, int(0770 & ~mask));

    QString listing;
    QString levels;
    // The same listing and level output are produced again so they can be compared with the saved
    // files word for word.
    QCOMPARE(run(QStringLiteral("pdp-ls"), {QStringLiteral("-lMR"), root}, &listing), 0);
    QCOMPARE(run(QStringLiteral("userlev"), {}, &levels), 0);
    QVERIFY(listing.contains(QStringLiteral("1:0:0:0 user")));
    QCOMPARE(vexatest::readTextFile(folder + QStringLiteral("/pdp-ls")), listing);
    QCOMPARE(vexatest::readTextFile(folder + QStringLiteral("/userlev")), levels);
    QVERIFY(!QFile::exists(QStringLiteral("vexa-pwned")));

    // The plain name is taken: the next snapshot gets a time stamp.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm"));
    m_line.statuses.clear();
    step([&] { UtilityFunctions::OS_config_getting(&m_tree, &m_line); });
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    const QStringList folders = QDir(m_env->installPath()).entryList({QStringLiteral("vexa-test-host-*")}, QDir::Dirs);
    QCOMPARE(folders.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^vexa-test-host-\\d{8}-\\d{4}$")).match(folders.first()).hasMatch());
    // A third run can collide only when the stamped folder carries this very minute. The failure
    // is checked only if the clock is still in that minute after the run, so a minute boundary
    // can't make the test flaky.
    if (folders.first() == QStringLiteral("vexa-test-host-") + stamp) {
        // Same minute: the time-stamped folder exists already and the step fails without copying.
        m_line.statuses.clear();
        step([&] { UtilityFunctions::OS_config_getting(&m_tree, &m_line); });
        if (QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")) == stamp)
            QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    }
}

void TestUtility::snapshotWithoutTree()
{
    // The tree root does not exist: the step warns on the console and logs ERROR, yet still
    // succeeds and writes every file except the pdp-ls listing.
    m_tree.table = UserTableSnapshot({}, 3, QStringLiteral("/home/never-created/"));
    QDir(m_env->installPath()).removeRecursively();
    QVERIFY(QDir().mkpath(m_env->installPath()));
    const QStringList console = step([&] { UtilityFunctions::OS_config_getting(&m_tree, &m_line); });
    const QString warning = QStringLiteral("ВНИМАНИЕ! Каталог для копирования отсутствует: /home/never-created/");
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    QVERIFY(console.contains(warning));
    QVERIFY(m_env->log().lines().contains(QStringLiteral("ERROR ") + warning));
    const QString folder = m_env->installPath() + QStringLiteral("vexa-test-host/");
    QVERIFY(!QFile::exists(folder + QStringLiteral("pdp-ls")));
    QVERIFY(QFile::exists(folder + QStringLiteral("userlev")));
    QVERIFY(QFile::exists(folder + QStringLiteral("passwd")));
}

void TestUtility::snapshotListingFails()
{
    m_tree.table = UserTableSnapshot({}, 3, QStringLiteral("/home"));
    QDir(m_env->installPath()).removeRecursively();
    QVERIFY(QDir().mkpath(m_env->installPath()));
    // pdp-ls exits with status 2. The step fails after the file copies (hosts is present), and
    // neither the listing nor the userlev output is saved.
    vexatest::setFailure(QStringLiteral("pdp-ls"), QStringLiteral("exit:2:pdp-ls: failed"));
    step([&] { UtilityFunctions::OS_config_getting(&m_tree, &m_line); });
    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    const QString folder = m_env->installPath() + QStringLiteral("vexa-test-host/");
    QVERIFY(QFile::exists(folder + QStringLiteral("hosts")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("pdp-ls")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("userlev")));

    // Without an install folder the copies fail: the step ends with an error after the block's report.
    vexatest::clearFailure(QStringLiteral("pdp-ls"));
    QDir(m_env->installPath()).removeRecursively();
    m_line.statuses.clear();
    const QStringList console = step([&] { UtilityFunctions::OS_config_getting(&m_tree, &m_line); });
    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QVERIFY(!console.filter(QStringLiteral("ОШИБКА!:  Создание папки для отчетов")).isEmpty());
    // The install folder is recreated so the following tests can write their snapshot folders.
    QVERIFY(QDir().mkpath(m_env->installPath()));
}

void TestUtility::snapshotRootReadAsAnOption()
{
    // A relative root starting with "-" would be read by pdp-ls as an option. It is rejected
    // before pdp-ls is called, and the directory exists so a missing tree is not the cause.
    m_tree.table = UserTableSnapshot({}, 3, QStringLiteral("-snap"));
    QVERIFY(QDir().mkpath(QStringLiteral("-snap")));
    QDir(m_env->installPath()).removeRecursively();
    QVERIFY(QDir().mkpath(m_env->installPath()));

    const QStringList console = step([&] { UtilityFunctions::OS_config_getting(&m_tree, &m_line); });

    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QVERIFY(!console.filter(QStringLiteral("ОШИБКА! Значение \"-snap\" начинается с \"-\"")).isEmpty());
    QVERIFY(vexatest::journalCalls(QStringLiteral("pdp-ls")).isEmpty());
    QVERIFY(!QFile::exists(m_env->installPath() + QStringLiteral("vexa-test-host/pdp-ls")));
}

// Runs the tests without a GUI application object, since no widgets are created.
QTEST_GUILESS_MAIN(TestUtility)
#include "tst_utility.moc"
