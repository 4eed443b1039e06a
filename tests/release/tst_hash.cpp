// The checksum file "hash": working copy and distributed copy, the section search, warnings
// and errors; and the package tables the installers walk.
#include "capture.h"
#include "support/sandbox.h"
#include "vexarelease/hash.h"
#include "vexarelease/internal.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using releasetest::FdCapture;
using releasetest::isNormalLine;
using releasetest::lines;
using releasetest::Unprivileged;

namespace {

// Two distinct 64-digit hex values, so a case can tell from the result which copy or section was
// read.
const QByteArray D64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const QByteArray OTHER64 = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
// Printed to the console with a line break, and logged once at ERROR level, whenever no section
// for the current release yields a value.
const QByteArray warningText = "ВНИМАНИЕ!! В файле hash не найдена контрольная сумма ораза "
                               "обновлений, эталон будет взят из программы: ";
// Every read error starts with this prefix; the console line then carries the working copy's path,
// a colon and the reason.
const QByteArray errorPrefix = "ОШИБКА!! Инициализации программы. Модуль \"Хэш\": ";
} // namespace

// Each test runs in a fresh temporary folder: root/VexaData/hash is the distributed copy,
// data/hash is the working copy, and the log is written under log/.
class TestHash : public QObject {
    Q_OBJECT

private slots:
    // Expected texts such as "No such file or directory" come from the system's error strings,
    // which depend on the locale.
    void initTestCase() { vexatest::requireTestLocale(); }
    void init();
    void cleanup();

    void reading_data();
    void reading();
    void distributedCopyKeepsModeAndTimes();
    void errors_data();
    void errors();
    void unwritableWorkingCopy();
    void packageTables();
    void packageNames_data();
    void packageNames();

private:
    // Runs Hash_reading; returns the console and the log lines it added.
    QByteArray readHash(QStringList* logged = nullptr);
    QString distributed() const { return m_dir->filePath("root/VexaData/hash"); }
    QString working() const { return m_dir->filePath("data/hash"); }

    QTemporaryDir* m_dir = nullptr;
    QString m_log;
};

void TestHash::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    vexalog::reset();
    PARAMS::debug = false;
    {
        // The capture lives only in this block; its destructor restores standard output and drops
        // whatever the log set-up printed.
        FdCapture out(1);
        OSRelease::Logging_and_env(m_dir->filePath("log/").toStdString());
    }
    m_log = m_dir->filePath("log/VeXA.log");
    QVERIFY(QDir().mkpath(m_dir->filePath("root/VexaData")));
    QVERIFY(QDir().mkpath(m_dir->filePath("data")));
    OSRelease::vexaroot_path = m_dir->filePath("root/").toStdString();
    OSRelease::localAppDataPath = m_dir->filePath("data/").toStdString();
    OSRelease::release = 1.5;
    OSRelease::Hash::hashGottenFromHashfile = false;
    // No case expects this value, so a test can see whether Hash_reading assigned updISO at all.
    OSRelease::Hash::updISO = "stale";
    // The built-in references are empty for 1.4, with distinct markers for 1.5 and 1.6, so a test
    // can check that only the current release's entry changes.
    OSRelease::Hash::updISO_versions = {{1.4, ""}, {1.5, "BUILTIN15"}, {1.6, "BUILTIN16"}};
}

void TestHash::cleanup()
{
    // The log is closed before its folder is deleted along with the temporary directory.
    vexalog::reset();
    delete m_dir;
    m_dir = nullptr;
}

QByteArray TestHash::readHash(QStringList* logged)
{
    // Log lines are counted before the call so that only new ones are returned: with 3 lines
    // before and 4 after, logged holds just the fourth.
    const int before = lines(m_log).size();
    FdCapture out(1);
    OSRelease::Hash_reading();
    const QByteArray console = out.finish();
    if (logged)
        *logged = lines(m_log).mid(before);
    return console;
}

