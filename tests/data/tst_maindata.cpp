// Process-wide settings: values at load, the set-up, the Red-Book flags and the shared folders.
#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

using PolicyMap = QMap<QString, QString>;

// Login name of user id 1000 as /etc/passwd lists it; empty when there is none.
QString passwdNameOfUid1000()
{
    // An unreadable file gives the empty name, the same value expected when no account 1000
    // exists.
    QFile passwd(QStringLiteral("/etc/passwd"));
    if (!passwd.open(QIODevice::ReadOnly))
        return {};
    QTextStream in(&passwd);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        // Fields are colon-separated: index 2 is the numeric user id and index 0 the login name.
        // Lines with fewer than three fields are skipped.
        const QStringList fields = in.readLine().split(QLatin1Char(':'));
        if (fields.size() > 2 && fields.at(2) == QLatin1String("1000"))
            return fields.at(0);
    }
    return {};
}

} // namespace

// Tests the process-wide MainData settings against shared static state. cleanup runs after each
// test function and resets the path, the level names, the shared folders and the six Red-Book
// flags that the tests write.
class TestMainData : public QObject {
    Q_OBJECT

private slots:
    // Must stay first: checks what every other part finds before anything writes.
    void valuesAtLoad();
    void passwordPolicyIsText_data();
    void passwordPolicyIsText();

    void lastUpdateDependsOnRelease_data();
    void lastUpdateDependsOnRelease();
    void privilegedUserIsUid1000NotTheRunningUser();

    void redBookCountsExactlySixFlags();
    void redBookFlagsSetInOrder();

    void sharedFolders_data();
    void sharedFolders();
    void sharedFoldersTouchNoDisk();

    void cleanup();
};

void TestMainData::valuesAtLoad()
{
    QCOMPARE(MainData::secretDocsPath, QStringLiteral("/home/документы/"));
    // The maximum level is compared as the number 3, while the Parsec level bounds are compared as
    // text.
    QCOMPARE(MainData::settedMaxMacLvl, 3);

    QCOMPARE(MainData::Parsec::minMacLvl, QStringLiteral("0"));
    QCOMPARE(MainData::Parsec::maxMacLvl, QStringLiteral("3"));
    QCOMPARE(MainData::Parsec::macLvlZeroName, QStringLiteral("несекретно"));
    QCOMPARE(MainData::Parsec::macLvlOneName, QStringLiteral("ДСП"));
    QCOMPARE(MainData::Parsec::macLvlTwoName, QStringLiteral("секретно"));
    QCOMPARE(MainData::Parsec::macLvlThreeName, QStringLiteral("совсекретно"));

    // The database, user lists and printer names all start empty.
    QVERIFY(MainData::DataBase::base.isEmpty());
    QVERIFY(MainData::DataBase::currentUsers.isEmpty());
    QVERIFY(MainData::DataBase::userBase.isEmpty());
    QVERIFY(MainData::Printers::names.isEmpty());

    QCOMPARE(MainData::DataCollections::bkup_files_collection,
             QStringList({"/etc/parsec/swap_wiper.conf", "/etc/fstab"}));
    QCOMPARE(MainData::DataCollections::filesToProhibit,
             QStringList({"/lib32/libpcprofile.so", "/lib/x86_64-linux-gnu/libpcprofile.so",
                          "/bin/ln", "/usr/lib/klibc/bin/ln", "/usr/lib/mc/fish/ln"}));
    QVERIFY(MainData::DataCollections::sharedFolders.isEmpty());

    // No Red-Book flag and no update option is set at load, and no ISO path is given.
    QCOMPARE(MainData::RedBook::countSet(), 0);
    QVERIFY(!MainData::Updates::hashsum);
    QVERIFY(!MainData::Updates::apt_cdrom);
    QVERIFY(!MainData::Updates::upgrade);
    QVERIFY(MainData::Updates::updateISO.isEmpty());
}

