#pragma once
// Helpers shared by the start window's sources.
#include <QApplication>
#include <QString>

namespace startwindow {

// The wait cursor over the whole program while a command holds up the window.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace startwindow
