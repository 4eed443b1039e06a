// The protected directory tree: folders, modes, owners, label and audit commands in order, an
// existing root, a second run, the inputs that are refused before anything changes, entries
// another user planted, and a tree nobody else can write into until it is complete.
// Creates folders and changes accounts: sandbox only.
#include "usersupport.h"

#include "support/sandbox.h"

#include "vexafunc/steps/users/users.h"

#include "vexadata/maindata.h"
#include "vexadata/parsecom.h"
#include "vexarelease/osrelease.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>

using namespace userstest;

namespace {

uint usersGid()
{
    // Returns the numeric id of the group "users" for the group checks below, or 0 when no such
    // group exists.
    const struct group *entry = ::getgrnam("users");
    return entry ? entry->gr_gid : 0;
}

// Reads the account's uid from its passwd entry through passwdField with field index 2, and
// converts it with toUInt.
uint uidOf(const QString &name) { return passwdField(name, 2).toUInt(); }

// Builds the argument list that the change journal should hold for one label command. For example,
// labelCall("1:0:0:ccnr", "/home/tree2/ДСП", true) gives {setmac, "-R", "1:0:0:ccnr",
// "/home/tree2/ДСП"}.
QStringList labelCall(const QString &label, const QString &path, bool recursive = false)
{
    QStringList call{ParseCom::setmac};
    if (recursive)
        call << QStringLiteral("-R");
    return call << label << path;
}

// Owner of the entry itself (a link is not followed); -1 when there is none.
long ownerOf(const QString &path)
{
    struct stat info {};
    // lstat rather than stat, so a symbolic link planted in place of a folder reports its own
    // owner and not the owner of the directory it points to.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? long(info.st_uid) : -1;
}

// A table user who may write where the group "users" may.
const QString kOther = QStringLiteral("tp1");

} // namespace

// Qt Test fixture: each private slot is a test, and each *_data slot supplies the rows for the
// test of the same name. Qt calls init before every test and cleanup after it.
class TestTree : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tree_data();
    void tree();
    void existingRootWithFiles();
    void secondRunCreatesOnlyWhatIsMissing();
    void refusedBeforeAnyChange_data();
    void refusedBeforeAnyChange();
    void plantedEntriesRefused_data();
    void plantedEntriesRefused();
    void nobodyElseWritesUntilComplete();

private:
    // Runs folder creation on a table snapshot taken as the start window takes it (the stored
    // root and level names) into m_values.
    QStringList build(const QStringList &namesAndLevels, int maxLevel);

    // Created once in initTestCase; its log is marked in init, so a test reads only the lines
    // logged since it began.
    std::unique_ptr<Environment> m_env;
    QString m_admin;
    // Records each status the step reports, such as "fine" followed by "failure".
    functest::RecordingStatusLine m_line;
    // Receives what the step reports; build replaces it before every run, so assertions see only
    // the latest run.
    vexafunc::RunValues m_values;
};

void TestTree::initTestCase()
{
    m_env = std::make_unique<Environment>();
    // Every test relies on an account with uid 1000 acting as the privileged user, so the whole
    // suite stops if none can be set up.
    m_admin = ensureUid1000();
    QVERIFY(!m_admin.isEmpty());
}

void TestTree::init()
{
    vexatest::resetStandins();
    m_env->log().mark();
    m_line.statuses.clear();
    // Reset before each test because refusedBeforeAnyChange overwrites the privileged user name.
    MainData::privilegedUserName = m_admin;
    // All four level names are restored because tree and refusedBeforeAnyChange replace the
    // level-one name.
    MainData::Parsec::macLvlZeroName = QStringLiteral("несекретно");
    MainData::Parsec::macLvlOneName = QStringLiteral("ДСП");
    MainData::Parsec::macLvlTwoName = QStringLiteral("секретно");
    MainData::Parsec::macLvlThreeName = QStringLiteral("совсекретно");
}

void TestTree::cleanup()
{
    // Takes the administrator out of "users" after every test. tree can then check that a run adds
    // it, and refusedBeforeAnyChange can check that a refused run does not. The exit status is
    // ignored because the administrator may not be a member.
    run(QStringLiteral("gpasswd"), {QStringLiteral("-d"), m_admin, QStringLiteral("users")});
}

