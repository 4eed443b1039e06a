// The editing scope, one-time backups, the saved user table and the installed update, on files in
// a temporary folder.
#include "funcsupport.h"

#include "vexafunc/accessory.h"
#include "vexafunc/errors.h"
#include "vexadata/maindata.h"
#include "vexadata/parsecom.h"
#include "vexarelease/osrelease.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

using functest::captureConsole;
using functest::LogReader;
using Base = QMap<QString, MainData::DataBase::UserTable>;

namespace {

// Each value selects what the block in scopeContent does with the texts or lines it is given.
// Nothing, SetFinalUnchanged, EmptyFinal and KeepLines are expected to leave the file untouched.
// The other values are expected to replace it.
enum class Edit { Nothing, SetFinal, SetFinalUnchanged, EmptyFinal, ReplaceSource, InsertAfterFirstLine, KeepLines,
                  ChangeSecondLine, AppendLine };

// Truncates and writes, then sets the mode with chmod so the permission bits do not depend on the
// umask. A failed check here returns only from this helper, but the calling test is still marked
// as failed.
void writeBytes(const QString &path, const QByteArray &bytes, int mode = 0644)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses lstat, so a symbolic link is described itself rather than its target. On failure the zeroed
// struct comes back and every field reads as 0.
struct stat statOf(const QString &path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

QStringList entriesOf(const QString &dir)
{
    // Lists hidden and system entries too, sorted by name, so the comparisons catch any temporary
    // or extra backup left behind; only "." and ".." are left out.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Registered so Edit and optional<QString> can be used as QTest data columns and fetched with
// QFETCH.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestConfigFiles : public QObject {
    Q_OBJECT

private slots:
    // One LogReader serves the whole test case. init() marks it before every test, and the log
    // lists each test expects contain only its own lines.
    void initTestCase() { m_log = std::make_unique<LogReader>(); }
    void init()
    {
        m_log->mark();
        // The backup registry is a global list, so it is cleared here to keep one test's
        // registrations out of the next test's comparisons.
        MainData::DataCollections::bkup_files_collection.clear();
        // Every test gets a new empty folder; replacing the QTemporaryDir deletes the previous
        // folder with its contents.
        QVERIFY(m_dir.reset());
    }

    void scopeContent_data();
    void scopeContent();
    void scopeBackupOnceAndRegistration();
    void scopeKeepsModeOwnerAndAttributes();
    void scopeThroughSymbolicLink();
    void scopeFailingBlockLeavesTheFile();
    void scopeOnMissingPath_data();
    void scopeOnMissingPath();
    void scopeOnFileThatIsNotText();
    void scopeWhenTheBackupCannotBeWritten();

    void backupingFiles();
    void backupingFilesStopsAtAFolder_data();
    void backupingFilesStopsAtAFolder();

    void databaseRoundTrip();
    void databaseExportReplacesTheWholeFile();
    void databaseImportWithoutFile();
    void databaseImportRefuses_data();
    void databaseImportRefuses();
    void databaseExportWithoutDataFolder();

    void updatesDefining_data();
    void updatesDefining();
    void updatesDefiningWithoutFile();

private:
    // Owns the temporary folder. reset() builds a new QTemporaryDir, and the old one's destructor
    // removes the previous folder. path() joins a name onto the folder with a slash.
    struct Dir {
        std::unique_ptr<QTemporaryDir> dir;
        bool reset()
        {
            dir = std::make_unique<QTemporaryDir>();
            return dir->isValid();
        }
        QString path(const QString &name) const { return dir->path() + QLatin1Char('/') + name; }
        QString root() const { return dir->path(); }
    } m_dir;
    std::unique_ptr<LogReader> m_log;
};

// The "lines" column picks line mode for the scope. "sourcelines" is what the block must see in
// that mode, and "after" holds the expected bytes of the file. In the first CR LF row the block
// sees "a\nb\n", inserts "added\n" after the first LF, and the file gets "a\r\nadded\r\nb\r\n".
// There the new line takes CR LF like its neighbours.
void TestConfigFiles::scopeContent_data()
{
    QTest::addColumn<bool>("lines");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QStringList>("sourcelines");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("written"); // replaced by a new file; otherwise not touched at all

    // The Cyrillic first line checks that UTF-8 text survives both the read and the write.
    const QByteArray text("первая\nsecond\nthird\n");
    const QStringList lines{QStringLiteral("первая\n"), QStringLiteral("second\n"), QStringLiteral("third\n")};
    // A block that sets nothing, sets finaltext equal to what was read, or sets it to an empty
    // string must leave the file as it was. An empty finaltext counts as no change here, not as
    // emptying the file.
    QTest::newRow("text, block sets nothing") << false << text << Edit::Nothing << QStringList() << text << false;
    QTest::newRow("text, finaltext") << false << text << Edit::SetFinal << QStringList() << QByteArray("new\n") << true;
    QTest::newRow("text, finaltext as read") << false << text << Edit::SetFinalUnchanged << QStringList() << text
                                             << false;
    QTest::newRow("text, finaltext empty") << false << text << Edit::EmptyFinal << QStringList() << text << false;
    // Changing sourcetext itself, without touching finaltext, is still written back as the new
    // content.
    QTest::newRow("text, sourcetext replaced") << false << text << Edit::ReplaceSource << QStringList()
                                               << QByteArray("replaced") << true;
    QTest::newRow("text, CR LF file: the added line too")
        << false << QByteArray("a\r\nb\r\n") << Edit::InsertAfterFirstLine << QStringList()
        << QByteArray("a\r\nadded\r\nb\r\n") << true;
    // Only one line of this file ends in CR LF, so the inserted line gets a plain LF:
    // "a\nadded\nb\r\nc\n".
    QTest::newRow("text, one CR LF line stays the only one")
        << false << QByteArray("a\nb\r\nc\n") << Edit::InsertAfterFirstLine << QStringList()
        << QByteArray("a\nadded\nb\r\nc\n") << true;
    QTest::newRow("lines, nothing appended") << true << text << Edit::Nothing << lines << text << false;
    QTest::newRow("lines, all kept") << true << text << Edit::KeepLines << lines << text << false;
    QTest::newRow("lines, one changed") << true << text << Edit::ChangeSecondLine << lines
                                        << QByteArray("первая\nSECOND\nthird\n") << true;
    // The last source line has no "\n", so the block adds one before appending. {"a\n","b"}
    // becomes {"a\n","b\n","added\n"}, which is written as "a\nb\nadded\n".
    QTest::newRow("lines, no final line break") << true << QByteArray("a\nb") << Edit::AppendLine
                                                << QStringList{QStringLiteral("a\n"), QStringLiteral("b")}
                                                << QByteArray("a\nb\nadded\n") << true;
    // In line mode CR LF and a lone CR both reach the block as "\n". Keeping every line writes
    // nothing, so the original "\r\n" and "\r" bytes stay on disk.
    QTest::newRow("lines, CR LF and CR read as LF, kept in the file")
        << true << QByteArray("a\r\nb\rc\n") << Edit::KeepLines
        << QStringList{QStringLiteral("a\n"), QStringLiteral("b\n"), QStringLiteral("c\n")} << QByteArray("a\r\nb\rc\n")
        << false;
    // Each line keeps its own ending. The changed second line is written with its CR LF, and the
    // untouched third line keeps its LF.
    QTest::newRow("lines, CR LF line changed, LF line kept")
        << true << QByteArray("первая\r\nsecond\r\nthird\n") << Edit::ChangeSecondLine << lines
        << QByteArray("первая\r\nSECOND\r\nthird\n") << true;
}

// Writes "before" and records its stat, then runs a scope in text or line mode. The block first
// checks what it is given and then applies the row's edit. After the run the test compares the
// file, the backup and the folder listing, and uses the inode to tell a replacement from no write
// at all.
void TestConfigFiles::scopeContent()
{
    QFETCH(bool, lines);
    QFETCH(QByteArray, before);
    QFETCH(Edit, edit);
    QFETCH(QStringList, sourcelines);
    QFETCH(QByteArray, after);
    QFETCH(bool, written);

    const QString path = m_dir.path(QStringLiteral("conf"));
    writeBytes(path, before);
    // The old inode and mtime are kept to tell a file replaced by a new one from one left alone.
    const struct stat old = statOf(path);
    AccessoryFunctions::ConfigProcessing scope(path, lines);
    // The backup path is known as soon as the scope is built, before run() is called.
    QCOMPARE(scope.backupfile, path + QStringLiteral(".VeXAbackup"));
    scope.run([&](AccessoryFunctions::ConfigProcessing &c) {
        if (lines) {
            QCOMPARE(c.sourcelines, sourcelines);
            QVERIFY(c.finallines.isEmpty());
        } else {
            // In text mode sourcetext is the decoded file with CR LF already turned into LF, and
            // finaltext starts out unset. In line mode finallines starts out empty.
            QCOMPARE(c.sourcetext, QString::fromUtf8(before).replace(QLatin1String("\r\n"), QLatin1String("\n")));
            QVERIFY(!c.finaltext);
        }
        switch (edit) {
        case Edit::Nothing:
            break;
        case Edit::SetFinal:
            c.finaltext = QStringLiteral("new\n");
            break;
        case Edit::SetFinalUnchanged:
            c.finaltext = c.sourcetext;
            break;
        case Edit::EmptyFinal:
            c.finaltext = QString();
            break;
        case Edit::ReplaceSource:
            c.sourcetext = QStringLiteral("replaced");
            break;
        case Edit::InsertAfterFirstLine:
            c.finaltext = c.sourcetext;
            // Inserts after the first LF of the text as read. For "a\nb\n", indexOf gives 1, so
            // "added\n" goes in at position 2.
            c.finaltext->insert(c.sourcetext.indexOf(QLatin1Char('\n')) + 1, QStringLiteral("added\n"));
            break;
        case Edit::KeepLines:
            c.finallines = c.sourcelines;
            break;
        case Edit::ChangeSecondLine:
            for (const QString &line : c.sourcelines)
                c.finallines << (line == QLatin1String("second\n") ? QStringLiteral("SECOND\n") : line);
            break;
        case Edit::AppendLine:
            c.finallines = c.sourcelines;
            c.finallines.last() += QLatin1Char('\n');
            c.finallines << QStringLiteral("added\n");
            break;
        }
    });
    QCOMPARE(readBytes(path), after);
    // The backup holds the original bytes in every row, including rows where nothing is written,
    // so the backup is taken before the block's result is known.
    QCOMPARE(readBytes(path + QStringLiteral(".VeXAbackup")), before);
    // A scope that only reads (users_creation on /etc/group) must not write the file back under
    // the account tools, which may change it meanwhile.
    const struct stat now = statOf(path);
    // The inode differs exactly when the file was replaced. When it was not written, the mtime
    // nanoseconds must also match, which rules out a rewrite in place.
    QCOMPARE(now.st_ino != old.st_ino, written);
    if (!written)
        QCOMPARE(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
    // Only the file and its backup may remain, so no temporary file is left behind.
    QCOMPARE(entriesOf(m_dir.root()), (QStringList{QStringLiteral("conf"), QStringLiteral("conf.VeXAbackup")}));
}

void TestConfigFiles::scopeBackupOnceAndRegistration()
{
    const QString path = m_dir.path(QStringLiteral("fstab"));
    writeBytes(path, "original\n", 0600);
    // A fixed past mtime lets the backup's copied timestamp be told apart from the time of the
    // run.
    struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0), 0);

    // Two scopes run one after the other on the same file. Only the first may create the backup,
    // so the backup keeps "original\n" and not "first edit\n".
    for (const char *content : {"first edit\n", "second edit\n"}) {
        AccessoryFunctions::ConfigProcessing(path).run([&](AccessoryFunctions::ConfigProcessing &c) {
            c.finaltext = QString::fromUtf8(content);
        });
    }
    QCOMPARE(readBytes(path), QByteArray("second edit\n"));
    const QString backup = path + QStringLiteral(".VeXAbackup");
    QCOMPARE(readBytes(backup), QByteArray("original\n"));
    // The backup copies the original's mode 0600 and mtime, not just its bytes.
    QCOMPARE(statOf(backup).st_mode & 07777, mode_t(0600));
    QCOMPARE(statOf(backup).st_mtim.tv_sec, time_t(1000000000));
    // Two runs in one session register the path once, so the registry holds no duplicates.
    QCOMPARE(MainData::DataCollections::bkup_files_collection, QStringList{path});

    // A later run: the old backup stays, the file is registered again.
    MainData::DataCollections::bkup_files_collection.clear();
    // Even with the registry cleared, the existing backup is not overwritten by the current
    // content. The path is registered again because it is missing from the list.
    AccessoryFunctions::ConfigProcessing(path).run([](AccessoryFunctions::ConfigProcessing &c) {
        c.finaltext = QStringLiteral("third\n");
    });
    QCOMPARE(readBytes(backup), QByteArray("original\n"));
    QCOMPARE(MainData::DataCollections::bkup_files_collection, QStringList{path});
}

void TestConfigFiles::scopeKeepsModeOwnerAndAttributes()
{
    // chown to another user needs root, so the whole check is skipped for any other user.
    if (::geteuid() != 0)
        QSKIP("changing the owner needs root");
    const QString path = m_dir.path(QStringLiteral("common-auth"));
    writeBytes(path, "auth\n", 0640);
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
    // Not every filesystem takes user extended attributes, so the attribute is checked only when
    // setting it succeeded.
    const bool attributes = ::setxattr(name.constData(), "user.vexa-label", "3", 1, 0) == 0;
    const ino_t inode = statOf(path).st_ino;

    AccessoryFunctions::ConfigProcessing(path).run([](AccessoryFunctions::ConfigProcessing &c) {
        c.finaltext = c.sourcetext + QStringLiteral("added\n");
    });

    QCOMPARE(readBytes(path), QByteArray("auth\nadded\n"));
    // The new file and the backup must both carry mode 0640, the changed owner and group, and the
    // attribute.
    for (const QString &file : {path, path + QStringLiteral(".VeXAbackup")}) {
        const struct stat st = statOf(file);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(65534));
        if (attributes) {
            char value[8] = {};
            QCOMPARE(::getxattr(QFile::encodeName(file).constData(), "user.vexa-label", value, sizeof value), ssize_t(1));
            QCOMPARE(value[0], '3');
        }
    }
    QVERIFY(statOf(path).st_ino != inode); // replaced, not rewritten in place
    QCOMPARE(entriesOf(m_dir.root()), (QStringList{QStringLiteral("common-auth"), QStringLiteral("common-auth.VeXAbackup")}));

