// Starting `current` in the sandbox: the start lines of the log, and the ways out when the Qt
// runtime or the windows module cannot be loaded.
#include "support/sandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString launcher = QStringLiteral(VEXA_CURRENT);
const QString dataFolder = QStringLiteral("/opt/VeXA/resources/VexaData/");
const QString qtLibFolder = QStringLiteral("/usr/lib/x86_64-linux-gnu");
const QString hiddenFolder = QStringLiteral("/root/hidden-qt");
const QString datePattern = QStringLiteral(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d\])");

const QByteArray noDiscText = "\n** Не удалось обнаружить диск Astra Linux. Пакеты для граф. "
                              "интерфейса программы будут установлены из собственого "
                              "дитрибутива **\n\n";
const QByteArray discText =
    "\n** Установка пакетов интерфейса с диска Astra Linux. Ожидайте... **\n\n";
const QByteArray successText = "\n** Пакеты интерфейса успешно установлены! **\n\n";
const QByteArray abortPrefix = "ОШИБКА! Установки пакетов графического интерфейса: ";
const QByteArray abortSuffix = ". Аварийный выход из приложения";
const QByteArray importPrefix = "ОШИБКА! Импорт компонентов QT не удался: ";

struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
    QString log;   // with `running`: the log when the wait for the start ended
};

// The last line a normal start logs by itself: the start window's search for an update image.
const QString lastStartLine = QStringLiteral("Выполнено!: Поиск образа обновлений");

// Starts the program and waits until it ends. With `running`, it waits instead until the log
// holds the last start line (a minute at most) and sets `running` when the program still runs
// then (its windows wait for the user); the program is then ended.
Run start(const QStringList& words = {}, bool* running = nullptr)
{
    QProcess p;
    p.start(launcher, words);
    Run r;
    if (running) {
        QElapsedTimer waited;
        waited.start();
        while (!(r.log = vexatest::readTextFile(dataFolder + "VeXA.log")).contains(lastStartLine)
               && p.state() != QProcess::NotRunning && waited.elapsed() < 60000)
            p.waitForFinished(50);
        *running = r.log.contains(lastStartLine) && p.state() != QProcess::NotRunning;
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            p.waitForFinished(60000);
        }
    } else {
        p.waitForFinished(60000);
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Why a start awaited with `running` did not count as running.
QString notRunning(const Run& r)
{
    return "the program ended, or its log did not get \"" + lastStartLine
        + "\" within a minute; log:\n" + r.log + "\nstderr:\n" + QString::fromUtf8(r.err);
}

// The program root as the launcher computes it from its own path.
QString programRoot()
{
    return QDir::cleanPath(QFileInfo(launcher).path() + "/..") + "/";
}

QString modulePath() { return QFileInfo(launcher).path() + "/libvexagui.so"; }

QStringList qtWidgetsFiles()
{
    return QDir(qtLibFolder).entryList({"libQt5Widgets.so*"}, QDir::Files | QDir::System);
}

bool moveAll(const QString& from, const QString& to, const QStringList& names)
{
    QDir().mkpath(to);
    for (const QString& n : names)
        if (!QFile::rename(from + "/" + n, to + "/" + n))
            return false;
    return true;
}

} // namespace

class TestLauncher : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void normalStart_data();
    void normalStart();
    void qtMissingInstallerGivesUp();
    void qtMissingDiscInstallNotEnough();
    void qtMissingOwnFilesMismatch();
    void qtMissingThenInstalled();
    void otherLoadFailure_data();
    void otherLoadFailure();

private:
    void hideQt();

    QStringList m_hidden;
    QByteArray m_module;
};

void TestLauncher::initTestCase()
{
    vexatest::requireSandbox();
    // The start window reads the closed software environment's state when it is shown.
    for (const char *state : {"/sys/digsig/enforce", "/sys/digsig/elf_mode"})
        QVERIFY(vexatest::writeFile(QString::fromLatin1(state), "0\n"));
    QVERIFY2(QFileInfo(launcher).isExecutable(), qPrintable(launcher));
    m_module = vexatest::readFile(modulePath());
    QVERIFY(!m_module.isEmpty());
}

void TestLauncher::init()
{
    vexatest::resetStandins();
    QVERIFY(QDir("/opt/VeXA").removeRecursively());
    QFile::remove(vexatest::standinStateFile("blkid", "devices"));
    vexatest::writeFile(vexatest::standinStateFile("dpkg", "status"), QByteArray());
}

