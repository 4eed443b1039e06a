// The start window's status panel: its rows and places, the three indicators, the centred
// update and printers windows, the event filter, the run gate's refusal and a job that cannot
// start. Nothing here runs a switch or the Red-Book routine: the state command and the
// update-version file are the test's.
#include "startfixture.h"

#include "framefixture.h"

#include "panel/warnsubwindow.h"
#include "workers/digsigcontrol.h"
#include "printers/printerssubwindow.h"
#include "update/updatesubwindow.h"
#include "workers/redbook.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexadata/parsecom.h"
#include "vexafunc/runner.h"
#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uicolors.h"
#include "vexaui/uistylesheet.h"

#include "support/eventloop.h"
#include "support/threadstart.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <memory>

using namespace starttest;

namespace {

// Stylesheet of an indicator in a good state; tests compare it whole with the button's sheet.
QString greenSheet()
{
    return UIStyleSheet::QPushButton::showStatus_updates;
}

// Stylesheet of an indicator in a bad state, also the Red-Book sheet when no flag is set.
QString redSheet()
{
    return UIStyleSheet::QPushButton::showStatus_updates_alter;
}

// Sets the first count of the six Red-Book flags and clears the rest, in the order grub, quota,
// ulimits, syscontrol, python_ctype, console_access; setFlags(2) sets grub and quota only, 0 or
// less clears all and more than 6 sets all.
void setFlags(int count)
{
    bool *flags[] = {&MainData::RedBook::grub,       &MainData::RedBook::quota,
                     &MainData::RedBook::ulimits,    &MainData::RedBook::syscontrol,
                     &MainData::RedBook::python_ctype, &MainData::RedBook::console_access};
    for (int i = 0; i < 6; ++i)
        *flags[i] = i < count;
}

// Returns the label only when the row has exactly one QLabel child, otherwise null, so a row with
// no label or with extra labels fails the check.
QLabel *rowLabel(QFrame *row)
{
    const QList<QLabel *> labels = row->findChildren<QLabel *>();
    return labels.size() == 1 ? labels.first() : nullptr;
}

} // namespace

// Each slot builds its own Windows after init has reset the shared static state, so the indicators
// start from release 1.5, no update file, no Red-Book flag and a state command that prints "0".
class TestStatusPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rows_data();
    void rows();
    void redbookRowAtFirst();
    void digsignIndicator_data();
    void digsignIndicator();
    void stateIsReadOnlyWhenTheWindowShows();
    void updatesIndicator_data();
    void updatesIndicator();
    void updatesOnRelease14();
    void updatesCheckedAgainWhenTheUpdateWindowCloses();
    void redbookIndicator_data();
    void redbookIndicator();
    void redbookIndicatorWaitsForTheGate_data();
    void redbookIndicatorWaitsForTheGate();
    void redbookFailureSaysSo();
    void subwindowsOpenCentred();
    void noEventSwallowed();
    void checksumWaitOnTheStartWindow();
    void busyGateStartsNothing_data();
    void busyGateStartsNothing();
    void jobThatCannotStart_data();
    void jobThatCannotStart();
    void waitAnswerRunsItsCallersHandler_data();
    void waitAnswerRunsItsCallersHandler();

private:
    void useStateOutput(const QString &output);
    // Holds the update-version file and the read counter of stateIsReadOnlyWhenTheWindowShows for
    // the whole run.
    QTemporaryDir m_dir;
};

void TestStatusPanel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    frametest::setUp(1.5);
    MainData::initialise();
    ParseCom::initialise();
    // Set after ParseCom::initialise; init reruns only MainData::initialise, so this path stays
    // for every slot.
    ParseCom::update_version_file = m_dir.filePath(QStringLiteral("astra_update_version"));
}

void TestStatusPanel::init()
{
    // Release first and MainData::initialise after it, the same order updatesIndicator uses when
    // it picks another release.
    OSRelease::release = 1.5;
    MainData::initialise();
    // The installed-update name starts as the no-update text, which the tooltip names when no
    // identifier is found.
    OSRelease::SyState::installedSecurityUpdate = "ОС БЕЗ ОБНОВЛЕНИЙ";
    // With the file removed, "no file" is the default reading for updates.
    QFile::remove(ParseCom::update_version_file);
    setFlags(0);
    useStateOutput(QStringLiteral("0"));
}