    // Read-only for its owner: still edited, and stays read-only.
    QCOMPARE(::chmod(name.constData(), 0444), 0);
    AccessoryFunctions::ConfigProcessing(path).run([](AccessoryFunctions::ConfigProcessing &c) {
        c.finaltext = QStringLiteral("ro\n");
    });
    QCOMPARE(readBytes(path), QByteArray("ro\n"));
    QCOMPARE(statOf(path).st_mode & 07777, mode_t(0444));
}

// Editing through a symbolic link changes the target's content. lstat shows the link is still a
// link and was not replaced by a regular file.
void TestConfigFiles::scopeThroughSymbolicLink()
{
    const QString target = m_dir.path(QStringLiteral("real.conf"));
    const QString link = m_dir.path(QStringLiteral("link.conf"));
    writeBytes(target, "x=1\n");
    QVERIFY(QFile::link(target, link));
    AccessoryFunctions::ConfigProcessing(link).run([](AccessoryFunctions::ConfigProcessing &c) {
        c.finaltext = QStringLiteral("x=2\n");
    });
    QVERIFY(S_ISLNK(statOf(link).st_mode));
    QCOMPARE(readBytes(target), QByteArray("x=2\n"));
}

// The block throws after adding a line to finallines. The VexaError reaches the caller and the
// file keeps its bytes. The backup made before the block stays and stays registered, and no
// temporary remains.
void TestConfigFiles::scopeFailingBlockLeavesTheFile()
{
    const QString path = m_dir.path(QStringLiteral("fstab"));
    writeBytes(path, "a\nb\nc\n");
    QVERIFY_EXCEPTION_THROWN(
        AccessoryFunctions::ConfigProcessing(path, true).run([](AccessoryFunctions::ConfigProcessing &c) {
            c.finallines << QStringLiteral("A\n");
            throw VexaError(QStringLiteral("ambiguous fstab"));
        }),
        VexaError);
    QCOMPARE(readBytes(path), QByteArray("a\nb\nc\n"));
    QCOMPARE(MainData::DataCollections::bkup_files_collection, QStringList{path});
    QCOMPARE(entriesOf(m_dir.root()), (QStringList{QStringLiteral("fstab"), QStringLiteral("fstab.VeXAbackup")}));
}