void TestLauncher::cleanup()
{
    if (!m_hidden.isEmpty()) {
        QVERIFY(moveAll(hiddenFolder, qtLibFolder, m_hidden));
        m_hidden.clear();
    }
    if (QFile::exists("/usr/local/sbin/apt-get.orig")) {
        QFile::remove("/usr/local/sbin/apt-get");
        QVERIFY(QFile::rename("/usr/local/sbin/apt-get.orig", "/usr/local/sbin/apt-get"));
    }
    if (vexatest::readFile(modulePath()) != m_module)
        QVERIFY(vexatest::writeFile(modulePath(), m_module, 0755));
    QVERIFY(QDir(programRoot() + "1.5").removeRecursively());
}

void TestLauncher::hideQt()
{
    m_hidden = qtWidgetsFiles();
    QVERIFY(!m_hidden.isEmpty());
    QVERIFY(moveAll(qtLibFolder, hiddenFolder, m_hidden));
}

void TestLauncher::normalStart_data()
{
    QTest::addColumn<bool>("debug");
    QTest::newRow("normal run") << false;
    QTest::newRow("debug run") << true;
}

void TestLauncher::normalStart()
{
    QFETCH(bool, debug);
    bool running = false;
    const Run r = start(debug ? QStringList{"debug"} : QStringList{}, &running);
    QVERIFY2(running, qPrintable(notRunning(r)));
    const QByteArray startLine = "Файлы программы размещены по пути: " + dataFolder.toUtf8() + "\n";
    QCOMPARE(r.out, (debug ? QByteArray("VeXA запущен в режиме : debug\n") : QByteArray())
                        + startLine);
    QVERIFY2(!r.err.contains("root:"), r.err.constData());

    QVERIFY(QFileInfo(dataFolder + "systate").isFile());
    const QStringList lines =
        vexatest::readTextFile(dataFolder + "VeXA.log").split('\n', Qt::SkipEmptyParts);
    // The start lines come first; the debug run logs the reading of the OS users after them; a
    // normal run logs only the start window's search for an update image (its update window).
    QVERIFY(lines.size() >= 2);
    QVERIFY2(!lines.join('\n').contains("ERROR"), qPrintable(lines.join('\n')));
    if (!debug)
        QVERIFY2(lines.size() == 3 && lines[2].endsWith("]  Выполнено!: Поиск образа обновлений"),
                 qPrintable(lines.join('\n')));
    const QString layout = debug ? "# INFO %1 <\\d+> %2 " : "# INFO %1  %2";
    const QRegularExpression first(QRegularExpression::anchoredPattern(
        layout.arg(datePattern,
                   QRegularExpression::escape("Файлы программы размещены по пути: " + dataFolder))));
    const QRegularExpression second(
        QRegularExpression::anchoredPattern(layout.arg(datePattern, "APPLICATION STARTED!")));
    QVERIFY2(first.match(lines[0]).hasMatch(), qPrintable(lines[0]));
    QVERIFY2(second.match(lines[1]).hasMatch(), qPrintable(lines[1]));
    // Qt is there: no installation is tried.
    QCOMPARE(vexatest::journalCalls("blkid"), QList<QStringList>());
}

void TestLauncher::qtMissingInstallerGivesUp()
{
    hideQt();
    const Run r = start();
    QVERIFY(!QFileInfo::exists("/opt/VeXA"));   // the log is never set up
    QCOMPARE(vexatest::journalCalls("blkid"), (QList<QStringList>{{"blkid", "/dev/cdrom"}}));
    if (vexatest::sandboxRelease() == "1.6") {
        // Nothing to install on 1.6: the second load fails.
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, noDiscText);
        QVERIFY2(r.err.contains("libQt5Widgets.so.5: cannot open shared object file"),
                 r.err.constData());
        return;
    }
    const QByteArray missing = (programRoot() + "1.5/packages/qt/").toUtf8()
        + (vexatest::sandboxRelease() == "1.4" ? "libqt5test5_5.3.0+dfsg-2astra6_amd64.deb"
                                               : "libqt5test5_5.5.1+dfsg-8astra5_amd64.deb");
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, noDiscText + abortPrefix + " ОШИБКА! Отсутствует пакет:" + missing + " "
                        + abortSuffix + "\n");
    QVERIFY2(r.err.endsWith("ERROR:root:" + abortPrefix + "ОШИБКА! Отсутствует пакет:" + missing
                            + abortSuffix + "\n"),
             r.err.constData());
}

void TestLauncher::qtMissingDiscInstallNotEnough()
{
    // apt-get "installs" but the libraries stay missing: the start ends with status 1.
    hideQt();
    QVERIFY(vexatest::writeFile(vexatest::standinStateFile("blkid", "devices"),
                                QByteArray("/dev/cdrom: LABEL=\"Astra smolensk amd64\"\n")));
    const Run r = start();
    QCOMPARE(r.status, 1);
    QVERIFY2(r.out.startsWith(discText), r.out.constData());
    QVERIFY2(r.out.endsWith(successText), r.out.constData());
    QVERIFY(r.err.contains("libQt5Widgets.so.5: cannot open shared object file"));
    QCOMPARE(vexatest::journalCalls("apt-get"),
             (QList<QStringList>{{"apt-get", "install", "-qq", "libqt5widgets5"}}));
}

