#pragma once
// The action wrapper: every configuration action runs its body through vexawrapper, so that no
// error leaves it. The status line is marked "fine" before the body runs, "failure" when it throws.
#include "vexafunc/errors.h"
#include "vexafunc/interfaces.h"
#include "vexarelease/unwind.h"

#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

namespace vexafunc {
namespace detail {
// Marks the line "fine" (when given) and logs "Module <name> старт" at debug level.
void wrapperStart(const QString &name, StepStatusLine *frameline);
// Prints and logs "Module <name> ошибка: <message>", marks the line "failure", logs
// "Module <name> завершение".
void wrapperFailure(const QString &name, StepStatusLine *frameline, const QString &message);
// Message of the exception being handled (call only inside a catch block).
QString currentErrorMessage();

template <class T> struct WrappedResult { using type = std::optional<T>; };
template <class T> struct WrappedResult<std::optional<T>> { using type = std::optional<T>; };
template <> struct WrappedResult<void> { using type = void; };
} // namespace detail

// What a wrapped body returning T gives back: void for void, std::optional<T> otherwise
// (an action already returning std::optional<T> keeps that type); no value after a failure.
template <class T>
using WrappedResult = typename detail::WrappedResult<T>::type;

// Runs body() as the action `name` (its own name, e.g. "users_creation").
// On success returns the body's result and logs nothing more. On any error, of whatever kind
// (ActionAbort included): console and error log "Module <name> ошибка: <message>", the line gets
// "failure", debug log "Module <name> завершение", and no value is returned.
// Only body() is guarded: an error while marking the line or logging the start goes to the caller.
template <class Body>
auto vexawrapper(const QString &name, StepStatusLine *frameline, Body &&body)
    -> WrappedResult<std::invoke_result_t<Body &>>
{
    using R = std::invoke_result_t<Body &>;
    detail::wrapperStart(name, frameline);
    try {
        if constexpr (std::is_void_v<R>) {
            body();
            return;
        } else {
            return body();
        }
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        detail::wrapperFailure(name, frameline, detail::currentErrorMessage());
    }
    if constexpr (!std::is_void_v<R>)
        return std::nullopt;
}

} // namespace vexafunc
