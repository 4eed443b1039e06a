#pragma once
// Helpers shared by the start window's sources.
#include "vexarelease/vexalog.h"

#include <QApplication>

#include <cxxabi.h>
#include <exception>
#include <string>

namespace startwindow {

// A handler of the window that no error leaves: Qt does not unwind through its event loop, so
// an error is logged and goes no further.
template <class Handler>
auto guarded(const char *name, Handler handler)
{
    return [name, handler] {
        try {
            handler();
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (const std::exception &error) {
            VLOG_CRITICAL(std::string("СБОЙ! Стартовое окно, ") + name + ": " + error.what());
        } catch (...) {
            VLOG_CRITICAL(std::string("СБОЙ! Стартовое окно, ") + name);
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
