#include "startfixture.h"

#include "framefixture.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"
#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexaui/pushbutton.h"

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <cstdlib>

namespace starttest {

// Gives tints a readable name for failure messages; Other falls through to "other".
const char *tintName(Tint tint)
{
    switch (tint) {
    case Tint::None:
        return "none";
    case Tint::Yellow:
        return "yellow";
    case Tint::Pink:
        return "pink";
    case Tint::Selected:
        return "selected";
    case Tint::Other:
        break;
    }
    return "other";
}

FinishStandIn::FinishStandIn()
    : BaseWindowFrame(Kind::Finish)
{
    // The veil covers the window at its construction size and starts hidden, matching what the
    // start window expects of a finish window.
    Frame_veil = new QFrame(this);
    Frame_veil->setObjectName(QStringLiteral("veil"));
    Frame_veil->setGeometry(0, 0, width(), height());
    Frame_veil->hide();
    Warn_subwindow = new WarnSubwindow(this);
}

WarnSubwindow *FinishStandIn::panel() const
{
    // qobject_cast gives null if Warn_subwindow holds some other widget type.
    return qobject_cast<WarnSubwindow *>(Warn_subwindow);
}

Windows::Windows(const QString &path)
{
    MainData::secretDocsPath = path;
    start = new StartWindow;
    finish = new FinishStandIn;
    Start_window = start.data();
    Finish_window = finish.data();
    frametest::showWindow(start);
}

Windows::~Windows()
{
    // Finish goes first, then start. A QPointer whose object is already gone yields null, and
    // deleting null does nothing.
    delete finish.data();
    delete start.data();
    // Runs pending deleteLater calls now, so objects scheduled by these windows do not survive
    // into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {
// Types like a keyboard: QTest's own typing knows only ASCII.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // ASCII characters go through keyClick's key mapping. Any other character, such as each
        // letter of "Петров", is sent as a Key_unknown event that carries the character as its
        // text, which a QLineEdit inserts.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}
} // namespace

QPoint cellCentre(const StartWindow *window, int row, int column)
{
    const QTableWidget *table = window->User_table;
    // visualRect is in viewport coordinates, so the point suits mouse events sent to
    // table->viewport().
    return table->visualRect(table->model()->index(row, column)).center();
}

void typeIntoCell(StartWindow *window, int row, int column, const QString &text)
{
    QTableWidget *table = window->User_table;
    // A double-click opens the cell's editor. Ctrl+A then selects its text, so typing or Delete
    // replaces the whole of it.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(window, row, column));
    // The delegate creates the editor as a child of the viewport, so it is looked up there.
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    QVERIFY2(editor, "no cell editor opened");
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Delete);
    else
        typeText(editor, text);
    // Return commits the edit; processEvents then lets the commit, and any tint update it
    // triggers, run before the caller checks.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

void typeIntoField(StartWindow *window, const QString &text)
{
    QLineEdit *field = window->LineEdit_secretdir;
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        typeText(field, text);
}

void setRows(StartWindow *window, const Rows &rows)
{
    QTableWidget *table = window->User_table;
    // Clearing to zero rows first drops every old item, not just those beyond the new row count.
    table->setRowCount(0);
    table->setRowCount(rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        // A std::nullopt cell gets no item at all, which differs from an item with empty text.
        if (rows[row].first)
            table->setItem(row, 0, new QTableWidgetItem(*rows[row].first));
        if (rows[row].second)
            table->setItem(row, 1, new QTableWidgetItem(*rows[row].second));
    }
}

Rows rowsOf(const StartWindow *window)
{
    const QTableWidget *table = window->User_table;
    Rows rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        const auto cell = [&](int column) -> Cell {
            const QTableWidgetItem *item = table->item(row, column);
            // A missing item becomes std::nullopt, so the test can tell it apart from an item
            // whose text is empty.
            return item ? Cell(item->text()) : std::nullopt;
        };
        rows.append({cell(0), cell(1)});
    }
    return rows;
}

Tint tintOf(const QColor &colour)
{
    const int r = colour.red();
    const int g = colour.green();
    const int b = colour.blue();
    // Each channel may differ by up to 4 from the expected value, to absorb blending and rounding.
    const auto near = [](int value, int expected) { return std::abs(value - expected) <= 4; };
    // Anything at 251 or above in every channel counts as untinted white.
    if (r >= 251 && g >= 251 && b >= 251)
        return Tint::None;
    // (1, 1, 0, 0.1) over white, (1, 0, 0, 0.2) over a light background.
    if (near(r, 255) && near(g, 255) && near(b, 229))
        return Tint::Yellow;
    // Pink means red is at least 30 above green while green and blue stay within 4 of each other.
    // For example, (255, 204, 204) gives a difference of 51 with equal green and blue. Yellow is
    // tested first, so (255, 255, 229) never reaches this test.
    if (r - g >= 30 && near(g, b))
        return Tint::Pink;
    // The selection colour, recognised so that a selection still showing is not taken for a tint.
    if (near(r, 0x93) && near(g, 0xc7) && near(b, 0xfa))
        return Tint::Selected;
    return Tint::Other;
}