void TestStatusPanel::useStateOutput(const QString &output)
{
    // The state command becomes printf %s with the quoted text, so any output, even empty, comes
    // back unchanged.
    ParseCom::digsig_check_com = QStringLiteral("printf %s ") + vexafunc::shellQuote(output);
}

void TestStatusPanel::rows_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QString>("label");

    // The rows are 57 pixels tall, stacked from y 50: 50, 107, 164, 221, so the last one ends at
    // 278 inside the 280-pixel block.
    QTest::newRow("ЗПС") << "Frame_digsign_check" << QRect(10, 50, 280, 57) << "ЗПС";
    QTest::newRow("updates") << "Frame_updates_check" << QRect(10, 107, 280, 57) << "Обновления";
    QTest::newRow("printers") << "Frame_printers_check" << QRect(10, 164, 280, 57) << "Принтеры";
    QTest::newRow("Red-Book") << "Frame_redbook" << QRect(10, 221, 280, 57) << "Red-Book";
}

void TestStatusPanel::rows()
{
    QFETCH(QString, row);
    QFETCH(QRect, frame);
    QFETCH(QString, label);

    Windows windows;
    StartWindow *w = windows.start;
    QCOMPARE(w->Frame_statuses->geometry(), QRect(405, 224, 300, 280));
    QCOMPARE(w->Frame_statuses->objectName(), QStringLiteral("frameBlock_blue"));
    QCOMPARE(w->Frame_options->geometry(), QRect(405, 514, 300, 65));
    // Frame and button of each row, keyed by the frame name used in the data.
    const QMap<QString, QPair<QFrame *, vexaui::QPushButton *>> rows{
        {"Frame_digsign_check", {w->Frame_digsign_check, w->Button_digsign_check}},
        {"Frame_updates_check", {w->Frame_updates_check, w->Button_updates_check}},
        {"Frame_printers_check", {w->Frame_printers_check, w->Button_printers_check}},
        {"Frame_redbook", {w->Frame_redbook, w->Button_redbook}}};
    QFrame *rowFrame = rows[row].first;
    vexaui::QPushButton *button = rows[row].second;
    QCOMPARE(rowFrame->parentWidget(), w->Frame_statuses);
    QCOMPARE(rowFrame->geometry(), frame);
    QCOMPARE(rowFrame->objectName(), QStringLiteral("statusBar"));
    QCOMPARE(button->parentWidget(), rowFrame);
    // Every status button has the same place and object name in its row; only its text and
    // stylesheet tell the states apart.
    QCOMPARE(button->geometry(), QRect(155, 13, 120, 30));
    QCOMPARE(button->objectName(), QStringLiteral("showStatus_updates"));
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(button->property(vexaui::noAnimation).toBool());
    QVERIFY(button->isVisible());
    QLabel *text = rowLabel(rowFrame);
    QVERIFY(text);
    QCOMPARE(text->text(), label);
    QCOMPARE(text->pos(), QPoint(20, 13));
    QCOMPARE(text->toolTip().isEmpty(), false);
    // The sub-windows are windows of their own, hidden.
    QVERIFY(w->Update_subwindow->isWindow() && !w->Update_subwindow->isVisible());
    QVERIFY(w->Printers_subwindow->isWindow() && !w->Printers_subwindow->isVisible());
}

void TestStatusPanel::redbookRowAtFirst()
{
    Windows windows;
    StartWindow *w = windows.start;
    // The two spaces set this starting text apart from the "НЕ НАСТРОЕН" that RedBook_indication
    // writes, so later tests can see that no refresh has reached the button.
    QCOMPARE(w->Button_redbook->text(), QStringLiteral("НЕ  НАСТРОЕН"));
    QCOMPARE(w->Button_redbook->toolTip(), QStringLiteral("Статус настройки рекомендаций Astra Linux Red-Book"));
    QVERIFY(w->Frame_redbook->styleSheet().contains(UIColors::frame_block_background));
    QVERIFY(w->Button_redbook->isEnabled());
}

void TestStatusPanel::digsignIndicator_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("on");

    // 1 and 2 both read as on; 0, empty output and text that is no number read as off.
    QTest::newRow("1") << "1" << true;
    QTest::newRow("2") << "2" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not a number") << "abc" << false;
}

