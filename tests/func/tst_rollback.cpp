// Rollback on the system's own files: every file of the fixed list and the registered files come
// back byte for byte with mode, owner and times, the backups stay, /etc/group is left alone, and
// a copy that fails stops the rollback there. Changes /etc: sandbox only.
#include "funcsupport.h"

#include "support/sandbox.h"
#include "vexafunc/accessory.h"
#include "vexadata/maindata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using functest::captureConsole;
using functest::FakeWindow;
using functest::LogReader;

namespace {

const QString kRegistered = QStringLiteral("/etc/vexa-test/registered.conf");
const QString kBackup = QStringLiteral(".VeXAbackup");
// Index passed to originalOf for the registered file. It lies outside the fixed files' indexes
// 0..n-1, so the registered file gets its own content, mode, owner and time from the same formula,
// and only it gets the text-only tail.
constexpr int kRegisteredIndex = 100;

// Expected state of one file after rollback. checkRestored compares every field, and compares
// mtime only to whole seconds.
struct Original {
    QByteArray content;
    mode_t mode;
    uid_t uid;
    time_t mtime;
};

// Distinct content, mode, owner and time per file; bytes that are not text as well.
Original originalOf(int index)
{
    // The registered file goes through the editing scope and must be text; the others need not.
    const QByteArray tail = index == kRegisteredIndex ? QByteArray("\n") : QByteArray("\n\x01\xff\n", 4);
    // Example for index 5: the content is "original 5" plus the binary tail, the mode is 0600
    // because 5 is odd, the uid is 0 because 5 % 3 = 2, and the mtime is 1300000005. Index 3 gives
    // 0600 with uid 65534, and index 4 gives 0644 with uid 0, so neighbouring files differ in mode
    // or owner.
    return {QByteArray("original ") + QByteArray::number(index) + tail,
            mode_t(index % 2 ? 0600 : 0644), uid_t(index % 3 ? 0 : 65534), time_t(1300000000 + index)};
}

// Creates missing parent folders, writes the file with its mode, then gives the same id as owner
// and group and sets both times. A failing QVERIFY here returns only from plant; the test is
// already marked failed but the caller goes on.
void plant(const QString &path, const Original &original)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(vexatest::writeFile(path, original.content, int(original.mode)));
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(::chown(name.constData(), original.uid, original.uid), 0);
    // Element 0 is the access time and element 1 the modification time. Flag 0 follows symbolic
    // links.
    const struct timespec times[2] = {{original.mtime, 0}, {original.mtime, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
}

void checkRestored(const QString &path, const Original &original)
{
    QCOMPARE(vexatest::readFile(path), original.content);
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The 07777 mask drops the file-type bits, so permissions plus the setuid, setgid and sticky
    // bits are compared.
    QCOMPARE(st.st_mode & 07777, original.mode);
    QCOMPARE(st.st_uid, original.uid);
    QCOMPARE(st.st_mtim.tv_sec, original.mtime);
}

} // namespace

class TestRollback : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        vexatest::requireSandbox();
        m_log = std::make_unique<LogReader>();
    }
    void init();

    void restoresEveryFileAndKeepsTheBackups();
    void withoutBackupsNothingChanges();
    void stopsAtTheFileThatCannotBeRestored();
    void backupThatIsALinkIsNotRestored_data();
    void backupThatIsALinkIsNotRestored();
    void linkAtTheConfigurationPathIsReplaced_data();
    void linkAtTheConfigurationPathIsReplaced();

private:
    // Plants every fixed file and the registered one, backs them up, then changes them all and
    // deletes a few.
    void prepareChangedSystem();

    // Refilled by every init. Tests address entries by position and check that position first, as
    // at index 4 and index 6.
    QStringList m_fixed;
    std::unique_ptr<LogReader> m_log;
};

// Runs before every test function and data row. It clears the registered-file collection, so files
// from an earlier test are not rolled back again. It deletes every fixed and registered file with
// its backup, and the /etc/group backup. It then marks the log, so each test sees only its own
// lines.
void TestRollback::init()
{
    m_fixed = AccessoryFunctions::rollbackFixedFiles();
    MainData::DataCollections::bkup_files_collection.clear();
    for (const QString &path : m_fixed + QStringList{kRegistered}) {
        // stopsAtTheFileThatCannotBeRestored leaves a folder at a fixed path, and QFile::remove
        // cannot delete a folder.
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        QFile::remove(path);
        QFile::remove(path + kBackup);
    }
    QFile::remove(QStringLiteral("/etc/group") + kBackup);
    m_log->mark();
}

