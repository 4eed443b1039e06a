// A run from "Запустить" to "Завершено" in the priority mode (titles printed, nothing run): the
// run order, the marks and locked boxes, the bar, the message; the input checks that stop a run
// and keep the ticks; the run gate; a runner that cannot start; a second run without going back.
#include "finishfixture.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"
#include "workers/mainprocessing.h"
#include "workers/rungate.h"

#include "support/eventloop.h"
#include "support/panelcolour.h"
#include "support/threadstart.h"
#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"
#include "vexaui/buttonnext.h"
#include "vexaui/pushbutton.h"

#include <optional>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace finishtest;

namespace {

// The runner's titles, by line.
const QMap<QString, QString> titles = {
    {"Frame_passwd_polit", "Парольные политики"},
    {"Frame_users_creation", "Создание пользователей"},
    {"Frame_folder_creation", "Создание папок"},
    {"Frame_memory_subs", "Включение очистки памяти"},
    {"Frame_storages_prohibit", "Запрет монтирования неучт. носителей"},
    {"Frame_mac_lvl_names", "Смена наименований мандатных уровней"},
    {"Frame_MIC_control", "Выключение МКЦ"},
    {"Frame_No_Mark", "Отключение маркировки печати"},
    {"Frame_get_OSconfig", "Копирование 'отчетов'"},
    {"Frame_digsig_subs", "Активация подсистемы ЗПС"},
    {"Frame_iCheck_subs", "Включение КЦ"},
    {"Frame_KSZ", "Эксплуатация ОС"},
    {"Frame_Xbite_ban", "Запрет установки исполняемого бита"},
};

// Each title is followed by an empty line, the shape the console capture takes:
// {"Frame_passwd_polit"} gives {"#priority#:  Парольные политики", ""}; a name missing from titles
// gives an empty title.
QStringList priorityLines(const QStringList &order)
{
    QStringList lines;
    for (const QString &line : order)
        lines << QStringLiteral("#priority#:  ") + titles.value(line) << QString();
    return lines;
}

// Takes the list by value and sorts by index in lineNames: {"Frame_KSZ", "Frame_folder_creation"}
// becomes folder (0) then KSZ (5).
QStringList inWindowOrder(QStringList names)
{
    const QStringList all = finishtest::lineNames();
    std::sort(names.begin(), names.end(),
              [&](const QString &a, const QString &b) { return all.indexOf(a) < all.indexOf(b); });
    return names;
}

// qWait keeps the event loop going between the 5 ms checks; false when the condition is still
// unmet after 60 s.
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace

class TestFinishRun : public QObject {
    Q_OBJECT

private slots:
    // Every test runs on release 1.6 with viewSubsysPriority on, which is what makes the console
    // hold only the runner's titles.
    void init();
    void cleanup();
    void runOrder_data();
    void runOrder();
    void completionWaitsASecondAndKeepsPainting();
    void failedCheckStopsTheRun_data();
    void failedCheckStopsTheRun();
    void heldGateStartsNothing();
    void runnerThatCannotStart();
    void secondRunWithoutGoingBack();
};

void TestFinishRun::init()
{
    setUp(1.6);
    PARAMS::viewSubsysPriority = true;
}

// A gate still held after a test would stop the next test's run, so each test must leave it free.
void TestFinishRun::cleanup()
{
    PARAMS::viewSubsysPriority = false;
    QVERIFY(!Threads::RunGate::isHeld());
}

// A right click on Button_Previous shows the report line before ticking; hideReportAgain clicks it
// once more after ticking. order is the expected console order.
void TestFinishRun::runOrder_data()
{
    QTest::addColumn<bool>("reportShown");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<bool>("hideReportAgain");
    QTest::addColumn<QStringList>("order");

    // Nothing ticked still reaches "Завершено", with no titles printed.
    QTest::newRow("nothing ticked") << false << QStringList() << false << QStringList();
    QTest::newRow("users without folders")
        << false << QStringList{"Frame_users_creation"} << false << QStringList{"Frame_users_creation"};
    // The tick order does not matter: password policy runs before users and users before folders.
    QTest::newRow("policy before users before folders")
        << false << QStringList{"Frame_folder_creation", "Frame_users_creation", "Frame_passwd_polit"} << false
        << QStringList{"Frame_passwd_polit", "Frame_users_creation", "Frame_folder_creation"};
    QTest::newRow("closed environment before operation settings")
        << false << QStringList{"Frame_KSZ", "Frame_digsig_subs"} << false
        << QStringList{"Frame_digsig_subs", "Frame_KSZ"};
    // All thirteen lines with a title, i.e. all but Frame_printcontrol_web; the expected order
    // shows the runner's fixed order, not the window order.
    QTest::newRow("every line that can be ticked, report shown")
        << true
        << QStringList{"Frame_folder_creation", "Frame_users_creation", "Frame_memory_subs", "Frame_iCheck_subs",
                       "Frame_digsig_subs", "Frame_KSZ", "Frame_passwd_polit", "Frame_storages_prohibit",
                       "Frame_mac_lvl_names", "Frame_MIC_control", "Frame_Xbite_ban", "Frame_No_Mark",
                       "Frame_get_OSconfig"}
        << false
        << QStringList{"Frame_passwd_polit", "Frame_users_creation", "Frame_folder_creation", "Frame_memory_subs",
                       "Frame_storages_prohibit", "Frame_mac_lvl_names", "Frame_MIC_control", "Frame_No_Mark",
                       "Frame_get_OSconfig", "Frame_digsig_subs", "Frame_iCheck_subs", "Frame_KSZ",
                       "Frame_Xbite_ban"};
    // Hiding the report line after ticking Frame_get_OSconfig does not untick it; it still runs,
    // between Frame_No_Mark and Frame_Xbite_ban.
    QTest::newRow("report line ticked and hidden again")
        << true << QStringList{"Frame_get_OSconfig", "Frame_Xbite_ban", "Frame_No_Mark"} << true
        << QStringList{"Frame_No_Mark", "Frame_get_OSconfig", "Frame_Xbite_ban"};
}

void TestFinishRun::runOrder()
{
    QFETCH(bool, reportShown);
    QFETCH(QStringList, ticked);
    QFETCH(bool, hideReportAgain);
    QFETCH(QStringList, order);
    Windows windows;
    FinishWindow *finish = windows.finish;
    finish->show();
    fillStartWindow(windows.start, {"ivan", "1"}, "/home/docs/");
    if (reportShown)
        QTest::mouseClick(finish->Button_Previous, Qt::RightButton);
    tick(finish, ticked);
    if (hideReportAgain)
        QTest::mouseClick(finish->Button_Previous, Qt::RightButton);
    // The spy is attached before the click, so it records every value the run sets, starting with
    // the reset to 0.
    QSignalSpy bar(panelOf(finish)->progressBar(), &QProgressBar::valueChanged);
    log().mark();

    bool completed = false;
    const QStringList console = functest::captureConsole([&] { completed = runToCompletion(finish); });
    QVERIFY(completed);
    QCOMPARE(console, priorityLines(order));

    // Unticked lines show the dash and no box; ticked ones keep a locked, ticked box and no mark.
    for (Frameline *line : finish->stepLines()) {
        // Maps the line back to its member name through its index in stepLines.
        const QString name = finishtest::lineNames().at(finish->stepLines().indexOf(line));
        if (ticked.contains(name)) {
            QVERIFY2(line->Checkbx->isChecked() && !line->Checkbx->isEnabled(), qPrintable(name));
            QVERIFY2(!line->Checkbx->isHidden() && line->Label_mark->isHidden(), qPrintable(name));
        } else {
            QVERIFY2(line->Checkbx->isHidden(), qPrintable(name));
            QVERIFY2(!line->Label_mark->isHidden() && line->Label_mark->text() == "-", qPrintable(name));
        }
    }
    QList<int> values;
    for (const QList<QVariant> &call : bar)
        values << call.at(0).toInt();
    // In priority mode the bar jumps straight from 0 to 100 with nothing in between.
    QCOMPARE(values, QList<int>({0, 100}));
    WarnSubwindow *panel = panelOf(finish);
    // At completion only the bar goes; the panel, veil and "ОК" stay until confirmed.
    QVERIFY(panelOf(finish)->progressBar()->isHidden());
    QVERIFY(panel->isVisible() && finish->Frame_veil->isVisible());
    QVERIFY(panel->Button_confirm->isVisible());
    // The runner's own lines come after those of the table check.
    const QStringList logged = log().lines();
    // Only the last four lines are compared, since the table check logs its own lines before the
    // runner starts.
    QCOMPARE(logged.mid(logged.size() - 4), QStringList({"INFO MainProcessing Thread started:", "INFO Выполнено!: Разделение чекбоксов",
                                         "DEBUG Разделение чекбоксов. Выполненно!",
                                         "INFO MainProcessing Tread finished!"}));

    // "ОК" takes panel and veil away; the finish window stays as the run left it.
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(finish->Frame_veil->isHidden());
    QVERIFY(finish->Warn_subwindow->isHidden());
    // tickedLines gives window order, so the expected ticks are sorted the same way before
    // comparing.
    QCOMPARE(tickedLines(finish), inWindowOrder(ticked));
}

// The runner's end is followed by at least 900 ms before "Завершено", and during that time a 10 ms
// timer must still fire at least 50 times, so the wait does not block the GUI thread.
void TestFinishRun::completionWaitsASecondAndKeepsPainting()
{
    Windows windows;
    FinishWindow *finish = windows.finish;
    finish->show();
    WarnSubwindow *panel = panelOf(finish);
    // Label position before the click; at completion it must sit 10 px lower.
    const int lifted = panel->Lable_warn->y();
    QElapsedTimer clock;
    functest::captureConsole([&] {
        QTest::mouseClick(finish->Button_Finish, Qt::LeftButton);
        // These checks run right after the click, before any event is processed, so the message,
        // bar and hidden "ОК" are all set synchronously by the click.
        QCOMPARE(panel->Lable_warn->text(), QStringLiteral("Идет конфигурирование, ожидайте..."));
        QVERIFY(panelOf(finish)->progressBar()->isVisible());
        QVERIFY(!panel->Button_confirm->isVisible());
        // The clock below starts only after the thread pointer is cleared, so the measured second
        // begins at the runner's end.
        QVERIFY(waitUntil([&] { return !finish->thread; }));   // ended, its end handlers run
    });
    clock.start();
    // The GUI thread goes on with its events while the second passes.
    int ticks = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(10);
    QVERIFY(waitUntil([&] { return panel->Lable_warn->text() == QStringLiteral("Завершено"); }));
    QVERIFY(clock.elapsed() >= 900);
    QVERIFY2(ticks >= 50, qPrintable(QString::number(ticks)));
    QCOMPARE(panel->Lable_warn->y(), lifted + 10);
    QCOMPARE(panelOf(finish)->progressBar()->value(), 100);
    QVERIFY(panelOf(finish)->progressBar()->isHidden());
}

// Each row gives the ticks, the table as name and level pairs, the directory path, and the start
// of the expected warning text.
void TestFinishRun::failedCheckStopsTheRun_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");