void TestStatusPanel::digsignIndicator()
{
    QFETCH(QString, output);
    QFETCH(bool, on);

    // Set before Windows is built, since the state is read when the window appears.
    useStateOutput(output);
    Windows windows;
    StartWindow *w = windows.start;
    QCOMPARE(w->Button_digsign_check->text(), on ? QStringLiteral("ВКЛЮЧЕНА") : QStringLiteral("НЕ ВКЛЮЧЕНА"));
    // The whole stylesheet must be green or red, and the button stays enabled in both states.
    QCOMPARE(w->Button_digsign_check->styleSheet(), on ? greenSheet() : redSheet());
    QVERIFY(w->Button_digsign_check->isEnabled());
}

void TestStatusPanel::stateIsReadOnlyWhenTheWindowShows()
{
    // Each run of the state command appends one "x" to this file, so the count of x characters is
    // the number of reads.
    const QString counter = m_dir.filePath(QStringLiteral("reads"));
    QFile::remove(counter);
    ParseCom::digsig_check_com = QStringLiteral("echo x >> ") + vexafunc::shellQuote(counter) + QStringLiteral("; printf 1");
    const auto reads = [&] {
        QFile file(counter);
        // A missing counter file counts as zero reads.
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('x') : 0;
    };
    Windows windows;
    StartWindow *w = windows.start;
    // Building the windows reads the state once.
    QCOMPARE(reads(), 1);
    w->Button_digsign_check->hide();
    w->Button_digsign_check->show();
    w->Frame_statuses->hide();
    w->Frame_statuses->show();
    // Hiding and showing a status button or the status block does not read it again.
    QCOMPARE(reads(), 1);
    w->hide();
    w->show();
    // Hiding and showing the start window itself does.
    QCOMPARE(reads(), 2);
    // The state changes only at the next boot: a new reading shows what the command says now.
    useStateOutput(QStringLiteral("0"));
    w->hide();
    w->show();
    QCOMPARE(w->Button_digsign_check->text(), QStringLiteral("НЕ ВКЛЮЧЕНА"));
}

void TestStatusPanel::updatesIndicator_data()
{
    QTest::addColumn<double>("release");
    QTest::addColumn<QByteArray>("file");   // "-": no file
    QTest::addColumn<QString>("text");
    // named is the update the tooltip must name: the file's first identifier, or the default set
    // in init when none is found.
    QTest::addColumn<QString>("named");

    // In these rows only the identifier matching the release reads as installed; older and newer
    // ones both read as absent.
    QTest::newRow("1.5 newest") << 1.5 << QByteArray("20190329SE15\n") << "УСТАНОВЛЕНЫ" << "20190329SE15";
    QTest::newRow("1.6 newest") << 1.6 << QByteArray("20200722SE16\n") << "УСТАНОВЛЕНЫ" << "20200722SE16";
    QTest::newRow("1.5 older") << 1.5 << QByteArray("20180101SE15\n") << "ОТСУТСТВУЮТ" << "20180101SE15";
    QTest::newRow("1.6 newer") << 1.6 << QByteArray("20210101SE16") << "ОТСУТСТВУЮТ" << "20210101SE16";
    // Only the first identifier decides, whether a blank or a line feed separates it from the
    // next.
    QTest::newRow("two identifiers, the first counts")
        << 1.5 << QByteArray("20190329SE15 20180101SE15\n") << "УСТАНОВЛЕНЫ" << "20190329SE15";
    QTest::newRow("two identifiers, an older first")
        << 1.5 << QByteArray("20180101SE15\n20190329SE15\n") << "ОТСУТСТВУЮТ" << "20180101SE15";
    // Text without an identifier and a missing file both keep the default name and read as absent.
    QTest::newRow("no identifier") << 1.5 << QByteArray("abc\n") << "ОТСУТСТВУЮТ" << "ОС БЕЗ ОБНОВЛЕНИЙ";
    QTest::newRow("no file") << 1.6 << QByteArray("-") << "ОТСУТСТВУЮТ" << "ОС БЕЗ ОБНОВЛЕНИЙ";
}

