// The file editor and the file core under it, on files in a temporary folder: line ends, sibling
// names that must not be followed, files that are not regular, temporaries of killed runs and
// one-time backups that are links.
#include "vexafunc/errors.h"
#include "vexafunc/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using vexafunc::Access;
using vexafunc::BackupState;

namespace {

// What place() puts at a path: nothing, a regular file, a symbolic or hard link to another file, a
// folder, a named pipe or a link to a device.
enum class Standing { Nothing, StaleFile, Link, HardLink, Folder, Fifo, DeviceLink };
// Whether the transform in siblings returns changed text, returns the text it was given, or
// throws.
enum class Transform { Change, Same, Fail };
// Which operation staleTemporaries runs: an edit that changes, keeps or refuses the text, a
// backup, or a replace with the same bytes.
enum class Handling { EditChanged, EditUnchanged, EditRefused, BackupExists, ReplacedUnchanged };

// The content of "shadow", the file the planted links point to. Tests check it still holds these
// bytes, so nothing was written through a link.
const QByteArray kVictim = "root:secret-hash:19000:0:99999:7:::\n";

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns false on a failed open, a short write or a failed chmod, so each caller can wrap it in
// QVERIFY.
bool writeBytes(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

struct stat statOf(const QString &path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Puts `standing` at `path`; `victim` is the file a link points to.
bool place(Standing standing, const QString &path, const QString &victim)
{
    // Nothing leaves the path empty. DeviceLink ignores the victim argument, and StaleFile writes
    // the same bytes that the backups rows expect to find later.
    const QByteArray name = QFile::encodeName(path);
    switch (standing) {
    case Standing::Nothing:
        return true;
    case Standing::StaleFile:
        return writeBytes(path, "an earlier run's sibling\n");
    case Standing::Link:
        return QFile::link(victim, path);
    case Standing::HardLink:
        return ::link(QFile::encodeName(victim).constData(), name.constData()) == 0;
    case Standing::Folder:
        return QDir().mkdir(path);
    case Standing::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Standing::DeviceLink:
        // /dev/zero is a character device whose reads never reach an end.
        return QFile::link(QStringLiteral("/dev/zero"), path);
    }
    // Reached only for a value outside the enum, which makes the caller's QVERIFY fail.
    return false;
}

} // namespace

// Registered so these enums can be QTest data columns.
Q_DECLARE_METATYPE(Standing)
Q_DECLARE_METATYPE(Transform)
Q_DECLARE_METATYPE(Handling)
Q_DECLARE_METATYPE(Access)
Q_DECLARE_METATYPE(BackupState)

class TestFileEditor : public QObject {
    Q_OBJECT

private slots:
    // Every test starts in a new folder that already holds "shadow" with mode 0600. Each listing
    // check below therefore expects that name.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(writeBytes(path("shadow"), kVictim, 0600));
    }

    void lineEnds_data();
    void lineEnds();
    void siblings_data();
    void siblings();
    void notRegularFiles_data();
    void notRegularFiles();
    void staleTemporaries_data();
    void staleTemporaries();
    void unchangedIsNotWritten_data();
    void unchangedIsNotWritten();
    void backups_data();
    void backups();
    void restore_data();
    void restore();

private:
    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// An empty "from" selects withLinesAppended, otherwise QString::replace changes every occurrence.
// In "CR LF, lines inserted" the text "a\nb\n" becomes "a\nx\ny\nb\n", and the new lines are
// written with CR LF. "a\r\nx\r\ny\r\nb\r\n" is the expected result.
void TestFileEditor::lineEnds_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("from"); // replaced by `to`; empty: `to` is appended
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("LF, line changed") << QByteArray("a\nb\nc\n") << "b" << "B" << QByteArray("a\nB\nc\n");
    QTest::newRow("CR LF, line changed") << QByteArray("a\r\nb\r\nc\r\n") << "b" << "B"
                                         << QByteArray("a\r\nB\r\nc\r\n");
    QTest::newRow("CR LF, lines inserted") << QByteArray("a\r\nb\r\n") << "a\n" << "a\nx\ny\n"
                                           << QByteArray("a\r\nx\r\ny\r\nb\r\n");
    // The line inserted above the first CR LF line gets CR LF, and the last line keeps its LF.
    QTest::newRow("CR LF, line inserted at the top") << QByteArray("a\r\nb\n") << "a\n" << "x\na\n"
                                                     << QByteArray("x\r\na\r\nb\n");
    // In an LF file with one CR LF line, the added line "d" gets LF.
    QTest::newRow("one CR LF line in an LF file, line added after the last")
        << QByteArray("a\nb\r\nc\n") << "c\n" << "c\nd\n" << QByteArray("a\nb\r\nc\nd\n");
    QTest::newRow("one CR LF line in an LF file, that line changed")
        << QByteArray("a\nb\r\nc\n") << "b" << "B" << QByteArray("a\nB\r\nc\n");
    QTest::newRow("lone CR kept") << QByteArray("a\rb\n") << "b" << "B" << QByteArray("a\rB\n");
    QTest::newRow("mixed, line removed") << QByteArray("a\r\nb\nc\r\n") << "b\n" << "" << QByteArray("a\r\nc\r\n");
    // A last line without an ending is written without one.
    QTest::newRow("CR LF, last line without an end") << QByteArray("a\r\nb") << "b" << "B" << QByteArray("a\r\nB");
    QTest::newRow("CR LF, appended") << QByteArray("a\r\nb\r\n") << "" << "x\n" << QByteArray("a\r\nb\r\nx\r\n");
    // Appending after an unterminated last line first gives it a CR LF, then adds "x\r\n".
    QTest::newRow("CR LF, appended after a last line without an end")
        << QByteArray("a\r\nb") << "" << "x\n" << QByteArray("a\r\nb\r\nx\r\n");
    // A file with no lines to copy from gets LF endings for appended lines.
    QTest::newRow("empty, appended") << QByteArray() << "" << "x\ny\n" << QByteArray("x\ny\n");
    QTest::newRow("CR LF, whole text rewritten") << QByteArray("a\r\nb\r\n") << "a\nb\n" << "x\ny\nz\n"
                                                 << QByteArray("x\r\ny\r\nz\r\n");
    // Builds 1500 lines, with even ones ending in LF and odd ones in CR LF. Every "l" becomes "m",
    // and line i must keep its own ending, for example "m1\r\n" and "m2\n".
    QByteArray many;
    QByteArray changed;
    for (int i = 0; i < 1500; ++i) {
        many += "l" + QByteArray::number(i) + (i % 2 ? "\r\n" : "\n");
        changed += "m" + QByteArray::number(i) + (i % 2 ? "\r\n" : "\n");
    }
    QTest::newRow("more lines changed than compared, ends by position") << many << "l" << "m" << changed;
}

void TestFileEditor::lineEnds()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, after);

    const QString file = path(QStringLiteral("conf"));
    QVERIFY(writeBytes(file, before));
    vexafunc::editTextFile(file, [&](QString text) {
        // The transform gets the text with its line ends already turned into LF, and its result is
        // what gets written.
        return from.isEmpty() ? vexafunc::withLinesAppended(text, to) : text.replace(from, to);
    });
    QCOMPARE(readBytes(file), after);
}