    // Only prefixes are kept, since the check uses startsWith.
    const QString name = "Имя пользователя в таблице введено некорректно\n";
    const QString level = "Значение Уровня доступа в таблице введено неверно\n";
    const QString path = "Грифованная директория должна распологаться";
    // "a b" is rejected as a name; Frame_KSZ is ticked as well, yet nothing runs.
    QTest::newRow("bad name, users ticked")
        << QStringList{"Frame_users_creation", "Frame_KSZ"} << QStringList{"ivan", "1", "a b", "2"}
        << "/home/docs/" << name;
    // Level 4 is rejected, while the other rows accept 1 and 2.
    QTest::newRow("bad level, users ticked")
        << QStringList{"Frame_users_creation"} << QStringList{"ivan", "4"} << "/home/docs/" << level;
    QTest::newRow("path outside /home/, users ticked")
        << QStringList{"Frame_users_creation"} << QStringList{"ivan", "1"} << "/opt/docs/" << path;
    // Both the name "None" and the path "/home/a/b/" are rejected, and the label starts with the
    // path's message.
    QTest::newRow("both bad, the path's message last")
        << QStringList{"Frame_users_creation", "Frame_folder_creation"} << QStringList{"None", "1"}
        << "/home/a/b/" << path;
    // The table is checked even when only the folders line is ticked; "01" is rejected as a level.
    QTest::newRow("only folders ticked, broken table")
        << QStringList{"Frame_folder_creation"} << QStringList{"ivan", "01"} << "/home/docs/" << level;
}