void TestHash::reading_data()
{
    // A null array means the file is not written at all, while QByteArray("") writes an empty
    // file; the "empty working copy" row relies on that difference.
    QTest::addColumn<QByteArray>("distributedText");   // null: absent
    QTest::addColumn<QByteArray>("workingText");       // null: absent
    QTest::addColumn<double>("release");
    // updISO is expected both in Hash::updISO and in the current release's table entry. fromFile
    // is hashGottenFromHashfile, and warned says whether the warning appeared.
    QTest::addColumn<QString>("updISO");
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("warned");

    const QByteArray none;
    const QByteArray usual = "# reference\n[Release 1.5]\nupdateISO=" + D64 + "\n";

    QTest::newRow("neither copy") << none << none << 1.5 << "BUILTIN15" << false << false;
    // Missing files alone never warn, even for 1.4, whose built-in value is empty.
    QTest::newRow("neither copy, 1.4") << none << none << 1.4 << "" << false << false;
    // With only the distributed copy present, its value is taken and the working copy is created
    // as a byte-for-byte copy of it.
    QTest::newRow("only the distributed copy") << usual << none << 1.5 << QString(D64) << true
                                               << false;
    // When both copies exist, the working copy is read, not the distributed one.
    QTest::newRow("working copy differs")
        << usual << QByteArray("[Release 1.5]\nupdateISO=" + OTHER64 + "\n") << 1.5
        << QString(OTHER64) << true << false;
    // A file without a section for the current release falls back to the built-in value and warns.
    QTest::newRow("sections for 1.4 and 1.6 only")
        << none << QByteArray("[Release 1.4]\nupdateISO=" + D64 + "\n[Release 1.6]\nupdateISO="
                              + OTHER64 + "\n")
        << 1.5 << "BUILTIN15" << false << true;
    // The last value has no line break, so it ends at the end of the text.
    QTest::newRow("1.6 section") << none
                                 << QByteArray("[Release 1.5]\nupdateISO=" + D64
                                               + "\n[Release 1.6]\nupdateISO=" + OTHER64)
                                 << 1.6 << QString(OTHER64) << true << false;
    QTest::newRow("1.4 without its section") << none << usual << 1.4 << "" << false << true;
    // The marker need not start a line, and text before it is ignored. The key may follow on the
    // same line or with no space at all.
    QTest::newRow("marker and key on one line")
        << none << QByteArray("[Release 1.5] updateISO=" + D64) << 1.5 << QString(D64) << true
        << false;
    QTest::newRow("marker glued to key") << none << QByteArray("x[Release 1.5]updateISO=" + D64)
                                         << 1.5 << QString(D64) << true << false;
    // Any white space may separate marker and key, including tabs, CR and blank lines.
    QTest::newRow("tabs and CRLF")
        << none << QByteArray("[Release 1.5]\r\n\t \r\nupdateISO=" + D64 + "\r\n") << 1.5
        << QString(D64) << true << false;
    // The bytes C2 A0 encode U+00A0, which counts as white space here.
    QTest::newRow("no-break space is white space")
        << none << QByteArray("[Release 1.5]\xc2\xa0updateISO=" + D64) << 1.5 << QString(D64)
        << true << false;
    // The key must be written as updateISO= with no blanks; otherwise it is not found.
    QTest::newRow("blanks around =")
        << none << QByteArray("[Release 1.5]\nupdateISO = " + D64 + "\n") << 1.5 << "BUILTIN15"
        << false << true;
    // An empty value is still a value: it is taken from the file and no warning is given.
    QTest::newRow("empty value") << none << QByteArray("[Release 1.5]\nupdateISO=\nnext=1\n")
                                 << 1.5 << "" << true << false;
    QTest::newRow("empty value at the end") << none << QByteArray("[Release 1.5]\nupdateISO=")
                                            << 1.5 << "" << true << false;
    // The value's length is not checked, so 63 and 65 digits are both kept whole.
    QTest::newRow("63 hex digits taken as they are")
        << none << QByteArray("[Release 1.5]\nupdateISO=" + D64.left(63) + "\n") << 1.5
        << QString(D64.left(63)) << true << false;
    QTest::newRow("65 hex digits taken as they are")
        << none << QByteArray("[Release 1.5]\nupdateISO=" + D64 + "f\n") << 1.5
        << QString(D64 + "f") << true << false;
    // The value runs to the first white space and may hold any other characters, including non-hex
    // and non-ASCII ones.
    QTest::newRow("value ends at a blank")
        << none << QByteArray("[Release 1.5]\nupdateISO=abc def\n") << 1.5 << "abc" << true
        << false;
    QTest::newRow("non-hex value") << none << QByteArray("[Release 1.5]\nupdateISO=эталон;x\n")
                                   << 1.5 << "эталон;x" << true << false;
    // The key must come right after a marker, with only white space between. When both sections
    // are valid the first wins, but a marker followed by another key is skipped and the next
    // marker counts.
    QTest::newRow("first of two sections wins")
        << none << QByteArray("[Release 1.5]\nupdateISO=" + D64 + "\n[Release 1.5]\nupdateISO="
                              + OTHER64 + "\n")
        << 1.5 << QString(D64) << true << false;
    QTest::newRow("marker with another key, later marker counts")
        << none << QByteArray("[Release 1.5]\nother=1\nupdateISO=" + D64 + "\n[Release 1.5]\n"
                              "updateISO=" + OTHER64 + "\n")
        << 1.5 << QString(OTHER64) << true << false;
    // The marker is matched as exact text. "1.50", a lower-case word, a doubled blank or another
    // character for the dot all miss, as does a key with no marker.
    QTest::newRow("[Release 1.50]") << none << QByteArray("[Release 1.50]\nupdateISO=" + D64)
                                    << 1.5 << "BUILTIN15" << false << true;
    QTest::newRow("lower-case release") << none << QByteArray("[release 1.5]\nupdateISO=" + D64)
                                        << 1.5 << "BUILTIN15" << false << true;
    QTest::newRow("two blanks in the marker")
        << none << QByteArray("[Release  1.5]\nupdateISO=" + D64) << 1.5 << "BUILTIN15" << false
        << true;
    QTest::newRow("the dot is a dot") << none << QByteArray("[Release 1x5]\nupdateISO=" + D64)
                                      << 1.5 << "BUILTIN15" << false << true;
    QTest::newRow("key without a marker") << none << QByteArray("updateISO=" + D64) << 1.5
                                          << "BUILTIN15" << false << true;
    QTest::newRow("empty working copy") << none << QByteArray("") << 1.5 << "BUILTIN15" << false
                                        << true;
}