void TestFileEditor::siblings_data()
{
    QTest::addColumn<bool>("kept");          // "new…" sibling that stays; else ".tmp" renamed over the file
    QTest::addColumn<Standing>("standing");  // at the sibling's name before the edit
    QTest::addColumn<Transform>("transform");

    QTest::newRow("kept, nothing there") << true << Standing::Nothing << Transform::Change;
    QTest::newRow("kept, an earlier one") << true << Standing::StaleFile << Transform::Change;
    QTest::newRow("kept, a link to another file") << true << Standing::Link << Transform::Change;
    QTest::newRow("kept, a hard link to another file") << true << Standing::HardLink << Transform::Change;
    QTest::newRow("kept, a link, the edit fails") << true << Standing::Link << Transform::Fail;
    QTest::newRow("renamed, a link to another file") << false << Standing::Link << Transform::Change;
    QTest::newRow("renamed, a hard link to another file") << false << Standing::HardLink << Transform::Change;
    QTest::newRow("renamed, an earlier one, the edit fails") << false << Standing::StaleFile << Transform::Fail;
    QTest::newRow("renamed, an earlier one, nothing to change") << false << Standing::StaleFile << Transform::Same;
    QTest::newRow("renamed, a named pipe") << false << Standing::Fifo << Transform::Change;
}

