// The start-up in process, as the launcher calls it, with a user who presses "X" once the event
// loop runs; the start without a display in a process of its own. Sandbox only: it makes
// accounts, data folders and screens.
#include "frame/appwindows.h"
#include "frame/basewindowframe.h"
#include "frame/middlewindow.h"
#include "options/optionswindow.h"
#include "startup.h"
#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"
#include "vexaui/pushbutton.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

const QString dataFolder = QStringLiteral("/opt/VeXA/resources/VexaData/");

// What the test saw while the program ran.
struct Seen {
    bool appCreated = false;
    QList<QStringList> levelToolBeforeApp;   // the level tool's calls when the application was made
    QStringList logBeforeApp;
    bool loopRan = false;
    bool paintedAlone = false;   // the start window painted before the other windows existed
    bool timerBeforeWindows = false;
    QPoint startAt;
    QSize startSize;
    QSize screen;
    bool startShown = false;
    bool middleHidden = false;
    bool finishHidden = false;
    QRect finishGeometry;
    bool optionsHidden = false;
    QPoint optionsAt;   // after "Ω" on the start window
};

Seen seen;
std::function<void()> whileTheLoopRuns;
QString logFolderOfRun = dataFolder;

// Notes a paint of the start window while the middle, finish and options windows do not exist.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && Start_window && watched == Start_window.data() && !Middle_window &&
            !Finish_window && !Options_Window)
            seen.paintedAlone = true;
        return false;
    }
};

// Runs from the application object's constructor: the moment the object comes to exist.
void applicationMade()
{
    static PaintWatch paintWatch;
    QCoreApplication::instance()->installEventFilter(&paintWatch);
    // A timer that is due at once: it must not run before every window exists.
    QTimer::singleShot(1, QCoreApplication::instance(), [] { seen.timerBeforeWindows = !Options_Window; });
    seen.appCreated = true;
    seen.levelToolBeforeApp = vexatest::journalCalls(QStringLiteral("pdpl-user")) +
                              vexatest::journalCalls(QStringLiteral("pdp-ulbls"));
    seen.logBeforeApp =
        vexatest::readTextFile(logFolderOfRun + "VeXA.log").split('\n', Qt::SkipEmptyParts);
    // Runs once the event loop runs (a timer: the start window's first paint handles no timer).
    QTimer::singleShot(2, QCoreApplication::instance(), [] {
        seen.loopRan = true;
        if (Start_window) {
            seen.startAt = Start_window->pos();
            seen.startSize = Start_window->size();
            seen.startShown = Start_window->isVisible();
        }
        seen.middleHidden = Middle_window && !Middle_window->isVisible();
        seen.finishHidden = Finish_window && !Finish_window->isVisible();
        if (Finish_window)
            seen.finishGeometry = Finish_window->geometry();
        seen.optionsHidden = qobject_cast<OptionsWindow *>(Options_Window.data()) && Options_Window->isHidden();
        if (Start_window && Options_Window) {
            QTest::mouseClick(Start_window->Button_Options_B, Qt::LeftButton);
            if (Options_Window->isVisible())
                seen.optionsAt = Options_Window->pos();
        }
        seen.screen = QGuiApplication::primaryScreen()->size();
        if (whileTheLoopRuns)
            whileTheLoopRuns();
    });
}

// A user presses "X" on the start window.
void pressClose()
{
    QTest::mouseClick(Start_window->Button_Close_app, Qt::LeftButton);
}