void TestHash::reading()
{
    QFETCH(QByteArray, distributedText);
    QFETCH(QByteArray, workingText);
    QFETCH(double, release);
    QFETCH(QString, updISO);
    QFETCH(bool, fromFile);
    QFETCH(bool, warned);
    OSRelease::release = release;
    if (!distributedText.isNull())
        QVERIFY(vexatest::writeFile(distributed(), distributedText));
    if (!workingText.isNull())
        QVERIFY(vexatest::writeFile(working(), workingText));
    // The time is taken before reading, so a working copy that already existed can be shown to
    // stay untouched.
    const QDateTime workingTime = QFileInfo(working()).lastModified();

    QStringList logged;
    const QByteArray console = readHash(&logged);
    QCOMPARE(QString::fromStdString(OSRelease::Hash::updISO), updISO);
    QCOMPARE(OSRelease::Hash::hashGottenFromHashfile, fromFile);
    QCOMPARE(QString::fromStdString(OSRelease::Hash::updISO_versions.at(release)), updISO);
    if (warned) {
        QCOMPARE(console, warningText + "\n");
        QCOMPARE(logged.size(), 1);
        QVERIFY2(isNormalLine(logged[0], "ERROR", warningText), qPrintable(logged[0]));
    } else {
        QCOMPARE(console, QByteArray());
        QCOMPARE(logged, QStringList());
    }

    // There are three outcomes for the working copy. None is made from nothing; a missing one is
    // created from the distributed copy; an existing one is neither rewritten nor touched.
    if (workingText.isNull() && distributedText.isNull()) {
        QVERIFY2(!QFileInfo::exists(working()), "no working copy is made from nothing");
    } else if (workingText.isNull()) {
        QCOMPARE(vexatest::readFile(working()), distributedText);
    } else {
        // Never written: content and time stamp stay.
        QCOMPARE(vexatest::readFile(working()), workingText);
        QCOMPARE(QFileInfo(working()).lastModified(), workingTime);
    }
    if (!distributedText.isNull())
        QCOMPARE(vexatest::readFile(distributed()), distributedText);
    // The other releases' built-in entries stay.
    for (const double other : {1.4, 1.5, 1.6})
        if (other != release)
            QCOMPARE(OSRelease::Hash::updISO_versions.at(other),
                     std::string(other == 1.4 ? "" : other == 1.5 ? "BUILTIN15" : "BUILTIN16"));
}

