#pragma once
// The one guard of a window's slots and event filters: Qt does not unwind through its event
// loop, so an error that reaches a slot is logged as "СБОЙ! <name>: <error>" and goes no further.
#include "vexarelease/unwind.h"

#include <QString>

#include <utility>

namespace vexaframe {

// Logs the exception being handled as the failure of slot `name`. Call only inside a catch
// block, after vexarelease::rethrowForcedUnwind().
void logSlotFailure(const QString &name);

template <class Slot>
class GuardedSlot {
public:
    GuardedSlot(QString name, Slot slot) : m_name(std::move(name)), m_slot(std::move(slot)) {}

    // Takes the signal's arguments the slot takes; Qt drops the rest.
    template <class... Args>
    auto operator()(Args &&...args) const -> decltype(void(std::declval<const Slot &>()(std::forward<Args>(args)...)))
    {
        try {
            m_slot(std::forward<Args>(args)...);
        } catch (...) {
            vexarelease::rethrowForcedUnwind();
            logSlotFailure(m_name);
        }
    }

private:
    QString m_name;
    Slot m_slot;
};

// `slot` wrapped so that no exception leaves it: connect the result, or call it at once.
template <class Slot>
GuardedSlot<Slot> guarded(const QString &name, Slot slot)
{
    return GuardedSlot<Slot>(name, std::move(slot));
}

} // namespace vexaframe