// grub starts at mode 0640, and something is placed at the sibling's name first. A kept sibling
// must end up as a new regular file with one link, mode 0640 and the edited bytes. A renamed
// ".tmp" sibling must be gone. "shadow" must keep its bytes and a single link. No ".VeXAtmp." name
// may remain.
void TestFileEditor::siblings()
{
    QFETCH(bool, kept);
    QFETCH(Standing, standing);
    QFETCH(Transform, transform);

    const QString file = path(QStringLiteral("grub"));
    const QString sibling = kept ? path(QStringLiteral("newgrub")) : file + QStringLiteral(".tmp");
    const QString victim = path(QStringLiteral("shadow"));
    const QByteArray before = "GRUB_TIMEOUT=5\n";
    const QByteArray edited = "GRUB_TIMEOUT=0\n";
    QVERIFY(writeBytes(file, before, 0640));
    QVERIFY(place(standing, sibling, victim));
    const struct stat standingBefore = statOf(sibling);

    vexafunc::EditOptions options;
    options.sibling = sibling;
    options.keepSibling = kept;
    const auto edit = [&] {
        return vexafunc::editTextFile(file, [&](const QString &text) {
            if (transform == Transform::Fail)
                throw VexaError("the edit fails");
            return transform == Transform::Same ? text : QString::fromUtf8(edited);
        }, options);
    };
    if (transform == Transform::Fail)
        QVERIFY_EXCEPTION_THROWN(edit(), VexaError);
    else
        QCOMPARE(edit(), transform == Transform::Change);

    const bool changed = transform == Transform::Change;
    QCOMPARE(readBytes(file), changed ? edited : before);
    QCOMPARE(readBytes(victim), kVictim);
    // With a hard link placed at the sibling's name, "shadow" had two links. One link afterwards
    // shows that name no longer points at it.
    QCOMPARE(statOf(victim).st_nlink, nlink_t(1));
    const struct stat after = statOf(sibling);
    if (!kept) {
        QVERIFY(!QFileInfo::exists(sibling) && !QFileInfo(sibling).isSymLink());
    } else if (changed) {
        QVERIFY(S_ISREG(after.st_mode));
        QCOMPARE(after.st_nlink, nlink_t(1));
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QCOMPARE(readBytes(sibling), edited);
    } else {
        // After a failing edit, a kept sibling is left as it stood. lstat shows the same inode, so
        // even a link is not replaced.
        QCOMPARE(after.st_ino, standingBefore.st_ino);
    }
    QCOMPARE(statOf(file).st_mode & 07777, mode_t(0640));
    for (const QString &name : entriesOf(m_dir->path()))
        QVERIFY2(!name.contains(QLatin1String(".VeXAtmp.")), qPrintable(name));
}

// "reason" ends the expected message. For a folder it is the system error text. For a pipe or a
// device link it is the editor's own message.
void TestFileEditor::notRegularFiles_data()
{
    QTest::addColumn<Standing>("standing");
    QTest::addColumn<Access>("access");
    QTest::addColumn<QString>("reason");

    const QString notRegular = QStringLiteral("не является обычным файлом");
    // A plain open of a pipe without a writer, or reading /dev/zero, would never end.
    QTest::newRow("named pipe, read") << Standing::Fifo << Access::Read << notRegular;
    QTest::newRow("named pipe, read and write") << Standing::Fifo << Access::ReadWrite << notRegular;
    QTest::newRow("link to a device") << Standing::DeviceLink << Access::Read << notRegular;
    QTest::newRow("folder, read") << Standing::Folder << Access::Read << QStringLiteral("Is a directory");
    QTest::newRow("folder, read and write") << Standing::Folder << Access::ReadWrite
                                            << QStringLiteral("Is a directory");
}

