// The update procedure's pieces that need no system: the update name, the log stamp, and the
// private copy of the image that the run hashes and mounts.
#include "vexadata/maindata.h"
#include "vexafunc/errors.h"
#include "vexafunc/steps/update/imagecopy.h"
#include "vexafunc/steps/update/update.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using vexafunc::update::ImageCopy;

namespace {

// Succeeds only when the open, a full-length write and the flush all succeed. A write cut short by
// a size limit therefore gives false. For QFile, opening write-only truncates the file, so
// rewriting the image later replaces its old bytes.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Gives an empty array when the file cannot be opened, so a removed copy never compares equal to
// non-empty content.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system entries are included, and only "." and ".." are dropped, so an empty list
// means nothing at all was left behind in the folder.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The file size limit for this process while it exists; writes past it fail with EFBIG.
class FileSizeLimit {
public:
    // The old limit and the SIGXFSZ handler are saved first so the destructor can restore them.
    // Ignoring SIGXFSZ turns an oversized write into a failed write instead of the signal's
    // default action. Only the soft limit is lowered; the hard limit is kept.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit and handler, so tests that run afterwards can write files of any
    // size.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // The limit as it was before construction; zero-initialised until getrlimit fills it.
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// Each slot runs after init has given it a fresh temporary directory, a copies folder and an image
// path.
class TestUpdateSteps : public QObject {
    Q_OBJECT

private slots:
    void init();

    void updateName_data();
    void updateName();
    void logStamp_data();
    void logStamp();

    void copyHoldsTheBytesOnlyRootReaches();
    void copyRefused_data();
    void copyRefused();
    void shortWriteRefuses();

private:
    // Held by pointer so init can replace it for every test; the replaced directory is destroyed
    // together with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_parent;
    QString m_image;
};

// The copies folder is set to 0755 so that, by default, others cannot write to it. The "open
// parent" row relies on this and widens it to 0777. The image file itself is not created here;
// each test writes it.
void TestUpdateSteps::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_parent = m_dir->filePath(QStringLiteral("copies"));
    QVERIFY(QDir().mkdir(m_parent));
    QCOMPARE(::chmod(QFile::encodeName(m_parent).constData(), 0755), 0);
    m_image = m_dir->filePath(QStringLiteral("20200722SE16.iso"));
}

// Going by these rows, the name is taken from a path component that follows a slash and is
// followed by a point or a slash, and the file's name wins over its folder's. Every other case
// yields the fallback.
void TestUpdateSteps::updateName_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("name");
    // This is the same value updateName stores as the fallback, so rows without a name expect it.
    const QString latest = QStringLiteral("LATEST");

    QTest::newRow("name of the file") << QStringLiteral("/srv/upd/20200722SE16.iso") << QStringLiteral("20200722SE16");
    QTest::newRow("no name") << QStringLiteral("/srv/upd/update.iso") << latest;
    QTest::newRow("no point after it") << QStringLiteral("/srv/upd/20200722SE16") << latest;
    QTest::newRow("in a folder") << QStringLiteral("/srv/20200722SE16/disc.iso") << QStringLiteral("20200722SE16");
    QTest::newRow("seven digits") << QStringLiteral("/srv/2020072SE16.iso") << QStringLiteral("2020072SE16");
    QTest::newRow("five digits") << QStringLiteral("/srv/2020SE16x.iso") << latest;
    QTest::newRow("the file before its folder")
        << QStringLiteral("/srv/20190329SE15/20200722SE16.iso") << QStringLiteral("20200722SE16");
    QTest::newRow("Cyrillic letters are word characters")
        << QStringLiteral("/srv/20200722СЕ16.iso") << QStringLiteral("20200722СЕ16");
    QTest::newRow("not after a slash") << QStringLiteral("/srv/x20200722SE16.iso") << latest;
    QTest::newRow("empty path") << QString() << latest;
}

void TestUpdateSteps::updateName()
{
    QFETCH(QString, image);
    QFETCH(QString, name);
    // Set before each row so the fallback does not depend on what earlier code left in it.
    MainData::Updates::last_upd = QStringLiteral("LATEST");
    QCOMPARE(vexafunc::update::updateName(image), name);
}

// The fraction is printed as six zero-padded digits, so 42 becomes ".000042". A zero fraction is
// left out entirely.
void TestUpdateSteps::logStamp_data()
{
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<int>("micro");
    QTest::addColumn<QString>("stamp");

    const QDateTime t(QDate(2026, 3, 7), QTime(9, 5, 4));
    QTest::newRow("with microseconds") << t << 42 << QStringLiteral("2026-03-07 09:05:04.000042");
    QTest::newRow("a whole second") << t << 0 << QStringLiteral("2026-03-07 09:05:04");
    QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << 999999
                               << QStringLiteral("2026-12-31 23:59:59.999999");
}

void TestUpdateSteps::logStamp()
{
    QFETCH(QDateTime, local);
    QFETCH(int, micro);
    QFETCH(QString, stamp);
    // The time point is built from the local date-time's epoch seconds plus the microseconds, so
    // the expected stamp is the local wall-clock time.
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(local.toSecsSinceEpoch())) +
                      std::chrono::microseconds(micro);
    QCOMPARE(vexafunc::update::updateLogStamp(when), stamp);
}