void TestConfigFiles::scopeOnMissingPath_data()
{
    // A path that does not exist and a path that is a folder are both expected to count as a
    // missing file.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::newRow("missing") << "missing.conf" << false;
    QTest::newRow("folder") << "folder.conf" << true;
}

// run() must throw before calling the block and log the exact error line containing the path. It
// must create no backup, register nothing, and leave a folder at that path as it was.
void TestConfigFiles::scopeOnMissingPath()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    const QString path = m_dir.path(name);
    if (folder)
        QVERIFY(QDir().mkdir(path));
    bool ran = false;
    QVERIFY_EXCEPTION_THROWN(
        AccessoryFunctions::ConfigProcessing(path).run([&](AccessoryFunctions::ConfigProcessing &) { ran = true; }),
        VexaError);
    QVERIFY(!ran);
    QCOMPARE(m_log->lines(), QStringList{QStringLiteral("ERROR ERRROR occured when open file") + path +
                                         QStringLiteral(" with ChangeConfigFile: file doesnt exist")});
    QCOMPARE(entriesOf(m_dir.root()), folder ? QStringList{name} : QStringList());
    QVERIFY(MainData::DataCollections::bkup_files_collection.isEmpty());
}

void TestConfigFiles::scopeOnFileThatIsNotText()
{
    const QString path = m_dir.path(QStringLiteral("binary"));
    // These bytes are not valid UTF-8, so the scope refuses the file before the block runs and
    // leaves it byte for byte as it was.
    writeBytes(path, QByteArray("\xff\xfe\x00\x01", 4));
    bool ran = false;
    QVERIFY_EXCEPTION_THROWN(
        AccessoryFunctions::ConfigProcessing(path).run([&](AccessoryFunctions::ConfigProcessing &) { ran = true; }),
        VexaError);
    QVERIFY(!ran);
    QCOMPARE(readBytes(path), QByteArray("\xff\xfe\x00\x01", 4));
}

