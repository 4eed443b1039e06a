// The log and the data folder: line layouts, threshold, escaped control characters, console
// before the set-up, fallback folder, start files, file mode and links, and writers in several
// threads.
#include "capture.h"
#include "support/sandbox.h"
#include "vexarelease/internal.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <thread>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using releasetest::datePattern;
using releasetest::FdCapture;
using releasetest::isNormalLine;
using releasetest::lines;

namespace {

// Returns the permission and special bits of path (st_mode masked with 07777), or -1 when stat
// fails, so a missing file never equals an expected mode such as 0600; stat follows a final link.
int mode(const QString& path)
{
    struct stat st{};
    return ::stat(path.toUtf8().constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Environment variable set for the lifetime of the object.
class EnvVar {
public:
    // Records whether name was set, and its old value, before setenv replaces it, so the
    // destructor can put back exactly the earlier state.
    EnvVar(const char* name, const QByteArray& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        m_had = std::getenv(name) != nullptr;
        ::setenv(name, value.constData(), 1);
    }
    // A variable that existed with an empty value is set back rather than removed, because m_had
    // decides and not whether m_old is empty.
    ~EnvVar()
    {
        if (m_had)
            ::setenv(m_name, m_old.constData(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Points at the caller's string, which must outlive the object; the tests pass literals.
    const char* m_name;
    QByteArray m_old;
    bool m_had = false;
};

// What a set-up run by the user nobody printed, and whether it threw.
struct NobodyRun {
    QByteArray console;
    // Starts true, so a run that never reached a child (a failed pipe) reads as a failure.
    bool thrown = true;
};

// OSRelease::Logging_and_env(data) in a child process whose user and group ids are all nobody's
// (the home fallback is a user's, never root's), then one message "later".
NobodyRun setUpAsNobody(const QString& data)
{
    // Flushes the parent's buffered stdout so the child does not inherit a copy of it and flush
    // that copy into the pipe.
    std::fflush(stdout);
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    // The child closes the read end and points descriptor 1 at the pipe, so everything it prints
    // reaches run.console.
    if (pid == 0) {
        ::close(out[0]);
        ::dup2(out[1], 1);
        // Supplementary groups go first, then the gid, then the uid, because once the uid is 65534
        // the earlier calls would be refused; exit code 3 is kept for this failure alone.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        // Any std::exception from the set-up or the message gives exit status 1, none gives 0;
        // _exit skips destructors and atexit handlers, so the flush just before it is what moves
        // buffered stdout into the pipe.
        int status = 0;
        try {
            OSRelease::Logging_and_env(data.toStdString());
            VLOG_INFO("later");
        } catch (const std::exception&) {
            status = 1;
        }
        std::fflush(stdout);
        ::_exit(status);
    }
    ::close(out[1]);
    NobodyRun run;
    char buf[4096];
    // Reads until end of file, which comes only once the child has exited and the parent has
    // closed its own write end; without that close the loop would never end.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        // A read cut short by a signal is retried; any other error stops the loop and keeps what
        // was read.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        run.console.append(buf, int(n));
    }
    ::close(out[0]);
    int status = -1;
    ::waitpid(pid, &status, 0);
    // Status 3 means the child could not become 65534, so nothing the test checks would mean
    // anything; qFatal stops the whole run instead of reporting a pass or fail.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        qFatal("the child could not become nobody");
    // Anything but a normal exit with 0, a signal included, counts as thrown.
    run.thrown = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return run;
}

} // namespace

// Each slot runs between init and cleanup, which both reset the logger and PARAMS::debug; init
// also gives the slot a fresh temporary folder, so no test sees another's log, settings or files.
class TestLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartCreatesFolderAndFiles();
    void secondStartAppends();
    void normalLayoutAndThreshold();
    void debugLayout();
    void controlCharactersEscaped_data();
    void controlCharactersEscaped();
    void createdOwnerOnly_data();
    void createdOwnerOnly();
    void existingModeNarrowed_data();
    void existingModeNarrowed();
    void neverThroughLink();
    void dateIsTheCurrentMinute();
    void consoleBeforeSetUp();
    void fallbackFolder_data();
    void fallbackFolder();
    void fallbackWithoutPermission();
    void fallbackImpossible();
    void concurrentWritersWriteWholeLines();
    void lostMessageReported();

private:
    // dataFolder must end with a slash, since the log path is formed by plain concatenation.
    QString setUpLog(const QString& dataFolder, QByteArray* console = nullptr);

    // Owned by the test: made in init and deleted in cleanup, which also removes the folder and
    // everything in it.
    QTemporaryDir* m_dir = nullptr;
};

void TestLog::init()
{
    vexalog::reset();
    PARAMS::debug = false;
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void TestLog::cleanup()
{
    vexalog::reset();
    PARAMS::debug = false;
    delete m_dir;
    m_dir = nullptr;
}

// Runs the set-up with descriptor 1 captured and hands the captured text back through console when
// one is given; returns the log path, e.g. ".../data/" gives ".../data/VeXA.log".
QString TestLog::setUpLog(const QString& dataFolder, QByteArray* console)
{
    FdCapture out(1);
    OSRelease::Logging_and_env(dataFolder.toStdString());
    const QByteArray text = out.finish();
    if (console)
        *console = text;
    return dataFolder + "VeXA.log";
}

void TestLog::firstStartCreatesFolderAndFiles()
{
    // None of the four folders below the temporary folder exist, so the set-up must create opt,
    // VeXA, resources and VexaData.
    const QString data = m_dir->filePath("opt/VeXA/resources/VexaData/");
    const mode_t oldMask = ::umask(077);   // the folders get 0755 whatever the mask
    QByteArray console;
    const QString log = setUpLog(data, &console);
    ::umask(oldMask);

    // Checks every folder that was created, not only the last one.
    for (const QString& folder : {m_dir->filePath("opt"), m_dir->filePath("opt/VeXA"),
                                  m_dir->filePath("opt/VeXA/resources"), data})
        QCOMPARE(mode(folder), 0755);
    QVERIFY(QFileInfo(data + "systate").isFile());
    // The first start leaves systate as an empty file.
    QCOMPARE(QFileInfo(data + "systate").size(), qint64(0));
    // The console gets only the path notice; the log gets that same notice followed by the start
    // line.
    QCOMPARE(console, "Файлы программы размещены по пути: " + data.toUtf8() + "\n");

    const QStringList got = lines(log);
    QCOMPARE(got.size(), 2);
    QVERIFY2(isNormalLine(got[0], "INFO", "Файлы программы размещены по пути: " + data),
             qPrintable(got[0]));
    QVERIFY2(isNormalLine(got[1], "INFO", "APPLICATION STARTED!"), qPrintable(got[1]));
}

void TestLog::secondStartAppends()
{
    const QString data = m_dir->filePath("data/");
    const QString log = setUpLog(data);
    VLOG_INFO("first run");
    // Puts text into systate so the second start can be shown to leave an existing systate alone.
    QVERIFY(vexatest::writeFile(data + "systate", QByteArray("kept")));

    // The reset stands for a new start of the program, so the second set-up opens the same log
    // again.
    vexalog::reset();
    setUpLog(data);
    const QStringList got = lines(log);
    // Two start lines from each start plus the one message give 2 + 1 + 2 = 5, with the new lines
    // after the old ones rather than in their place.
    QCOMPARE(got.size(), 5);
    QVERIFY(isNormalLine(got[2], "INFO", "first run"));
    QVERIFY(isNormalLine(got[3], "INFO", "Файлы программы размещены по пути: " + data));
    QVERIFY(isNormalLine(got[4], "INFO", "APPLICATION STARTED!"));
    QCOMPARE(vexatest::readFile(data + "systate"), QByteArray("kept"));
}

void TestLog::normalLayoutAndThreshold()
{
    const QString log = setUpLog(m_dir->filePath("data/"));
    // Capturing begins only after the set-up, so only the messages below are checked.
    FdCapture err(2);
    // Dropped because PARAMS::debug is still false, as init left it.
    VLOG_DEBUG("dropped");
    VLOG_INFO(std::string("info"));
    VLOG_ERROR("error text");
    VLOG_CRITICAL("crit");
    VLOG_INFO("two\nlines");
    VLOG_INFO("ends with a line break\n");
    // An exception logs its prefix as one ERROR line and its details as a line of their own.
    VLOG_EXCEPTION("prefix: ", "OSError: details\n  at somewhere");
    QCOMPARE(err.finish(), QByteArray());   // after the set-up nothing goes to the console

    // mid(2) skips the path notice and the start line.
    const QStringList got = lines(log).mid(2);
    // Six messages reach the file, but the test expects the trailing line break of the fifth to
    // end its line and leave the empty got[5], and the exception to take two lines: 5 + 1 + 2 = 8.
    QCOMPARE(got.size(), 8);
    QVERIFY(isNormalLine(got[0], "INFO", "info"));
    QVERIFY(isNormalLine(got[1], "ERROR", "error text"));
    QVERIFY(isNormalLine(got[2], "CRITICAL", "crit"));
    // An inner line break is written as a backslash and an n, so one message stays one line.
    QVERIFY(isNormalLine(got[3], "INFO", "two\\nlines"));
    QVERIFY(isNormalLine(got[4], "INFO", "ends with a line break"));
    QCOMPARE(got[5], QString());
    QVERIFY(isNormalLine(got[6], "ERROR", "prefix: "));
    // The details line carries no level or date, and its inner line break is escaped as well.
    QCOMPARE(got[7], QString("OSError: details\\n  at somewhere"));
}

void TestLog::debugLayout()
{
    PARAMS::debug = true;
    const QString log = setUpLog(m_dir->filePath("data/"));
    // __LINE__ + 1 is the line of the next statement, which the debug layout prints between angle
    // brackets; putting anything between these two lines breaks the match.
    const int debugLine = __LINE__ + 1;
    VLOG_DEBUG("kept");
    const int infoLine = __LINE__ + 1;
    VLOG_INFO(QByteArray("info").toStdString());

    const QStringList got = lines(log);
    // Path notice, start line, the kept debug message and the info: 4.
    QCOMPARE(got.size(), 4);
    // The debug layout is "# LEVEL date <line> text" with one trailing blank; got[0], the path
    // notice, is not checked here.
    const QRegularExpression start(QRegularExpression::anchoredPattern(
        "# INFO " + datePattern + R"( <\d+> APPLICATION STARTED! )"));
    QVERIFY2(start.match(got[1]).hasMatch(), qPrintable(got[1]));
    const QRegularExpression debug(QRegularExpression::anchoredPattern(
        QString("# DEBUG %1 <%2> kept ").arg(datePattern).arg(debugLine)));
    QVERIFY2(debug.match(got[2]).hasMatch(), qPrintable(got[2]));
    const QRegularExpression info(QRegularExpression::anchoredPattern(
        QString("# INFO %1 <%2> info ").arg(datePattern).arg(infoLine)));
    QVERIFY2(info.match(got[3]).hasMatch(), qPrintable(got[3]));
}

// Each row pairs a raw message with the bytes expected in the log: control bytes become \n, \r, \t
// or \xNN, while printable UTF-8, a backslash already in the text and a byte that is not valid
// UTF-8 are written unchanged.
void TestLog::controlCharactersEscaped_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("written");

    // Text after the line break that looks like a dated start line stays inside the one message
    // line.
    QTest::newRow("a forged line after a line break")
        << QByteArray("name\n# INFO [01.01.2026 00:00]  APPLICATION STARTED!")
        << QByteArray("name\\n# INFO [01.01.2026 00:00]  APPLICATION STARTED!");
    QTest::newRow("carriage return, tab, bell, DEL")
        << QByteArray("a\rb\tc\ad\x7f") << QByteArray("a\\rb\\tc\\x07d\\x7f");
    // The C1 control is two bytes in UTF-8 and both are escaped; the literal is split after \x9b
    // because a hex escape would otherwise swallow the digits that follow.
    QTest::newRow("terminal escape sequences, C0 and C1")
        << QByteArray("\x1b[2J\xc2\x9b" "31m") << QByteArray("\\x1b[2J\\xc2\\x9b" "31m");
    QTest::newRow("line breaks before the end")
        << QByteArray("\n\nforged") << QByteArray("\\n\\nforged");
    // The length 3 keeps the NUL; built from the literal alone the array would stop at "a".
    QTest::newRow("a NUL byte") << QByteArray("a\0b", 3) << QByteArray("a\\x00b");
    QTest::newRow("UTF-8 text, a backslash and a stray byte kept")
        << QByteArray("Пользователь «ДСП» ✓ 😀 C:\\n \xff") << QByteArray("Пользователь «ДСП» ✓ 😀 C:\\n \xff");
}

void TestLog::controlCharactersEscaped()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, written);
    // Every row is checked in both layouts, each with its own data folder so the two logs never
    // mix.
    for (const bool debug : {false, true}) {
        // Reset between passes so the second set-up opens its own log with the new debug flag.
        vexalog::reset();
        PARAMS::debug = debug;
        const QString data = m_dir->filePath(debug ? "debug/" : "normal/");
        setUpLog(data);
        VLOG_INFO(message.toStdString());
        VLOG_EXCEPTION(message.toStdString(), message.toStdString());
        const QByteArray text = vexatest::readFile(data + "VeXA.log");
        const QList<QByteArray> got = text.split('\n');
        // split keeps the empty piece after the final line break; any extra piece would mean a
        // break was written unescaped.
        QCOMPARE(got.size(), 2 + 3 + 1);   // start lines, message, exception with its details, end
        // The normal layout ends with two blanks after the date's bracket and then the text; the
        // debug layout ends with "> ", the text and one blank.
        const QByteArray shown = debug ? "> " + written + " " : "]  " + written;
        QVERIFY2(got[2].startsWith("# INFO [") && got[2].endsWith(shown), got[2].constData());
        QVERIFY2(got[3].startsWith("# ERROR [") && got[3].endsWith(shown), got[3].constData());
        // The details line is the escaped text alone, with no layout around it.
        QCOMPARE(got[4], written);
        QCOMPARE(got[5], QByteArray());
    }
}

void TestLog::createdOwnerOnly_data()
{
    QTest::addColumn<bool>("debug");
    QTest::newRow("normal run") << false;
    QTest::newRow("debug run") << true;
}

void TestLog::createdOwnerOnly()
{
    // The debug log holds listings of the protected tree: nobody else reads it, whatever the mask.
    QFETCH(bool, debug);
    PARAMS::debug = debug;
    // With the mask at 0, the mask narrows nothing, so a 0600 result must come from the logger.
    const mode_t oldMask = ::umask(0);
    const QString log = setUpLog(m_dir->filePath("data/"));
    const QString other = m_dir->filePath("other.log");
    // Calling open directly on a second path shows the owner-only rule holds for a log opened
    // outside the set-up too.
    vexalog::detail::open(other.toStdString(), debug);
    ::umask(oldMask);
    QCOMPARE(mode(log), 0600);
    QCOMPARE(mode(other), 0600);
}

// before is the mode the old log is written with, after the mode expected once the program has
// opened it.
void TestLog::existingModeNarrowed_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("ours"); // else the user nobody's
    QTest::addColumn<int>("after");
    // Wider modes are narrowed to 0600; a narrower mode is left as it is, and so is the mode of a
    // file owned by another uid.
    QTest::newRow("an older version's 0644") << 0644 << true << 0600;
    QTest::newRow("0666") << 0666 << true << 0600;
    QTest::newRow("group-readable 0640") << 0640 << true << 0600;
    QTest::newRow("narrower 0400 stays") << 0400 << true << 0400;
    QTest::newRow("another user's stays") << 0644 << false << 0644;
}