void TestFinishRun::failedCheckStopsTheRun()
{
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, table);
    QFETCH(QString, path);
    QFETCH(QString, message);
    Windows windows;
    FinishWindow *finish = windows.finish;
    finish->show();
    // The start window is hidden, so its veil is checked with isHidden below: a child of a hidden
    // window is never isVisible.
    windows.start->hide();
    fillStartWindow(windows.start, table, path);
    tick(finish, ticked);

    const QStringList console =
        functest::captureConsole([&] { QTest::mouseClick(finish->Button_Finish, Qt::LeftButton); });
    // A failed check prints nothing, starts no thread and leaves the gate free.
    QCOMPARE(console, QStringList());
    QVERIFY(!finish->thread);
    QVERIFY(!Threads::RunGate::isHeld());
    WarnSubwindow *panel = panelOf(finish);
    QVERIFY(panel->isVisible() && finish->Frame_veil->isVisible());
    QVERIFY(!windows.start->Frame_veil->isHidden());
    QVERIFY2(panel->Lable_warn->text().startsWith(message), qPrintable(panel->Lable_warn->text()));
    QVERIFY(panelOf(finish)->progressBar()->isHidden());
    QCOMPARE(vexatest::buttonColour(finish, panel->Button_confirm), QStringLiteral("#77d856"));
    QCOMPARE(tickedLines(finish), inWindowOrder(ticked));
    for (Frameline *line : finish->stepLines())
        QVERIFY(line->Label_mark->isHidden() && line->Checkbx->isEnabled() == (line != finish->Frame_printcontrol_web));

    // After "ОК" (both veils go) the same ticks run once the input is right, on the table as it
    // stood at "Запустить".
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(panelOf(finish)->isHidden() && finish->Frame_veil->isHidden());
    QVERIFY(windows.start->Frame_veil->isHidden());
    fillStartWindow(windows.start, {"ivan", "1", "Петр_2", "2"}, "/home/docs/");
    bool completed = false;
    functest::captureConsole([&] { completed = runToCompletion(finish); });
    QVERIFY(completed);
    // The snapshot holds the refilled table, so the rows taken at the second "Запустить" replace
    // those of the failed attempt.
    QCOMPARE(windows.start->userTableSnapshot().rows(),
             QVector<UserTableSnapshot::Row>({{QString("ivan"), QString("1")}, {QString("Петр_2"), QString("2")}}));
    // 2 is the higher of the two levels, 1 and 2.
    QCOMPARE(MainData::settedMaxMacLvl, 2);
    QCOMPARE(windows.start->userTableSnapshot().maxLevel(), 2);
}

