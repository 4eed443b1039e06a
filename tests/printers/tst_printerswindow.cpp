// The printers window without the system: its layout and first state, the level lines, and the
// resets by choosing a printer and by "X".
#include "printersfixture.h"

#include "../frame/framefixture.h"

#include "panel/warnsubwindow.h"

#include "vexaui/checklabel.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uistylesheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using printerstest::lineState;

namespace {

// This must equal the combo box's style sheet character for character; any edit to the widget's
// sheet has to be mirrored here.
const QString comboSheet = QStringLiteral(
    "QComboBox {background-color: white;padding: 7px;border: 2px solid #a3a0a0;border: 2px solid #9397a3;"
    "min-width: 240px;font: 14px;font-family: \"FreeSerif\";font-family: \"Liberation Serif\";}"
    "QComboBox::drop-down {border-top-right-radius: 3px;border-bottom-right-radius: 3px;}"
    "QComboBox QAbstractItemView {background-color: white;}");

// A level line shows its result as a tuning leaves it: the field hidden, the mark shown.
void showResult(LevelFrameline *line, const QString &status)
{
    // The field lies above the marks (see levelLine), so it is hidden first; otherwise it would
    // cover the mark that Show_result_icon shows.
    line->LineE_lvl->hide();
    line->Show_result_icon(status);
}

} // namespace

class TestPrintersWindow : public QObject {
    Q_OBJECT

private slots:
    void construction_data();
    void construction();
    void levelLine();
    void shownWindow();
    void tuneButtonDoesNotShake();
    void resets_data();
    void resets();
    void fillingTheListDoesNotReset();
    void titlePressChangesNothingVisible();
};

void TestPrintersWindow::construction_data()
{
    QTest::addColumn<double>("release");
    QTest::addColumn<int>("parentHeader");
    QTest::addColumn<int>("closeY");
    // closeY keeps the 28-pixel close button centred in the parent's header: (60 − 28) / 2 = 16,
    // and (80 − 28) / 2 = 26.
    QTest::newRow("1.5") << 1.5 << 60 << 16;
    QTest::newRow("1.6") << 1.6 << 60 << 16;
    QTest::newRow("taller header of the parent") << 1.6 << 80 << 26;
}

