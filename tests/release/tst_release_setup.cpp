// Release detection, command-line words, program paths and the folder values of the set-up.
#include "capture.h"
#include "support/sandbox.h"
#include "vexarelease/hash.h"
#include "vexarelease/internal.h"
#include "vexarelease/osrelease.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using releasetest::FdCapture;
using releasetest::Unprivileged;

namespace {

// The closing text that every release-file error message must end with; releaseFileErrors and
// releaseFileOnlyReadable append it after the path and the system's description.
const QByteArray fallbackTail = "  По умолчанию выбрана конфигурация для версии 1.5\n";

// Runs the set-up with these command-line words and release file; returns the console.
QByteArray setUpWith(const QStringList& words, const QString& lsbRelease)
{
    // storage holds the UTF-8 bytes for the whole call, and argv is built only after storage is
    // complete, so every pointer from w.data() refers to a buffer that stays put while setUp reads
    // it.
    std::vector<QByteArray> storage;
    for (const QString& w : words)
        storage.push_back(w.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& w : storage)
        argv.push_back(w.data());
    // argv ends with a null pointer like a real main argument vector, but the count passed is
    // storage.size(), so the terminator is not counted.
    argv.push_back(nullptr);
    FdCapture out(1);
    vexarelease::setUp(int(storage.size()), argv.data(), lsbRelease.toStdString());
    return out.finish();
}

} // namespace

// Each case takes a fresh file name inside one temporary folder that lives as long as the test
// object, so no case reads a file left by an earlier one.
class TestReleaseSetup : public QObject {
    Q_OBJECT

private slots:
    // The expected console texts below are fixed strings, including system error descriptions, so
    // the locale is pinned once before any case runs.
    void initTestCase() { vexatest::requireTestLocale(); }
    // init runs before every case; without a valid temporary folder, freshPath would name files
    // that cannot be written.
    void init() { QVERIFY(m_dir.isValid()); }

    void releaseDetection_data();
    void releaseDetection();
    void releaseFileErrors_data();
    void releaseFileErrors();
    void releaseFileOnlyReadable();
    void commandLineWords_data();
    void commandLineWords();
    void folderOfProgram_data();
    void folderOfProgram();
    void programRootFromWorkingDirectory();
    void folderValuesPerRelease_data();
    void folderValuesPerRelease();
    void setUpResetsRunTimeValues();

private:
    // Returns an empty string when the write fails; callers that need the file check this with
    // QVERIFY(!path.isEmpty()).
    QString writeRelease(const QByteArray& content)
    {
        const QString path = freshPath();
        if (!vexatest::writeFile(path, content))
            return QString();
        return path;
    }

    // A new file name for every case.
    QString freshPath() { return m_dir.filePath(QString("lsb-release-%1").arg(++m_count)); }

    QTemporaryDir m_dir;
    // Counter behind freshPath; it is pre-incremented, so the first file is lsb-release-1.
    int m_count = 0;
};