// A log that exists with more than owner-only rights gets them when the program opens it; its
// lines stay.
void TestLog::existingModeNarrowed()
{
    QFETCH(int, before);
    QFETCH(bool, ours);
    QFETCH(int, after);
    const QString data = m_dir->filePath("data/");
    QVERIFY(QDir().mkpath(data));
    const QString log = data + "VeXA.log";
    // The third argument gives the file its starting mode; this earlier line must survive the
    // open.
    QVERIFY(vexatest::writeFile(log, QByteArray("# INFO [01.01.2020 10:00] - earlier run\n"), before));
    // Changing the owner to 65534 needs a root run; it makes the log another user's.
    if (!ours)
        QCOMPARE(::chown(log.toUtf8().constData(), 65534, 65534), 0);

    setUpLog(data);
    VLOG_INFO("after");

    QCOMPARE(mode(log), after);
    const QStringList got = lines(log);
    // The old line, the two start lines and "after": 4.
    QCOMPARE(got.size(), 4);
    QCOMPARE(got.first(), QStringLiteral("# INFO [01.01.2020 10:00] - earlier run"));
    QVERIFY2(isNormalLine(got.last(), "INFO", "after"), qPrintable(got.last()));
}

void TestLog::neverThroughLink()
{
    const QString victim = m_dir->filePath("victim");
    QVERIFY(vexatest::writeFile(victim, QByteArray("root:x:0:0::/root:/bin/bash\n")));
    const QString log = m_dir->filePath("VeXA.log");
    // Makes log a symbolic link to victim, so any write through it would land in victim.
    QVERIFY(QFile::link(victim, log));
    bool thrown = false;
    // open is expected to throw rather than follow the link.
    try {
        vexalog::detail::open(log.toStdString(), false);
    } catch (const std::runtime_error& e) {
        // Counts only a runtime_error carrying the strerror text of ELOOP; any other exception
        // type escapes and fails the slot.
        thrown = QByteArray(e.what()).contains("Too many levels of symbolic links");
    }
    QVERIFY(thrown);
    // After the refused open, the test expects errors to go to descriptor 2 in the console layout
    // LEVEL:root:text.
    FdCapture err(2);
    VLOG_ERROR("not through the link");
    QCOMPARE(err.finish(), QByteArray("ERROR:root:not through the link\n"));
    // Victim's text is unchanged, so nothing was written through the link.
    QCOMPARE(vexatest::readFile(victim), QByteArray("root:x:0:0::/root:/bin/bash\n"));
}