void TestPrintersWindow::construction()
{
    QFETCH(double, release);
    QFETCH(int, parentHeader);
    QFETCH(int, closeY);
    frametest::setUp(release);
    BaseWindowFrame parent(BaseWindowFrame::Kind::Start);
    // The header is resized before the window is built, so the window must read the parent's
    // header height at construction.
    parent.Frame_Header_B->resize(parent.Frame_Header_B->width(), parentHeader);
    PrintersSubwindow w(&parent);

    QVERIFY(w.isHidden());
    // Although a parent is passed, the window is left without a parent widget, so it is a
    // top-level window.
    QCOMPARE(w.parentWidget(), nullptr);
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w.geometry(), QRect(400, 300, 500, 500));
    QCOMPARE(w.styleSheet(), UIStyleSheet::updateSubwindow);

    // Header.
    for (QWidget *hidden : {static_cast<QWidget *>(w.Menu_frame_1_B), static_cast<QWidget *>(w.Menu_frame_2_B),
                            static_cast<QWidget *>(w.Menu_underline_1_B),
                            static_cast<QWidget *>(w.Menu_underline_2_B)})
        QVERIFY(hidden->isHidden());
    QCOMPARE(w.Button_Close_app->geometry(), QRect(455, closeY, 28, 28));
    // A 3-pixel line at y 497 fills the last three rows of the 500-pixel window.
    QCOMPARE(w.Frame_bottomLine->geometry(), QRect(0, 497, 500, 3));
    QCOMPARE(w.Lable_WinTitle->text(), QStringLiteral("ПРИНТЕРЫ"));
    QCOMPARE(w.Lable_WinTitle->geometry(), QRect(150, 0, 200, 60));
    QVERIFY(!w.Lable_WinTitle->isHidden());
    // The header frame is 750 wide, wider than the 500-pixel window.
    QCOMPARE(w.Frame_Header_B->width(), 750);

    // Content.
    QCOMPARE(w.Frame_preparations->parentWidget(), &w);
    QCOMPARE(w.Frame_preparations->geometry(), QRect(30, 120, 440, 270));
    QCOMPARE(w.Frame_preparations->objectName(), QStringLiteral("frameBlock_red"));

    QCOMPARE(w.Button_start->parentWidget(), w.Frame_preparations);
    QCOMPARE(w.Button_start->geometry(), QRect(20, 25, 90, 30));
    QCOMPARE(w.Button_start->text(), QStringLiteral("Настроить"));
    QCOMPARE(w.Button_start->focusPolicy(), Qt::NoFocus);

    // This default combo box supplies the focus policy to compare against; the printers combo must
    // keep Qt's default.
    QComboBox plain;
    QCOMPARE(w.Combo_printers->parentWidget(), w.Frame_preparations);
    QCOMPARE(w.Combo_printers->geometry(), QRect(131, 25, 290, 30));
    QCOMPARE(w.Combo_printers->objectName(), QStringLiteral("printers"));
    QCOMPARE(w.Combo_printers->styleSheet(), comboSheet);
    QCOMPARE(w.Combo_printers->count(), 0);
    QVERIFY(!w.Combo_printers->isEditable());
    QCOMPARE(w.Combo_printers->focusPolicy(), plain.focusPolicy());

    // The three lines are 50 apart at y 100, 150 and 200, each 400 by 40 inside the red frame.
    const struct {
        LevelFrameline *line;
        int y;
        QString title;
    } lines[] = {{w.Frame_minlvl, 100, QStringLiteral("Минимальный уровень задания")},
                 {w.Frame_maxlvl, 150, QStringLiteral("Максимальный уровень задания")},
                 {w.Frame_tunecups, 200, QStringLiteral("Настройка параметров  CUPS")}};
    for (const auto &l : lines) {
        QCOMPARE(l.line->parentWidget(), w.Frame_preparations);
        QCOMPARE(l.line->geometry(), QRect(20, l.y, 400, 40));
        QCOMPARE(l.line->objectName(), QStringLiteral("statusBar"));
        QCOMPARE(l.line->Label_title->text(), l.title);
        QCOMPARE(l.line->Label_title->geometry(), QRect(0, 0, 350, 39));
        // The field's x is the line width minus 35: 400 gives 365 here, and levelLine checks 500 →
        // 465 and 300 → 265.
        QCOMPARE(l.line->LineE_lvl->geometry(), QRect(365, 0, 34, 34));
        QVERIFY(l.line->Checkbx->isHidden());
        QVERIFY(l.line->Label_mark_checked->isHidden());
        QVERIFY(l.line->Label_mark_failure->isHidden());
    }
    QCOMPARE(w.Frame_minlvl->LineE_lvl->text(), QStringLiteral("0"));
    QCOMPARE(w.Frame_maxlvl->LineE_lvl->text(), QStringLiteral("3"));
    QVERIFY(w.Frame_minlvl->Label_mark->isHidden());
    QVERIFY(w.Frame_maxlvl->Label_mark->isHidden());
    // The cups line starts hidden as a whole, with no field and a mark reading "-".
    QVERIFY(w.Frame_tunecups->isHidden());
    QVERIFY(w.Frame_tunecups->LineE_lvl->isHidden());
    QCOMPARE(w.Frame_tunecups->Label_mark->text(), QStringLiteral("-"));
    QVERIFY(!w.Frame_tunecups->Label_mark->isHidden());

    // The veil over all content, the panel over the veil.
    QCOMPARE(w.Frame_veil->parentWidget(), &w);
    QCOMPARE(w.Frame_veil->geometry(), QRect(0, 0, 500, 500));
    QCOMPARE(w.Frame_veil->objectName(), QStringLiteral("veil"));
    QVERIFY(w.Frame_veil->isHidden());
    // Warn_subwindow is reached through a cast, which must produce a WarnSubwindow for the
    // geometry checks to run.
    auto *panel = qobject_cast<WarnSubwindow *>(w.Warn_subwindow);
    QVERIFY(panel);
    QCOMPARE(panel->parentWidget(), &w);
    // The 410 × 150 panel is centred in the 500 × 500 window: (500 − 410) / 2 = 45 and (500 − 150)
    // / 2 = 175.
    QCOMPARE(panel->geometry(), QRect(45, 175, 410, 150));
    QVERIFY(panel->isHidden());
    const QObjectList children = w.children();
    // Sibling order in children() is checked as stacking order: the veil must be made after the
    // content to cover it, and the panel after the veil.
    QVERIFY(children.indexOf(w.Frame_preparations) < children.indexOf(w.Frame_veil));
    QVERIFY(children.indexOf(w.Frame_veil) < children.indexOf(panel));
}