// The rows pin the matching rule: a DISTRIB_RELEASE= line counts only with a line break both
// before and after it, and its value must be 1, one character, then 4, 5 or 6. Anything else falls
// back to 1.5.
void TestReleaseSetup::releaseDetection_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<double>("release");

    QTest::newRow("1.6 as a middle line")
        << QByteArray("DISTRIB_ID=AstraLinuxSE\nDISTRIB_RELEASE=1.6\nDISTRIB_CODENAME=s\n") << 1.6;
    QTest::newRow("1.4 as a middle line") << QByteArray("A=1\nDISTRIB_RELEASE=1.4\nB=2\n") << 1.4;
    QTest::newRow("1.5 as a middle line") << QByteArray("A=1\nDISTRIB_RELEASE=1.5\n") << 1.5;
    // The first and last lines lack one of the surrounding breaks, so the same 1.6 text goes
    // unseen and the result is the 1.5 default.
    QTest::newRow("first line: no break before") << QByteArray("DISTRIB_RELEASE=1.6\nA=1\n") << 1.5;
    QTest::newRow("last line: no break after") << QByteArray("A=1\nDISTRIB_RELEASE=1.6") << 1.5;
    // When several lines match, precedence decides, not line order: 1.6 beats 1.4 and 1.4 beats
    // 1.5, whichever comes first.
    QTest::newRow("1.4 then 1.6") << QByteArray("A\nDISTRIB_RELEASE=1.4\nDISTRIB_RELEASE=1.6\n") << 1.6;
    QTest::newRow("1.6 then 1.4") << QByteArray("A\nDISTRIB_RELEASE=1.6\nDISTRIB_RELEASE=1.4\n") << 1.6;
    QTest::newRow("1.5 then 1.4") << QByteArray("A\nDISTRIB_RELEASE=1.5\nDISTRIB_RELEASE=1.4\n") << 1.4;
    QTest::newRow("1.4 then 1.5") << QByteArray("A\nDISTRIB_RELEASE=1.4\nDISTRIB_RELEASE=1.5\n") << 1.4;
    QTest::newRow("1.6.1") << QByteArray("A\nDISTRIB_RELEASE=1.6.1\n") << 1.5;
    // The character between 1 and 6 matches by kind, not value: a dash counts, and a two-byte
    // UTF-8 character counts as one. A line break or two characters do not.
    QTest::newRow("1-6: the dot is any character") << QByteArray("A\nDISTRIB_RELEASE=1-6\n") << 1.6;
    QTest::newRow("one multibyte character") << QByteArray("A\nDISTRIB_RELEASE=1\xc3\xa9""6\n") << 1.6;
    QTest::newRow("the dot is no line break") << QByteArray("A\nDISTRIB_RELEASE=1\n6\n") << 1.5;
    QTest::newRow("two characters") << QByteArray("A\nDISTRIB_RELEASE=1..6\n") << 1.5;
    // The carriage return sits between the 6 and the line feed, so the line no longer ends right
    // after the digit, and the default 1.5 results.
    QTest::newRow("CRLF lines") << QByteArray("A\r\nDISTRIB_RELEASE=1.6\r\nB\r\n") << 1.5;
    QTest::newRow("lower case key") << QByteArray("A\ndistrib_release=1.6\n") << 1.5;
    QTest::newRow("other release") << QByteArray("A\nDISTRIB_RELEASE=1.7\n") << 1.5;
    QTest::newRow("blank after =") << QByteArray("A\nDISTRIB_RELEASE= 1.6\n") << 1.5;
    // An empty file is read without error and yields the 1.5 default with no console output.
    QTest::newRow("empty file") << QByteArray() << 1.5;
}

void TestReleaseSetup::releaseDetection()
{
    QFETCH(QByteArray, content);
    QFETCH(double, release);
    const QString path = writeRelease(content);
    QVERIFY(!path.isEmpty());
    const QDateTime before = QFileInfo(path).lastModified();

    // Successful detection must print nothing, including the rows that end on the 1.5 default;
    // only read errors produce a message.
    FdCapture out(1);
    const double detected = vexarelease::detail::releaseFromFile(path.toStdString());
    QCOMPARE(out.finish(), QByteArray());
    QCOMPARE(detected, release);
    // Read only: neither the content nor the time stamp changes.
    QCOMPARE(vexatest::readFile(path), content);
    QCOMPARE(QFileInfo(path).lastModified(), before);
}

// kind selects what freshPath becomes before the read; description is the part of the message that
// follows the path and a colon.
void TestReleaseSetup::releaseFileErrors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("description");

    QTest::newRow("missing") << "missing" << QByteArray("No such file or directory");
    QTest::newRow("folder") << "folder" << QByteArray("Is a directory");
    QTest::newRow("not text") << "binary" << QByteArray("the content is not UTF-8 text");
    // A named pipe with no writer would block an ordinary open for reading; the expected text
    // reports it as not a regular file instead.
    QTest::newRow("named pipe, nobody writing") << "pipe" << QByteArray("не является обычным файлом");
}

