#include "workers/redbook.h"

#include "vexafunc/steps/redbook/redbook.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

namespace {

void logUnexpected(const QString &routine)
{
    VLOG_CRITICAL(QStringLiteral("СБОЙ! ") + routine + QStringLiteral(": ") +
                  vexafunc::detail::currentErrorMessage());
}

} // namespace

namespace Threads {

RedBook::RedBook() = default;

void RedBook::run()
{
    try {
        vexafunc::redbook::apply();
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        logUnexpected(QStringLiteral("Red-Book Thread"));
    }
}

RedBookCheking::RedBookCheking() = default;

void RedBookCheking::run()
{
    try {
        vexafunc::redbook::check();
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        logUnexpected(QStringLiteral("Red-Book cheking Thread"));
    }
}

} // namespace Threads
