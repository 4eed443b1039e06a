// The finish window as built: place and size from the start window, the step area with its
// headers, the fourteen lines on their grid with titles, tooltips, actions and first states on
// 1.5 and 1.6, the buttons, veil and panel; the presets and the report-line toggle; the rebuild
// and the way back.
#include "finishfixture.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"

#include "vexafunc/library.h"
#include "vexarelease/osrelease.h"
#include "vexaui/buttonnext.h"
#include "vexaui/pushbutton.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

using namespace finishtest;

namespace {

// One row of the table below: the line's object name as lineNamed finds it, its top-left corner
// inside Frame_checkboxes (every line is 250x40), the title and tooltip of its Label_title, and
// the qualified name that vexafunc::findAction resolves to the line's bound action. The report
// line's tooltip is the empty string.
struct ExpectedLine {
    const char *name;
    QPoint place;
    const char *title;
    const char *tooltip;
    const char *action;
};

// The table as the administrator sees it, in window order.
const ExpectedLine expectedLines[] = {
    {"Frame_folder_creation", {30, 45}, "Создать защищаемые папки",
     "Создать древо защищаемых каталогов для введенных в таблицу пользователей",
     "ProcessingFunctions::directories_creation"},
    {"Frame_users_creation", {360, 45}, "Создать пользователей",
     "Создать введенных в таблицу пользователей с присвоением им мандатной метки",
     "ProcessingFunctions::users_creation"},
    {"Frame_memory_subs", {360, 90}, "Включить подсистему очистки памяти",
     "Включить подсистему очистки освобождаемых блоков файловой системы ОС",
     "SecurityFunctions::Memory_wiping"},
    {"Frame_iCheck_subs", {30, 90}, "Включить подсистему КЦ",
     "Включить подсистему контроля целостности (инициализвация базы эталонных контрольных сумм)",
     "SecurityFunctions::Integritycheck_subsystem"},
    {"Frame_digsig_subs", {360, 135}, "Включить подсистему ЗПС",
     "Включить подсистему замкнутой программной среды (проверка цифровой подписи ELF файлов)",
     "SecurityFunctions::Digsig_control"},
    {"Frame_KSZ", {30, 135}, "Эксплуатация ОС", "Настройка прочих параметров, необходимых для эксплуатации ОС",
     "SecurityFunctions::KSZ::KSZ_enabling"},
    {"Frame_passwd_polit", {30, 180}, "Применить парольную политику",
     "Применить минимально необходимые требования к сложности и ротации паролей",
     "UtilityFunctions::password_policy_changing"},
    {"Frame_storages_prohibit", {360, 180}, "Запрет монтирования неучт. носителей",
     "Запрет использования пользователями неучтенных в ОС носителей", "UtilityFunctions::Storages_prohibition"},
    {"Frame_mac_lvl_names", {30, 270}, "Сменить имена мандатных уровней",
     "Сменить имена мандатных уровней (мас) с \"Уровень_х\" на имена, рекомендуемые программой",
     "UtilityFunctions::Levelname_changing"},
    {"Frame_MIC_control", {360, 270}, "Выключить МКЦ", "Выключение механизма мандатного контроля целостности",
     "SecurityFunctions::MacInt::MIC_disabling"},
    {"Frame_Xbite_ban", {30, 315}, "Запрет установки исполняемого бита",
     "Включение запрет установки исполняемого бита (то есть возможности исполнения вновь созданных в ФС файлов)",
     "UtilityFunctions::Xbite_prohibition"},
    {"Frame_No_Mark", {360, 315}, "Отключить маркировку печати",
     "Отключение маркировки документов, печатаемых\n в ненулевом мандатном режиме",
     "UtilityFunctions::Marker_disabling"},
    {"Frame_printcontrol_web", {30, 360}, "Приложение \"Управление печатью\"",
     "В разработке, будет доступно в будущих обновлениях",
     "SecurityFunctions::PrintcontrolWeb::printcontrol_seting"},
    {"Frame_get_OSconfig", {360, 360}, "Собрать отчеты", "", "UtilityFunctions::OS_config_getting"},
};

// The lines a left press on "КСЗ" ticks, in the window order that tickedLines reports. They are
// the first eight entries of expectedLines. Both the presets rows and the check after a rebuild
// compare against this list.
const QStringList minimumSet = {"Frame_folder_creation", "Frame_users_creation", "Frame_memory_subs",
                                "Frame_iCheck_subs",     "Frame_digsig_subs",    "Frame_KSZ",
                                "Frame_passwd_polit",    "Frame_storages_prohibit"};

// A press of each listed mouse button in turn on a widget.
void press(QWidget *widget, Qt::MouseButton button)
{
    // Press and release go out as two events with no position given, so QTest aims both at the
    // widget's centre. This is the same gesture that the presets test splits to look at the state
    // between them.
    QTest::mousePress(widget, button);
    QTest::mouseRelease(widget, button);
}

// The first states every build must give, after construction as after a rebuild.
void verifyFirstStates(FinishWindow *finish, double release)
{
    // stepLines is matched to expectedLines by index, so its order must be the window order. The
    // count is checked first, so indexing up to 13 stays in range.
    const QList<Frameline *> lines = finish->stepLines();
    QCOMPARE(lines.size(), 14);
    for (int i = 0; i < 14; ++i) {
        const QString name = QString::fromUtf8(expectedLines[i].name);
        Frameline *line = lines[i];
        // Each line starts unticked, with its box shown and its mark label hidden. That is the
        // state markOf reports as "box".
        QVERIFY2(!line->Checkbx->isChecked(), qPrintable(name));
        QVERIFY2(!line->Checkbx->isHidden(), qPrintable(name));
        QVERIFY2(line->Label_mark->isHidden(), qPrintable(name));
        // Only two lines depart from enabled. The МКЦ line is enabled on 1.6 alone, so it is
        // disabled on 1.5. The print-control line is disabled on every release.
        bool enabled = true;
        if (name == "Frame_MIC_control")
            enabled = release == 1.6;
        if (name == "Frame_printcontrol_web")
            enabled = false;
        QCOMPARE(line->Checkbx->isEnabled(), enabled);
        // The report line is the only one hidden after a build. A right press on "Назад" shows it.
        QCOMPARE(line->isHidden(), name == "Frame_get_OSconfig");
    }
    QVERIFY(finish->Frame_veil->isHidden());
    QVERIFY(finish->Warn_subwindow->isHidden());
    // The bar must be shown and owned by the panel itself, so it appears and hides with the panel
    // rather than with the window.
    QVERIFY(!panelOf(finish)->progressBar()->isHidden());
    QCOMPARE(panelOf(finish)->progressBar()->parentWidget(), finish->Warn_subwindow);
}

} // namespace