int startProgram()
{
    seen = Seen();
    char name[] = "current";
    char *argv[] = {name, nullptr};
    return vexa_gui_main(1, argv);
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString accountOfUid1000()
{
    QProcess getent;
    getent.start(QStringLiteral("getent"), {QStringLiteral("passwd"), QStringLiteral("1000")});
    getent.waitForFinished(-1);
    return QString::fromUtf8(getent.readAllStandardOutput()).section(QLatin1Char(':'), 0, 0);
}

QStringList logLines(const QString &folder)
{
    return vexatest::readTextFile(folder + "VeXA.log").split('\n');
}

// An Xvfb of one screen, on the first free display number, while it lives.
class Screen {
public:
    explicit Screen(QSize size)
    {
        for (m_number = 50; QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(m_number)) ||
                            QFileInfo::exists(socket());
             ++m_number) {
        }
        m_server.start(QStringLiteral("Xvfb"),
                       {display(), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        for (int i = 0; i < 1200 && !QFileInfo::exists(socket())
                        && m_server.state() != QProcess::NotRunning; ++i)
            m_server.waitForFinished(50);
    }
    ~Screen()
    {
        m_server.terminate();
        m_server.waitForFinished();
    }
    bool ready() const { return QFileInfo::exists(socket()); }
    QString display() const { return QStringLiteral(":%1").arg(m_number); }

private:
    QString socket() const { return QStringLiteral("/tmp/.X11-unix/X%1").arg(m_number); }
    int m_number = 50;
    QProcess m_server;
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startAndClose_data();
    void startAndClose();
    void centring_data();
    void centring();
    void noDisplay();

private:
    QString m_levelTool;
    QStringList m_users;
};

void TestStartup::initTestCase()
{
    vexatest::requireSandbox();
    // The start window reads the closed software environment's state when it is shown.
    for (const char *state : {"/sys/digsig/enforce", "/sys/digsig/elf_mode"})
        QVERIFY(vexatest::writeFile(QString::fromLatin1(state), "0\n"));
    char name[] = "current";
    char *argv[] = {name, nullptr};
    vexarelease::setUp(1, argv);
    qAddPreRoutine(applicationMade);
    m_levelTool = vexatest::sandboxRelease() == QLatin1String("1.4") ? QStringLiteral("pdp-ulbls")
                                                                     : QStringLiteral("pdpl-user");
    // Two ordinary accounts whose levels the start reads.
    m_users = QStringList{QStringLiteral("vexa_user1"), QStringLiteral("vexa_user2")};
    QVERIFY(run("useradd", {"-u", "1001", "-M", "--", m_users[0]}));
    QVERIFY(run("useradd", {"-u", "2500", "-M", "--", m_users[1]}));
    if (accountOfUid1000().isEmpty())
        QVERIFY(run("useradd", {"-u", "1000", "-M", "--", "vexa_admin"}));
}

void TestStartup::init()
{
    vexatest::resetStandins();
    vexalog::reset();
    QDir("/opt/VeXA").removeRecursively();
    QFile::remove("/opt/VeXA");
    QDir("/root/VeXA").removeRecursively();
    whileTheLoopRuns = pressClose;
}

void TestStartup::cleanup()
{
    whileTheLoopRuns = nullptr;
    QFile::remove("/opt/VeXA");
    vexalog::reset();
}

void TestStartup::startAndClose_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("logFolder");
    QTest::addColumn<QString>("errorLine");
    QTest::addColumn<bool>("levelsRead");

    QTest::newRow("plain start") << "" << dataFolder << "" << true;
    // The shared data leaves the administrator's name empty; the start goes on.
    QTest::newRow("no account with user id 1000") << "no uid 1000" << dataFolder << "" << true;
    QTest::newRow("data folder cannot be made") << "data folder" << "/root/VeXA/" << "" << true;
    QTest::newRow("line of /etc/passwd not in UTF-8")
        << "odd passwd" << dataFolder
        << "ОШИБКА!: Инициализация текущих пользователей passwd: файл не является текстом UTF-8: /etc/passwd" << false;
    QTest::newRow("read-only /etc/passwd")
        << "read-only passwd" << dataFolder
        << "ОШИБКА!: Инициализация текущих пользователей passwd: не удалось открыть файл для изменения /etc/passwd" << false;
}

void TestStartup::startAndClose()
{
    QFETCH(QString, change);
    QFETCH(QString, logFolder);
    QFETCH(QString, errorLine);
    QFETCH(bool, levelsRead);

    const QByteArray passwd = vexatest::readFile("/etc/passwd");
    if (change == QLatin1String("no uid 1000"))
        QVERIFY(run("userdel", {"--", accountOfUid1000()}));
    if (change == QLatin1String("data folder"))
        QVERIFY(vexatest::writeFile("/opt/VeXA", QByteArray("a file where the folder belongs")));
    if (change == QLatin1String("odd passwd"))
        QVERIFY(vexatest::writeFile("/etc/passwd", "x\xff\xfe:x:1500:1500::/:/bin/sh\n" + passwd, 0644));
    if (change == QLatin1String("read-only passwd")) {
        QVERIFY(run("mount", {"--bind", "/etc/passwd", "/etc/passwd"}));
        QVERIFY(run("mount", {"-o", "remount,ro,bind", "/etc/passwd"}));
    }

    logFolderOfRun = logFolder;
    const int status = startProgram();
    logFolderOfRun = dataFolder;

    if (change == QLatin1String("read-only passwd"))
        QVERIFY(run("umount", {"/etc/passwd"}));
    if (change == QLatin1String("odd passwd"))
        QVERIFY(vexatest::writeFile("/etc/passwd", passwd, 0644));
    if (change == QLatin1String("no uid 1000")) {
        QVERIFY(MainData::privilegedUserName.isEmpty());
        QVERIFY(run("useradd", {"-u", "1000", "-M", "--", "vexa_admin"}));
    } else {
        QCOMPARE(MainData::privilegedUserName, accountOfUid1000());
    }

    QCOMPARE(status, 0);
    QVERIFY(seen.appCreated);
    QVERIFY(seen.loopRan);
    // The users' levels were read before the application object existed.
    QList<QStringList> expectedCalls;
    if (levelsRead)
        for (const QString &user : m_users)
            expectedCalls << QStringList{m_levelTool, user};
    QCOMPARE(seen.levelToolBeforeApp, expectedCalls);
    QCOMPARE(vexatest::journalCalls(m_levelTool), expectedCalls);

    QVERIFY(seen.startShown);
    QVERIFY(seen.paintedAlone);
    QVERIFY(!seen.timerBeforeWindows);
    QCOMPARE(seen.startSize, QSize(750, 615));
    QCOMPARE(seen.startAt, QPoint(25, -7));   // the offscreen screen is 800 x 600
    QVERIFY(seen.middleHidden);
    // The finish window waits hidden at the start window's place.
    QVERIFY(seen.finishHidden);
    QCOMPARE(seen.finishGeometry, QRect(seen.startAt, seen.startSize));
    QVERIFY(seen.optionsHidden);
    QCOMPARE(seen.optionsAt, seen.startAt);
    // The windows are gone with the start-up.
    QVERIFY(!Start_window);
    QVERIFY(!Finish_window);
    QVERIFY(!Options_Window);
    QVERIFY(!Middle_window);
    QVERIFY(!QCoreApplication::instance());

    const QStringList lines = logLines(logFolder);
    QVERIFY2(lines.size() >= 4, qPrintable(lines.join('\n')));
    QVERIFY2(lines[0].endsWith(QStringLiteral("]  Файлы программы размещены по пути: ") + logFolder),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(QStringLiteral("]  APPLICATION STARTED!")), qPrintable(lines[1]));
    QVERIFY2(lines[lines.size() - 3].endsWith(QStringLiteral("]  APPLICATION FINISHED!")),
             qPrintable(lines.join('\n')));
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList{QString(), QString()}));
    // The log as it stood when the application object was made: the start lines and the users.
    QCOMPARE(seen.logBeforeApp.mid(0, 2), lines.mid(0, 2));
    if (errorLine.isEmpty()) {
        // Without the install folder the update window's image search fails, as it should.
        QStringList errors = lines.filter(QStringLiteral("ОШИБКА"));
        if (!QFileInfo(QStringLiteral("/opt/VeXA/")).isDir())
            errors = errors.filter(QRegularExpression(QStringLiteral("^(?!.*Поиск образа обновлений)")));
        QVERIFY2(errors.isEmpty(), qPrintable(lines.join('\n')));
    } else {
        QVERIFY2(seen.logBeforeApp.last().contains(errorLine), qPrintable(seen.logBeforeApp.join('\n')));
    }
}