// readTextFile must fail with the exact message "opening, path, colon, reason", where the opening
// depends on the access asked for. editTextFile must throw before the transform runs, and no entry
// may be added to the folder.
void TestFileEditor::notRegularFiles()
{
    QFETCH(Standing, standing);
    QFETCH(Access, access);
    QFETCH(QString, reason);

    const QString file = path(QStringLiteral("cups"));
    QVERIFY(place(standing, file, QString()));
    const QString opening = access == Access::ReadWrite ? QStringLiteral("не удалось открыть файл для изменения ")
                                                        : QStringLiteral("не удалось открыть файл ");
    try {
        vexafunc::readTextFile(file, access);
        QFAIL("read");
    } catch (const VexaError &error) {
        QCOMPARE(error.message(), opening + file + QStringLiteral(": ") + reason);
    }

    bool transformed = false;
    vexafunc::EditOptions options;
    options.access = access;
    QVERIFY_EXCEPTION_THROWN(vexafunc::editTextFile(file, [&](const QString &text) {
        transformed = true;
        return text;
    }, options), VexaError);
    QVERIFY(!transformed);
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{QStringLiteral("cups"), QStringLiteral("shadow")}));
}

void TestFileEditor::staleTemporaries_data()
{
    QTest::addColumn<Handling>("handling");
    QTest::addColumn<QStringList>("removed"); // of the planted names

    // The file's ".VeXAtmp." temporaries, the ".tmp" sibling and the backup's temporary are
    // listed. Edits remove the first two kinds, makeBackup removes the file's and the backup's
    // temporaries, and replaceFile removes only the file's.
    const QStringList ofFile{QStringLiteral("conf.VeXAtmp.aB3dE9"), QStringLiteral("conf.VeXAtmp.000000")};
    const QStringList renamedSibling{QStringLiteral("conf.tmp")};
    const QStringList ofBackup{QStringLiteral("conf.VeXAbackup.VeXAtmp.aB3dE9")};
    QTest::newRow("edited") << Handling::EditChanged << ofFile + renamedSibling;
    QTest::newRow("edit changes nothing (fstab, swap_wiper.conf)") << Handling::EditUnchanged
                                                                   << ofFile + renamedSibling;
    QTest::newRow("edit refused") << Handling::EditRefused << ofFile + renamedSibling;
    QTest::newRow("backup exists (afick.conf)") << Handling::BackupExists << ofFile + ofBackup;
    QTest::newRow("replaced with what it holds") << Handling::ReplacedUnchanged << ofFile;
}