QStringList TestTree::build(const QStringList &namesAndLevels, int maxLevel)
{
    functest::FakeWindow window;
    // The snapshot takes secretDocsPath and the level names from MainData at this moment, so a
    // test must set them before calling build.
    window.table = UserTableSnapshot(table(namesAndLevels).rows(), maxLevel, MainData::secretDocsPath,
                                     MainData::Parsec::levelNames());
    m_values = vexafunc::RunValues();
    // Runs the step with the fake window, the recording status line and fresh values, and returns
    // what it printed to the console as lines.
    return functest::captureConsole([&] { ProcessingFunctions::directories_creation(&window, &m_line, &m_values); });
}

void TestTree::tree_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("maxLevel");
    // Flat name/level pairs; a user's level is the string right after the name.
    QTest::addColumn<QStringList>("rows");        // name, level, ...
    QTest::addColumn<QStringList>("accounts");    // rows that are OS accounts
    QTest::addColumn<QString>("levelOneName");

    // Each row gives the root, the table's highest level, the table rows, the rows that get real
    // accounts, and the level-one name.
    QTest::newRow("level 0 only") << "/home/tree0/" << 0 << QStringList{"ta0", "0"} << QStringList{"ta0"} << "ДСП";
    QTest::newRow("levels 0-2") << "/home/tree2/" << 2 << QStringList{"tb2", "2", "tb1", "1"}
                                << QStringList{"tb2", "tb1"} << "ДСП";
    QTest::newRow("level 3, root with shell characters")
        << "/home/д о$(touch vexa-pwned);`id`'q\"/" << 3 << QStringList{"tc3", "3"} << QStringList{"tc3"} << "ДСП";
    QTest::newRow("root without trailing slash, a row that is no account")
        << "/home/tree1" << 1 << QStringList{"td1", "1", "tghost", "1"} << QStringList{"td1"} << "ДСП";
    QTest::newRow("level name with a blank and quotes")
        << "/home/treen/" << 1 << QStringList{"te1", "1"} << QStringList{"te1"} << "для \"служебного\" 'пользования'";
}

