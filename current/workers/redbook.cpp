/*
 * Runs one Red-Book routine in a worker thread on the worker's own copy of the flags and reports
 * the result by value. A normal return emits flagsSet; an error emits failed with its text and the
 * flags as far as they were set. RedBook and RedBookCheking differ only in the routine and in the
 * name used in the critical log line.
 */
#include "workers/redbook.h"

#include "vexafunc/wrapper.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

#include <utility>

namespace Threads {

RedBookWorker::RedBookWorker(Flags flags, Routine routine, QString name)
    : m_flags(flags)
    , m_routine(std::move(routine))
    , m_name(std::move(name))
{
    qRegisterMetaType<vexafunc::redbook::Flags>();
}

void RedBookWorker::run()
{
    try {
        // The routine changes m_flags in place, so failed carries whatever the items before the
        // error had set.
        m_routine(m_flags);
        emit flagsSet(m_flags);
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        const QString error = vexafunc::detail::currentErrorMessage();
        VLOG_CRITICAL(QStringLiteral("СБОЙ! ") + m_name + QStringLiteral(": ") + error);
        emit failed(error, m_flags);
    }
}

RedBook::RedBook(Flags flags, Routine routine)
    : RedBookWorker(flags, std::move(routine), QStringLiteral("Red-Book Thread"))
{
}

RedBookCheking::RedBookCheking(Flags flags, Routine routine)
    : RedBookWorker(flags, std::move(routine), QStringLiteral("Red-Book cheking Thread"))
{
}

} // namespace Threads