void TestReleaseSetup::releaseFileErrors()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, description);
    // For the missing kind nothing is created, so the path does not exist when it is read.
    const QString path = freshPath();
    if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (kind == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else if (kind == "binary")
        QVERIFY(vexatest::writeFile(path, QByteArray("\nDISTRIB_RELEASE=1.6\n\xff\xfe\x00", 24)));

    FdCapture out(1);
    const double detected = vexarelease::detail::releaseFromFile(path.toStdString());
    const QByteArray console = out.finish();
    // Every error gives the 1.5 default and exactly one console line: the fixed prefix, then path,
    // colon and description, then fallbackTail, which holds the only line break.
    QCOMPARE(detected, 1.5);
    QVERIFY2(console.startsWith("Ошибка определения Версии ОС. "), console.constData());
    QVERIFY2(console.contains(path.toUtf8() + ": " + description + fallbackTail), console.constData());
    QCOMPARE(console.count('\n'), 1);
    if (kind == "missing")
        QVERIFY2(!QFileInfo::exists(path), "the release file must never be created");
}

void TestReleaseSetup::releaseFileOnlyReadable()
{
    const QString path = writeRelease("A\nDISTRIB_RELEASE=1.6\n");
    QVERIFY(!path.isEmpty());
    // The file gets mode 0444 and its folder 0755 before the unprivileged read.
    QVERIFY(::chmod(path.toUtf8().constData(), 0444) == 0);
    QVERIFY(::chmod(m_dir.path().toUtf8().constData(), 0755) == 0);

    double detected = 0;
    QByteArray console;
    {
        // The block limits Unprivileged and FdCapture to the single call, so the comparisons after
        // it run outside both.
        Unprivileged nobody;
        FdCapture out(1);
        detected = vexarelease::detail::releaseFromFile(path.toStdString());
        console = out.finish();
    }
    QCOMPARE(detected, 1.5);
    // The whole console is compared, so the message is exactly one line carrying the system's
    // Permission denied text.
    QCOMPARE(console, "Ошибка определения Версии ОС. " + path.toUtf8() + ": Permission denied"
                          + fallbackTail);
}

// A word sets a flag only when it equals debug or priority exactly, in case and without dashes.
// argv[0] is checked too, so a program path of just debug turns on debug mode, and repeated words
// do no harm.
void TestReleaseSetup::commandLineWords_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("priority");

    QTest::newRow("none") << QStringList{"/opt/x/bin/current"} << false << false;
    QTest::newRow("debug priority debug")
        << QStringList{"/opt/x/bin/current", "debug", "priority", "debug"} << true << true;
    QTest::newRow("priority only") << QStringList{"/opt/x/bin/current", "priority"} << false << true;
    QTest::newRow("capital Debug") << QStringList{"/opt/x/bin/current", "Debug"} << false << false;
    QTest::newRow("--debug") << QStringList{"/opt/x/bin/current", "--debug"} << false << false;
    QTest::newRow("debugging") << QStringList{"/opt/x/bin/current", "debugging", "PRIORITY"}
                               << false << false;
    QTest::newRow("the program's own path") << QStringList{"debug"} << true << false;
    QTest::newRow("other words around")
        << QStringList{"./current", "x", "priority", "-v", "debug"} << true << true;
}

void TestReleaseSetup::commandLineWords()
{
    QFETCH(QStringList, words);
    QFETCH(bool, debug);
    QFETCH(bool, priority);
    // A 1.6 release file keeps detection silent, so the console holds nothing but the debug line.
    const QString lsb = writeRelease("A\nDISTRIB_RELEASE=1.6\n");

    const QByteArray console = setUpWith(words, lsb);
    QCOMPARE(PARAMS::debug, debug);
    QCOMPARE(PARAMS::viewSubsysPriority, priority);
    // Only debug mode prints, one line; priority alone prints nothing.
    QCOMPARE(console, debug ? QByteArray("VeXA запущен в режиме : debug\n") : QByteArray());
}

