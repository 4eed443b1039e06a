// Edits on a full file system: a tiny tmpfs mounted in the sandbox's own mount namespace (over a
// temporary folder, or over /etc/parsec for the executable-bit step). The file keeps its old
// content whole, no sibling is left, and once there is room again the same edit gives the file
// its new content exactly once.
#include "support/sandbox.h"

#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/steps/utility/utility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <memory>

namespace {

// Each row picks one way the file is rewritten: lines appended in place, a temporary sibling, a
// sibling kept after the edit, a sibling named with ".tmp", or a one-time backup copy.
enum class Kind { Append, Temporary, KeptSibling, RenamedSibling, Backup };

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty one.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesOf(const QString &dir)
{
    // Hidden and system entries are listed too, sorted by name, so a leftover dot-file or
    // temporary sibling shows up in the comparisons.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Writes to `path` until the file system has no room left.
bool fill(const QString &path)
{
    // O_CREAT without O_TRUNC, so an existing file is written from its start; 4096-byte blocks are
    // written until write returns 0 or -1.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), std::size_t(block.size())) > 0) {
    }
    // errno is read straight after the failing write and before close, which could overwrite it; a
    // stop for any other reason counts as not full.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestFullDisk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { vexatest::requireSandbox(); }

    void init()
    {
        // A fresh folder for every row, so no row sees files left by the one before.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // A 64 KiB tmpfs lets fill exhaust the space in a handful of blocks; mount returns 0 on
        // success.
        QCOMPARE(::mount("tmpfs", QFile::encodeName(m_dir->path()).constData(), "tmpfs", 0, "size=64k"), 0);
    }

    void cleanup()
    {
        ::umount2(QFile::encodeName(m_dir->path()).constData(), MNT_DETACH);
        m_dir.reset();
    }

    void oldFileStaysWhole_data();
    void oldFileStaysWhole();
    void executableBitBanOnAFullDisk_data();
    void executableBitBanOnAFullDisk();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFullDisk::oldFileStaysWhole_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("lines appended (afick.conf, pam.d/apache2)") << Kind::Append;
    QTest::newRow("edited through a temporary sibling") << Kind::Temporary;
    QTest::newRow("edited through a kept sibling (newgrub)") << Kind::KeptSibling;
    QTest::newRow("edited through .tmp") << Kind::RenamedSibling;
    QTest::newRow("one-time backup") << Kind::Backup;
}

void TestFullDisk::oldFileStaysWhole()
{
    QFETCH(Kind, kind);
    const QString root = m_dir->path();
    const QString file = root + QStringLiteral("/afick.conf");
    // 100 lines with no final line break, for example "/usr/lib/x0 GOST\n/usr/lib/x1 GOST"; the
    // expected text after appending therefore inserts a '\n' before the first new entry.
    QByteArray before;
    for (int i = 0; i < 100; ++i)
        before += (i ? "\n/usr/lib/x" : "/usr/lib/x") + QByteArray::number(i) + " GOST"; // no final line break
    QString entries;
    for (int i = 0; i < 13; ++i)
        entries += QStringLiteral("/etc/entry-%1 GOST\n").arg(i);
    const QByteArray after = before + '\n' + entries.toUtf8();

    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(before), qint64(before.size()));
    out.close();
    const QString filler = root + QStringLiteral("/filler");
    // The file is written first and the disk is filled afterwards, so the edit meets existing
    // content and no free space.
    QVERIFY(fill(filler));

    vexafunc::EditOptions options;
    if (kind == Kind::KeptSibling) {
        options.sibling = root + QStringLiteral("/newafick.conf");
        options.keepSibling = true;
    } else if (kind == Kind::RenamedSibling) {
        options.sibling = file + QStringLiteral(".tmp");
    }
    // One lambda serves both attempts, so the retry with room again is exactly the same call.
    const auto edit = [&] {
        if (kind == Kind::Backup) {
            vexafunc::makeBackup(file);
            return;
        }
        vexafunc::editTextFile(file, [&](const QString &text) {
            return kind == Kind::Append ? vexafunc::withLinesAppended(text, entries)
                                        : QString(text).replace(QStringLiteral(" GOST"), QStringLiteral(" GOST+"));
        }, options);
    };

    try {
        edit();
        QFAIL("no error on a full file system");
    } catch (const VexaError &error) {
        // The message must end with the text for ENOSPC; any other failure fails the row.
        QVERIFY2(error.message().endsWith(QStringLiteral(": No space left on device")), qPrintable(error.message()));
    }
    QCOMPARE(readBytes(file), before);
    // Only the original and the filler remain: the failed attempt left no sibling, temporary or
    // backup behind.
    QCOMPARE(entriesOf(root), (QStringList{QStringLiteral("afick.conf"), QStringLiteral("filler")}));

    // Room again: the same edit, once.
    QVERIFY(QFile::remove(filler));
    edit();
    if (kind == Kind::Backup) {
        QCOMPARE(readBytes(vexafunc::backupPath(file)), before);
        return;
    }
    // The replacement runs once over the old text, so a second application, which would give "
    // GOST++", fails the comparison.
    const QByteArray expected = kind == Kind::Append ? after : QByteArray(before).replace(" GOST", " GOST+");
    QCOMPARE(readBytes(file), expected);
    if (kind == Kind::KeptSibling)
        QCOMPARE(readBytes(options.sibling), expected);
    QStringList left = entriesOf(root);
    // The kept sibling is allowed in the non-kept cases too; apart from it, the original must be
    // the only entry.
    left.removeOne(QStringLiteral("newafick.conf"));
    QCOMPARE(left, QStringList{QStringLiteral("afick.conf")});
}

void TestFullDisk::executableBitBanOnAFullDisk_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file yet
    QTest::newRow("switched off before") << QByteArray("0\n");
    QTest::newRow("no file yet") << QByteArray();
}

// The step writes the file that sets the switch at boot while its file system is full.
void TestFullDisk::executableBitBanOnAFullDisk()
{
    QFETCH(QByteArray, before);
    const QString folder = QStringLiteral("/etc/parsec");
    const QString file = folder + QStringLiteral("/nochmodx");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(QStringLiteral("/parsecfs")));
    QCOMPARE(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k"), 0);
    // The destructor runs on every return, including the early returns of a failing QVERIFY or
    // QCOMPARE, so the tmpfs over /etc/parsec never outlives the row.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(folder)};
    // For the null row no file is created, so the step faces a folder holding only the filler.
    if (!before.isNull()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(before), qint64(before.size()));
    }
    const QString filler = folder + QStringLiteral("/filler");
    QVERIFY(fill(filler));

    // On the full disk the step must leave things as they were: the file exists only if it did
    // before, its bytes are unchanged, and nothing else appears beside it.
    UtilityFunctions::Xbite_prohibition(nullptr);
    QCOMPARE(QFileInfo::exists(file), !before.isNull());
    QCOMPARE(readBytes(file), before);
    QStringList expected{QStringLiteral("filler")};
    if (!before.isNull())
        expected << QStringLiteral("nochmodx");
    QCOMPARE(entriesOf(folder), expected);

    QVERIFY(QFile::remove(filler));
    // With room again, the same call writes "1\n" and leaves no filler and no sibling.
    UtilityFunctions::Xbite_prohibition(nullptr);
    QCOMPARE(readBytes(file), QByteArray("1\n"));
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("nochmodx")});
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