void TestTree::tree()
{
    QFETCH(QString, root);
    QFETCH(int, maxLevel);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, accounts);
    QFETCH(QString, levelOneName);

    // Only the listed names get OS accounts; any other row stays a name without an account.
    for (const QString &name : accounts)
        ensureAccount(name);
    MainData::secretDocsPath = root;
    MainData::Parsec::macLvlOneName = levelOneName;
    // A separator is added only when the root lacks a trailing slash, e.g. "/home/tree1" + "/" +
    // "ДСП".
    const QString join = root.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    QStringList folders{root};
    for (const QString &name : {MainData::Parsec::macLvlZeroName, MainData::Parsec::macLvlOneName,
                                MainData::Parsec::macLvlTwoName, MainData::Parsec::macLvlThreeName})
        folders << root + join + name;
    // Keeps the root plus one folder per level 0..maxLevel, so folders.at(level + 1) is the folder
    // of that level. For maxLevel 2 that is root, несекретно, ДСП and секретно: four entries.
    folders = folders.mid(0, maxLevel + 2);

    const QStringList console = build(rows, maxLevel);

    // Exactly one status, "fine"; on mismatch the captured console is printed to show why.
    QVERIFY2(m_line.statuses == QStringList{QStringLiteral("fine")}, qPrintable(console.join(QLatin1Char('\n'))));
    QCOMPARE(m_values.sharedFolders, std::optional<QStringList>(folders));
    // One table row per name/level pair, e.g. 4 strings give 2 rows, counting rows without
    // accounts.
    QCOMPARE(m_values.userTableRowCount, std::optional<int>(rows.size() / 2));
    QVERIFY(m_values.usersRead);
    for (const QString &name : accounts)
        QVERIFY2(m_values.currentUsers.contains(name), qPrintable(name));
    // The step reports the folders only through m_values; the global collection must stay
    // untouched.
    QVERIFY(MainData::DataCollections::sharedFolders.isEmpty());
    QVERIFY(!QFile::exists(QStringLiteral("vexa-pwned")));

    // Base folders: 1770 root:users; the level folders above the table's highest level are absent.
    for (const QString &folder : folders) {
        const FileMeta m = meta(folder);
        QCOMPARE(m.mode, 01770);
        QCOMPARE(m.uid, 0u);
        QCOMPARE(m.gid, usersGid());
    }
    // The level-three folder may exist only when the table reaches level 3.
    QVERIFY(!QFileInfo::exists(root + join + MainData::Parsec::macLvlThreeName) || maxLevel == 3);

    // User folders from the user's level down to 0, in that order on the console.
    QStringList created;
    // Walks the pairs: a user at level 2 gets folders under секретно, ДСП and несекретно, in that
    // order, each named after the user.
    for (int i = 0; i < rows.size(); i += 2) {
        const QString name = rows.at(i);
        for (int level = rows.at(i + 1).toInt(); level >= 0; --level) {
            const QString path = folders.at(level + 1) + QLatin1Char('/') + name;
            // A row without an account must leave no folder at any level, and it adds no console
            // line.
            if (!accounts.contains(name)) {
                QVERIFY(!QFileInfo::exists(path));
                continue;
            }
            created << QStringLiteral("Создана директория:  ") + path;
            const FileMeta m = meta(path);
            // User folders are 0770, owned by the user, with gid 0, unlike the base folders.
            QCOMPARE(m.mode, 0770);
            QCOMPARE(m.uid, uidOf(name));
            QCOMPARE(m.gid, 0u);
        }
    }
    // The console must match line for line: header, base-folder line, one line per created folder
    // in walk order, then the labelling lines.
    QStringList expectedConsole{QStringLiteral("Создание защищаемых директорий..."),
                                QStringLiteral("Выполнено создание базовых дирекорий!")};
    expectedConsole << created << QStringLiteral("Задание мандатных меток и меток аудита для созданных директорий...")
                    << QStringLiteral("Выполнено");
    QCOMPARE(console, expectedConsole);

    // Expected journal, in order. First each base folder gets 0:0:0:ccnr, then the root gets
    // 3:0:0:ccnr. Then each level from 1 to maxLevel gets two recursive labels on its folder,
    // ending in ccnr and then 0. Last come recursive audit flags on the root for uid 1000, the
    // group and others, then useraud for the administrator. For maxLevel 2 this is 4 + 1 + 4 + 1 +
    // 1 = 11 calls.
    QList<QStringList> calls;
    for (const QString &folder : folders)
        calls << labelCall(QStringLiteral("0:0:0:ccnr"), folder);
    calls << labelCall(QStringLiteral("3:0:0:ccnr"), root);
    for (int level = 1; level <= maxLevel; ++level) {
        calls << labelCall(QStringLiteral("%1:0:0:ccnr").arg(level), folders.at(level + 1), true);
        calls << labelCall(QStringLiteral("%1:0:0:0").arg(level), folders.at(level + 1), true);
    }
    const QString &audit = ParseCom::audit_file;
    calls << QStringList{QStringLiteral("setfaud"), QStringLiteral("-Rs"),
                         QStringLiteral("u:1000:%1,g:users:%1,o:%1").arg(audit), QStringLiteral("--"), root};
    calls << QStringList{QStringLiteral("useraud"), QStringLiteral("-m"), m_admin, ParseCom::audit_adm};
    QCOMPARE(changeCalls(), calls);
    // A successful run leaves the administrator in "users"; cleanup takes it out again.
    QVERIFY(membersOf(QStringLiteral("users")).contains(m_admin));
}

void TestTree::existingRootWithFiles()
{
    // An existing root with a subfolder and a 0640 file, set to mode 0705. The step must keep its
    // mode, content and entries while building the levels under it.
    const QString root = QStringLiteral("/home/existing/");
    QVERIFY(QDir().mkpath(root + QStringLiteral("old")));
    QVERIFY(vexatest::writeFile(root + QStringLiteral("keep.txt"), QByteArray("important\n"), 0640));
    QVERIFY(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther));
    ensureAccount(QStringLiteral("tf1"));
    MainData::secretDocsPath = root;

    build({QStringLiteral("tf1"), QStringLiteral("1")}, 1);

    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    QCOMPARE(meta(root).mode, 0705);
    QCOMPARE(vexatest::readFile(root + QStringLiteral("keep.txt")), QByteArray("important\n"));
    QCOMPARE(meta(root + QStringLiteral("keep.txt")).mode, 0640);
    QVERIFY(QFileInfo(root + QStringLiteral("old")).isDir());
    QCOMPARE(meta(root + QStringLiteral("ДСП/tf1")).mode, 0770);
    const QList<QStringList> calls = changeCalls();
    // An existing root gets no base label, but the level folder created under it does, and the
    // root still gets level 3.
    QVERIFY(!calls.contains(labelCall(QStringLiteral("0:0:0:ccnr"), root)));
    QVERIFY(calls.contains(labelCall(QStringLiteral("0:0:0:ccnr"), root + QStringLiteral("несекретно"))));
    QVERIFY(calls.contains(labelCall(QStringLiteral("3:0:0:ccnr"), root)));
}