void TestLog::dateIsTheCurrentMinute()
{
    // The minute is read before and after the set-up and the start line may carry either, so a
    // minute turning over during the set-up does not fail the test.
    const QString before = QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm");
    const QString log = setUpLog(m_dir->filePath("data/"));
    const QString after = QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm");
    // value(1) gives an empty string when there is no second line, which fails the check instead
    // of crashing.
    const QString line = lines(log).value(1);
    QVERIFY2(line.startsWith("# INFO [" + before + "]") || line.startsWith("# INFO [" + after + "]"),
             qPrintable(line));
}

void TestLog::consoleBeforeSetUp()
{
    // Both descriptors are captured before any set-up; init's reset leaves the logger with no
    // file.
    FdCapture err(2);
    FdCapture out(1);
    VLOG_DEBUG("debug dropped");
    VLOG_INFO("info dropped");
    VLOG_ERROR("ОШИБКА! e");
    VLOG_CRITICAL("c");
    VLOG_EXCEPTION("prefix: ", "details");
    // Before the set-up, DEBUG and INFO are dropped and nothing reaches descriptor 1.
    QCOMPARE(out.finish(), QByteArray());
    // An exception prints its prefix line and then the details bare.
    QCOMPARE(err.finish(),
             QByteArray("ERROR:root:ОШИБКА! e\nCRITICAL:root:c\nERROR:root:prefix: \ndetails\n"));

    // The set-up takes effect all the same: later messages reach the file only.
    const QString log = setUpLog(m_dir->filePath("data/"));
    // A fresh capture, so the earlier one's text plays no part in this check.
    FdCapture err2(2);
    VLOG_ERROR("to the file");
    QCOMPARE(err2.finish(), QByteArray());
    // value(2) is the first line after the path notice and the start line.
    QVERIFY(isNormalLine(lines(log).value(2), "ERROR", "to the file"));
}