void TestConfigFiles::scopeWhenTheBackupCannotBeWritten()
{
    const QString path = m_dir.path(QStringLiteral("sysctl.conf"));
    writeBytes(path, "k=v\n");
    // A folder at the backup's name keeps the backup from being written. run() then throws before
    // the block runs, and the file and folder stay as they were.
    QVERIFY(QDir().mkdir(path + QStringLiteral(".VeXAbackup")));
    bool ran = false;
    QVERIFY_EXCEPTION_THROWN(
        AccessoryFunctions::ConfigProcessing(path).run([&](AccessoryFunctions::ConfigProcessing &) { ran = true; }),
        VexaError);
    QVERIFY(!ran);
    QCOMPARE(readBytes(path), QByteArray("k=v\n"));
    QCOMPARE(entriesOf(m_dir.root()), (QStringList{QStringLiteral("sysctl.conf"), QStringLiteral("sysctl.conf.VeXAbackup")}));
}

// Backuping_files gets a missing path, a file with no backup and a file that already has one. The
// missing path is skipped without an error line. grub gets a backup with its mode and mtime, and
// cups keeps its older backup. Unlike ConfigProcessing, nothing is added to the registry, and only
// the start line is logged.
void TestConfigFiles::backupingFiles()
{
    const QString grub = m_dir.path(QStringLiteral("grub"));
    const QString cups = m_dir.path(QStringLiteral("cups"));
    writeBytes(grub, "GRUB_TIMEOUT=5\n", 0600);
    writeBytes(cups, "new cups\n");
    writeBytes(cups + QStringLiteral(".VeXAbackup"), "old cups\n");
    struct timespec past[2] = {{1200000000, 0}, {1200000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(grub).constData(), past, 0), 0);

    AccessoryFunctions::Backuping_files({m_dir.path(QStringLiteral("absent")), grub, cups});

    QCOMPARE(readBytes(grub + QStringLiteral(".VeXAbackup")), QByteArray("GRUB_TIMEOUT=5\n"));
    QCOMPARE(statOf(grub + QStringLiteral(".VeXAbackup")).st_mode & 07777, mode_t(0600));
    QCOMPARE(statOf(grub + QStringLiteral(".VeXAbackup")).st_mtim.tv_sec, time_t(1200000000));
    QCOMPARE(readBytes(cups + QStringLiteral(".VeXAbackup")), QByteArray("old cups\n"));
    QVERIFY(!QFileInfo::exists(m_dir.path(QStringLiteral("absent.VeXAbackup"))));
    QVERIFY(MainData::DataCollections::bkup_files_collection.isEmpty());
    QCOMPARE(m_log->lines(), QStringList{QStringLiteral("DEBUG Module Backuping_files старт")});
}

