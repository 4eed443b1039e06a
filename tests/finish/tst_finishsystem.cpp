// Whole runs in the sandbox through the real windows: the administrator fills the start
// window's table and path, goes on, presses "Все" with the report line shown and "Запустить",
// and waits for "Завершено". Every line's mark, the bar's values, the order of the platform's
// calls, the accounts, folders and files made, and the log; then runs with a failing tool, and a
// run during which the directory field changes.
#include "finishfixture.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"
#include "vexaui/buttonnext.h"
#include "vexaui/checklabel.h"
#include "vexaui/pushbutton.h"

#include "support/sandbox.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

#include <pwd.h>

using namespace finishtest;

namespace {

bool accountExists(const char *name)
{
    return ::getpwnam(name) != nullptr;
}

QString markOf(const Frameline *line)
{
    if (!line->Checkbx->isHidden())
        return QStringLiteral("box");
    if (line->Label_mark == static_cast<QWidget *>(line->Label_mark_checked))
        return QStringLiteral("V");
    return line->Label_mark->text();   // "-" or "X"
}

// Index of the first journal call whose tool is one of `tools`; -1 when none.
int firstCall(const QList<QStringList> &calls, const QStringList &tools)
{
    for (int i = 0; i < calls.size(); ++i)
        if (tools.contains(calls[i].value(0)))
            return i;
    return -1;
}

} // namespace

class TestFinishSystem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void everyStepThroughTheWindows();
    void failingToolMarksItsLineAndTheRunGoesOn_data();
    void failingToolMarksItsLineAndTheRunGoesOn();
    void pathChangedDuringTheRunIsNotTaken();

private:
    double m_release = 1.6;
};

void TestFinishSystem::initTestCase()
{
    vexatest::requireSandbox();
    m_release = vexatest::sandboxRelease().toDouble();
    setUp(m_release);
    OSRelease::localAppDataPath = log().dataPath().toStdString();
    OSRelease::localAppDistribPath = (log().dataPath() + "install/").toStdString();
    QVERIFY(QDir().mkpath(log().dataPath() + "install"));
}

void TestFinishSystem::init()
{
    vexatest::resetStandins();
    QVERIFY(putSystemFixtures());
}

void TestFinishSystem::everyStepThroughTheWindows()
{
    Windows windows;
    StartWindow *start = windows.start;
    FinishWindow *finish = windows.finish;
    fillStartWindow(start, {"ivan", "1", "Петр", "2"}, "/home/secret/");
    QTest::mouseClick(start->Button_Next, Qt::LeftButton);
    QVERIFY(finish->isVisible());
    QVERIFY(start->isHidden());
    QTest::mousePress(finish->Button_Previous, Qt::RightButton);
    QTest::mouseRelease(finish->Button_Previous, Qt::RightButton);
    QTest::mousePress(finish->Button_Full_set, Qt::LeftButton);
    QTest::mouseRelease(finish->Button_Full_set, Qt::LeftButton);
    const QStringList ticked = tickedLines(finish);
    QCOMPARE(ticked.size(), m_release == 1.6 ? 13 : 12);
    QSignalSpy bar(panelOf(finish)->progressBar(), &QProgressBar::valueChanged);
    log().mark();
    MainData::RedBook::grub = false;

    QVERIFY(runToCompletion(finish));

    QStringList marks;
    for (const Frameline *line : finish->stepLines())
        marks << markOf(line);
    QStringList expected;
    for (int i = 0; i < 14; ++i)
        expected << QStringLiteral("V");
    expected[12] = QStringLiteral("-");   // the print-control line
    if (m_release != 1.6)
        expected[9] = QStringLiteral("-");   // МКЦ stays off before 1.6
    QCOMPARE(marks, expected);
    // Counted steps raise the bar by 10; past 100 it stays put.
    QList<int> values;
    for (const QList<QVariant> &call : bar)
        values << call.at(0).toInt();
    QList<int> expectedValues{0};
    for (int v = 10; v <= 100; v += 10)
        expectedValues << v;
    // 1.6: eleven counted steps, the 110 is ignored; 1.5: ten, the last one reports 100 itself.
    QCOMPARE(values, expectedValues);
    QCOMPARE(panelOf(finish)->progressBar()->value(), 100);

    // The platform's calls: user levels, then folder labels, then the signature rebuild, the
    // integrity database, the boot loader and the services.
    const QList<QStringList> calls = vexatest::journalCalls();
    const int levels = firstCall(calls, {"pdpl-user", "pdp-ulbls"});
    const int labels = firstCall(calls, {"pdpl-file", "pdp-flbl"});
    const int initramfs = firstCall(calls, {"update-initramfs"});
    const int afick = firstCall(calls, {"afick"});
    const int grub = firstCall(calls, {"update-grub"});
    const int services = firstCall(calls, {"service", "systemctl", "chkconfig"});
    QVERIFY2(levels >= 0 && levels < labels && labels < initramfs && initramfs < afick && afick < grub &&
                 grub < services,
             qPrintable(QStringLiteral("%1 %2 %3 %4 %5 %6").arg(levels).arg(labels).arg(initramfs).arg(afick)
                            .arg(grub).arg(services)));

    QVERIFY(accountExists("ivan"));
    QVERIFY(accountExists("Петр"));
    QVERIFY(QFileInfo("/home/secret").isDir());
    QVERIFY(vexatest::readTextFile("/etc/parsec/swap_wiper.conf").contains("ENABLED=Y"));
    QVERIFY(QFileInfo::exists("/etc/default/grub.VeXAbackup"));
    // The operation settings' boot-menu timeout counts for the Red-Book indicator.
    QVERIFY(MainData::RedBook::grub);
    QVERIFY(!vexatest::readFile("/var/lib/vexa-sandbox/afick/database").isEmpty());
    QCOMPARE(vexatest::readFile("/parsecfs/nochmodx"), QByteArray("1\n"));
    // The report folder, named after the host, in the install folder.
    QVERIFY(QFileInfo(log().dataPath() + "install/vexa-test-host").isDir());
    const QStringList logged = log().lines();
    QCOMPARE(logged.first(), QStringLiteral("INFO Выполнено!: Проверка данных таблицы"));
    QVERIFY(logged.contains("INFO MainProcessing Thread started:"));
    QCOMPARE(logged.last(), QStringLiteral("INFO MainProcessing Tread finished!"));
    for (const QString &line : logged)
        QVERIFY2(!line.startsWith("ERROR") && !line.startsWith("CRITICAL"), qPrintable(line));
}

