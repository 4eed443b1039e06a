// The log and the data folder: line layouts, threshold, console before the set-up, fallback
// folder, start files, and writers in several threads.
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

#include <cstdlib>
#include <set>
#include <thread>

#include <sys/stat.h>

using releasetest::datePattern;
using releasetest::FdCapture;
using releasetest::isNormalLine;
using releasetest::lines;
using releasetest::Unprivileged;

namespace {

int mode(const QString& path)
{
    struct stat st{};
    return ::stat(path.toUtf8().constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Environment variable set for the lifetime of the object.
class EnvVar {
public:
    EnvVar(const char* name, const QByteArray& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        m_had = std::getenv(name) != nullptr;
        ::setenv(name, value.constData(), 1);
    }
    ~EnvVar()
    {
        if (m_had)
            ::setenv(m_name, m_old.constData(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had = false;
};

} // namespace

class TestLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartCreatesFolderAndFiles();
    void secondStartAppends();
    void normalLayoutAndThreshold();
    void debugLayout();
    void dateIsTheCurrentMinute();
    void consoleBeforeSetUp();
    void fallbackFolder_data();
    void fallbackFolder();
    void fallbackWithoutPermission();
    void fallbackImpossible();
    void concurrentWritersWriteWholeLines();
    void lostMessageReported();

private:
    QString setUpLog(const QString& dataFolder, QByteArray* console = nullptr);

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
    const QString data = m_dir->filePath("opt/VeXA/resources/VexaData/");
    const mode_t oldMask = ::umask(077);   // the folders get 0755 whatever the mask
    QByteArray console;
    const QString log = setUpLog(data, &console);
    ::umask(oldMask);

    for (const QString& folder : {m_dir->filePath("opt"), m_dir->filePath("opt/VeXA"),
                                  m_dir->filePath("opt/VeXA/resources"), data})
        QCOMPARE(mode(folder), 0755);
    QVERIFY(QFileInfo(data + "systate").isFile());
    QCOMPARE(QFileInfo(data + "systate").size(), qint64(0));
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
    QVERIFY(vexatest::writeFile(data + "systate", QByteArray("kept")));

    vexalog::reset();
    setUpLog(data);
    const QStringList got = lines(log);
    QCOMPARE(got.size(), 5);
    QVERIFY(isNormalLine(got[2], "INFO", "first run"));
    QVERIFY(isNormalLine(got[3], "INFO", "Файлы программы размещены по пути: " + data));
    QVERIFY(isNormalLine(got[4], "INFO", "APPLICATION STARTED!"));
    QCOMPARE(vexatest::readFile(data + "systate"), QByteArray("kept"));
}

void TestLog::normalLayoutAndThreshold()
{
    const QString log = setUpLog(m_dir->filePath("data/"));
    FdCapture err(2);
    VLOG_DEBUG("dropped");
    VLOG_INFO(std::string("info"));
    VLOG_ERROR("error text");
    VLOG_CRITICAL("crit");
    VLOG_INFO("two\nlines");
    VLOG_EXCEPTION("prefix: ", "OSError: details\n  at somewhere");
    QCOMPARE(err.finish(), QByteArray());   // after the set-up nothing goes to the console

    const QStringList got = lines(log).mid(2);
    QCOMPARE(got.size(), 8);
    QVERIFY(isNormalLine(got[0], "INFO", "info"));
    QVERIFY(isNormalLine(got[1], "ERROR", "error text"));
    QVERIFY(isNormalLine(got[2], "CRITICAL", "crit"));
    QVERIFY(isNormalLine(got[3], "INFO", "two"));
    QCOMPARE(got[4], QString("lines"));
    QVERIFY(isNormalLine(got[5], "ERROR", "prefix: "));
    QCOMPARE(got[6], QString("OSError: details"));
    QCOMPARE(got[7], QString("  at somewhere"));
}

void TestLog::debugLayout()
{
    PARAMS::debug = true;
    const QString log = setUpLog(m_dir->filePath("data/"));
    const int debugLine = __LINE__ + 1;
    VLOG_DEBUG("kept");
    const int infoLine = __LINE__ + 1;
    VLOG_INFO(QByteArray("info").toStdString());

    const QStringList got = lines(log);
    QCOMPARE(got.size(), 4);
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

void TestLog::dateIsTheCurrentMinute()
{
    const QString before = QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm");
    const QString log = setUpLog(m_dir->filePath("data/"));
    const QString after = QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm");
    const QString line = lines(log).value(1);
    QVERIFY2(line.startsWith("# INFO [" + before + "]") || line.startsWith("# INFO [" + after + "]"),
             qPrintable(line));
}

void TestLog::consoleBeforeSetUp()
{
    FdCapture err(2);
    FdCapture out(1);
    VLOG_DEBUG("debug dropped");
    VLOG_INFO("info dropped");
    VLOG_ERROR("ОШИБКА! e");
    VLOG_CRITICAL("c");
    VLOG_EXCEPTION("prefix: ", "details");
    QCOMPARE(out.finish(), QByteArray());
    QCOMPARE(err.finish(),
             QByteArray("ERROR:root:ОШИБКА! e\nCRITICAL:root:c\nERROR:root:prefix: \ndetails\n"));

    // The set-up takes effect all the same: later messages reach the file only.
    const QString log = setUpLog(m_dir->filePath("data/"));
    FdCapture err2(2);
    VLOG_ERROR("to the file");
    QCOMPARE(err2.finish(), QByteArray());
    QVERIFY(isNormalLine(lines(log).value(2), "ERROR", "to the file"));
}

void TestLog::fallbackFolder_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("error");

    QTest::newRow("data folder is a file") << "data" << "File exists";
    QTest::newRow("a parent is a file") << "parent" << "Not a directory";
    QTest::newRow("VeXA.log is a folder") << "log" << "Is a directory";
    QTest::newRow("systate is a folder") << "systate" << "Is a directory";
}

void TestLog::fallbackFolder()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, error);
    const QString home = m_dir->filePath("home");
    QVERIFY(QDir().mkpath(home));
    const EnvVar homeVar("HOME", home.toUtf8());

    QString data = m_dir->filePath("data/");
    if (obstacle == "data") {
        QVERIFY(vexatest::writeFile(m_dir->filePath("data"), QByteArray()));
    } else if (obstacle == "parent") {
        QVERIFY(vexatest::writeFile(m_dir->filePath("parent"), QByteArray()));
        data = m_dir->filePath("parent/VexaData/");
    } else {
        QVERIFY(QDir().mkpath(data + (obstacle == "log" ? "VeXA.log" : "systate")));
    }

    QByteArray console;
    setUpLog(data, &console);
    const QString fallback = home + "/VeXA/";
    const QStringList shown = QString::fromUtf8(console).split('\n');
    QCOMPARE(shown.size(), 3);
    QVERIFY2(shown[0].startsWith("ВНИМАНИЕ! Пути по умолчанию не созданы : " + m_dir->path()),
             qPrintable(shown[0]));
    QVERIFY2(shown[0].endsWith(": " + error), qPrintable(shown[0]));
    QCOMPARE(shown[1], "Файлы программы размещены по пути: " + fallback);

    QCOMPARE(mode(fallback), 0755);
    QVERIFY(!QFileInfo::exists(fallback + "systate"));
    const QStringList got = lines(fallback + "VeXA.log");
    QCOMPARE(got.size(), 2);
    QVERIFY(isNormalLine(got[0], "INFO", "Файлы программы размещены по пути: " + fallback));
    VLOG_INFO("later");
    QVERIFY(isNormalLine(lines(fallback + "VeXA.log").value(2), "INFO", "later"));
}

void TestLog::fallbackWithoutPermission()
{
    // A start without the right to create the data folder: the warning names the permission.
    const QString home = m_dir->filePath("home");
    QVERIFY(QDir().mkpath(home));
    QVERIFY(::chmod(home.toUtf8().constData(), 0777) == 0);
    QVERIFY(::chmod(m_dir->path().toUtf8().constData(), 0755) == 0);
    const EnvVar homeVar("HOME", home.toUtf8());
    const QString data = m_dir->filePath("opt/VeXA/resources/VexaData/");

    QByteArray console;
    {
        Unprivileged nobody;
        setUpLog(data, &console);
    }
    QVERIFY2(console.startsWith("ВНИМАНИЕ! Пути по умолчанию не созданы : " + m_dir->filePath("opt").toUtf8()
                                + ": Permission denied\n"),
             console.constData());
    QVERIFY(console.endsWith("Файлы программы размещены по пути: " + home.toUtf8() + "/VeXA/\n"));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("opt")));
    QCOMPARE(lines(home + "/VeXA/VeXA.log").size(), 2);
}