// Puts a folder or a named pipe first in the list. Opening the pipe must not block.
void TestConfigFiles::backupingFilesStopsAtAFolder_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::newRow("folder") << false;
    QTest::newRow("named pipe, nobody writing") << true; // must not wait for a writer
}

// The first entry fails, so the file after it gets no backup: the whole list stops at the first
// error. Of the three log lines, the second is the error.
void TestConfigFiles::backupingFilesStopsAtAFolder()
{
    QFETCH(bool, pipe);
    const QString folder = m_dir.path(QStringLiteral("folder"));
    const QString after = m_dir.path(QStringLiteral("after"));
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(folder).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(folder));
    writeBytes(after, "x\n");
    // captureConsole collects what the call prints to the console; the result is not checked here.
    captureConsole([&] { AccessoryFunctions::Backuping_files({folder, after}); });
    QVERIFY(!QFileInfo::exists(after + QStringLiteral(".VeXAbackup")));
    const QStringList log = m_log->lines();
    QCOMPARE(log.size(), 3);
    QVERIFY2(log[1].startsWith(QStringLiteral("ERROR Module Backuping_files ошибка: ")), qPrintable(log[1]));
}

// Exports a table holding a Cyrillic name, a name with a space, an empty row, a row with two
// values and an empty second table. Importing must rebuild exactly that map, both as the return
// value and in the global base. Then an empty base is exported, and importing it yields an empty
// map that overwrites the saved one in base.
void TestConfigFiles::databaseRoundTrip()
{
    // The file name is appended to this path directly, so the trailing slash is what places
    // "database" inside the temporary folder.
    OSRelease::localAppDataPath = (m_dir.root() + QStringLiteral("/")).toStdString();
    const Base saved{
        {QStringLiteral("User_base"),
         {{QStringLiteral("ivanov"), {QStringLiteral("2")}},
          {QStringLiteral("Петров_1"), {QStringLiteral("0")}},
          {QString(), {QString()}},                          // a cleared row is saved as it stands
          {QStringLiteral("x y"), {QStringLiteral("7"), QStringLiteral("extra")}}}},
        {QStringLiteral("other"), {}},
    };
    MainData::DataBase::base = saved;
    AccessoryFunctions::Database_exporting();
    const QString path = m_dir.path(QStringLiteral("database"));
    // The exported file is readable by its owner only, and no temporary is left next to it.
    QCOMPARE(statOf(path).st_mode & 07777, mode_t(0600));
    QCOMPARE(entriesOf(m_dir.root()), QStringList{QStringLiteral("database")});

    MainData::DataBase::base.clear();
    const std::optional<Base> loaded = AccessoryFunctions::Database_importing();
    QVERIFY(loaded);
    QCOMPARE(*loaded, saved);
    QCOMPARE(MainData::DataBase::base, saved);
    QCOMPARE(m_log->lines(), (QStringList{QStringLiteral("DEBUG Module Database_exporting старт"),
                                          QStringLiteral("DEBUG Экспорт базы. Выполненно!"),
                                          QStringLiteral("DEBUG Module Database_importing старт"),
                                          QStringLiteral("DEBUG Импорт базы. Выполненно!")}));

    MainData::DataBase::base.clear();
    AccessoryFunctions::Database_exporting();
    MainData::DataBase::base = saved;
    QCOMPARE(AccessoryFunctions::Database_importing(), std::optional<Base>(Base()));
}