// Plants four leftover names and five that must survive: one held by a lock, a link, one owned by
// another user, one with a seven-character suffix and one of another file. It then runs one
// operation and compares the folder listing with the planted names minus "removed".
void TestFileEditor::staleTemporaries()
{
    QFETCH(Handling, handling);
    QFETCH(QStringList, removed);

    const QString file = path(QStringLiteral("conf"));
    QVERIFY(writeBytes(file, "x=1\n"));
    QVERIFY(writeBytes(vexafunc::backupPath(file), "x=0\n"));
    const QStringList stale{QStringLiteral("conf.VeXAtmp.aB3dE9"), QStringLiteral("conf.VeXAtmp.000000"),
                            QStringLiteral("conf.tmp"), QStringLiteral("conf.VeXAbackup.VeXAtmp.aB3dE9")};
    const QStringList others{
        QStringLiteral("conf.VeXAtmp.held00"),          // a running edit holds it
        QStringLiteral("conf.VeXAtmp.link00"),          // not a file of ours
        QStringLiteral("conf.VeXAtmp.nobody"),          // another owner's
        QStringLiteral("conf.VeXAtmp.longer1"),         // not a name of ours
        QStringLiteral("other.VeXAtmp.aB3dE9"),         // another file's
    };
    for (const QString &name : stale + others) {
        if (name.endsWith(QLatin1String("link00")))
            QVERIFY(QFile::link(path(QStringLiteral("shadow")), path(name)));
        else
            QVERIFY(writeBytes(path(name), "half written"));
    }
    // others[2] is "conf.VeXAtmp.nobody", given another owner here.
    QCOMPARE(::chown(QFile::encodeName(path(others[2])).constData(), 65534, 65534), 0);
    // flock() locks belong to the open file: this one stands for another process's edit.
    const int held = ::open(QFile::encodeName(path(others.first())).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    // The exclusive lock is taken without waiting and held until after the operation, so that
    // temporary counts as in use.
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    vexafunc::EditOptions options;
    options.sibling = file + QStringLiteral(".tmp");
    const auto edit = [&](const QString &to) {
        return vexafunc::editTextFile(file, [&](const QString &) {
            if (handling == Handling::EditRefused)
                throw VexaError("the edit is refused");
            return to;
        }, options);
    };
    switch (handling) {
    case Handling::EditChanged:
        QVERIFY(edit(QStringLiteral("x=2\n")));
        break;
    case Handling::EditUnchanged:
        QVERIFY(!edit(QStringLiteral("x=1\n")));
        break;
    case Handling::EditRefused:
        QVERIFY_EXCEPTION_THROWN(edit(QString()), VexaError);
        break;
    case Handling::BackupExists:
        vexafunc::makeBackup(file);
        break;
    case Handling::ReplacedUnchanged:
        QVERIFY(!vexafunc::replaceFile(file, "x=1\n"));
        break;
    }
    ::close(held);

    QCOMPARE(readBytes(file), QByteArray(handling == Handling::EditChanged ? "x=2\n" : "x=1\n"));
    // Expected listing: every planted name except the removed ones, plus the file, its backup and
    // "shadow", sorted like entriesOf.
    QStringList expected = stale + others;
    for (const QString &name : removed)
        expected.removeOne(name);
    expected << QStringLiteral("conf") << QStringLiteral("conf.VeXAbackup") << QStringLiteral("shadow");
    expected.sort();
    QCOMPARE(entriesOf(m_dir->path()), expected);
    // The link planted among the temporaries must be removed or left alone without writing through
    // it, so "shadow" keeps its bytes.
    QCOMPARE(readBytes(path(QStringLiteral("shadow"))), kVictim);
}

void TestFileEditor::unchangedIsNotWritten_data()
{
    QTest::addColumn<QString>("sibling");       // "": a temporary; "conf.tmp" renamed; "newconf" kept
    QTest::addColumn<QByteArray>("keptBefore"); // content of a kept sibling beforehand; null: none
    QTest::addColumn<bool>("replaced");         // through replaceFile instead of an edit
    QTest::addColumn<int>("mode");              // replaceFile's mode; -1: none
    QTest::addColumn<bool>("fileWritten");
    QTest::addColumn<bool>("siblingWritten");
    QTest::addColumn<QByteArray>("meanwhile"); // written to the file by another program after the read; null: none

    // Each row reads the same bytes and returns them unchanged. The file is never written by an
    // edit. A kept sibling is written only when it is missing or holds other bytes, and
    // replaceFile writes only when asked for a different mode.
    const QByteArray same = "GRUB_TIMEOUT=0\r\nGRUB_DEFAULT=0\r\n";
    const QString tmp = QStringLiteral("conf.tmp");
    const QString kept = QStringLiteral("newconf");
    const QByteArray none;
    const QByteArray other = "GRUB_TIMEOUT=0\r\nGRUB_DEFAULT=0\r\nGRUB_TERMINAL=console\r\n";
    QTest::newRow("edit") << QString() << none << false << -1 << false << false << none;
    QTest::newRow("edit through .tmp (login.defs, PAM)") << tmp << none << false << -1 << false << false << none;
    QTest::newRow("kept sibling holds it (newgrub)") << kept << same << false << -1 << false << false << none;
    QTest::newRow("kept sibling missing") << kept << none << false << -1 << false << true << none;
    QTest::newRow("kept sibling stale") << kept << QByteArray("GRUB_TIMEOUT=5\r\n") << false << -1 << false << true
                                        << none;
    // "meanwhile" rows rewrite the file from inside the transform, after the read. The edit must
    // not put the old text back over the newer content.
    QTest::newRow("edit, file changed since the read") << QString() << none << false << -1 << false << false << other;
    QTest::newRow("edit through .tmp, file changed since the read") << tmp << none << false << -1 << false << false
                                                                     << other;
    QTest::newRow("kept sibling missing, file changed since the read") << kept << none << false << -1 << false << true
                                                                        << other;
    QTest::newRow("replaced whole (nochmodx)") << QString() << none << true << -1 << false << false << none;
    QTest::newRow("replaced whole, same mode") << QString() << none << true << 0640 << false << false << none;
    QTest::newRow("replaced whole, other mode") << QString() << none << true << 0600 << true << false << none;
}

void TestFileEditor::unchangedIsNotWritten()
{
    QFETCH(QString, sibling);
    QFETCH(QByteArray, keptBefore);
    QFETCH(bool, replaced);
    QFETCH(int, mode);
    QFETCH(bool, fileWritten);
    QFETCH(bool, siblingWritten);
    QFETCH(QByteArray, meanwhile);

    const QString file = path(QStringLiteral("conf"));
    const QByteArray content = "GRUB_TIMEOUT=0\r\nGRUB_DEFAULT=0\r\n";
    QVERIFY(writeBytes(file, content, 0640));
    const bool kept = sibling == QLatin1String("newconf");
    if (!keptBefore.isNull())
        QVERIFY(writeBytes(path(sibling), keptBefore, 0640));
    // A fixed past mtime means any rewrite of the file or sibling shows up in the seconds field.
    const struct timespec old[2] = {{1300000000, 0}, {1300000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), old, 0), 0);
    if (!keptBefore.isNull())
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path(sibling)).constData(), old, 0), 0);
    struct stat before = statOf(file);
    const struct stat siblingBefore = statOf(path(sibling));
    // Runs inside the transform, so the change lands after the read. before is refreshed, and the
    // write check compares against the other program's version.
    const auto changeMeanwhile = [&] {
        if (meanwhile.isNull())
            return;
        QVERIFY(writeBytes(file, meanwhile, 0640));
        const struct timespec other[2] = {{1300000100, 0}, {1300000100, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), other, 0), 0);
        before = statOf(file);
    };

    bool written = true;
    if (replaced) {
        written = vexafunc::replaceFile(file, content, mode < 0 ? std::nullopt : std::optional<mode_t>(mode));
    } else {
        vexafunc::EditOptions options;
        if (!sibling.isEmpty())
            options.sibling = path(sibling);
        options.keepSibling = kept;
        // The check hook must not run in any row, including rows where the kept sibling is
        // written.
        options.check = [](const QString &) { QFAIL("checked a text that is not written"); };
        written = vexafunc::editTextFile(file, [&](const QString &text) {
            changeMeanwhile();
            return text;
        }, options);
    }

    QCOMPARE(written, fileWritten);
    QCOMPARE(readBytes(file), meanwhile.isNull() ? content : meanwhile);
    const struct stat after = statOf(file);
    // The same inode and mtime seconds hold exactly when the file was not written.
    QCOMPARE(after.st_ino == before.st_ino && after.st_mtim.tv_sec == before.st_mtim.tv_sec, !fileWritten);
    if (kept) {
        const struct stat siblingAfter = statOf(path(sibling));
        QCOMPARE(readBytes(path(sibling)), content);
        QCOMPARE(siblingAfter.st_mode & 07777, mode_t(0640));
        QCOMPARE(siblingAfter.st_ino == siblingBefore.st_ino &&
                     siblingAfter.st_mtim.tv_sec == siblingBefore.st_mtim.tv_sec,
                 !siblingWritten);
    }
    // The folder must hold only the file, "shadow" and a kept sibling, so no temporary or ".tmp"
    // sibling remains.
    QStringList expected{QStringLiteral("conf"), QStringLiteral("shadow")};
    if (kept)
        expected << sibling;
    expected.sort();
    QCOMPARE(entriesOf(m_dir->path()), expected);
}