// Each private slot is one Qt Test case. A slot ending in _data supplies the rows that its
// namesake fetches with QFETCH.
class TestFinishWindow : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void presets_data();
    void presets();
    void presetsLeaveDisabledHiddenAndMarkedBoxes();
    void reportLineToggle();
    void rebuildRestoresEverything();
    void backGoesToTheStartWindow();
};

void TestFinishWindow::layout_data()
{
    QTest::addColumn<double>("release");
    QTest::addColumn<QSize>("size");
    // The third row gives the start window a larger size, so the geometry checks must follow W and
    // H rather than the default 750x615.
    QTest::newRow("1.5") << 1.5 << QSize(750, 615);
    QTest::newRow("1.6") << 1.6 << QSize(750, 615);
    QTest::newRow("1.6, a larger start window") << 1.6 << QSize(820, 660);
}

void TestFinishWindow::layout()
{
    QFETCH(double, release);
    QFETCH(QSize, size);
    setUp(release);
    // The start window is built at this position and size, and the finish window must copy that
    // geometry exactly, as the next checks require.
    Windows windows(QPoint(37, 41), size);
    FinishWindow *finish = windows.finish;
    const int W = size.width();
    const int H = size.height();

    QVERIFY(finish->isHidden());
    QCOMPARE(finish->geometry(), windows.start->geometry());
    QCOMPARE(finish->windowTitle(), QStringLiteral("VeXA"));
    QCOMPARE(finish->activeBookmark, finish->Lable_Mframe_2_B);
    QCOMPARE(finish->bookmarkUnderline, finish->Menu_underline_2_B);
    // The area keeps a 55 px margin on each side. At W = 750 its width is 640, and at W = 820 it
    // is 710. Its height stays 479 whatever the window height.
    QCOMPARE(finish->Frame_checkboxes->geometry(), QRect(55, 100, W - 110, 479));
    QCOMPARE(finish->Frame_checkboxes->objectName(), QStringLiteral("frameBlock_green"));

    QStringList headers;
    // Only direct children named "header" are collected. Labels inside the lines, which also have
    // Frame_checkboxes as an ancestor, are left out.
    for (QLabel *label : finish->Frame_checkboxes->findChildren<QLabel *>(QStringLiteral("header"),
                                                                           Qt::FindDirectChildrenOnly))
        headers << QStringLiteral("%1 %2,%3 %4x%5").arg(label->text()).arg(label->x()).arg(label->y())
                       .arg(label->width()).arg(label->height());
    QCOMPARE(headers, QStringList({"БЕЗОПАСНОСТЬ 20,3 258x50", "ДОПОЛНИТЕЛЬНО 20,225 258x50"}));

    const QList<Frameline *> lines = finish->stepLines();
    for (int i = 0; i < 14; ++i) {
        const ExpectedLine &expected = expectedLines[i];
        Frameline *line = lines[i];
        QCOMPARE(lineNamed(finish, QString::fromUtf8(expected.name)), line);
        QCOMPARE(line->parentWidget(), finish->Frame_checkboxes);
        QCOMPARE(line->geometry(), QRect(expected.place, QSize(250, 40)));
        QCOMPARE(line->objectName(), QStringLiteral("statusBar"));
        QCOMPARE(line->Label_title->text(), QString::fromUtf8(expected.title));
        QCOMPARE(line->Label_title->toolTip(), QString::fromUtf8(expected.tooltip));
        // Every line is bound to its entry of the action library, which carries a step.
        QVERIFY2(line->bindedProcess, expected.name);
        // The binding must be the very entry the action library returns for that qualified name. A
        // line bound to a different entry with the same step would fail here.
        QCOMPARE(line->bindedProcess, vexafunc::findAction(QString::fromUtf8(expected.action)));
        QVERIFY2(line->bindedProcess->isStep() && line->bindedProcess->stepTitle(), expected.action);
    }
    QCOMPARE(finish->Frame_passwd_polit, lineNamed(finish, "Frame_passwd_polit"));
    verifyFirstStates(finish, release);

    QCOMPARE(finish->Button_Finish->text(), QStringLiteral("Запустить"));
    // The bottom buttons sit at H - 86. That is y 529 for a height of 615 and y 574 for 660. Their
    // x positions stay fixed whatever the width.
    QCOMPARE(finish->Button_Finish->geometry(), QRect(565, H - 86, 100, 30));
    QCOMPARE(finish->Button_Finish->toolTip(), QStringLiteral("Запустить конфигурирование"));
    QCOMPARE(finish->Button_Minimum_set->text(), QStringLiteral("КСЗ"));
    QCOMPARE(finish->Button_Minimum_set->geometry(), QRect(445, H - 86, 40, 30));
    QCOMPARE(finish->Button_Minimum_set->toolTip(),
             QStringLiteral("Выбрать минимально необходимый набор для включения КСЗ\n(Комплекса Средств Защиты) ОС"));
    QCOMPARE(finish->Button_Full_set->text(), QStringLiteral("Все"));
    QCOMPARE(finish->Button_Full_set->geometry(), QRect(500, H - 86, 40, 30));
    QCOMPARE(finish->Button_Full_set->toolTip(), QStringLiteral("Выбрать все"));
    // Both presets carry the checkbox affiliation and the no-animation property. Neither takes
    // focus, so a press leaves keyboard focus where it was.
    for (vexaui::QPushButton *preset : {finish->Button_Minimum_set, finish->Button_Full_set}) {
        QVERIFY(preset->checkbxAffilation);
        QVERIFY(preset->property(vexaui::noAnimation).toBool());
        QCOMPARE(preset->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(finish->Button_Finish->focusPolicy(), Qt::NoFocus);
    QCOMPARE(finish->Button_Previous->geometry(), QRect(70, H - 86, 34, 34));
    QCOMPARE(finish->Button_Previous->toolTip(), QStringLiteral("Назад"));
    // The veil covers the whole window, so while it is shown nothing under it takes a click.
    QCOMPARE(finish->Frame_veil->geometry(), QRect(0, 0, W, H));
    QCOMPARE(finish->Frame_veil->objectName(), QStringLiteral("veil"));
    // The panel is 90 px narrower than the window: 660 px at W = 750 and 730 px at W = 820.
    QCOMPARE(finish->Warn_subwindow->size(), QSize(W - 90, 150));
    QCOMPARE(panelOf(finish)->progressBar()->geometry(), QRect(130, 72, 385, 20));
    QCOMPARE(panelOf(finish)->progressBar()->minimum(), 0);
    QCOMPARE(panelOf(finish)->progressBar()->maximum(), 100);
    // The message stands 20 px above the place a panel of its own gives it.
    WarnSubwindow plain(windows.start);
    QCOMPARE(panelOf(finish)->Lable_warn->pos(), plain.Lable_warn->pos() - QPoint(0, 20));
    // Stacking: the veil above the content and the header, the panel above the veil.
    const QObjectList children = finish->children();
    QVERIFY(children.indexOf(finish->Frame_veil) > children.indexOf(finish->Button_Previous));
    QVERIFY(children.indexOf(finish->Frame_veil) > children.indexOf(finish->Frame_Header_B));
    QVERIFY(children.indexOf(finish->Warn_subwindow) > children.indexOf(finish->Frame_veil));
}

void TestFinishWindow::presets_data()
{
    QTest::addColumn<double>("release");
    QTest::addColumn<bool>("reportShown");
    QTest::addColumn<QStringList>("byHand");
    QTest::addColumn<QStringList>("presses");   // "КСЗ" or "Все", then L, R or M
    QTest::addColumn<QStringList>("ticked");

    // Start from lineNames() and drop the two lines no left press on "Все" ticks while the report
    // line is hidden. On 1.5 the МКЦ line goes as well, because its box is disabled there.
    QStringList all16 = finishtest::lineNames();
    all16.removeAll("Frame_printcontrol_web");
    all16.removeAll("Frame_get_OSconfig");
    QStringList all15 = all16;
    all15.removeAll("Frame_MIC_control");
    // These are the ticks left after "Все" when a right press on "КСЗ" unticks just the minimum
    // set. They are the 1.6 lines outside that set, less the disabled print-control line and the
    // hidden report line.
    const QStringList second16 = {"Frame_mac_lvl_names", "Frame_MIC_control", "Frame_Xbite_ban", "Frame_No_Mark"};

    QTest::newRow("КСЗ ticks the first group") << 1.6 << false << QStringList() << QStringList{"КСЗ L"} << minimumSet;
    QTest::newRow("КСЗ ticks it with the report line shown")
        << 1.6 << true << QStringList() << QStringList{"КСЗ L"} << minimumSet;
    QTest::newRow("Все on 1.6") << 1.6 << false << QStringList() << QStringList{"Все L"} << all16;
    QTest::newRow("Все on 1.5 leaves МКЦ") << 1.5 << false << QStringList() << QStringList{"Все L"} << all15;
    QTest::newRow("Все with the report line shown")
        << 1.6 << true << QStringList() << QStringList{"Все L"} << (all16 << "Frame_get_OSconfig");
    QTest::newRow("right КСЗ keeps the second group")
        << 1.6 << false << QStringList() << QStringList{"Все L", "КСЗ R"} << second16;
    // A right press on "Все" unticks every ticked line. A right press on "КСЗ" unticks only lines
    // of the minimum set, so Frame_No_Mark keeps its hand tick.
    QTest::newRow("right Все unticks hand ticks")
        << 1.6 << false << QStringList{"Frame_No_Mark", "Frame_KSZ"} << QStringList{"Все R"} << QStringList();
    QTest::newRow("right КСЗ after hand ticks")
        << 1.6 << false << QStringList{"Frame_No_Mark", "Frame_KSZ"} << QStringList{"КСЗ R"}
        << QStringList{"Frame_No_Mark"};
    QTest::newRow("middle presses do nothing")
        << 1.6 << false << QStringList{"Frame_KSZ"} << QStringList{"Все M", "КСЗ M"} << QStringList{"Frame_KSZ"};
    // A left press on "КСЗ" adds to what is ticked and unticks nothing. Frame_No_Mark therefore
    // stays, listed last because tickedLines keeps window order.
    QTest::newRow("КСЗ adds to hand ticks")
        << 1.6 << false << QStringList{"Frame_No_Mark"} << QStringList{"КСЗ L"}
        << (QStringList{"Frame_folder_creation", "Frame_users_creation", "Frame_memory_subs", "Frame_iCheck_subs",
                        "Frame_digsig_subs", "Frame_KSZ", "Frame_passwd_polit", "Frame_storages_prohibit",
                        "Frame_No_Mark"});
}

void TestFinishWindow::presets()
{
    QFETCH(double, release);
    QFETCH(bool, reportShown);
    QFETCH(QStringList, byHand);
    QFETCH(QStringList, presses);
    QFETCH(QStringList, ticked);
    setUp(release);
    Windows windows;
    FinishWindow *finish = windows.finish;
    finish->show();
    // A right press on "Назад" shows the report line, which "Все" then ticks as well.
    if (reportShown)
        press(finish->Button_Previous, Qt::RightButton);
    QCOMPARE(finish->Frame_get_OSconfig->isVisible(), reportShown);
    tick(finish, byHand);
    for (const QString &p : presses) {
        // The text before the space picks the preset. Its last letter picks the mouse button, and
        // any letter other than L or R means the middle button.
        QWidget *button = p.startsWith("КСЗ") ? static_cast<QWidget *>(finish->Button_Minimum_set)
                                               : finish->Button_Full_set;
        const Qt::MouseButton mouse = p.endsWith('L') ? Qt::LeftButton
                                      : p.endsWith('R') ? Qt::RightButton
                                                        : Qt::MiddleButton;
        // The preset acts on the press, before the release.
        QTest::mousePress(button, mouse);
        // Only the last press is checked between press and release, because earlier presses leave
        // other ticks. For example, after "Все L" in the "right КСЗ" row all twelve 1.6 lines are
        // ticked, not the four of second16.
        if (p == presses.last())
            QCOMPARE(tickedLines(finish), ticked);
        QTest::mouseRelease(button, mouse);
    }
    QCOMPARE(tickedLines(finish), ticked);
    // The print-control box is disabled, so no preset, left or right, may tick it.
    QVERIFY(!finish->Frame_printcontrol_web->Checkbx->isChecked());
    QVERIFY(finish->isVisible());   // no press went anywhere
}

void TestFinishWindow::presetsLeaveDisabledHiddenAndMarkedBoxes()
{
    setUp(1.6);
    Windows windows;
    FinishWindow *finish = windows.finish;
    finish->show();
    // A ticked, disabled box (as a run leaves it), a ticked line with its mark, and the
    // ticked report line hidden again.
    tick(finish, {"Frame_KSZ", "Frame_No_Mark"});
    // This mimics what a run leaves behind: a disabled box on a ticked line. Show_result_icon then
    // gives Frame_No_Mark a mark in place of its box.
    finish->Frame_KSZ->Checkbx->setEnabled(false);
    finish->Frame_No_Mark->Show_result_icon(QStringLiteral("fine"));
    // Show the report line, tick it, and hide it again. The line is then hidden but still ticked.
    press(finish->Button_Previous, Qt::RightButton);
    tick(finish, {"Frame_get_OSconfig"});
    press(finish->Button_Previous, Qt::RightButton);
    QVERIFY(finish->Frame_get_OSconfig->isHidden());

    // Right presses of both presets leave all three ticks alone: the disabled box, the marked line
    // and the hidden line.
    press(finish->Button_Full_set, Qt::RightButton);
    QCOMPARE(tickedLines(finish), QStringList({"Frame_KSZ", "Frame_No_Mark", "Frame_get_OSconfig"}));
    press(finish->Button_Minimum_set, Qt::RightButton);
    QCOMPARE(tickedLines(finish), QStringList({"Frame_KSZ", "Frame_No_Mark", "Frame_get_OSconfig"}));
    // "Все" skips the disabled box's line and the marked one, and ticks no hidden line.
    press(finish->Button_Full_set, Qt::LeftButton);
    QVERIFY(!finish->Frame_MIC_control->Checkbx->isHidden());
    QStringList expected = finishtest::lineNames();
    expected.removeAll("Frame_printcontrol_web");
    QCOMPARE(tickedLines(finish), expected);
    // The disabled box is neither unticked nor re-enabled by the preset.
    QVERIFY(finish->Frame_KSZ->Checkbx->isChecked());
    QVERIFY(!finish->Frame_KSZ->Checkbx->isEnabled());
}

void TestFinishWindow::reportLineToggle()
{
    setUp(1.6);
    Windows windows;
    FinishWindow *finish = windows.finish;
    finish->show();
    QVERIFY(finish->Frame_get_OSconfig->isHidden());
    press(finish->Button_Previous, Qt::RightButton);
    QVERIFY(finish->Frame_get_OSconfig->isVisible());
    // A right press only toggles the report line. A left press is the one that leaves the window,
    // as backGoesToTheStartWindow shows.
    QVERIFY(finish->isVisible());   // a right press never goes back
    press(finish->Button_Previous, Qt::MiddleButton);
    QVERIFY(finish->Frame_get_OSconfig->isVisible());
    press(finish->Button_Previous, Qt::RightButton);
    QVERIFY(finish->Frame_get_OSconfig->isHidden());

    // A release build keeps the report line hidden.
    PARAMS::release = true;
    press(finish->Button_Previous, Qt::RightButton);
    PARAMS::release = false;
    QVERIFY(finish->Frame_get_OSconfig->isHidden());
}

void TestFinishWindow::rebuildRestoresEverything()
{
    setUp(1.5);
    Windows windows;
    FinishWindow *finish = windows.finish;
    finish->show();
    // Load the window with every kind of state a rebuild must discard: the report line shown, all
    // lines ticked, boxes disabled, marks set, and the veil up from the processing panel.
    press(finish->Button_Previous, Qt::RightButton);
    press(finish->Button_Full_set, Qt::LeftButton);
    for (Frameline *line : finish->stepLines())
        line->Checkbx->setEnabled(false);
    finish->Frame_KSZ->Show_result_icon(QStringLiteral("failure"));
    finish->Frame_passwd_polit->Show_result_icon(QStringLiteral("pass"));
    panelOf(finish)->FinishWindow_processing();
    QVERIFY(finish->Frame_veil->isVisible());
    // A QPointer turns null when its widget is deleted. The null checks after the rebuild
    // therefore prove that the old area and panel were destroyed rather than reused.
    const QPointer<QWidget> oldArea = finish->Frame_checkboxes;
    const QPointer<QWidget> oldPanel = finish->Warn_subwindow;

    // The start window is moved before the rebuild, and the rebuilt finish window must take that
    // new position, 120,80.
    windows.start->move(120, 80);
    finish->reinit();
    // Widgets removed by deleteLater are destroyed only when the deferred-delete events are
    // delivered. Sending them here makes the QPointer checks meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!oldArea);
    QVERIFY(!oldPanel);
    QCOMPARE(finish->pos(), QPoint(120, 80));
    verifyFirstStates(finish, 1.5);
    QVERIFY(finish->isVisible());
    // After the rebuild every line is shown again except the report line, which goes back to
    // hidden even though it was shown before.
    for (Frameline *line : finish->stepLines())
        QVERIFY(line->isVisible() || line == finish->Frame_get_OSconfig);
    QVERIFY(finish->Button_Finish->isVisible());
    QVERIFY(finish->Button_Previous->isVisible());
    // The new buttons are wired: a preset acts and the report line toggles again.
    press(finish->Button_Minimum_set, Qt::LeftButton);
    QCOMPARE(tickedLines(finish), minimumSet);
    press(finish->Button_Previous, Qt::RightButton);
    QVERIFY(finish->Frame_get_OSconfig->isVisible());
}

void TestFinishWindow::backGoesToTheStartWindow()
{
    setUp(1.6);
    Windows windows;
    FinishWindow *finish = windows.finish;
    // The start window is hidden and the finish window is moved elsewhere. Coming back then proves
    // that the start window takes the finish window's position, 210,90.
    windows.start->hide();
    finish->move(210, 90);
    finish->show();
    press(finish->Button_Minimum_set, Qt::LeftButton);
    // Going back replaces the back button with a new one. This pointer lets the check after the
    // deferred deletes show that the old button is gone.
    const QPointer<QWidget> oldBack = finish->Button_Previous;
    QTest::mouseClick(finish->Button_Previous, Qt::LeftButton);
    QVERIFY(windows.start->isVisible());
    QCOMPARE(windows.start->pos(), QPoint(210, 90));
    QVERIFY(finish->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!oldBack);
    // The finish window keeps its own position. It also returns to its first states, so the "КСЗ"
    // ticks made before going back are cleared.
    QCOMPARE(finish->pos(), QPoint(210, 90));
    verifyFirstStates(finish, 1.6);
}

// QTEST_MAIN builds the application object the widgets need and runs every private slot of the
// class in declaration order.
QTEST_MAIN(TestFinishWindow)
#include "tst_finishwindow.moc"