Tint cellTint(StartWindow *window, int row, int column)
{
    QTableWidget *table = window->User_table;
    table->clearSelection();
    const QRect cell = table->visualRect(table->model()->index(row, column));
    // Right of the text, above the cell's bottom line.
    const QPoint inCell(cell.right() - 8, cell.center().y());
    // Mapped to window coordinates because the shot covers the whole window, not just the
    // viewport.
    const QPoint at = table->viewport()->mapTo(window, inCell);
    return tintOf(frametest::pixelAt(frametest::shot(window), at));
}

Tint fieldTint(StartWindow *window)
{
    QLineEdit *field = window->LineEdit_secretdir;
    // In the padding above the text, inside the 2-pixel border.
    const QPoint at = field->mapTo(window, QPoint(field->width() / 2, 4));
    return tintOf(frametest::pixelAt(frametest::shot(window), at));
}

vexaui::QPushButton *tableButton(StartWindow *window, const QString &text)
{
    // Returns the first button under Frame_Table with that exact text, or nullptr when there is
    // none.
    for (auto *button : window->Frame_Table->findChildren<vexaui::QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

void answer(WarnSubwindow *panel, const QString &button)
{
    // "Да" picks accept and "Нет" picks decline. Any other text, "ОК" included, picks the confirm
    // button.
    QPushButton *pressed = button == QStringLiteral("Да")    ? panel->Button_accept
                           : button == QStringLiteral("Нет") ? panel->Button_decline
                                                           : panel->Button_confirm;
    // A click on a hidden button would do nothing, so a hidden button fails the test with its text
    // as the message.
    QVERIFY2(pressed->isVisible(), qPrintable(button));
    QTest::mouseClick(pressed, Qt::LeftButton);
}

QStringList chooseFromMenu(StartWindow *window, int row, int column, const QString &entry,
                           const std::function<void()> &inMenu, const std::function<void()> &afterChoice)
{
    QTableWidget *table = window->User_table;
    // Moves the real cursor over the cell as well, so anything that reads QCursor::pos finds it
    // where the click happens.
    const QPoint at = cellCentre(window, row, column);
    QCursor::setPos(table->viewport()->mapToGlobal(at));
    QStringList entries;
    int polls = 0;
    // Polls every 10 ms, up to 100 times, for an active popup. The timer runs while the
    // right-click is being delivered, so it also fires inside a nested menu loop that keeps the
    // click from returning until the menu closes.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (++polls > 100)
                poll.stop();
            return;
        }
        poll.stop();
        // Every entry is recorded before any choice is made, so the caller gets the full menu even
        // when it picks an entry.
        for (QAction *action : menu->actions())
            entries << action->text();
        for (QAction *action : menu->actions())
            if (action->text() == entry) {
                if (inMenu)
                    inMenu();
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                if (afterChoice)
                    afterChoice();
                return;
            }
        // With no matching entry the menu is closed, so the right-click returns instead of waiting
        // on an open menu.
        menu->close();
    });
    poll.start();
    QTest::mouseClick(table->viewport(), Qt::RightButton, Qt::NoModifier, at);
    // Stops the timer when no menu ever opened; processEvents then delivers whatever the choice
    // queued.
    poll.stop();
    QCoreApplication::processEvents();
    return entries;
}

bool putRedBookFiles(bool limitsFile)
{
    const QString limits = QStringLiteral("/etc/security/limits.conf");
    // Removing the limits backup and dpkg's statoverride file makes the routine find them as
    // before its first run.
    QFile::remove(limits + QStringLiteral(".VeXAbackup"));
    QFile::remove(QStringLiteral("/var/lib/dpkg/statoverride"));
    if (!limitsFile)
        QFile::remove(limits);
    // The writes are chained with &&, so the first failing write stops the chain and the function
    // returns false. The dpkg status lists only the quota package, and rc.local is written with
    // mode 0755 like an executable script.
    return vexatest::writeFile(QStringLiteral("/etc/default/grub"), "GRUB_TIMEOUT=5\n") && vexatest::emptyGrubDropIns() &&
           vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("dpkg"), QStringLiteral("status")),
                               "ii quota 4.00-4 amd64 disk quota\n") &&
           (!limitsFile || vexatest::writeFile(limits, "# limits\n")) &&
           vexatest::writeFile(QStringLiteral("/etc/sysctl.conf"), "# sysctl\n") &&
           vexatest::writeFile(QStringLiteral("/etc/rc.local"), "#!/bin/sh -e\nexit 0\n", 0755) &&
           vexatest::writeFile(QStringLiteral("/etc/security/access.conf"), "# access\n") &&
           vexatest::writeFile(QStringLiteral("/etc/pam.d/login"), "# (Replaces /etc/login.access file)\n");
}

} // namespace starttest