// A second export of one row must replace all three earlier rows, not merge with them.
void TestConfigFiles::databaseExportReplacesTheWholeFile()
{
    OSRelease::localAppDataPath = (m_dir.root() + QStringLiteral("/")).toStdString();
    using Table = MainData::DataBase::UserTable;
    MainData::DataBase::base = {{QStringLiteral("User_base"),
                                 Table{{QStringLiteral("a1"), {QStringLiteral("1")}},
                                       {QStringLiteral("b1"), {QStringLiteral("2")}},
                                       {QStringLiteral("c1"), {QStringLiteral("3")}}}}};
    AccessoryFunctions::Database_exporting();
    const Base one{{QStringLiteral("User_base"), Table{{QStringLiteral("d1"), {QStringLiteral("0")}}}}};
    MainData::DataBase::base = one;
    AccessoryFunctions::Database_exporting();
    MainData::DataBase::base.clear();
    QCOMPARE(AccessoryFunctions::Database_importing(), std::optional<Base>(one));
}

// With no file, or with a folder at its name, import returns the current base unchanged rather
// than an empty optional. It creates nothing and logs only DEBUG lines.
void TestConfigFiles::databaseImportWithoutFile()
{
    OSRelease::localAppDataPath = (m_dir.root() + QStringLiteral("/")).toStdString();
    const Base current{{QStringLiteral("User_base"), {{QStringLiteral("z1"), {QStringLiteral("1")}}}}};
    MainData::DataBase::base = current;
    QCOMPARE(AccessoryFunctions::Database_importing(), std::optional<Base>(current));
    QVERIFY(QDir().mkdir(m_dir.path(QStringLiteral("database")))); // a folder counts as no file
    QCOMPARE(AccessoryFunctions::Database_importing(), std::optional<Base>(current));
    QCOMPARE(entriesOf(m_dir.root()), QStringList{QStringLiteral("database")});
    for (const QString &line : m_log->lines())
        QVERIFY2(line.startsWith(QLatin1String("DEBUG")), qPrintable(line));
}