void TestStatusPanel::updatesIndicator()
{
    QFETCH(double, release);
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(QString, named);

    // The release is set and the file written before Windows is built, since the indicator is read
    // when the window is made.
    OSRelease::release = release;
    MainData::initialise();
    if (file != "-") {
        QFile out(ParseCom::update_version_file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    Windows windows;
    vexaui::QPushButton *button = windows.start->Button_updates_check;
    QCOMPARE(button->text(), text);
    // Green goes with "УСТАНОВЛЕНЫ", red with every other text.
    QCOMPARE(button->styleSheet(), text == QStringLiteral("УСТАНОВЛЕНЫ") ? greenSheet() : redSheet());
    QVERIFY(button->isEnabled());
    QCOMPARE(button->toolTip(),
             QStringLiteral("Статус актуальности обновлений безопасности и доступ к интерфейсу их установки\n"
                            "Сейчас в системе установлено обновление: ") + named);
}

void TestStatusPanel::updatesOnRelease14()
{
    // On release 1.4 a valid identifier is written, yet the button reads as not needed.
    OSRelease::release = 1.4;
    MainData::initialise();
    QFile out(ParseCom::update_version_file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("20190329SE15\n");
    out.close();
    Windows windows;
    vexaui::QPushButton *button = windows.start->Button_updates_check;
    QCOMPARE(button->text(), QStringLiteral("НЕ НУЖНЫ"));
    // A grey background set directly takes the place of the status sheets, and the button is
    // disabled.
    QCOMPARE(button->styleSheet(), QStringLiteral("background-color: ") + UIColors::printers_button_grey);
    QVERIFY(!button->isEnabled());
    QVERIFY(button->toolTip().endsWith(QStringLiteral("\nСейчас в системе установлено обновление: ОС БЕЗ ОБНОВЛЕНИЙ")));
    // The file's identifier is not stored; the name keeps the default from init.
    QCOMPARE(OSRelease::SyState::installedSecurityUpdate, std::string("ОС БЕЗ ОБНОВЛЕНИЙ"));
    // A disabled button opens nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!windows.start->Update_subwindow->isVisible());
}

void TestStatusPanel::updatesCheckedAgainWhenTheUpdateWindowCloses()
{
    Windows windows;
    StartWindow *w = windows.start;
    // The file is absent at the start, so updates read as absent.
    QCOMPARE(w->Button_updates_check->text(), QStringLiteral("ОТСУТСТВУЮТ"));
    QFile out(ParseCom::update_version_file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("20190329SE15\n");
    out.close();
    // Writing the file alone changes nothing, since the indicator is not polled.
    QCOMPARE(w->Button_updates_check->text(), QStringLiteral("ОТСУТСТВУЮТ"));
    // The update window's closing signal makes the start window read the file again.
    emit w->Update_subwindow->closing();
    QCOMPARE(w->Button_updates_check->text(), QStringLiteral("УСТАНОВЛЕНЫ"));
}

void TestStatusPanel::redbookIndicator_data()
{
    QTest::addColumn<int>("applied");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sheet");

    // No flag gives red, one to five the warning sheet and all six green; the tooltip stays the
    // same in every state.
    QTest::newRow("none") << 0 << "НЕ НАСТРОЕН" << redSheet();
    QTest::newRow("one") << 1 << "ЧАСТИЧНО" << UIStyleSheet::QPushButton::showStatus_updates_warning;
    QTest::newRow("five") << 5 << "ЧАСТИЧНО" << UIStyleSheet::QPushButton::showStatus_updates_warning;
    QTest::newRow("six") << 6 << "НАСТРОЕН" << greenSheet();
}

void TestStatusPanel::redbookIndicator()
{
    QFETCH(int, applied);
    QFETCH(QString, text);
    QFETCH(QString, sheet);

    Windows windows;
    StartWindow *w = windows.start;
    // Flags changed after the window exists show only through the explicit refresh that follows.
    setFlags(applied);
    w->RedBook_indication();
    QCOMPARE(w->Button_redbook->text(), text);
    QCOMPARE(w->Button_redbook->styleSheet(), sheet);
    QCOMPARE(w->Button_redbook->toolTip(), QStringLiteral("Статус настройки рекомендаций Astra Linux Red-Book"));
    QVERIFY(w->Button_redbook->isEnabled());
}

void TestStatusPanel::redbookIndicatorWaitsForTheGate_data()
{
    QTest::addColumn<bool>("worker");   // false: a GUI-thread job holds the gate
    QTest::newRow("GUI-thread job") << false;
    QTest::newRow("worker") << true;
}

void TestStatusPanel::redbookIndicatorWaitsForTheGate()
{
    QFETCH(bool, worker);

    Windows windows;
    StartWindow *w = windows.start;
    // The promise holds the worker back until the test lets it go; letGo sets it if a failed check
    // leaves the slot early, so the worker never waits forever.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto letGo = qScopeGuard([&release] { release.set_value(); });
    {
        // In the worker row the ticket is handed to startWorker, so the gate stays held until the
        // worker ends; in the other row it is given back at the closing brace.
        Threads::RunGate::Ticket other = Threads::RunGate::Ticket::take();
        QVERIFY(other);
        if (worker) {
            // A worker that sets every flag of its copy and ends when the test lets it; its end
            // handler stores them, as the window's does.
            auto redbook = std::make_unique<Threads::RedBook>(MainData::RedBook::flags(),
                                                              [released](vexafunc::redbook::Flags &flags) {
                                                                  // The worker blocks here until the promise is set,
                                                                  // then sets all six flags of its own copy.
                                                                  released.wait();
                                                                  flags.fill(true);
                                                              });
            // With w as context, the handler runs in the GUI thread when the worker signals its
            // flags.
            connect(redbook.get(), &Threads::RedBook::flagsSet, w,
                    [](const vexafunc::redbook::Flags &flags) { MainData::RedBook::setFlags(flags); });
            Threads::startWorker(std::move(redbook), std::move(other));
        } else {
            // The GUI-thread row sets all six flags at once while its ticket holds the gate.
            setFlags(6);
        }
        // The refresh 1500 ms after the start, and a later one, while the gate is held.
        w->RedBook_indication();
        // Two refreshes while the gate is held must both leave the button as it was.
        w->RedBook_indication();
        QTest::qWait(50);   // a fixed wait: the button must not change yet
        QCOMPARE(w->Button_redbook->text(), QStringLiteral("НЕ  НАСТРОЕН"));
    }
    // Dismissed first, so the promise is not set twice.
    letGo.dismiss();
    release.set_value();
    // Shown once the gate is free, without another refresh.
    QTRY_VERIFY_WITH_TIMEOUT(!Threads::RunGate::isHeld(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(w->Button_redbook->text(), QStringLiteral("НАСТРОЕН"), 60000);
    QCOMPARE(w->Button_redbook->styleSheet(), greenSheet());
}

void TestStatusPanel::redbookFailureSaysSo()
{
    Windows windows;
    StartWindow *w = windows.start;
    {
        // As the routine's failure handler runs: its worker still holds the gate.
        const Threads::RunGate::Ticket held = Threads::RunGate::Ticket::take();
        // The ticket stands for the failing worker's hold on the gate.
        QVERIFY(held);
        // The wait panel is opened first, as while the routine runs.
        w->panel()->StartWindow_dig_signing();
        // Two of the six flags are marked as set before the error.
        w->RedBook_failed({true, false, false, true, false, false});
        QVERIFY(w->panel()->isVisible());
        QVERIFY(w->Frame_veil->isVisible());
        QCOMPARE(w->panel()->Lable_warn->text(),
                 QStringLiteral("ОШИБКА! Настройка Red-Book не завершена,\nподробности в журнале программы"));
        QCOMPARE(w->panel()->Button_confirm->text(), QStringLiteral("Закрыть"));
        QVERIFY(w->panel()->Button_confirm->isVisible());
        QCOMPARE(w->Button_redbook->text(), QStringLiteral("НЕ  НАСТРОЕН"));
    }
    // The flags the items set before the error, once the gate is free.
    QTRY_COMPARE_WITH_TIMEOUT(w->Button_redbook->text(), QStringLiteral("ЧАСТИЧНО"), 60000);
    // The error panel and its veil stay until "Закрыть" is answered.
    answer(w->panel(), QStringLiteral("Закрыть"));
    QVERIFY(!w->panel()->isVisible());
    QVERIFY(!w->Frame_veil->isVisible());
}

void TestStatusPanel::subwindowsOpenCentred()
{
    Windows windows;
    StartWindow *w = windows.start;
    w->move(100, 80);
    // The start window is 750 by 615, so at (100, 80) its centre is near (475, 387), and (225,
    // 137) lies 250 pixels left of and above it.
    QTest::mouseClick(w->Button_updates_check, Qt::LeftButton);
    QCOMPARE(w->Update_subwindow->pos(), QPoint(225, 137));
    QVERIFY(w->Update_subwindow->isVisible());
    // After being moved away, the update window is centred again by the next click, and the start
    // window stays shown.
    w->Update_subwindow->move(0, 0);
    QTest::mouseClick(w->Button_updates_check, Qt::LeftButton);
    QCOMPARE(w->Update_subwindow->pos(), QPoint(225, 137));
    QVERIFY(w->isVisible());

    // The printers button is enabled by hand and its slot called directly; that window must land
    // at the same centred point.
    w->Button_printers_check->setEnabled(true);
    w->Printers_check_click();
    QCOMPARE(w->Printers_subwindow->pos(), QPoint(225, 137));
    QVERIFY(w->Printers_subwindow->isVisible());
    // Both sub-windows are hidden, so no top-level window outlives the slot.
    w->Update_subwindow->hide();
    w->Printers_subwindow->hide();
}

void TestStatusPanel::noEventSwallowed()
{
    Windows windows;
    StartWindow *w = windows.start;
    // For each of these event types, on the window and on each of the four status buttons, the
    // filter must return false, so the event goes on to its target.
    const QList<QEvent::Type> types{QEvent::Show, QEvent::Hide, QEvent::Enter, QEvent::Leave,
                                    QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::Paint};
    for (QObject *watched : QList<QObject *>{w, w->Button_digsign_check, w->Button_updates_check,
                                             w->Button_printers_check, w->Button_redbook}) {
        for (QEvent::Type type : types) {
            QEvent event(type);
            QVERIFY2(!w->eventFilter(watched, &event), qPrintable(watched->objectName()));
        }
    }
    // A click passes the filter and reaches the button.
    QSignalSpy clicked(w->Button_updates_check, &QPushButton::clicked);
    QTest::mouseClick(w->Button_updates_check, Qt::LeftButton);
    // One click gives exactly one clicked signal; the update window it opens is hidden afterwards.
    QCOMPARE(clicked.count(), 1);
    w->Update_subwindow->hide();
}

// The update's checksum wait veils this window with its message and goes when the wait ends.
void TestStatusPanel::checksumWaitOnTheStartWindow()
{
    Windows windows;
    StartWindow *w = windows.start;
    // true opens the wait, panel and veil with no confirm button; false removes both.
    w->Updates_checksum_wait(true);
    QVERIFY(w->panel()->isVisible() && w->Frame_veil->isVisible());
    QCOMPARE(w->panel()->text(), QStringLiteral("Контрольное суммирование образа. Ожидайте..."));
    QVERIFY(!w->panel()->Button_confirm->isVisible());
    w->Updates_checksum_wait(false);
    QVERIFY(!w->panel()->isVisible() && !w->Frame_veil->isVisible());
}

void TestStatusPanel::busyGateStartsNothing_data()
{
    QTest::addColumn<bool>("redbook");
    QTest::newRow("ЗПС") << false;
    QTest::newRow("Red-Book") << true;
}

void TestStatusPanel::busyGateStartsNothing()
{
    QFETCH(bool, redbook);

    Windows windows;
    StartWindow *w = windows.start;
    {
        const Threads::RunGate::Ticket other = Threads::RunGate::Ticket::take();
        QVERIFY(other);
        // The click comes while this ticket holds the gate, so the job finds it busy.
        QTest::mouseClick(redbook ? w->Button_redbook : w->Button_digsign_check, Qt::LeftButton);
    }
    // The refusal is still shown after the ticket is gone.
    QVERIFY(w->panel()->isVisible());
    QCOMPARE(w->panel()->Lable_warn->text(), Threads::RunGate::busyMessage());
    // thread and Test_Book stay null, so neither job was built.
    QVERIFY(!w->thread);
    QVERIFY(!w->Test_Book);
    // Answering "ОК" removes the panel and the veil.
    answer(w->panel(), QStringLiteral("ОК"));
    QVERIFY(!w->panel()->isVisible());
    QVERIFY(!w->Frame_veil->isVisible());
}

void TestStatusPanel::jobThatCannotStart_data()
{
    QTest::addColumn<bool>("redbook");
    QTest::newRow("ЗПС") << false;
    QTest::newRow("Red-Book") << true;
}

// The job's thread cannot be created: its panel shows the error with "Закрыть" in place of the
// wait, nothing holds the gate, "X" quits and another job can take the gate.
void TestStatusPanel::jobThatCannotStart()
{
    QFETCH(bool, redbook);

    Windows windows;
    StartWindow *w = windows.start;
    // Log size before the click, so only lines written by this job are searched.
    const int logged = frametest::logLines().size();
    // The next thread start is made to fail; ignoreMessage marks Qt's critical message as
    // expected, so it does not fail the test.
    QVERIFY(vexatest::failNextThreadStart());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^QThread::start: Thread creation error")));
    QTest::mouseClick(redbook ? w->Button_redbook : w->Button_digsign_check, Qt::LeftButton);

    // This job's start used up the pending failure, so no later thread inherits it.
    QVERIFY(!vexatest::threadStartFailurePending());
    QVERIFY(!w->thread);
    QVERIFY(!w->Test_Book);
    // Neither the gate nor a worker is left after the failed start.
    QVERIFY(!Threads::RunGate::isHeld());
    QVERIFY(!Threads::workersRunning());
    QVERIFY(w->panel()->isVisible() && w->Frame_veil->isVisible());
    QCOMPARE(w->panel()->Lable_warn->text(), Threads::RunGate::notStartedMessage());
    QCOMPARE(w->panel()->Button_confirm->text(), QStringLiteral("Закрыть"));
    QVERIFY(w->panel()->Button_confirm->isVisible());
    // The logged error names the worker class of the clicked job.
    const QString worker = redbook ? QStringLiteral("Threads::RedBook") : QStringLiteral("Threads::Digsig_control");
    QVERIFY(frametest::logLines().mid(logged).join(QLatin1Char('\n')).contains(
        QStringLiteral("ОШИБКА! Поток %1 не запущен").arg(worker)));

    answer(w->panel(), QStringLiteral("Закрыть"));
    QVERIFY(!w->panel()->isVisible() && !w->Frame_veil->isVisible());
    // With the panel closed, "X" ends an event loop with code 0.
    QCOMPARE(vexatest::runEventLoop([w] { QTest::mouseClick(w->Button_Close_app, Qt::LeftButton); }), 0);
    QVERIFY(!w->panel()->isVisible());
    // The gate can be taken again, so the failed start left it free.
    QVERIFY(Threads::RunGate::Ticket::take());
}

void TestStatusPanel::waitAnswerRunsItsCallersHandler_data()
{
    QTest::addColumn<bool>("withHandler");
    QTest::newRow("switch") << false;
    QTest::newRow("update checksum") << true;
}

void TestStatusPanel::waitAnswerRunsItsCallersHandler()
{
    QFETCH(bool, withHandler);

    Windows windows;
    StartWindow *w = windows.start;
    w->Update_subwindow->move(40, 30);
    UpdateSubwindow *update = w->Update_subwindow;
    // An empty function stands for a switch that passes no handler; the other row reshows the
    // update window, as an update checksum does.
    std::function<void()> reshow;
    if (withHandler)
        reshow = [update] { update->show(); };
    // While waiting, the panel has a hidden confirm button with no text.
    w->panel()->StartWindow_dig_signing(reshow);
    QVERIFY(w->panel()->isVisible());
    QVERIFY(w->Frame_veil->isVisible());
    QVERIFY(w->panel()->Button_confirm->isHidden());
    QVERIFY(w->panel()->Button_confirm->text().isEmpty());

    // Its caller ends the wait with a button, which the user answers.
    w->panel()->endWait(QStringLiteral("Готово"));
    // endWait gives the panel an "ОК" button.
    QCOMPARE(w->panel()->Button_confirm->text(), QStringLiteral("ОК"));
    QTest::mouseClick(w->panel()->Button_confirm, Qt::LeftButton);
    QVERIFY(!w->panel()->isVisible());
    QVERIFY(!w->Frame_veil->isVisible());
    // Answering closes the panel and the veil and runs the handler only when one was given; the
    // update window comes back at (40, 30), not centred anew.
    QCOMPARE(w->Update_subwindow->isVisible(), withHandler);
    QCOMPARE(w->Update_subwindow->pos(), QPoint(40, 30));
    w->Update_subwindow->hide();
}

QTEST_MAIN(TestStatusPanel)
#include "tst_statuspanel.moc"