void TestStartup::centring_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("expected");
    // Each half drops its fraction toward zero: 232.5 gives 232 and -67.5 gives -67.
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << QPoint(585, 232);
    QTest::newRow("1366 x 768") << QSize(1366, 768) << QPoint(308, 76);
    QTest::newRow("640 x 480") << QSize(640, 480) << QPoint(-55, -67);
}

void TestStartup::centring()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, expected);

    Screen xvfb(screen);
    QVERIFY2(xvfb.ready(), "Xvfb did not start within a minute");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", xvfb.display().toUtf8());
    // The windows need no OpenGL; the GL driver would leave a buffer behind at every close.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    const int status = startProgram();
    qputenv("QT_QPA_PLATFORM", platform);
    qunsetenv("DISPLAY");
    qunsetenv("QT_XCB_GL_INTEGRATION");

    QCOMPARE(status, 0);
    QCOMPARE(seen.screen, screen);
    QCOMPARE(seen.startAt, expected);
    QVERIFY(seen.startShown);
}

void TestStartup::noDisplay()
{
    // Qt gives up making the application object without a display; the start ends with status
    // 1 and the toolkit's message instead of an abort and a core file.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VEXA_CURRENT), QStringList());
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QByteArray errors = program.readAllStandardError();
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(errors.contains("could not connect to display"), errors.constData());
    QVERIFY2(errors.contains("no Qt platform plugin could be initialized"), errors.constData());
    const QString log = vexatest::readTextFile(dataFolder + "VeXA.log");
    QVERIFY(log.contains(QStringLiteral("APPLICATION STARTED!")));
    QVERIFY(!log.contains(QStringLiteral("APPLICATION FINISHED!")));
}

int main(int argc, char **argv)
{
    // The application object is the start-up's own, made anew by each run.
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
