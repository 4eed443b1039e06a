/*
 * Gives tests a way to drive and inspect the printers window. `Windows` builds a start-kind frame
 * that owns the status button and the printers window, and takes them down again. `lineState` and
 * `buttonState` turn what the window shows into plain strings that a test can compare.
 * `typeLevel`, `chooseEntry` and the `press*` helpers act only through simulated mouse and
 * keyboard events, so the window's own slots react as they would for a user. The helpers that hold
 * QVERIFY or QCOMPARE return early from their void function on failure and leave the failure
 * recorded.
 */
#include "printersfixture.h"

#include "panel/warnsubwindow.h"

#include "vexaui/checklabel.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uistylesheet.h"
#include "support/panelcolour.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace printerstest {

Windows::Windows()
    : start(new BaseWindowFrame(BaseWindowFrame::Kind::Start))
{
    statusButton = new vexaui::QPushButton(QStringLiteral("НЕ  НАСТРОЕН"), start.get());
    printers = new PrintersSubwindow(start.get());
}

Windows::~Windows()
{
    // The printers window is deleted before the frame that parents it, and the QPointer then turns
    // null. If the window is already gone, data() is null and the delete does nothing.
    delete printers.data();
    start.reset();
    // Runs pending deleteLater requests now, so objects queued for deletion are gone before the
    // next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

void addLine(QStringList &state, const QString &name, const LevelFrameline *line, const QWidget *window)
{
    // Visibility is taken relative to the window, so the state can be read even while the window
    // itself is not shown.
    if (line->LineE_lvl->isVisibleTo(window))
        state << name + QStringLiteral(" field ") + line->LineE_lvl->text();
    // Only labels directly under the line are read, and the title label is skipped, so only marks
    // are reported.
    for (const QLabel *mark : line->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (mark == line->Label_title || !mark->isVisibleTo(window))
            continue;
        // The checked-mark label is reported as "check" rather than by its text; every other mark
        // is reported by its text.
        state << name + QLatin1Char(' ') +
                     (mark == line->Label_mark_checked ? QStringLiteral("check") : mark->text());
    }
    if (line->Checkbx->isVisibleTo(window))
        state << name + QStringLiteral(" box");
}

} // namespace

QStringList lineState(const PrintersSubwindow &window)
{
    QStringList state;
    addLine(state, QStringLiteral("min"), window.Frame_minlvl, &window);
    addLine(state, QStringLiteral("max"), window.Frame_maxlvl, &window);
    // The "cups" entry comes before the line's marks, so a hidden CUPS line adds nothing at all.
    if (window.Frame_tunecups->isVisibleTo(&window)) {
        state << QStringLiteral("cups");
        addLine(state, QStringLiteral("cups"), window.Frame_tunecups, &window);
    }
    return state;
}

QString buttonState(const QPushButton *button)
{
    const QString sheet = button->styleSheet();
    QString look = QStringLiteral("other");
    // The sheet must equal one of the three constants exactly; any other non-empty sheet reads
    // "other".
    if (sheet.isEmpty())
        look = QStringLiteral("initial");
    else if (sheet == UIStyleSheet::QPushButton::showStatus_updates)
        look = QStringLiteral("green");
    else if (sheet == UIStyleSheet::QPushButton::showStatus_updates_alter)
        look = QStringLiteral("red");
    else if (sheet == UIStyleSheet::QPushButton::showStatus_updates_passive)
        look = QStringLiteral("grey");
    // For example, a fresh button with no sheet gives "НЕ  НАСТРОЕН|initial|enabled".
    return button->text() + QLatin1Char('|') + look + QLatin1Char('|') +
           (button->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
}

void typeLevel(LevelFrameline *line, const QString &text)
{
    QTest::mouseClick(line->LineE_lvl, Qt::LeftButton);
    // Ctrl+A selects the old value and Backspace deletes it, so the typed text replaces it instead
    // of adding to it.
    QTest::keyClick(line->LineE_lvl, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(line->LineE_lvl, Qt::Key_Backspace);
    // Characters beyond ASCII (Arabic-Indic or full-width digits) come as text of an unknown key.
    for (const QChar c : text) {
        // ASCII characters go through the char overload, which maps them to key codes.
        if (c.unicode() < 128)
            QTest::keyClick(line->LineE_lvl, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, line->LineE_lvl, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // A character the field refuses makes this comparison fail.
    QCOMPARE(line->LineE_lvl->text(), text);
}

void chooseEntry(PrintersSubwindow *window, const QString &text)
{
    QComboBox *combo = window->Combo_printers;
    const int wanted = combo->findText(text, Qt::MatchExactly);
    // A missing entry fails here, with the wanted text as the message.
    QVERIFY2(wanted >= 0, qPrintable(text));
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView *list = combo->view();
    // The popup may open with a delay, so this waits for it for up to 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 60000);
    // Moves one arrow key at a time from the current row. For example, row 0 with 2 wanted gives
    // two Down presses; when the row is already the wanted one, neither loop runs.
    for (int row = list->currentIndex().row(); row < wanted; ++row)
        QTest::keyClick(list, Qt::Key_Down);
    for (int row = list->currentIndex().row(); row > wanted; --row)
        QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), wanted);
    // Return commits the highlighted row and closes the popup, which the next line waits for.
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), 60000);
    QCOMPARE(combo->currentText(), text);
}

void pressTune(PrintersSubwindow *window)
{
    QTest::mouseClick(window->Button_start, Qt::LeftButton);
}

void pressClose(PrintersSubwindow *window)
{
    QTest::mouseClick(window->Button_Close_app, Qt::LeftButton);
}

void pressOk(PrintersSubwindow *window)
{
    // The cast gives null if the panel is not a WarnSubwindow, and the QVERIFY then fails.
    auto *panel = qobject_cast<WarnSubwindow *>(window->Warn_subwindow);
    QVERIFY(panel && panel->Button_confirm->isVisibleTo(panel));
    // The button colour is checked only while the window is shown.
    if (window->isVisible())
        QCOMPARE(vexatest::buttonColour(window, panel->Button_confirm), QStringLiteral("#77d856"));
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
}

QString panelMessage(const PrintersSubwindow &window)
{
    auto *panel = qobject_cast<WarnSubwindow *>(window.Warn_subwindow);
    // Gives an empty string when there is no panel or the panel is hidden.
    return panel && panel->isVisibleTo(&window) ? panel->Lable_warn->text() : QString();
}

bool veiled(const PrintersSubwindow &window)
{
    return window.Frame_veil->isVisibleTo(&window);
}

} // namespace printerstest