// The order matters: files are planted before Backuping_files so the backups hold the originals,
// and every change comes after the backups.
void TestRollback::prepareChangedSystem()
{
    for (int i = 0; i < m_fixed.size(); ++i)
        plant(m_fixed[i], originalOf(i));
    plant(kRegistered, originalOf(kRegisteredIndex));
    AccessoryFunctions::Backuping_files(m_fixed);
    // The registered file is edited through the editing scope, like /etc/group by user creation.
    for (const QString &path : {kRegistered, QStringLiteral("/etc/group")})
        AccessoryFunctions::ConfigProcessing(path).run([](AccessoryFunctions::ConfigProcessing &c) {
            // Appends one group line through ConfigProcessing. For /etc/group this should produce
            // the .VeXAbackup file that the test later expects, while the group file itself must
            // not be rolled back.
            c.finaltext = c.sourcetext + QStringLiteral("vexatestgroup:x:4242:\n");
        });
    for (int i = 0; i < m_fixed.size(); ++i) {
        // Indexes 3, 7, 11 and so on are deleted, so rollback must recreate missing files. All the
        // others get new content and mode 0666.
        if (i % 4 == 3)
            QVERIFY(QFile::remove(m_fixed[i]));
        else
            QVERIFY(vexatest::writeFile(m_fixed[i], QByteArray("changed\n"), 0666));
    }
    // A second mark, so the checks see only the lines written by Rollbacking and not those from
    // backing up and editing.
    m_log->mark();
}

void TestRollback::restoresEveryFileAndKeepsTheBackups()
{
    prepareChangedSystem();
    const QByteArray groupEdited = vexatest::readFile(QStringLiteral("/etc/group"));
    QVERIFY(groupEdited.contains("vexatestgroup"));
    FakeWindow window;

    // Round two shows that the backups survive the first rollback and give the same result again.
    // The window keeps its reports, so round 2 expects two true entries.
    for (int round = 1; round <= 2; ++round) {
        // Starting from an engaged 0 means QVERIFY(!result) passes only when Rollbacking really
        // returned an empty optional.
        std::optional<int> result = 0;
        const QStringList console = captureConsole([&] { result = AccessoryFunctions::Rollbacking(&window); });
        QVERIFY(!result);
        QCOMPARE(console, (QStringList{QStringLiteral("Запуск отката настроек..."),
                                       QStringLiteral("Откат настроек выполнен успешно")}));
        QCOMPARE(window.reports, QVector<bool>(round, true));
        QCOMPARE(m_log->lines(), (QStringList{QStringLiteral("DEBUG Module Rollbacking старт"),
                                              QStringLiteral("INFO Откат настроек выполнен успешно")}));
        m_log->mark();

        for (int i = 0; i < m_fixed.size(); ++i) {
            checkRestored(m_fixed[i], originalOf(i));
            // Each backup still carries the original content, mode, owner and time.
            checkRestored(m_fixed[i] + kBackup, originalOf(i));
        }
        checkRestored(kRegistered, originalOf(kRegisteredIndex));
        // Users created since keep their groups.
        QCOMPARE(vexatest::readFile(QStringLiteral("/etc/group")), groupEdited);
        // The /etc/group backup exists, yet /etc/group itself kept the edit.
        QVERIFY(QFileInfo(QStringLiteral("/etc/group") + kBackup).isFile());
    }
}

// Only m_fixed[1] exists, and it has no backup. Rollback must still report success, leave the
// file's current content, and create no backup.
void TestRollback::withoutBackupsNothingChanges()
{
    plant(m_fixed[1], originalOf(1));
    QVERIFY(vexatest::writeFile(m_fixed[1], QByteArray("current\n"), 0644));
    FakeWindow window;
    std::optional<int> result = 0;
    captureConsole([&] { result = AccessoryFunctions::Rollbacking(&window); });
    QVERIFY(!result);
    QCOMPARE(window.reports, QVector<bool>{true});
    QCOMPARE(vexatest::readFile(m_fixed[1]), QByteArray("current\n"));
    QVERIFY(!QFileInfo::exists(m_fixed[1] + kBackup));
}

void TestRollback::stopsAtTheFileThatCannotBeRestored()
{
    prepareChangedSystem();
    // The fifth fixed file cannot be written over: a folder stands in its place.
    const QString blocked = m_fixed[4];
    // Checks the list position, so the index-based expectations below refer to this path.
    QCOMPARE(blocked, QStringLiteral("/etc/pam.d/common-password"));
    QFile::remove(blocked);
    QVERIFY(QDir().mkdir(blocked));

    FakeWindow window;
    // Starts empty, so the comparison with 1 needs a value that Rollbacking actually returned.
    std::optional<int> result;
    const QStringList console = captureConsole([&] { result = AccessoryFunctions::Rollbacking(&window); });
    QCOMPARE(result, std::optional<int>(1));
    QCOMPARE(window.reports, QVector<bool>{false});
    QCOMPARE(console, QStringList{QStringLiteral("Запуск отката настроек...")});
    const QVector<functest::LogEntry> log = m_log->entries();
    // Expects exactly two entries, the start line and the error, and no success line.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[1].level, QStringLiteral("ERROR"));
    QVERIFY2(log[1].message.startsWith(QStringLiteral("Ошибка! Откат настроек не отработан: \n")),
             qPrintable(log[1].message));
    QVERIFY2(log[1].message.contains(blocked), qPrintable(log[1].message));

    // The registered file and fixed files 0..3 are restored even though rollback stopped at index
    // 4.
    checkRestored(kRegistered, originalOf(kRegisteredIndex));
    for (int i = 0; i < 4; ++i)
        checkRestored(m_fixed[i], originalOf(i));
    QVERIFY(QFileInfo(blocked).isDir());
    // Everything after the blocked file stays as prepareChangedSystem left it. Indexes 7, 11 and
    // so on are still missing, the rest still read "changed", and their backups are intact.
    for (int i = 5; i < m_fixed.size(); ++i) {
        if (i % 4 == 3)
            QVERIFY2(!QFileInfo::exists(m_fixed[i]), qPrintable(m_fixed[i]));
        else
            QCOMPARE(vexatest::readFile(m_fixed[i]), QByteArray("changed\n"));
        checkRestored(m_fixed[i] + kBackup, originalOf(i));
    }
}