// Each obstacle makes the default data folder unusable in its own way and is paired with the
// strerror text the warning must end with.
void TestLog::fallbackFolder_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("error");

    QTest::newRow("data folder is a file") << "data" << "File exists";
    QTest::newRow("a parent is a file") << "parent" << "Not a directory";
    QTest::newRow("VeXA.log is a folder") << "log" << "Is a directory";
    QTest::newRow("systate is a folder") << "systate" << "Is a directory";
    QTest::newRow("VeXA.log is a link") << "link" << "Too many levels of symbolic links";
}

// The set-ups of a user run in a child process as nobody: root never takes HOME.
void TestLog::fallbackFolder()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, error);
    // 0755 lets the child running as 65534 pass through the temporary folder; home is made 0777 so
    // that user can create VeXA inside it.
    QVERIFY(::chmod(m_dir->path().toUtf8().constData(), 0755) == 0);
    const QString home = m_dir->filePath("home");
    QVERIFY(QDir().mkpath(home));
    QVERIFY(::chmod(home.toUtf8().constData(), 0777) == 0);
    // HOME names the test's home until homeVar goes out of scope at the end of the slot.
    const EnvVar homeVar("HOME", home.toUtf8());

    QString data = m_dir->filePath("data/");
    const QString victim = m_dir->filePath("victim");
    const QByteArray victimText = "writable by everyone\n";
    // The victim is writable by everyone, so in the link row only the program's refusal keeps it
    // unchanged, not the file's mode.
    QVERIFY(vexatest::writeFile(victim, victimText, 0666));
    if (obstacle == "data") {
        QVERIFY(vexatest::writeFile(m_dir->filePath("data"), QByteArray()));
    } else if (obstacle == "parent") {
        QVERIFY(vexatest::writeFile(m_dir->filePath("parent"), QByteArray()));
        // data now lies under a regular file, so creating it fails with ENOTDIR.
        data = m_dir->filePath("parent/VexaData/");
    } else {
        QVERIFY(QDir().mkpath(data));
        // 0777 lets the child reach the obstacle inside, so the error it meets is the obstacle's
        // and not a permission error.
        QVERIFY(::chmod(data.toUtf8().constData(), 0777) == 0);
        if (obstacle == "link")
            QVERIFY(QFile::link(victim, data + "VeXA.log"));
        else
            QVERIFY(QDir().mkpath(data + (obstacle == "log" ? "VeXA.log" : "systate")));
    }

    // With a zero mask, the 0755 and 0600 checked below come from the program, not from the mask.
    const mode_t oldMask = ::umask(0);
    const NobodyRun run = setUpAsNobody(data);
    ::umask(oldMask);
    // The set-up must succeed by falling back to the home folder.
    QVERIFY(!run.thrown);
    const QString fallback = home + "/VeXA/";
    const QStringList shown = QString::fromUtf8(run.console).split('\n');
    // Warning, path notice and the empty piece after the final line break: 3; "later" goes only to
    // the file.
    QCOMPARE(shown.size(), 3);
    // The warning names a path under the temporary folder and ends with the row's error text.
    QVERIFY2(shown[0].startsWith("ВНИМАНИЕ! Пути по умолчанию не созданы : " + m_dir->path()),
             qPrintable(shown[0]));
    QVERIFY2(shown[0].endsWith(": " + error), qPrintable(shown[0]));
    QCOMPARE(shown[1], "Файлы программы размещены по пути: " + fallback);

    QCOMPARE(mode(fallback), 0755);
    QCOMPARE(mode(fallback + "VeXA.log"), 0600);
    // The fallback folder gets no systate.
    QVERIFY(!QFileInfo::exists(fallback + "systate"));
    const QStringList got = lines(fallback + "VeXA.log");
    // Path notice, start line and "later": 3; got[1], the start line, is not checked.
    QCOMPARE(got.size(), 3);
    QVERIFY(isNormalLine(got[0], "INFO", "Файлы программы размещены по пути: " + fallback));
    QVERIFY(isNormalLine(got[2], "INFO", "later"));
    QCOMPARE(vexatest::readFile(victim), victimText);
}

