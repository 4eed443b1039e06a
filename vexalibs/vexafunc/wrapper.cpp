/*
 * Holds the non-template parts of vexawrapper: the start mark and debug log, the failure report to
 * the console, status line and logs, and the message of the exception in flight.
 * currentErrorMessage rethrows the active exception to learn its type, so it may be called only
 * inside a catch block.
 */
#include "vexafunc/wrapper.h"

#include "vexafunc/console.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

#include <exception>

namespace vexafunc {
namespace detail {

void wrapperStart(const QString &name, StepStatusLine *frameline)
{
    if (frameline)
        frameline->Show_result_icon(QStringLiteral("fine"));
    VLOG_DEBUG(QStringLiteral("Module %1 старт").arg(name));
}

void wrapperFailure(const QString &name, StepStatusLine *frameline, const QString &message)
{
    const QString text = QStringLiteral("Module ") + name + QStringLiteral(" ошибка: ") + message;
    // Unless PARAMS::release is set, a failure is also printed to the console.
    if (!PARAMS::release)
        consoleLine(text);
    if (frameline)
        frameline->Show_result_icon(QStringLiteral("failure"));
    VLOG_ERROR(text);
    VLOG_DEBUG(QStringLiteral("Module %1 завершение").arg(name));
}

QString currentErrorMessage()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return errorMessage(error);
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        return QStringLiteral("неизвестная ошибка");
    }
}

} // namespace detail
} // namespace vexafunc
