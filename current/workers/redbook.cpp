#include "workers/redbook.h"

#include "vexafunc/wrapper.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

#include <utility>

namespace Threads {

RedBookWorker::RedBookWorker(Routine routine, QString name)
    : m_routine(std::move(routine))
    , m_name(std::move(name))
{
    qRegisterMetaType<vexafunc::redbook::Flags>();
}

void RedBookWorker::run()
{
    try {
        emit flagsSet(m_routine());
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        const QString error = vexafunc::detail::currentErrorMessage();
        VLOG_CRITICAL(QStringLiteral("СБОЙ! ") + m_name + QStringLiteral(": ") + error);
        emit failed(error);
    }
}

RedBook::RedBook(Routine routine)
    : RedBookWorker(std::move(routine), QStringLiteral("Red-Book Thread"))
{
}

RedBookCheking::RedBookCheking(Routine routine)
    : RedBookWorker(std::move(routine), QStringLiteral("Red-Book cheking Thread"))
{
}

} // namespace Threads
