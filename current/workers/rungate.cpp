#include "workers/rungate.h"

#include <QThread>

#include <atomic>

namespace Threads {
namespace RunGate {
namespace {

// Acquire on taking and release on giving back: what a worker wrote before it gave the gate back
// is seen by the thread that reads isHeld() false or takes the gate next.
std::atomic<bool> held{false};

} // namespace

bool tryHold()
{
    bool expected = false;
    return held.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

void release()
{
    held.store(false, std::memory_order_release);
}

bool isHeld()
{
    return held.load(std::memory_order_acquire);
}

void releaseWhenFinished(QThread *worker)
{
    QObject::connect(worker, &QThread::finished, worker, [] { release(); }, Qt::DirectConnection);
}

QString busyMessage()
{
    return QStringLiteral("ВНИМАНИЕ! Выполняется другая операция.\nДождитесь ее завершения");
}

} // namespace RunGate
} // namespace Threads
