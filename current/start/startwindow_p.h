#pragma once
// Helpers shared by the start window's sources.
#include "vexafunc/wrapper.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

#include <QApplication>
#include <QString>

class QTableWidget;
class UserTableSnapshot;

namespace startwindow {

// Copies every cell of the user table, a cell without an item as std::nullopt.
UserTableSnapshot tableCells(const QTableWidget *table);

// A handler of the window that no error leaves: Qt does not unwind through its event loop, so
// an error is logged and goes no further.
template <class Handler>
auto guarded(const char *name, Handler handler)
{
    return [name, handler] {
        try {
            handler();
        } catch (...) {
            vexarelease::rethrowForcedUnwind();
            VLOG_CRITICAL(QStringLiteral("СБОЙ! Стартовое окно, ") + QLatin1String(name) + QStringLiteral(": ") +
                          vexafunc::detail::currentErrorMessage());
        }
    };
}

// The wait cursor over the whole program while a command holds up the window.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace startwindow