void TestTree::secondRunCreatesOnlyWhatIsMissing()
{
    const QString root = QStringLiteral("/home/twice/");
    ensureAccount(QStringLiteral("tg2"));
    ensureAccount(QStringLiteral("tg0"));
    MainData::secretDocsPath = root;
    build({QStringLiteral("tg2"), QStringLiteral("2")}, 2);
    // The journal, log mark and statuses are reset, so the checks below see only the second run.
    vexatest::clearJournal();
    m_env->log().mark();
    m_line.statuses.clear();
    // rmdir succeeds only because ДСП/tg2 is still empty; this leaves one missing folder within an
    // otherwise complete tree.
    QVERIFY(QDir().rmdir(root + QStringLiteral("ДСП/tg2")));

    const QStringList console = build({QStringLiteral("tg2"), QStringLiteral("2"), QStringLiteral("tg0"), QStringLiteral("0")}, 2);

    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    // Only the two missing folders are announced. The others already exist and are logged as
    // errors, yet the run still ends "fine".
    QCOMPARE(console.filter(QStringLiteral("Создана директория:")),
             (QStringList{QStringLiteral("Создана директория:  /home/twice/ДСП/tg2"),
                          QStringLiteral("Создана директория:  /home/twice/несекретно/tg0")}));
    const QStringList log = m_env->log().lines();
    QVERIFY(log.contains(QStringLiteral("ERROR !! Директория /home/twice/секретно/tg2 уже  существует!")));
    QVERIFY(log.contains(QStringLiteral("ERROR !! Директория /home/twice/несекретно/tg2 уже  существует!")));
    QVERIFY(!log.contains(QStringLiteral("ERROR !! Директория /home/twice/ДСП/tg2 уже  существует!")));
    const QList<QStringList> calls = changeCalls();
    // No base folder gets a 0:0:0:ccnr label this time because all of them existed. The journal
    // holds only the root label, 4 recursive labels for levels 1 and 2, setfaud and useraud: 7
    // calls.
    QCOMPARE(calls.first(), labelCall(QStringLiteral("3:0:0:ccnr"), root));
    QCOMPARE(calls.size(), 1 + 4 + 2);
}

void TestTree::refusedBeforeAnyChange_data()
{
    // "-" selects the real administrator from initTestCase; an empty string stands for no account
    // with uid 1000.
    QTest::addColumn<QString>("admin"); // "-": the real administrator
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("levelOneName");
    QTest::addColumn<int>("maxLevel");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("message");

    const QStringList rows{QStringLiteral("th1"), QStringLiteral("1")};
    QTest::newRow("no account with user id 1000")
        << "" << "/home/refused/" << "ДСП" << 1 << rows
        << "ОШИБКА! В системе нет учетной записи администратора (идентификатор пользователя 1000)";
    QTest::newRow("relative root") << "-" << "home/refused/" << "ДСП" << 1 << rows
                                   << "ОШИБКА! Корень защищаемых папок должен быть абсолютным путем: \"home/refused/\"";
    QTest::newRow("empty root") << "-" << "" << "ДСП" << 1 << rows
                                << "ОШИБКА! Корень защищаемых папок должен быть абсолютным путем: \"\"";
    QTest::newRow("level name with a slash") << "-" << "/home/refused/" << "../../etc" << 1 << rows
                                             << "ОШИБКА! Недопустимое наименование мандатного уровня 1: \"../../etc\"";
    QTest::newRow("level name ..") << "-" << "/home/refused/" << ".." << 1 << rows
                                   << "ОШИБКА! Недопустимое наименование мандатного уровня 1: \"..\"";
    QTest::newRow("empty level name") << "-" << "/home/refused/" << "" << 1 << rows
                                      << "ОШИБКА! Недопустимое наименование мандатного уровня 1: \"\"";
    QTest::newRow("level name read as an option") << "-" << "/home/refused/" << "-r" << 1 << rows
                                                  << "ОШИБКА! Недопустимое наименование мандатного уровня 1: \"-r\"";
    QTest::newRow("level above the highest") << "-" << "/home/refused/" << "ДСП" << 0 << rows
                                             << "ОШИБКА! Уровень пользователя \"th1\" (1) выше наибольшего уровня таблицы (0)";
    QTest::newRow("bad user name") << "-" << "/home/refused/" << "ДСП" << 1 << QStringList{"../x", "1"}
                                   << "ОШИБКА! Недопустимое имя пользователя в строке 1: \"../x\"";
    QTest::newRow("missing parent of the root") << "-" << "/home/no-parent/refused/" << "ДСП" << 1 << rows
                                                << "ОШИБКА! Не удалось создать директорию /home/no-parent/refused/";
}