void TestFinishRun::heldGateStartsNothing()
{
    Windows windows;
    FinishWindow *finish = windows.finish;
    finish->show();
    tick(finish, {"Frame_KSZ"});
    // Taking the ticket first stands for another job holding the gate; the optional lets reset()
    // drop the ticket at a chosen point.
    std::optional<Threads::RunGate::Ticket> other = Threads::RunGate::Ticket::take();   // another job runs
    QVERIFY(*other);
    const QStringList console =
        functest::captureConsole([&] { QTest::mouseClick(finish->Button_Finish, Qt::LeftButton); });
    // Still held here by the test's own ticket, not by the click.
    QVERIFY(Threads::RunGate::isHeld());
    other.reset();
    QCOMPARE(console, QStringList());
    QVERIFY(!finish->thread);
    WarnSubwindow *panel = panelOf(finish);
    // The busy message leaves ticks, boxes and marks untouched, so the same run can be started
    // again after "ОК".
    QCOMPARE(panel->Lable_warn->text(), Threads::RunGate::busyMessage());
    QVERIFY(panel->Button_confirm->isVisible() && finish->Frame_veil->isVisible());
    QVERIFY(panelOf(finish)->progressBar()->isHidden());
    QCOMPARE(tickedLines(finish), QStringList{"Frame_KSZ"});
    QVERIFY(!finish->Frame_KSZ->Label_mark->isVisible());

    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(finish->Frame_veil->isHidden());
    bool completed = false;
    functest::captureConsole([&] {
        completed = runToCompletion(finish);
        // The gate is held from the start until the runner's end.
        QVERIFY(!finish->thread || !finish->thread->isRunning() || Threads::RunGate::isHeld());
    });
    QVERIFY(completed);
}