void TestLog::fallbackWithoutPermission()
{
    // A start without the right to create the data folder: the warning names the permission.
    const QString home = m_dir->filePath("home");
    QVERIFY(QDir().mkpath(home));
    QVERIFY(::chmod(home.toUtf8().constData(), 0777) == 0);
    // The temporary folder is 0755 and not 65534's, so that user can enter it but not create opt:
    // the first folder the set-up tries fails with EACCES.
    QVERIFY(::chmod(m_dir->path().toUtf8().constData(), 0755) == 0);
    const EnvVar homeVar("HOME", home.toUtf8());
    const QString data = m_dir->filePath("opt/VeXA/resources/VexaData/");

    const NobodyRun run = setUpAsNobody(data);
    QVERIFY(!run.thrown);
    // The warning names opt, the first folder that could not be made, not the full data path.
    QVERIFY2(run.console.startsWith("ВНИМАНИЕ! Пути по умолчанию не созданы : " + m_dir->filePath("opt").toUtf8()
                                    + ": Permission denied\n"),
             run.console.constData());
    QVERIFY(run.console.endsWith("Файлы программы размещены по пути: " + home.toUtf8() + "/VeXA/\n"));
    // The refused default leaves no folder behind.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("opt")));
    // The fallback log holds the path notice, the start line and "later".
    QCOMPARE(lines(home + "/VeXA/VeXA.log").size(), 3);
}