void TestTree::refusedBeforeAnyChange()
{
    QFETCH(QString, admin);
    QFETCH(QString, root);
    QFETCH(QString, levelOneName);
    QFETCH(int, maxLevel);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);

    ensureAccount(QStringLiteral("th1"));
    MainData::privilegedUserName = admin == QLatin1String("-") ? m_admin : admin;
    MainData::secretDocsPath = root;
    MainData::Parsec::macLvlOneName = levelOneName;

    const QStringList console = build(rows, maxLevel);

    // Each refusal reports "fine" and then "failure". The message shows on the console and,
    // prefixed with "ERROR ", in the log.
    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    const QString line = QStringLiteral("Module directories_creation ошибка: ") + message;
    QVERIFY2(!console.filter(line).isEmpty(), qPrintable(console.join(QLatin1Char('\n'))));
    QVERIFY(!m_env->log().lines().filter(QStringLiteral("ERROR ") + line).isEmpty());
    // Refused before any change: no journalled command, no /home/refused, and the administrator is
    // not added to "users".
    QVERIFY(vexatest::journalCalls().isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/home/refused")));
    QVERIFY(!membersOf(QStringLiteral("users")).contains(m_admin));
}

void TestTree::plantedEntriesRefused_data()
{
    // The first run at level 0 creates root, несекретно and kOther's folder. kOther is in "users"
    // and can write into the group-writable base folders, where it then runs this command.
    QTest::addColumn<QStringList>("plant"); // run as the other user after a first run at level 0
    QTest::addColumn<int>("maxLevel");      // of the second run
    QTest::addColumn<QStringList>("rows");  // of the second run
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("message");

    const QString root = QStringLiteral("/home/planted/");
    const QString userFolder = root + QStringLiteral("несекретно/tp2");
    const QString levelFolder = root + QStringLiteral("ДСП");
    const QStringList both{kOther, QStringLiteral("0"), QStringLiteral("tp2"), QStringLiteral("0")};
    const QStringList levelOne{kOther, QStringLiteral("1")};
    QTest::newRow("another user's folder")
        << QStringList{QStringLiteral("mkdir"), QStringLiteral("-m"), QStringLiteral("0777"), userFolder} << 0 << both
        << userFolder << QStringLiteral("ОШИБКА! Директория %1 уже существует (владелец ").arg(userFolder);
    QTest::newRow("link in place of a user folder")
        << QStringList{QStringLiteral("ln"), QStringLiteral("-s"), QStringLiteral("/etc/vexa-x"), userFolder} << 0
        << both << userFolder
        << QStringLiteral("ОШИБКА! %1 уже существует и не является директорией (ссылка или файл)").arg(userFolder);
    QTest::newRow("link in place of a level folder")
        << QStringList{QStringLiteral("ln"), QStringLiteral("-s"), QStringLiteral("/etc/vexa-x"), levelFolder} << 1
        << levelOne << levelFolder
        << QStringLiteral("ОШИБКА! %1 уже существует и не является директорией (ссылка или файл)").arg(levelFolder);
    QTest::newRow("level folder of another user")
        << QStringList{QStringLiteral("mkdir"), levelFolder} << 1 << levelOne << levelFolder
        << QStringLiteral("ОШИБКА! Директория %1 уже существует (владелец ").arg(levelFolder);
}