// The pattern i*7 + i/4096 makes the bytes depend both on their offset and on their 4096-byte
// block. A copy that reorders or repeats blocks would therefore not compare equal.
void TestUpdateSteps::copyHoldsTheBytesOnlyRootReaches()
{
    // Bigger than one read, and not a multiple of it.
    QByteArray content(3 * (1 << 20) + 17, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4096);
    QVERIFY(writeBytes(m_image, content));

    QString copied;
    QString folder;
    {
        // The copy lives only inside this block. Its destruction at the closing brace must remove
        // both the file and its folder, as checked after the block.
        const ImageCopy copy(m_image, m_parent);
        copied = copy.path();
        folder = QFileInfo(copied).path();
        // The copy's folder must be a direct child of the given parent and carry the expected
        // prefix.
        QCOMPARE(QFileInfo(folder).path(), m_parent);
        QVERIFY(QFileInfo(folder).fileName().startsWith(QLatin1String("vexa-update.")));
        QCOMPARE(copy.size(), qint64(content.size()));
        QCOMPARE(readBytes(copied), content);

        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(::lstat(QFile::encodeName(copied).constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0600));

        // The owner changes the image afterwards: the copy keeps the bytes it was made from.
        QVERIFY(writeBytes(m_image, "changed"));
        QCOMPARE(readBytes(copied), content);
    }
    QVERIFY(!QFile::exists(copied));
    QCOMPARE(entries(m_parent), QStringList());
}

// Each row names a fault that copyRefused builds and a fragment that the refusal's message must
// contain.
void TestUpdateSteps::copyRefused_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");   // a part of the refusal's text

    QTest::newRow("a link at the image's name") << "link" << "символическая ссылка";
    QTest::newRow("a named pipe (the open must not wait)") << "fifo" << "не является обычным файлом";
    QTest::newRow("a folder") << "folder" << "не является обычным файлом";
    QTest::newRow("no image") << "missing" << "Образ обновлений не открыт:";
    QTest::newRow("copy folder writable by others") << "open parent" << "не защищена";
    QTest::newRow("copy folder is a link") << "linked parent" << "не защищена";
    QTest::newRow("no copy folder") << "no parent" << "недоступна";
}

// The image is written first so that only the chosen fault differs from the passing case. The
// linked-parent and no-parent rows point at another path, leaving the real copies folder to be
// checked as empty afterwards.
void TestUpdateSteps::copyRefused()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QVERIFY(writeBytes(m_image, "image bytes"));
    QString image = m_image;
    QString parent = m_parent;
    const QString other = m_dir->filePath(QStringLiteral("other"));
    if (fault == QLatin1String("link")) {
        image = m_dir->filePath(QStringLiteral("link.iso"));
        QVERIFY(QFile::link(m_image, image));
    } else if (fault == QLatin1String("fifo")) {
        image = m_dir->filePath(QStringLiteral("pipe.iso"));
        QCOMPARE(::mkfifo(QFile::encodeName(image).constData(), 0644), 0);
    } else if (fault == QLatin1String("folder")) {
        image = m_dir->filePath(QStringLiteral("folder.iso"));
        QVERIFY(QDir().mkdir(image));
    } else if (fault == QLatin1String("missing")) {
        image = m_dir->filePath(QStringLiteral("missing.iso"));
    } else if (fault == QLatin1String("open parent")) {
        QCOMPARE(::chmod(QFile::encodeName(m_parent).constData(), 0777), 0);
    } else if (fault == QLatin1String("linked parent")) {
        parent = other;
        QVERIFY(QFile::link(m_parent, parent));
    } else if (fault == QLatin1String("no parent")) {
        parent = other;
    }

    try {
        const ImageCopy copy(image, parent);
        // Reached only when the constructor returns instead of throwing, which makes the row fail.
        QFAIL(qPrintable(QStringLiteral("copied to ") + copy.path()));
    } catch (const VexaError &error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
    QCOMPARE(entries(m_parent), QStringList());
}

// A 256 KiB image under a 64 KiB file size limit forces the copy's write to fail partway through.
void TestUpdateSteps::shortWriteRefuses()
{
    QVERIFY(writeBytes(m_image, QByteArray(256 * 1024, 'x')));
    try {
        // The limit is declared inside the try block, so it is restored while the stack unwinds,
        // before the catch block and the final check run.
        const FileSizeLimit limit(64 * 1024);
        const ImageCopy copy(m_image, m_parent);
        QFAIL("the copy was cut short without a refusal");
    } catch (const VexaError &error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Копия образа обновлений не записана:")),
                 qPrintable(error.message()));
    }
    QCOMPARE(entries(m_parent), QStringList());
}

// The class is declared in this .cpp file, so the moc output must be included here for Q_OBJECT to
// link.
QTEST_MAIN(TestUpdateSteps)
#include "tst_updatesteps.moc"
