#pragma once
// Test support of the printers window: a start window stand-in with its printers status button,
// what the window's lines show, and the administrator's actions on the window (typing a level,
// choosing a printer in the list, pressing "Настроить", "X" and "ОК").
#include "printers/printerssubwindow.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QPushButton;

namespace printerstest {

// The start window as the printers window meets it: a frame of the start kind with the status
// button "Принтеры" in its first state ("НЕ  НАСТРОЕН", enabled), and the printers window it
// made. Both deleted with the fixture.
struct Windows {
    Windows();
    ~Windows();

    std::unique_ptr<BaseWindowFrame> start;
    QPushButton *statusButton = nullptr;
    QPointer<PrintersSubwindow> printers;
};

// What the level and CUPS lines show inside the window, shown or hidden as it is: per level
// line "<min|max> field <text>" while its field is shown, and each visible mark as
// "<min|max> <mark>" (mark "-", "X" or "check") or "<min|max> box" for a check box; then "cups"
// and its visible marks when the CUPS line is shown.
QStringList lineState(const PrintersSubwindow &window);

// The status button as "<text>|<green|red|grey|other>|<enabled|disabled>".
QString buttonState(const QPushButton *button);

// Clicks into the field, selects everything and types `text` (an empty text clears it).
void typeLevel(LevelFrameline *line, const QString &text);
// Opens the printer list with a click and chooses the entry `text` with the arrow keys and
// Return, as an administrator would; also the entry already shown.
void chooseEntry(PrintersSubwindow *window, const QString &text);
// Clicks "Настроить", "X" of the window, "ОК" of its panel.
void pressTune(PrintersSubwindow *window);
void pressClose(PrintersSubwindow *window);
void pressOk(PrintersSubwindow *window);

// The window's panel message while the panel is shown, else empty; true when the veil is up.
QString panelMessage(const PrintersSubwindow &window);
bool veiled(const PrintersSubwindow &window);

} // namespace printerstest