// The runner's thread cannot be created, after the processing message opened: the message ends
// with the error and "ОК", nothing holds the gate, "X" quits and the next start runs.
void TestFinishRun::runnerThatCannotStart()
{
    Windows windows;
    FinishWindow *finish = windows.finish;
    finish->show();
    // The window must be exposed before the click; the wait allows up to 60 s.
    QVERIFY(QTest::qWaitForWindowExposed(finish, 60000));
    tick(finish, {"Frame_KSZ"});
    log().mark();
    QVERIFY(vexatest::failNextThreadStart());
    // Qt prints this critical message when the thread cannot be created; it is declared as
    // expected so it does not fail the test.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^QThread::start: Thread creation error")));
    const QStringList console =
        functest::captureConsole([&] { QTest::mouseClick(finish->Button_Finish, Qt::LeftButton); });

    QVERIFY(!vexatest::threadStartFailurePending());
    QCOMPARE(console, QStringList());
    QVERIFY(!finish->thread);
    QVERIFY(!Threads::RunGate::isHeld());
    // No worker is left running after the failed start.
    QVERIFY(!Threads::workersRunning());
    WarnSubwindow *panel = panelOf(finish);
    QCOMPARE(panel->Lable_warn->text(), Threads::RunGate::notStartedMessage());
    QVERIFY(panel->isVisible() && finish->Frame_veil->isVisible());
    QVERIFY(panel->Button_confirm->isVisible());
    QVERIFY(panel->progressBar()->isHidden());
    QVERIFY2(log().lines().contains(QStringLiteral("CRITICAL СБОЙ! Запуск конфигурирования: ОШИБКА! Поток "
                                                   "Threads::MainProcessing не запущен")),
             qPrintable(log().lines().join(QLatin1Char('\n'))));
    QCOMPARE(tickedLines(finish), QStringList{"Frame_KSZ"});
    // Unlike after a completed run, the box stays enabled because nothing ran.
    QVERIFY(finish->Frame_KSZ->Checkbx->isEnabled());

    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(finish->Frame_veil->isHidden() && panel->isHidden());
    // Clicking "X" must end the event loop with exit code 0 and leave the panel hidden.
    QCOMPARE(vexatest::runEventLoop([finish] { QTest::mouseClick(finish->Button_Close_app, Qt::LeftButton); }), 0);
    QVERIFY(panel->isHidden());

    bool completed = false;
    // The armed failure is spent, so this start runs to completion.
    functest::captureConsole([&] { completed = runToCompletion(finish); });
    QVERIFY(completed);
}

void TestFinishRun::secondRunWithoutGoingBack()
{
    Windows windows;
    FinishWindow *finish = windows.finish;
    finish->show();
    tick(finish, {"Frame_No_Mark", "Frame_passwd_polit"});
    QStringList console = functest::captureConsole([&] { QVERIFY(runToCompletion(finish)); });
    QCOMPARE(console, priorityLines({"Frame_passwd_polit", "Frame_No_Mark"}));
    QVERIFY(!finish->thread);   // a runner goes once its end handlers have run
    WarnSubwindow *panel = panelOf(finish);
    // At completion the label sits 10 px below where the run places it, so subtracting 10 gives
    // the position a new run should restore.
    const int lifted = panel->Lable_warn->y() - 10;
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);

    // The rebuilt panel keeps the bar; the run shows it from 0 with the message lifted again.
    panel = panelOf(finish);
    // The spy is attached to the bar of the panel fetched after "ОК", since confirming rebuilds
    // the panel.
    QSignalSpy bar(panelOf(finish)->progressBar(), &QProgressBar::valueChanged);
    console = functest::captureConsole([&] {
        QTest::mouseClick(finish->Button_Finish, Qt::LeftButton);
        // The bar is reparented into the rebuilt panel rather than left on the old one.
        QCOMPARE(panelOf(finish)->progressBar()->parentWidget(), panel);
        QVERIFY(panelOf(finish)->progressBar()->isVisible());
        QCOMPARE(panel->Lable_warn->y(), lifted);
        QVERIFY(waitUntil([&] { return panel->Lable_warn->text() == QStringLiteral("Завершено"); }));
    });
    QCOMPARE(console, priorityLines({"Frame_passwd_polit", "Frame_No_Mark"}));
    // The second run starts the bar again from 0, not from the previous run's 100.
    QCOMPARE(bar.first().at(0).toInt(), 0);
}

// QTEST_MAIN, not the GUI-less variant, because these tests create and click widgets.
QTEST_MAIN(TestFinishRun)
#include "tst_finishrun.moc"