void TestLog::fallbackImpossible()
{
    // The home "folder" is a file: no warning, no start lines, and the error leaves.
    QVERIFY(::chmod(m_dir->path().toUtf8().constData(), 0755) == 0);
    const QString home = m_dir->filePath("home");
    // home is a regular file, so home/VeXA cannot be made either.
    QVERIFY(vexatest::writeFile(home, QByteArray()));
    // data is a file too, so the default fails before the fallback is tried.
    QVERIFY(vexatest::writeFile(m_dir->filePath("data"), QByteArray()));
    const EnvVar homeVar("HOME", home.toUtf8());

    const NobodyRun run = setUpAsNobody(m_dir->filePath("data/"));
    // The test expects no warning and no path notice at all when the fallback fails as well.
    QCOMPARE(run.console, QByteArray());
    // The error leaves the set-up, so the child exits with status 1.
    QVERIFY(run.thrown);
}

void TestLog::concurrentWritersWriteWholeLines()
{
    const QString log = setUpLog(m_dir->filePath("data/"));
    // 8 threads of 300 messages each give 2400 lines after the two start lines.
    constexpr int threads = 8;
    constexpr int perThread = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                // Every tenth message is longer than a pipe buffer.
                const std::string pad(i % 10 == 0 ? 9000 : i % 50, char('a' + t));
                VLOG_INFO("T" + std::to_string(t) + "-" + std::to_string(i) + " " + pad);
            }
        });
    }
    for (std::thread& w : workers)
        w.join();

    const QStringList got = lines(log).mid(2);
    QCOMPARE(got.size(), threads * perThread);
    // The normal layout puts two blanks before the text; [a-h]* matches the padding of any of the
    // 8 threads.
    const QRegularExpression re(QRegularExpression::anchoredPattern(
        "# INFO " + datePattern + R"(  T(\d)-(\d+) ([a-h]*))"));
    std::set<QString> seen;
    std::vector<int> next(threads, 0);
    for (const QString& line : got) {
        const QRegularExpressionMatch m = re.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line.left(200)));
        const int t = m.captured(1).toInt();
        const int i = m.captured(2).toInt();
        const QString pad = m.captured(3);
        // The exact length shows no line was cut short or had other bytes inside it.
        QCOMPARE(pad.size(), i % 10 == 0 ? 9000 : i % 50);
        // Every padding letter is this thread's own, so no other thread's bytes were mixed in.
        QVERIFY(pad.isEmpty() || pad.count(QChar('a' + t)) == pad.size());
        // next[t] counts up from 0, so a missing, repeated or reordered line of a thread fails
        // here.
        QCOMPARE(i, next[t]++);   // each thread's lines in the order written
        // The thread-index pair must be new; with the count of 2400 this shows each message
        // appears exactly once.
        QVERIFY(seen.insert(m.captured(1) + "-" + m.captured(2)).second);
    }
}

void TestLog::lostMessageReported()
{
    if (!QFileInfo::exists("/dev/full"))
        QSKIP("no /dev/full");
    // /dev/full can be opened but every write to it fails with ENOSPC, so the message cannot be
    // stored.
    vexalog::detail::open("/dev/full", false);
    FdCapture err(2);
    VLOG_INFO("lost");   // must not throw
    const QByteArray report = err.finish();
    // The lost message is expected to be reported on descriptor 2 with the strerror text of
    // ENOSPC.
    QVERIFY2(report.contains("No space left on device"), report.constData());
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