// The working copy made from the distributed one keeps its permission bits and modification time,
// and it is the only file in the data folder.
void TestHash::distributedCopyKeepsModeAndTimes()
{
    QVERIFY(vexatest::writeFile(distributed(), "[Release 1.5]\nupdateISO=" + D64 + "\n", 0640));
    const QByteArray dist = distributed().toUtf8();
    // utimensat takes the access time first and the modification time second; the modification
    // time, 1600000000, is checked later.
    struct timespec times[2] = {{1500000000, 0}, {1600000000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, dist.constData(), times, 0) == 0);

    QCOMPARE(readHash(), QByteArray());
    struct stat st{};
    QVERIFY(::stat(working().toUtf8().constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);
    QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(1600000000));
    QCOMPARE(QDir(m_dir->filePath("data")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"hash"});   // no temporary sibling left

    // The next start reads the copy in the data folder, even without the distributed one.
    QVERIFY(QFile::remove(distributed()));
    // The table entry and the flag are reset, so the second result can only come from the working
    // copy.
    OSRelease::Hash::updISO_versions[1.5] = "BUILTIN15";
    OSRelease::Hash::hashGottenFromHashfile = false;
    QCOMPARE(readHash(), QByteArray());
    QCOMPARE(OSRelease::Hash::updISO, D64.toStdString());
    QVERIFY(OSRelease::Hash::hashGottenFromHashfile);
}

// Each kind makes reading the working copy fail in a different way; %1 is replaced by the working
// copy's path.
void TestHash::errors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("binary junk") << "junk" << "%1: the content is not UTF-8 text";
    QTest::newRow("data folder missing") << "nofolder" << "%1: No such file or directory";
    QTest::newRow("working copy is a folder") << "folder" << "%1: Is a directory";
    QTest::newRow("working copy is a named pipe") << "pipe" << "%1: не является обычным файлом";
}

void TestHash::errors()
{
    QFETCH(QString, kind);
    QFETCH(QString, errorText);
    if (kind == "junk") {
        // The length 28 must be given because of the embedded zero byte. It is 13 for the marker,
        // 1 for the line break, 10 for updateISO= and 4 bytes that are not valid UTF-8.
        QVERIFY(vexatest::writeFile(working(),
                                    QByteArray("[Release 1.5]\nupdateISO=\xff\xfe\x00\x81", 28)));
    } else if (kind == "nofolder") {
        QVERIFY(vexatest::writeFile(distributed(), "[Release 1.5]\nupdateISO=" + D64));
        // The distributed copy exists, but the working copy has no folder to go in, and that
        // folder is not recreated.
        QVERIFY(QDir(m_dir->filePath("data")).removeRecursively());
    } else if (kind == "pipe") {
        QVERIFY(QDir().mkpath(m_dir->filePath("data")));
        QCOMPARE(::mkfifo(QFile::encodeName(working()).constData(), 0644), 0);
    } else {
        QVERIFY(QDir().mkpath(working()));
    }

    QStringList logged;
    const QByteArray console = readHash(&logged);
    // The console holds the prefix, then the path and the reason. The log holds at least a normal
    // ERROR line with the prefix, then a details line that ends with the same text, and the
    // details name the working copy.
    const QString text = errorText.arg(working());
    QCOMPARE(QString::fromUtf8(console), QString::fromUtf8(errorPrefix) + text + "\n");
    QVERIFY2(logged.size() >= 2, qPrintable(logged.join('\n')));
    QVERIFY2(isNormalLine(logged[0], "ERROR", errorPrefix), qPrintable(logged[0]));
    // The details: the kind of error, its text and where it arose.
    QVERIFY2(logged[1].endsWith(" " + text), qPrintable(logged[1]));
    QVERIFY2(logged.mid(1).join('\n').contains(working()), qPrintable(logged.join('\n')));

    // Every kind of error falls back to the built-in value.
    QCOMPARE(OSRelease::Hash::updISO, std::string("BUILTIN15"));
    QVERIFY(!OSRelease::Hash::hashGottenFromHashfile);
    if (kind == "nofolder")
        QVERIFY(!QFileInfo::exists(m_dir->filePath("data")));
}

void TestHash::unwritableWorkingCopy()
{
    QVERIFY(vexatest::writeFile(working(), "[Release 1.5]\nupdateISO=" + D64 + "\n", 0444));
    // QTemporaryDir makes its folder owner-only, so the folders on the path are opened to others.
    // That lets the user nobody reach the working copy, and the expected error then names the
    // working copy rather than a folder on the way.
    for (const QString& folder : {m_dir->path(), m_dir->filePath("data"), m_dir->filePath("root")})
        QVERIFY(::chmod(folder.toUtf8().constData(), 0755) == 0);

    // The log (owner-only) is read back as root.
    const int before = lines(m_log).size();
    QByteArray console;
    {
        // The identity is switched in its own block, so the file-system identity is root again
        // before the log is read back.
        Unprivileged nobody;
        console = readHash();
    }
    const QStringList logged = lines(m_log).mid(before);
    QCOMPARE(QString::fromUtf8(console),
             QString::fromUtf8(errorPrefix) + working() + ": Permission denied\n");
    QVERIFY(logged.size() >= 2);
    // The first line ends with the two blanks that follow the date in the normal layout, then the
    // prefix.
    QVERIFY(logged[0].endsWith("  " + QString::fromUtf8(errorPrefix)));
    QVERIFY(logged[1].contains(working() + ": Permission denied"));
    QCOMPARE(OSRelease::Hash::updISO, std::string("BUILTIN15"));
    QVERIFY(!OSRelease::Hash::hashGottenFromHashfile);
}