// Each content must be refused as a whole: not JSON, cut short, the wrong type at any level, an
// empty or non-string level list, a name with a line break or 300 characters long, 5000 levels of
// nesting, bytes that are not UTF-8, or more than 5 MiB.
void TestConfigFiles::databaseImportRefuses_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("plain text") << QByteArray("ivanov 2\n");
    QTest::newRow("truncated") << QByteArray("{\"User_base\": {\"ivanov\": [\"2\"");
    QTest::newRow("array at the top") << QByteArray("[1, 2]");
    QTest::newRow("user map not an object") << QByteArray("{\"User_base\": [\"ivanov\"]}");
    QTest::newRow("level not a list") << QByteArray("{\"User_base\": {\"ivanov\": \"2\"}}");
    QTest::newRow("level a number") << QByteArray("{\"User_base\": {\"ivanov\": [2]}}");
    QTest::newRow("empty list") << QByteArray("{\"User_base\": {\"ivanov\": []}}");
    QTest::newRow("line break in a name") << QByteArray("{\"User_base\": {\"a\\nb\": [\"1\"]}}");
    QTest::newRow("overlong name") << QByteArray("{\"User_base\": {\"" + QByteArray(300, 'a') + "\": [\"1\"]}}");
    QTest::newRow("deep nesting") << QByteArray(5000, '[') + QByteArray(5000, ']');
    QTest::newRow("not UTF-8") << QByteArray("{\"User_base\": {\"\xff\xfe\": [\"1\"]}}");
    QTest::newRow("huge") << QByteArray("{\"User_base\": {\"a\": [\"1\"]}, \"pad\": {\"p\": [\"") +
                                 QByteArray(5 * 1024 * 1024, 'p') + QByteArray("\"]}}");
}

// For every refused content, import returns no value and leaves base as it was. It logs the start
// line and one error line, and prints one error line to the console.
void TestConfigFiles::databaseImportRefuses()
{
    QFETCH(QByteArray, content);
    OSRelease::localAppDataPath = (m_dir.root() + QStringLiteral("/")).toStdString();
    writeBytes(m_dir.path(QStringLiteral("database")), content, 0600);
    const Base current{{QStringLiteral("User_base"), {{QStringLiteral("keep"), {QStringLiteral("1")}}}}};
    MainData::DataBase::base = current;
    std::optional<Base> result;
    const QStringList console = captureConsole([&] { result = AccessoryFunctions::Database_importing(); });
    QVERIFY(!result);
    QCOMPARE(MainData::DataBase::base, current);
    const QStringList log = m_log->lines();
    QCOMPARE(log.size(), 2);
    QVERIFY2(log[1].startsWith(QStringLiteral("ERROR ОШИБКА!: Импорт базы: ")), qPrintable(log[1]));
    QCOMPARE(console.size(), 1);
    QVERIFY(console[0].startsWith(QStringLiteral("ОШИБКА!:  Импорт базы ")));
}