void TestTree::plantedEntriesRefused()
{
    QFETCH(QStringList, plant);
    QFETCH(int, maxLevel);
    QFETCH(QStringList, rows);
    QFETCH(QString, planted);
    QFETCH(QString, message);

    const QString root = QStringLiteral("/home/planted/");
    const QString target = QStringLiteral("/etc/vexa-x");
    // Removes what earlier rows left, then recreates the empty directory the planted links point
    // to.
    QDir(root).removeRecursively();
    QDir(target).removeRecursively();
    QVERIFY(QDir().mkpath(target));
    ensureAccount(kOther);
    ensureAccount(QStringLiteral("tp2"));
    // Membership in "users" lets kOther write into the 01770 base folders after the first run.
    QCOMPARE(run(QStringLiteral("usermod"), {QStringLiteral("-a"), QStringLiteral("-G"), QStringLiteral("users"), kOther}), 0);
    MainData::secretDocsPath = root;
    build({kOther, QStringLiteral("0")}, 0);
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    // The journal and statuses are cleared after the first run and the plant, so the checks below
    // cover only the refused run.
    QCOMPARE(runAs(kOther, plant.first(), plant.mid(1)), 0);
    vexatest::clearJournal();
    m_line.statuses.clear();

    const QStringList console = build(rows, maxLevel);

    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QVERIFY2(!console.filter(QStringLiteral("Module directories_creation ошибка: ") + message).isEmpty(),
             qPrintable(console.join(QLatin1Char('\n'))));
    // The planted entry must stay as planted: still owned by kOther, read through lstat for links.
    QCOMPARE(ownerOf(planted), long(uidOf(kOther)));
    // The link target must remain empty, since nothing may be created through the link.
    QVERIFY(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    for (const QStringList &call : vexatest::journalCalls()) {
        // No journalled call may act on the planted path or the link target, and no audit flags
        // may be set at all.
        QVERIFY2(!call.last().startsWith(planted) && !call.last().startsWith(target), qPrintable(call.join(' ')));
        QVERIFY(call.first() != QLatin1String("setfaud"));
    }
    // The link target must carry no file labels after the refused run.
    QVERIFY(parsecState(QStringLiteral("file-labels"), target).isEmpty());
}

void TestTree::nobodyElseWritesUntilComplete()
{
    const QString root = QStringLiteral("/home/building/");
    const QStringList base{root, root + QStringLiteral("несекретно"), root + QStringLiteral("ДСП")};
    ensureAccount(kOther);
    QCOMPARE(run(QStringLiteral("usermod"), {QStringLiteral("-a"), QStringLiteral("-G"), QStringLiteral("users"), kOther}), 0);
    MainData::secretDocsPath = root;

    // The run ends at the audit flags: the tree is not complete and stays root's alone.
    vexatest::setFailure(QStringLiteral("setfaud"), QStringLiteral("exit:1:setfaud: отказ"));
    build({kOther, QStringLiteral("1")}, 1);
    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    for (const QString &folder : base) {
        const FileMeta m = meta(folder);
        // Until completion the base folders stay 01700 root:root, so kOther cannot create entries
        // even though it is in "users".
        QCOMPARE(m.mode, 01700);
        QCOMPARE(m.uid, 0u);
        QCOMPARE(m.gid, 0u);
        QVERIFY(runAs(kOther, QStringLiteral("mkdir"), {folder + QStringLiteral("/x")}) != 0);
    }
    // The user's own folder under ДСП already exists and belongs to kOther.
    QCOMPARE(meta(root + QStringLiteral("ДСП/tp1")).uid, uidOf(kOther));

    // The next run completes it and hands it to the group.
    vexatest::clearFailure(QStringLiteral("setfaud"));
    m_line.statuses.clear();
    build({kOther, QStringLiteral("1")}, 1);
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    for (const QString &folder : base) {
        const FileMeta m = meta(folder);
        // Only a complete run gives the base folders 01770 and the "users" group, and then kOther
        // can create entries inside them.
        QCOMPARE(m.mode, 01770);
        QCOMPARE(m.gid, usersGid());
    }
    QCOMPARE(runAs(kOther, QStringLiteral("mkdir"), {root + QStringLiteral("ДСП/x")}), 0);
}

// Qt Test main without a GUI application. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestTree)
#include "tst_tree.moc"