void TestFileEditor::backups_data()
{
    // BackupState is the state before makeBackup. A missing backup is made from the current bytes
    // and a valid one is kept. Links and a named pipe count as no backup and are replaced by a
    // copy.
    QTest::addColumn<Standing>("standing"); // at "<file>.VeXAbackup"
    QTest::addColumn<BackupState>("state");
    QTest::addColumn<QByteArray>("backup"); // afterwards

    const QByteArray current = "PASS_MAX_DAYS 99999\n";
    QTest::newRow("none yet") << Standing::Nothing << BackupState::Missing << current;
    QTest::newRow("an earlier backup") << Standing::StaleFile << BackupState::Valid
                                       << QByteArray("an earlier run's sibling\n");
    QTest::newRow("a link to /etc/shadow") << Standing::Link << BackupState::NotABackup << current;
    QTest::newRow("a hard link to /etc/shadow") << Standing::HardLink << BackupState::NotABackup << current;
    QTest::newRow("a named pipe") << Standing::Fifo << BackupState::NotABackup << current;
}

// After makeBackup the state is Valid and the backup is a regular file. A newly made backup copies
// mode 0604. "shadow" keeps its bytes and a single link, so a hard link was replaced, not written
// through.
void TestFileEditor::backups()
{
    QFETCH(Standing, standing);
    QFETCH(BackupState, state);
    QFETCH(QByteArray, backup);

    const QString file = path(QStringLiteral("login.defs"));
    const QString backupFile = vexafunc::backupPath(file);
    QCOMPARE(backupFile, file + QStringLiteral(".VeXAbackup"));
    QVERIFY(writeBytes(file, "PASS_MAX_DAYS 99999\n", 0604));
    QVERIFY(place(standing, backupFile, path(QStringLiteral("shadow"))));

    QCOMPARE(vexafunc::backupState(file), state);
    vexafunc::makeBackup(file);

    QCOMPARE(vexafunc::backupState(file), BackupState::Valid);
    QCOMPARE(readBytes(backupFile), backup);
    const struct stat st = statOf(backupFile);
    QVERIFY(S_ISREG(st.st_mode));
    if (state != BackupState::Valid)
        QCOMPARE(st.st_mode & 07777, mode_t(0604));
    QCOMPARE(readBytes(path(QStringLiteral("shadow"))), kVictim);
    QCOMPARE(statOf(path(QStringLiteral("shadow"))).st_nlink, nlink_t(1));
}