void TestPrintersWindow::levelLine()
{
    frametest::setUp(1.6);
    QWidget parent;
    LevelFrameline wide(&parent);
    // Without sizes a line is 500 × 40; the title then spans width − 50 by height − 1 (300 × 60
    // gives 250 × 59), and the mark sits at width − 34.
    QCOMPARE(wide.geometry(), QRect(0, 0, 500, 40));
    QCOMPARE(wide.LineE_lvl->geometry(), QRect(465, 0, 34, 34));
    LevelFrameline line(&parent, 300, 60);
    QCOMPARE(line.parentWidget(), &parent);
    QCOMPARE(line.geometry(), QRect(0, 0, 300, 60));
    QCOMPARE(line.Label_title->geometry(), QRect(0, 0, 250, 59));
    QCOMPARE(line.Label_mark->geometry(), QRect(266, 0, 34, 34));
    QCOMPARE(line.LineE_lvl->geometry(), QRect(265, 0, 34, 34));
    QCOMPARE(line.LineE_lvl->text(), QStringLiteral("0"));
    QCOMPARE(line.LineE_lvl->objectName(), QStringLiteral("updPath"));
    QCOMPARE(line.LineE_lvl->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    // With no validator, no mask and the default length limit, the field accepts any text;
    // resets() relies on this for inputs such as "1\\1$&" and "٣".
    QCOMPARE(line.LineE_lvl->validator(), nullptr);
    QCOMPARE(line.LineE_lvl->inputMask(), QString());
    QCOMPARE(line.LineE_lvl->maxLength(), QLineEdit().maxLength());
    QVERIFY(!line.LineE_lvl->isReadOnly());
    QCOMPARE(line.LineE_lvl->focusPolicy(), QLineEdit().focusPolicy());
    // Made after the marks, the field lies above them.
    const QObjectList children = line.children();
    QVERIFY(children.indexOf(line.Label_mark_checked) < children.indexOf(line.LineE_lvl));
    QVERIFY(line.Label_mark->isHidden());
    QVERIFY(line.Checkbx->isHidden());
    QVERIFY(!line.LineE_lvl->isHidden());
}

void TestPrintersWindow::shownWindow()
{
    frametest::setUp(1.6);
    printerstest::Windows windows;
    PrintersSubwindow *w = windows.printers;
    frametest::showWindow(w);
    // Only the two fields are reported, because the cups line is still hidden.
    QCOMPARE(lineState(*w), QStringList({"min field 0", "max field 3"}));
    for (QWidget *bookmark : {static_cast<QWidget *>(w->Menu_frame_1_B), static_cast<QWidget *>(w->Menu_frame_2_B),
                              static_cast<QWidget *>(w->Menu_underline_1_B),
                              static_cast<QWidget *>(w->Menu_underline_2_B)})
        QVERIFY(!bookmark->isVisible());
    QVERIFY(w->Lable_WinTitle->isVisible());
    QVERIFY(w->Button_Close_app->isVisible());
    // "—" and "Ω" lie beyond the right edge.
    QVERIFY(w->Button_Minimize->x() >= w->width());
    QVERIFY(w->Button_Options_B->x() >= w->width());
    QVERIFY(!w->Frame_veil->isVisible());
    QVERIFY(!w->Warn_subwindow->isVisible());
}

void TestPrintersWindow::tuneButtonDoesNotShake()
{
    frametest::setUp(1.6);
    printerstest::Windows windows;
    frametest::showWindow(windows.printers);
    frametest::hover(windows.printers->Button_start);
    QCoreApplication::processEvents();
    // Hovering must start no dance thread for the tune button, and its position must stay at its
    // built place (20, 25).
    QCOMPARE(BaseWindowFrame::dance_thread(windows.printers->Button_start), nullptr);
    QCOMPARE(windows.printers->Button_start->pos(), QPoint(20, 25));
}

void TestPrintersWindow::resets_data()
{
    QTest::addColumn<QString>("result");   // what the lines show before: "", "fine" or "failure"
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("maximum");
    QTest::addColumn<QString>("reset");    // "other entry", "same entry", "X", "twice"

    // Three results times four resets make twelve rows. The typed values include an empty string,
    // out-of-range digits, spaces and a non-ASCII digit, all of which the window must keep
    // verbatim.
    const QStringList results = {QString(), QStringLiteral("fine"), QStringLiteral("failure")};
    for (const QString &result : results) {
        const QString name = result.isEmpty() ? QStringLiteral("no run") : result;
        QTest::newRow(qPrintable(name + ", other entry")) << result << "1" << "2" << "other entry";
        QTest::newRow(qPrintable(name + ", same entry")) << result << "" << "7" << "same entry";
        QTest::newRow(qPrintable(name + ", X")) << result << "1\\1$&" << "٣" << "X";
        QTest::newRow(qPrintable(name + ", twice")) << result << "15" << " 1" << "twice";
    }
}

void TestPrintersWindow::resets()
{
    QFETCH(QString, result);
    QFETCH(QString, minimum);
    QFETCH(QString, maximum);
    QFETCH(QString, reset);
    frametest::setUp(1.6);
    printerstest::Windows windows;
    PrintersSubwindow *w = windows.printers;
    w->Combo_printers->addItems({QStringLiteral("first"), QStringLiteral("second")});
    frametest::showWindow(w);
    printerstest::typeLevel(w->Frame_minlvl, minimum);
    printerstest::typeLevel(w->Frame_maxlvl, maximum);
    if (!result.isEmpty()) {
        showResult(w->Frame_minlvl, result);
        showResult(w->Frame_maxlvl, result);
        w->Frame_tunecups->Show_result_icon(result);
        w->Frame_tunecups->show();
        // This precondition shows that the setup really replaced the fields with marks and showed
        // the cups line, so the later check proves the reset restored them.
        const QStringList before = lineState(*w);
        QVERIFY(before.contains(QStringLiteral("cups")));
        QVERIFY(!before.contains(QStringLiteral("min field ") + minimum));
    }
    QLabel *minMark = w->Frame_minlvl->Label_mark;

    if (reset == QLatin1String("other entry"))
        printerstest::chooseEntry(w, QStringLiteral("second"));
    if (reset == QLatin1String("same entry"))
        printerstest::chooseEntry(w, QStringLiteral("first"));
    if (reset == QLatin1String("twice")) {
        printerstest::chooseEntry(w, QStringLiteral("first"));
        printerstest::chooseEntry(w, QStringLiteral("first"));
    }
    // "X" hides the window, and showing it again must bring back the field view.
    if (reset == QLatin1String("X")) {
        printerstest::pressClose(w);
        QVERIFY(w->isHidden());
        frametest::showWindow(w);
    }

    // After every kind of reset, including re-choosing the current entry, only the two fields
    // show, still holding the typed text; the cups line is hidden again.
    QCOMPARE(lineState(*w), QStringList({"min field " + minimum, "max field " + maximum}));
    // The mark keeps its designation through the reset.
    QCOMPARE(w->Frame_minlvl->Label_mark, minMark);
    QCOMPARE(w->Frame_minlvl->LineE_lvl->text(), minimum);
    QCOMPARE(w->Frame_maxlvl->LineE_lvl->text(), maximum);
}

void TestPrintersWindow::fillingTheListDoesNotReset()
{
    frametest::setUp(1.6);
    printerstest::Windows windows;
    PrintersSubwindow *w = windows.printers;
    frametest::showWindow(w);
    showResult(w->Frame_minlvl, QStringLiteral("fine"));
    w->Frame_tunecups->show();
    // Filling the list moves the current entry from none to the first item, yet the shown results
    // must stay, so only a user's choice of entry triggers a reset.
    w->Combo_printers->addItems({QStringLiteral("first"), QStringLiteral("second")});
    w->Combo_printers->addItem(QStringLiteral("third"));
    QCOMPARE(lineState(*w), QStringList({"min check", "max field 3", "cups", "cups -"}));
}

void TestPrintersWindow::titlePressChangesNothingVisible()
{
    frametest::setUp(1.6);
    printerstest::Windows windows;
    PrintersSubwindow *w = windows.printers;
    frametest::showWindow(w);
    // Left- and right-clicking the titles must change no visible state; the hidden check box is
    // expected to be checked afterwards.
    QTest::mouseClick(w->Frame_minlvl->Label_title, Qt::LeftButton);
    QTest::mouseClick(w->Frame_maxlvl->Label_title, Qt::RightButton);
    QCOMPARE(lineState(*w), QStringList({"min field 0", "max field 3"}));
    QVERIFY(w->Frame_minlvl->Checkbx->isChecked());
}

QTEST_MAIN(TestPrintersWindow)
#include "tst_printerswindow.moc"