// A data folder that does not exist is not created by the export. The export only logs an error
// after its start line.
void TestConfigFiles::databaseExportWithoutDataFolder()
{
    const QString gone = m_dir.path(QStringLiteral("gone"));
    OSRelease::localAppDataPath = (gone + QStringLiteral("/")).toStdString();
    MainData::DataBase::base = {{QStringLiteral("User_base"), {{QStringLiteral("u1"), {QStringLiteral("1")}}}}};
    captureConsole([] { AccessoryFunctions::Database_exporting(); });
    QVERIFY(!QFileInfo::exists(gone));
    const QStringList log = m_log->lines();
    QCOMPARE(log.size(), 2);
    QVERIFY2(log[1].startsWith(QStringLiteral("ERROR ОШИБКА!: Экспорт базы: ")), qPrintable(log[1]));
}

// The id found is digits followed by upper-case SE or CE and two digits, as the rows show. With
// nine digits the expected id drops the leading one, and the first of two ids wins. Lower case,
// other letters and an empty file yield nothing.
void TestConfigFiles::updatesDefining_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::optional<QString>>("found");
    const auto id = [](const char *s) { return std::optional<QString>(QString::fromLatin1(s)); };
    QTest::newRow("plain") << QByteArray("20190329SE15\n") << id("20190329SE15");
    QTest::newRow("in a text") << QByteArray("version: 20200722SE16 (final)") << id("20200722SE16");
    QTest::newRow("first of two") << QByteArray("20200722SE16 20190329SE15") << id("20200722SE16");
    QTest::newRow("nine digits") << QByteArray("120190329SE15") << id("20190329SE15");
    QTest::newRow("six digits") << QByteArray("190329CE01") << id("190329CE01");
    QTest::newRow("lower case") << QByteArray("20190329se15") << std::optional<QString>();
    QTest::newRow("other letters") << QByteArray("20190329SX15") << std::optional<QString>();
    QTest::newRow("empty") << QByteArray() << std::optional<QString>();
}

// Points the parser at a temporary file and presets installedSecurityUpdate to its default text. A
// found id replaces that text and is logged as done. When nothing is found the default stays and
// an error line is logged. The file is only read.
void TestConfigFiles::updatesDefining()
{
    QFETCH(QByteArray, content);
    QFETCH(std::optional<QString>, found);
    const QString path = m_dir.path(QStringLiteral("astra_update_version"));
    writeBytes(path, content);
    ParseCom::update_version_file = path;
    OSRelease::SyState::installedSecurityUpdate = "ОС БЕЗ ОБНОВЛЕНИЙ";
    std::optional<QString> result;
    captureConsole([&] { result = AccessoryFunctions::Updates_defining(); });
    QCOMPARE(result, found);
    QCOMPARE(QString::fromStdString(OSRelease::SyState::installedSecurityUpdate),
             found.value_or(QStringLiteral("ОС БЕЗ ОБНОВЛЕНИЙ")));
    const QStringList log = m_log->lines();
    if (found) {
        QCOMPARE(log, (QStringList{QStringLiteral("DEBUG Module Updates_defining старт"),
                                   QStringLiteral("DEBUG Анализ /etc/astra-update-version. Выполненно!")}));
    } else {
        QCOMPARE(log.size(), 2);
        QVERIFY2(log[1].startsWith(QStringLiteral("ERROR ОШИБКА!: Анализ /etc/astra-update-version: ")),
                 qPrintable(log[1]));
    }
    QCOMPARE(readBytes(path), content);
}

// The first pass has no file at the path, the second has a folder there. Both return no value and
// log only the start line, unlike an unparsable file, and both leave the preset text alone. The
// log is marked again for each pass.
void TestConfigFiles::updatesDefiningWithoutFile()
{
    OSRelease::SyState::installedSecurityUpdate = "ОС БЕЗ ОБНОВЛЕНИЙ";
    for (bool folder : {false, true}) {
        const QString path = m_dir.path(QStringLiteral("astra-update-version"));
        if (folder)
            QVERIFY(QDir().mkdir(path));
        ParseCom::update_version_file = path;
        m_log->mark();
        QVERIFY(!AccessoryFunctions::Updates_defining());
        QCOMPARE(m_log->lines(), QStringList{QStringLiteral("DEBUG Module Updates_defining старт")});
        QCOMPARE(OSRelease::SyState::installedSecurityUpdate, std::string("ОС БЕЗ ОБНОВЛЕНИЙ"));
    }
}

QTEST_GUILESS_MAIN(TestConfigFiles)
#include "tst_configfiles.moc"
