#pragma once
// Test support of the start window: the window registered as the process-wide start window,
// shown, beside a finish window stand-in with its own veil and panel; typing into cells and the
// directory field with the keyboard; tints read back by pixel from the rendered window.
#include "start/startwindow.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class WarnSubwindow;

namespace starttest {

// A cell as the tests give it: std::nullopt is a cell without an item.
using Cell = std::optional<QString>;
using Rows = QList<QPair<Cell, Cell>>;

// What a tint looks like on the white table or field.
enum class Tint { None, Yellow, Pink, Selected, Other };
const char *tintName(Tint tint);

// A finish window as the start window sees it: hidden, with its veil and panel.
class FinishStandIn : public BaseWindowFrame {
    Q_OBJECT

public:
    FinishStandIn();
    WarnSubwindow *panel() const;
};

// The start window (shown off screen) and the finish stand-in (hidden), registered as
// Start_window and Finish_window; both deleted with the fixture. MainData::secretDocsPath is
// set to `path` before the start window is built.
struct Windows {
    explicit Windows(const QString &path = QStringLiteral("/home/документы/"));
    ~Windows();
    QPointer<StartWindow> start;
    QPointer<FinishStandIn> finish;
};

// The centre of a cell, in the coordinates of the table's viewport.
QPoint cellCentre(const StartWindow *window, int row, int column);
// Double-clicks the cell, replaces the editor's text by typing `text` and presses Enter.
void typeIntoCell(StartWindow *window, int row, int column, const QString &text);
// Replaces the directory field's text by typing `text`.
void typeIntoField(StartWindow *window, const QString &text);

// Puts the rows into the table directly (items and their texts only, no tint).
void setRows(StartWindow *window, const Rows &rows);
// The table's texts as rows.
Rows rowsOf(const StartWindow *window);

// The tint of a cell / of the directory field as the window paints it now. The table's
// selection is cleared first, as its colour would cover the tint.
Tint cellTint(StartWindow *window, int row, int column);
Tint fieldTint(StartWindow *window);
Tint tintOf(const QColor &colour);

// The push button of the table block with this text ("+", "L", "E", "I").
vexaui::QPushButton *tableButton(StartWindow *window, const QString &text);

// Right-clicks a cell and, when its menu opens, clicks the entry `entry` in it. Returns the
// menu's entries in order; none when no menu opened. Without such an entry the menu is closed.
// `inMenu` runs while the menu is open, right before the click, and `afterChoice` right after
// it, in the same event pass.
QStringList chooseFromMenu(StartWindow *window, int row, int column, const QString &entry,
                           const std::function<void()> &inMenu = {},
                           const std::function<void()> &afterChoice = {});

// Presses "ОК" (or "Да", "Нет") on a panel.
void answer(WarnSubwindow *panel, const QString &button);

// Inside the sandbox: the files the Red-Book routine works on, as before its first run, with
// /etc/security/limits.conf only when `limitsFile`. False when one cannot be written.
bool putRedBookFiles(bool limitsFile = true);

} // namespace starttest

Q_DECLARE_METATYPE(starttest::Cell)
Q_DECLARE_METATYPE(starttest::Rows)
Q_DECLARE_METATYPE(starttest::Tint)