void TestFinishSystem::failingToolMarksItsLineAndTheRunGoesOn_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("fails");

    const QList<QPair<QString, QString>> steps = {
        {"update-initramfs", "Frame_digsig_subs"},
        {"afick", "Frame_iCheck_subs"},
        {"update-grub", "Frame_KSZ"},
        {"userlev", "Frame_mac_lvl_names"},
        {"cupsctl", "Frame_No_Mark"},
        {vexatest::sandboxRelease() == "1.4" ? "pdp-ulbls" : "pdpl-user", "Frame_users_creation"},
        {vexatest::sandboxRelease() == "1.4" ? "pdp-flbl" : "pdpl-file", "Frame_folder_creation"},
    };
    for (const auto &step : steps)
        for (const QString &mode : {QStringLiteral("stderr"), QStringLiteral("exit:3")})
            QTest::addRow("%s %s", qPrintable(step.first), qPrintable(mode))
                << step.first << mode << step.second
                // update-grub is judged by its exit status alone: a message on its error stream is no failure.
                << (step.first != "update-grub" || mode != "stderr");
}

void TestFinishSystem::failingToolMarksItsLineAndTheRunGoesOn()
{
    QFETCH(QString, tool);
    QFETCH(QString, mode);
    QFETCH(QString, line);
    QFETCH(bool, fails);
    Windows windows;
    FinishWindow *finish = windows.finish;
    fillStartWindow(windows.start, {"anna", "1"}, "/home/secret/");
    finish->show();
    vexatest::setFailure(tool, mode);
    // The failing step and one that runs before and one after it.
    tick(finish, {line, "Frame_passwd_polit", "Frame_Xbite_ban"});
    QSignalSpy bar(panelOf(finish)->progressBar(), &QProgressBar::valueChanged);
    QVERIFY(runToCompletion(finish));
    QCOMPARE(markOf(lineNamed(finish, line)), fails ? QString("X") : QString("V"));
    QCOMPARE(markOf(finish->Frame_passwd_polit), QStringLiteral("V"));
    QCOMPARE(markOf(finish->Frame_Xbite_ban), QStringLiteral("V"));
    QVERIFY(!vexatest::journalCalls(tool).isEmpty());
    // A failed step counts like any other; user and folder creation count never.
    QList<int> values;
    for (const QList<QVariant> &call : bar)
        values << call.at(0).toInt();
    const bool counted = line != "Frame_users_creation" && line != "Frame_folder_creation";
    QCOMPARE(values, counted ? QList<int>({0, 10, 20, 30, 100}) : QList<int>({0, 10, 20, 100}));
}

// While the run waits in user creation, the administrator types another path into the directory
// field and presses "Далее": the folder step builds the tree under the path the run started with,
// and what the steps read and built reaches the process-wide state at the end. The start window
// stays hidden behind the running finish window, so "Далее" is clicked as its shortcut would.
void TestFinishSystem::pathChangedDuringTheRunIsNotTaken()
{
    const QString before = QStringLiteral("/home/before/");
    const QString after = QStringLiteral("/home/after/");
    Windows windows;
    StartWindow *start = windows.start;
    FinishWindow *finish = windows.finish;
    fillStartWindow(start, {"olga", "1"}, before);
    QTest::mouseClick(start->Button_Next, Qt::LeftButton);
    QVERIFY(finish->isVisible() && start->isHidden());
    tick(finish, {"Frame_users_creation", "Frame_folder_creation"});
    const QString userTool = vexatest::sandboxRelease() == "1.4" ? "pdp-ulbls" : "pdpl-user";
    vexatest::holdStandin(userTool);
    QTest::mouseClick(finish->Button_Finish, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !vexatest::journalCalls(userTool).isEmpty(); }, 60000));

    start->LineEdit_secretdir->selectAll();
    QTest::keyClicks(start->LineEdit_secretdir, after);
    QCOMPARE(start->LineEdit_secretdir->text(), after);
    start->Button_Next->click();
    QCOMPARE(MainData::secretDocsPath, after);
    vexatest::releaseStandin(userTool);
    QVERIFY(QTest::qWaitFor([&] { return panelOf(finish)->Lable_warn->text() == QStringLiteral("Завершено"); },
                            60000));

    QCOMPARE(markOf(finish->Frame_users_creation), QStringLiteral("V"));
    QCOMPARE(markOf(finish->Frame_folder_creation), QStringLiteral("V"));
    const QStringList tree = {before, before + "несекретно", before + "ДСП"};
    for (const QString &folder : tree)
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    QVERIFY(QFileInfo(before + "ДСП/olga").isDir());
    QVERIFY(!QFileInfo::exists(after));
    QCOMPARE(MainData::DataCollections::sharedFolders, tree);
    QVERIFY(MainData::DataBase::currentUsers.contains(QStringLiteral("olga")));
    QCOMPARE(PARAMS::userTableRowCount, 1);
}

QTEST_MAIN(TestFinishSystem)
#include "tst_finishsystem.moc"