// folder is argv0 without its last path element, with the separating slashes dropped, and is empty
// for a bare name. root resolves folder against cwd, takes the parent and appends one slash.
// Example: ./current in /home/u resolves to /home/u and gives /home/.
void TestReleaseSetup::folderOfProgram_data()
{
    QTest::addColumn<QString>("argv0");
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("root");

    QTest::newRow("absolute") << "/opt/x/bin/current" << "/home/u" << "/opt/x/bin" << "/opt/x/";
    QTest::newRow("./current") << "./current" << "/home/u" << "." << "/home/";
    QTest::newRow("bin/current") << "bin/current" << "/home/u" << "bin" << "/home/u/";
    QTest::newRow("bare name") << "current" << "/home/u/dist" << "" << "/home/u/";
    // At the top the parent of / is / itself, and the appended slash makes //; the same holds for
    // //current, an argv0 above the root, and a bare name run in /.
    QTest::newRow("from the root") << "/current" << "/home/u" << "/" << "//";
    QTest::newRow("two slashes at the root") << "//current" << "/home/u" << "//" << "//";
    // folder keeps the repeated slashes and dots of argv0 as written, while root folds them
    // lexically without following links: /a/b/../c/. becomes /a/c, whose parent is /a.
    QTest::newRow("repeated slashes") << "/opt//x///bin//current" << "/" << "/opt//x///bin"
                                      << "/opt/x/";
    QTest::newRow("parent steps") << "../up/current" << "/a/b" << "../up" << "/a/";
    QTest::newRow("dots kept, links not resolved")
        << "/a/b/../c/./current" << "/" << "/a/b/../c/." << "/a/";
    // With a trailing slash the last element is empty, so folder is the whole path minus that
    // slash, and root is one level up.
    QTest::newRow("trailing slash") << "/opt/x/bin/" << "/" << "/opt/x/bin" << "/opt/x/";
    QTest::newRow("above the root") << "/../../current" << "/" << "/../.." << "//";
    QTest::newRow("working directory at the root") << "current" << "/" << "" << "//";
}

void TestReleaseSetup::folderOfProgram()
{
    QFETCH(QString, argv0);
    QFETCH(QString, cwd);
    QFETCH(QString, folder);
    QFETCH(QString, root);
    const std::string got = vexarelease::detail::folderOfProgram(argv0.toStdString());
    QCOMPARE(QString::fromStdString(got), folder);
    // programRoot is given the folder just computed, so each row checks both steps chained.
    QCOMPARE(QString::fromStdString(vexarelease::detail::programRoot(got, cwd.toStdString())),
             root);
}

void TestReleaseSetup::programRootFromWorkingDirectory()
{
    // Through the whole set-up: a bare program name takes the parent of the working folder.
    const QString work = m_dir.filePath("home/u/dist");
    QVERIFY(QDir().mkpath(work));
    const QString lsb = writeRelease("A\nDISTRIB_RELEASE=1.5\n");
    const QString saved = QDir::currentPath();
    // setUp derives the root from the working folder when argv[0] has no folder part, so the
    // working folder is changed just for the call and restored right after.
    QVERIFY(QDir::setCurrent(work));
    setUpWith({"current"}, lsb);
    QVERIFY(QDir::setCurrent(saved));

    // thisRunningAppDataPath stays empty because the bare name has no folder part. The root is the
    // parent of the working folder in absolute form, and qt_path is built on it with the fixed
    // 1.5.
    const QString parent = QFileInfo(m_dir.filePath("home/u")).absoluteFilePath() + "/";
    QCOMPARE(QString::fromStdString(OSRelease::thisRunningAppDataPath), QString());
    QCOMPARE(QString::fromStdString(OSRelease::vexaroot_path), parent);
    QCOMPARE(QString::fromStdString(OSRelease::qt_path), parent + "1.5/packages/qt/");
}