void TestMainData::passwordPolicyIsText_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<PolicyMap>("expected");

    // Each row names one password policy group and the values it must hold; the values are
    // strings, not numbers.
    QTest::newRow("complexity") << "complexity"
        << PolicyMap {{"minLength", "8"}, {"minLowCase", "1"},
                                   {"minUpperCase", "1"}, {"minDigits", "1"}};
    QTest::newRow("lasting") << "lasting"
        << PolicyMap {{"maxDays", "180"}, {"minDays", "2"}, {"expiredDays", "6"}};
    QTest::newRow("history") << "history" << PolicyMap {{"remember", "4"}};
    QTest::newRow("locking") << "locking"
        << PolicyMap {{"deny", "6"}, {"unlock_time", "1800"}};
}

void TestMainData::passwordPolicyIsText()
{
    QFETCH(QString, group);
    QFETCH(PolicyMap, expected);
    // Maps a row's group name to its member, so every row name must be one of these four keys.
    const QMap<QString, PolicyMap*> groups {
        {"complexity", &MainData::Passwords::complexity},
        {"lasting", &MainData::Passwords::lasting},
        {"history", &MainData::Passwords::history},
        {"locking", &MainData::Passwords::locking},
    };
    QCOMPARE(*groups.value(group), expected);
}

void TestMainData::lastUpdateDependsOnRelease_data()
{
    QTest::addColumn<double>("release");
    QTest::addColumn<QString>("lastUpdate");
    // Releases 1.4 and 1.6 expect the same last update, and 1.5 expects its own.
    QTest::newRow("1.4") << 1.4 << "20200722SE16";
    QTest::newRow("1.5") << 1.5 << "20190329SE15";
    QTest::newRow("1.6") << 1.6 << "20200722SE16";
}

void TestMainData::lastUpdateDependsOnRelease()
{
    QFETCH(double, release);
    QFETCH(QString, lastUpdate);
    // The release is written before initialise(), so each row checks the value derived for that
    // release.
    OSRelease::release = release;
    MainData::initialise();
    QCOMPARE(MainData::Updates::last_upd, lastUpdate);
}

void TestMainData::privilegedUserIsUid1000NotTheRunningUser()
{
    // After vexadata::initialise() the name must equal the uid 1000 entry in /etc/passwd, whoever
    // runs the tests.
    vexadata::initialise();
    // Empty when the machine has no account 1000; the actions that need it refuse then.
    QCOMPARE(MainData::privilegedUserName, passwdNameOfUid1000());
}

void TestMainData::redBookCountsExactlySixFlags()
{
    // The flags are set one by one, so countSet is checked at each count from 1 to 6.
    bool* const flags[] = {&MainData::RedBook::grub,         &MainData::RedBook::quota,
                           &MainData::RedBook::ulimits,      &MainData::RedBook::syscontrol,
                           &MainData::RedBook::python_ctype, &MainData::RedBook::console_access};
    int set = 0;
    for (bool* flag : flags) {
        *flag = true;
        QCOMPARE(MainData::RedBook::countSet(), ++set);
    }
    QCOMPARE(MainData::RedBook::flags(), (std::array<bool, 6> {true, true, true, true, true, true}));

    // Clearing quota, the second flag, drops the count to 5 and shows as false at index 1 of
    // flags().
    MainData::RedBook::quota = false;
    QCOMPARE(MainData::RedBook::countSet(), 5);
    QCOMPARE(MainData::RedBook::flags()[1], false);
}

// A worker's flags come back in the order of flags(): each lands on its own member.
void TestMainData::redBookFlagsSetInOrder()
{
    // With exactly one flag set per pass, flags() must return what setFlags took, so each index
    // lands on its own member.
    for (std::size_t i = 0; i < 6; ++i) {
        std::array<bool, 6> one {};
        one[i] = true;
        MainData::RedBook::setFlags(one);
        QCOMPARE(MainData::RedBook::flags(), one);
    }
    const bool* const members[] = {&MainData::RedBook::grub,         &MainData::RedBook::quota,
                                   &MainData::RedBook::ulimits,      &MainData::RedBook::syscontrol,
                                   &MainData::RedBook::python_ctype, &MainData::RedBook::console_access};
    // Indexes 1 and 4 go to quota and python_ctype, and only those two are counted.
    MainData::RedBook::setFlags({false, true, false, false, true, false});
    QCOMPARE(*members[1], true);
    QCOMPARE(*members[4], true);
    QCOMPARE(MainData::RedBook::countSet(), 2);
}