void TestLauncher::qtMissingOwnFilesMismatch()
{
    if (vexatest::sandboxRelease() != "1.5")
        QSKIP("the package files of release 1.5");
    hideQt();
    const QString folder = programRoot() + "1.5/packages/qt/";
    for (const char* f : {"libqt5test5_5.5.1+dfsg-8astra5_amd64.deb",
                          "libqt5core5a_5.5.1+dfsg-8astra5_amd64.deb",
                          "libqt5gui5_5.5.1+dfsg-8astra5_amd64.deb",
                          "libqt5widgets5_5.5.1+dfsg-8astra5_amd64.deb"})
        QVERIFY(vexatest::writeFile(folder + f, QByteArray("not the distributed file")));
    const Run r = start();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, noDiscText + abortPrefix
                        + " ОШИБКА! Хэш-сумма libqt5test5_5.5.1+dfsg-8astra5_amd64.deb не совпадает "
                          "с эталоном! "
                        + abortSuffix + "\n");
    QCOMPARE(vexatest::journalCalls("gostsum"),
             (QList<QStringList>{{"gostsum", folder + "libqt5test5_5.5.1+dfsg-8astra5_amd64.deb"}}));
}

void TestLauncher::qtMissingThenInstalled()
{
    // An apt-get that brings the libraries back: the second load succeeds and the program
    // starts as usual.
    hideQt();
    QVERIFY(QFile::rename("/usr/local/sbin/apt-get", "/usr/local/sbin/apt-get.orig"));
    QByteArray script = "#!/bin/bash\n/usr/local/sbin/apt-get.orig \"$@\" || exit\n";
    for (const QString& n : m_hidden)
        script += "mv -- '" + (hiddenFolder + "/" + n).toUtf8() + "' '" + qtLibFolder.toUtf8() + "/'\n";
    QVERIFY(vexatest::writeFile("/usr/local/sbin/apt-get", script, 0755));
    QVERIFY(vexatest::writeFile(vexatest::standinStateFile("blkid", "devices"),
                                QByteArray("/dev/cdrom: LABEL=\"Astra smolensk amd64\"\n")));

    bool running = false;
    const Run r = start({}, &running);
    m_hidden.clear();   // back in place
    QVERIFY2(running, qPrintable(notRunning(r)));
    QVERIFY2(r.out.startsWith(discText), r.out.constData());
    QVERIFY2(r.out.endsWith(successText + "Файлы программы размещены по пути: "
                            + dataFolder.toUtf8() + "\n"),
             r.out.constData());
    QVERIFY(!qtWidgetsFiles().isEmpty());
    // Messages before the set-up were info only (dropped); the log holds this run's lines.
    QVERIFY2(!r.err.contains("root:"), r.err.constData());
    const QString log = vexatest::readTextFile(dataFolder + "VeXA.log");
    QVERIFY(log.contains("APPLICATION STARTED!"));
    QVERIFY(!log.contains("Пакеты интерфейса"));
}

void TestLauncher::otherLoadFailure_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    QTest::newRow("module is not a library") << "junk" << "libvexagui.so: file too short";
    QTest::newRow("module missing") << "remove"
                                    << "libvexagui.so: cannot open shared object file";
}

void TestLauncher::otherLoadFailure()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    if (change == "junk")
        QVERIFY(vexatest::writeFile(modulePath(), QByteArray("junk"), 0755));
    else
        QVERIFY(QFile::remove(modulePath()));

    const Run r = start();
    QCOMPARE(r.status, 0);
    // Console: three items separated by single blanks; log (stderr before the set-up): joined.
    const QRegularExpression out(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(importPrefix + " ") + "(\\S.*)"
        + QRegularExpression::escape(" " + abortSuffix) + "\n"));
    const QRegularExpressionMatch m = out.match(QString::fromUtf8(r.out));
    QVERIFY2(m.hasMatch(), r.out.constData());
    const QString error = m.captured(1);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(QString::fromUtf8(r.err), "ERROR:root:" + QString::fromUtf8(importPrefix) + error
                                           + QString::fromUtf8(abortSuffix) + "\n");
    QCOMPARE(vexatest::journalCalls("blkid"), QList<QStringList>());
    QVERIFY(!QFileInfo::exists("/opt/VeXA"));
}

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