// For 1.4 and 1.5, each release lists 10 apache, 6 printcontrol and 4 qt files; all 1.6 tables are
// empty.
void TestHash::packageTables()
{
    using H = OSRelease::Hash;
    const std::vector<std::pair<const vexarelease::PackageTable*, std::size_t>> sizes = {
        {&H::packages_apache_14, 10}, {&H::packages_printctl_14, 6}, {&H::packages_qt_14, 4},
        {&H::packages_apache_15, 10}, {&H::packages_printctl_15, 6}, {&H::packages_qt_15, 4},
        {&H::packages_apache_16, 0},  {&H::packages_printctl_16, 0}, {&H::packages_qt_16, 0}};
    for (const auto& [table, size] : sizes) {
        QCOMPARE(table->size(), size);
        for (const auto& [file, digest] : *table) {
            // Every file name must yield a package name, and a lookup by name must find the digest
            // met while walking the table.
            QVERIFY2(vexarelease::detail::packageNameOf(file).has_value(), file.c_str());
            QCOMPARE(table->at(file), digest);
            // Either no reference at all or the gostsum form.
            QVERIFY(digest.empty() || QRegularExpression("^[0-9a-f]{64}$")
                                          .match(QString::fromStdString(digest))
                                          .hasMatch());
        }
    }
    // Installation order is the order of the table.
    QCOMPARE(H::packages_qt_15.begin()->first,
             std::string("libqt5test5_5.5.1+dfsg-8astra5_amd64.deb"));
    QCOMPARE(H::packages_qt_14.begin()->first,
             std::string("libqt5test5_5.3.0+dfsg-2astra6_amd64.deb"));
    QCOMPARE((H::packages_apache_15.end() - 1)->first,
             std::string("libapache2-mod-auth-pam_1.1.1-9astra.se3_amd64.deb"));
    // printcontrol-web is listed for 1.4 but not for 1.5.
    QVERIFY(!H::packages_printctl_15.contains("printcontrol-web_1.0-3_all.deb"));
    QVERIFY(H::packages_printctl_14.contains("printcontrol-web_1.0-3_all.deb"));
    // A missing name throws std::out_of_range, even from an empty table.
    QVERIFY_EXCEPTION_THROWN(H::packages_qt_16.at("x"), std::out_of_range);
}

void TestHash::packageNames_data()
{
    QTest::addColumn<QString>("file");
    // The package name is the text before the first underscore that is not the name's first
    // character. A leading line break is skipped first, a multibyte first character is kept whole,
    // and a name with no such underscore gives no match.
    QTest::addColumn<QString>("package");   // "-": no match

    QTest::newRow("test library 1.5") << "libqt5test5_5.5.1+dfsg-8astra5_amd64.deb" << "libqt5test5";
    QTest::newRow("test library 1.4") << "libqt5test5_5.3.0+dfsg-2astra6_amd64.deb" << "libqt5test5";
    QTest::newRow("dots in the name") << "apache2.2-bin_2.2.22_amd64.deb" << "apache2.2-bin";
    QTest::newRow("leading underscore") << "_x_1.deb" << "_x";
    QTest::newRow("no underscore") << "package.deb" << "-";
    QTest::newRow("only one leading underscore") << "_package.deb" << "-";
    QTest::newRow("leading line break skipped") << "\nab_1" << "ab";
    QTest::newRow("multibyte first character") << "\xc3\xa9t\xc3\xa9_1" << "\xc3\xa9t\xc3\xa9";
}

void TestHash::packageNames()
{
    QFETCH(QString, file);
    QFETCH(QString, package);
    // An empty result is shown as "-", so it compares with the rows' no-match marker.
    const auto got = vexarelease::detail::packageNameOf(file.toStdString());
    QCOMPARE(got ? QString::fromStdString(*got) : QString("-"), package);
}

QTEST_GUILESS_MAIN(TestHash)
#include "tst_hash.moc"