void TestReleaseSetup::folderValuesPerRelease_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<double>("release");
    QTest::addColumn<QString>("text");

    // text is how the release appears inside the apache and printcontrol paths.
    QTest::newRow("1.4") << QByteArray("DISTRIB_RELEASE=1.4") << 1.4 << "1.4";
    QTest::newRow("1.5") << QByteArray("DISTRIB_RELEASE=1.5") << 1.5 << "1.5";
    QTest::newRow("1.6") << QByteArray("DISTRIB_RELEASE=1.6") << 1.6 << "1.6";
    // 2.12 is no known release, so it takes the 1.5 values.
    QTest::newRow("none") << QByteArray("DISTRIB_RELEASE=2.12") << 1.5 << "1.5";
}

void TestReleaseSetup::folderValuesPerRelease()
{
    QFETCH(QByteArray, line);
    QFETCH(double, release);
    QFETCH(QString, text);
    const QString lsb = writeRelease("DISTRIB_ID=AstraLinuxSE\n" + line + "\n");
    // An unknown release still prints nothing during set-up, unlike a release file that cannot be
    // read.
    QCOMPARE(setUpWith({"/opt/x/bin/current"}, lsb), QByteArray());

    QCOMPARE(OSRelease::release, release);
    QCOMPARE(QString::fromStdString(OSRelease::releaseText()), text);
    QCOMPARE(OSRelease::appName, std::string("VeXA"));
    // thisRunningAppDataPath is the folder of argv[0] and vexaroot_path its parent, as in
    // folderOfProgram's absolute row. The local paths are fixed and do not depend on argv[0].
    QCOMPARE(OSRelease::thisRunningAppDataPath, std::string("/opt/x/bin"));
    QCOMPARE(OSRelease::localAppDistribPath, std::string("/opt/VeXA/"));
    QCOMPARE(OSRelease::localAppDataPath, std::string("/opt/VeXA/resources/VexaData/"));
    QCOMPARE(OSRelease::vexaroot_path, std::string("/opt/x/"));
    QCOMPARE(QString::fromStdString(OSRelease::apache_path),
             "/opt/VeXA/" + text + "/packages/apache/");
    QCOMPARE(QString::fromStdString(OSRelease::printCtl_path),
             "/opt/VeXA/" + text + "/packages/printcontrol/");
    // Fixed "1.5" whatever the release.
    QCOMPARE(OSRelease::qt_path, std::string("/opt/x/1.5/packages/qt/"));
}

void TestReleaseSetup::setUpResetsRunTimeValues()
{
    // Every value is first moved away from its default, so each comparison after setUp shows that
    // setUp rewrote it rather than keeping the previous value.
    PARAMS::userTableRowCount = 7;
    PARAMS::release = true;
    PARAMS::skip_user_audit_16 = true;
    PARAMS::vexa_build = "changed";
    OSRelease::SyState::installedSecurityUpdate = "20200722SE16";
    OSRelease::Hash::hashGottenFromHashfile = true;
    OSRelease::Hash::updISO_versions[1.5] = "from a file";

    setUpWith({"/opt/x/bin/current"}, writeRelease("A\nDISTRIB_RELEASE=1.5\n"));
    QCOMPARE(PARAMS::userTableRowCount, 2);
    QCOMPARE(PARAMS::release, false);
    QCOMPARE(PARAMS::skip_user_audit_16, false);
    QCOMPARE(PARAMS::vexa_build, std::string("201105.17m+"));
    QCOMPARE(OSRelease::SyState::installedSecurityUpdate, std::string("ОС БЕЗ ОБНОВЛЕНИЙ"));
    QCOMPARE(OSRelease::Hash::hashGottenFromHashfile, false);
    QCOMPARE(OSRelease::Hash::updISO_versions.at(1.5), std::string());
    // A size of 3 means the map holds only its fixed keys; the 1.5 entry set above is emptied, not
    // removed.
    QCOMPARE(OSRelease::Hash::updISO_versions.size(), std::size_t(3));
}

QTEST_GUILESS_MAIN(TestReleaseSetup)
#include "tst_release_setup.moc"