void TestFileEditor::restore_data()
{
    QTest::addColumn<Standing>("standing"); // at "<file>.VeXAbackup"
    QTest::newRow("a backup") << Standing::StaleFile;
    QTest::newRow("a link to /etc/shadow") << Standing::Link;
    QTest::newRow("a hard link to /etc/shadow") << Standing::HardLink;
}

// Only a real backup is restored into the file. A symbolic or hard link at the backup's name
// counts as NotABackup. restoreBackup then throws, leaving both the file and "shadow" as they
// were.
void TestFileEditor::restore()
{
    QFETCH(Standing, standing);
    const QString file = path(QStringLiteral("login.defs"));
    const QByteArray current = "PASS_MAX_DAYS 180\n";
    QVERIFY(writeBytes(file, current));
    QVERIFY(place(standing, vexafunc::backupPath(file), path(QStringLiteral("shadow"))));

    if (standing == Standing::StaleFile) {
        vexafunc::restoreBackup(file);
        QCOMPARE(readBytes(file), QByteArray("an earlier run's sibling\n"));
    } else {
        QCOMPARE(vexafunc::backupState(file), BackupState::NotABackup);
        QVERIFY_EXCEPTION_THROWN(vexafunc::restoreBackup(file), VexaError);
        QCOMPARE(readBytes(file), current);
    }
    QCOMPARE(readBytes(path(QStringLiteral("shadow"))), kVictim);
}

QTEST_GUILESS_MAIN(TestFileEditor)
#include "tst_fileeditor.moc"
