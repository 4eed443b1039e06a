/*
 * Logs a slot failure that the guard caught, as one critical line naming the slot and the current
 * error.
 */
#include "frame/slotguard.h"

#include "vexafunc/wrapper.h"
#include "vexarelease/vexalog.h"

namespace vexaframe {

void logSlotFailure(const QString &name)
{
    VLOG_CRITICAL(QStringLiteral("СБОЙ! ") + name + QStringLiteral(": ") + vexafunc::detail::currentErrorMessage());
}

} // namespace vexaframe
