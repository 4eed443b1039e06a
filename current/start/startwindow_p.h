#pragma once
// Helpers shared by the start window's sources.
#include <QApplication>
#include <QString>

class QTableWidget;
class UserTableSnapshot;

namespace startwindow {

// Copies every cell of the user table, a cell without an item as std::nullopt.
UserTableSnapshot tableCells(const QTableWidget *table);

// The wait cursor over the whole program while a command holds up the window.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace startwindow