void TestMainData::sharedFolders_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    // The rows show how the root and the four level names are joined. The root comes first,
    // unchanged. A slash is inserted only when the root lacks one. An empty name yields the root
    // with a slash. An empty root yields the bare names. An absolute name stands alone. Blanks are
    // kept.
    const QStringList levels {"несекретно", "ДСП", "секретно", "совсекретно"};
    QTest::newRow("initial root") << "/home/документы/" << levels
        << QStringList {"/home/документы/", "/home/документы/несекретно", "/home/документы/ДСП",
                        "/home/документы/секретно", "/home/документы/совсекретно"};
    QTest::newRow("root without slash") << "/srv/docs" << levels
        << QStringList {"/srv/docs", "/srv/docs/несекретно", "/srv/docs/ДСП",
                        "/srv/docs/секретно", "/srv/docs/совсекретно"};
    // Example: root "/srv/docs/" with the name "" gives "/srv/docs/" again, so that path appears
    // twice in the list.
    QTest::newRow("empty level name") << "/srv/docs/" << QStringList {"", "b", "c", "d"}
        << QStringList {"/srv/docs/", "/srv/docs/", "/srv/docs/b", "/srv/docs/c", "/srv/docs/d"};
    QTest::newRow("empty name, root without slash") << "/srv/docs" << QStringList {"", "b", "c", "d"}
        << QStringList {"/srv/docs", "/srv/docs/", "/srv/docs/b", "/srv/docs/c", "/srv/docs/d"};
    QTest::newRow("empty root") << "" << levels
        << QStringList {"", "несекретно", "ДСП", "секретно", "совсекретно"};
    QTest::newRow("absolute level name") << "/srv/docs/" << QStringList {"a", "/abs", "c", "d"}
        << QStringList {"/srv/docs/", "/srv/docs/a", "/abs", "/srv/docs/c", "/srv/docs/d"};
    QTest::newRow("blanks kept") << "/srv/my docs" << QStringList {"a b", "b", "c", "d "}
        << QStringList {"/srv/my docs", "/srv/my docs/a b", "/srv/my docs/b", "/srv/my docs/c",
                        "/srv/my docs/d "};
}

void TestMainData::sharedFolders()
{
    QFETCH(QString, root);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);

    // The names are passed as four separate values, so every row must list exactly four.
    const QStringList folders =
        MainData::DataCollections::init_shared_folders(root, {names.at(0), names.at(1), names.at(2), names.at(3)});
    QCOMPARE(folders, expected);
    // Nothing shared changes.
    QVERIFY(MainData::DataCollections::sharedFolders.isEmpty());
}

void TestMainData::sharedFoldersTouchNoDisk()
{
    // The root is a path that does not exist yet inside a fresh temporary directory, so any folder
    // the call created would show up there.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList folders =
        MainData::DataCollections::init_shared_folders(dir.filePath(QStringLiteral("tree")), MainData::Parsec::levelNames());
    // Five paths: the root plus one per level name.
    QCOMPARE(folders.size(), 5);
    for (const QString& folder : folders)
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
    // The temporary directory must still be empty, proving that nothing was created under it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestMainData::cleanup()
{
    // These are the same load-time values that valuesAtLoad checks.
    MainData::secretDocsPath = QStringLiteral("/home/документы/");
    MainData::Parsec::macLvlZeroName = QStringLiteral("несекретно");
    MainData::Parsec::macLvlOneName = QStringLiteral("ДСП");
    MainData::Parsec::macLvlTwoName = QStringLiteral("секретно");
    MainData::Parsec::macLvlThreeName = QStringLiteral("совсекретно");
    MainData::DataCollections::sharedFolders.clear();
    for (bool* flag : {&MainData::RedBook::grub, &MainData::RedBook::quota,
                       &MainData::RedBook::ulimits, &MainData::RedBook::syscontrol,
                       &MainData::RedBook::python_ctype, &MainData::RedBook::console_access})
        *flag = false;
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMainData)
#include "tst_maindata.moc"