void TestRollback::backupThatIsALinkIsNotRestored_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("symbolic link to /etc/shadow") << false;
    QTest::newRow("hard link to /etc/shadow") << true;
}

void TestRollback::backupThatIsALinkIsNotRestored()
{
    QFETCH(bool, hardLink);
    const QString shadow = QStringLiteral("/etc/shadow");
    const QString loginDefs = QStringLiteral("/etc/login.defs");
    // Checks the position of /etc/login.defs in the fixed list.
    QCOMPARE(m_fixed[6], loginDefs);
    const QByteArray secrets = vexatest::readFile(shadow);
    // Confirms that /etc/shadow is readable and has real content, so the final comparison means
    // something.
    QVERIFY(secrets.startsWith("root:"));
    QVERIFY(vexatest::writeFile(loginDefs, QByteArray("PASS_MAX_DAYS 180\n"), 0644));
    const QByteArray backup = QFile::encodeName(loginDefs + kBackup);
    // A hard link has regular-file type and differs only in sharing the inode of /etc/shadow. The
    // test expects it to be refused just like the symbolic link.
    if (hardLink)
        QCOMPARE(::link(QFile::encodeName(shadow).constData(), backup.constData()), 0);
    else
        QVERIFY(QFile::link(shadow, loginDefs + kBackup));

    FakeWindow window;
    std::optional<int> result = 0;
    captureConsole([&] { result = AccessoryFunctions::Rollbacking(&window); });
    // Removed before the checks, so a failing check cannot leave a second name for /etc/shadow
    // behind after the last row.
    QFile::remove(loginDefs + kBackup);

    QVERIFY(!result);
    QCOMPARE(window.reports, QVector<bool>{true});
    QCOMPARE(vexatest::readFile(loginDefs), QByteArray("PASS_MAX_DAYS 180\n"));
    QCOMPARE(vexatest::readFile(shadow), secrets);
    // A refused backup gives an INFO warning that names the backup and the file not restored,
    // while the rollback as a whole still reports success.
    QVERIFY2(m_log->lines().contains(QStringLiteral("INFO ВНИМАНИЕ! /etc/login.defs.VeXAbackup не является резервной "
                                                    "копией (ссылка или не обычный файл): /etc/login.defs не восстановлен")),
             qPrintable(m_log->lines().join('\n')));
}

void TestRollback::linkAtTheConfigurationPathIsReplaced_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to another file") << true;
    QTest::newRow("link to a missing file") << false;
}

void TestRollback::linkAtTheConfigurationPathIsReplaced()
{
    QFETCH(bool, targetExists);
    const QString grub = QStringLiteral("/etc/default/grub");
    // Looks up the real position of grub, so originalOf gives the same state a full preparation
    // would.
    const int index = m_fixed.indexOf(grub);
    QVERIFY(index >= 0);
    plant(grub, originalOf(index));
    AccessoryFunctions::Backuping_files({grub});
    const QString other = QStringLiteral("/etc/vexa-test/other.conf");
    // Clears anything left by the previous data row.
    QFile::remove(other);
    if (targetExists)
        QVERIFY(vexatest::writeFile(other, QByteArray("other settings\n"), 0600));
    QVERIFY(QFile::remove(grub));
    // grub becomes a symbolic link to other, which is dangling in the second row.
    QVERIFY(QFile::link(other, grub));
    m_log->mark();

    FakeWindow window;
    std::optional<int> result = 0;
    captureConsole([&] { result = AccessoryFunctions::Rollbacking(&window); });

    QVERIFY(!result);
    QCOMPARE(window.reports, QVector<bool>{true});
    // The link must be replaced by a regular file rather than written through. So other keeps its
    // content, or is still absent in the second row.
    QVERIFY(!QFileInfo(grub).isSymLink());
    checkRestored(grub, originalOf(index));
    if (targetExists)
        QCOMPARE(vexatest::readFile(other), QByteArray("other settings\n"));
    else
        QVERIFY(!QFileInfo::exists(other));
    QVERIFY2(m_log->lines().contains(QStringLiteral("INFO ВНИМАНИЕ! /etc/default/grub был ссылкой на "
                                                    "/etc/vexa-test/other.conf: ссылка заменена файлом из "
                                                    "резервной копии, /etc/vexa-test/other.conf не изменен")),
             qPrintable(m_log->lines().join('\n')));
}

QTEST_GUILESS_MAIN(TestRollback)
#include "tst_rollback.moc"