void TestLog::fallbackImpossible()
{
    // The home "folder" is a file: no warning, no start lines, and the error leaves.
    const QString home = m_dir->filePath("home");
    QVERIFY(vexatest::writeFile(home, QByteArray()));
    QVERIFY(vexatest::writeFile(m_dir->filePath("data"), QByteArray()));
    const EnvVar homeVar("HOME", home.toUtf8());

    FdCapture out(1);
    bool thrown = false;
    try {
        OSRelease::Logging_and_env(m_dir->filePath("data/").toStdString());
    } catch (const std::exception&) {
        thrown = true;
    }
    QCOMPARE(out.finish(), QByteArray());
    QVERIFY(thrown);
}

void TestLog::concurrentWritersWriteWholeLines()
{
    const QString log = setUpLog(m_dir->filePath("data/"));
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
        QCOMPARE(pad.size(), i % 10 == 0 ? 9000 : i % 50);
        QVERIFY(pad.isEmpty() || pad.count(QChar('a' + t)) == pad.size());
        QCOMPARE(i, next[t]++);   // each thread's lines in the order written
        QVERIFY(seen.insert(m.captured(1) + "-" + m.captured(2)).second);
    }
}

void TestLog::lostMessageReported()
{
    if (!QFileInfo::exists("/dev/full"))
        QSKIP("no /dev/full");
    vexalog::detail::open("/dev/full", false);
    FdCapture err(2);
    VLOG_INFO("lost");   // must not throw
    const QByteArray report = err.finish();
    QVERIFY2(report.contains("No space left on device"), report.constData());
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
