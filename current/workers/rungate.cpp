#include "workers/rungate.h"

#include "vexafunc/errors.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <utility>

namespace Threads {
namespace RunGate {
namespace {

// Acquire on taking and release on giving back: what a job wrote before it gave the gate back
// is seen by the thread that reads isHeld() false or takes the gate next.
std::atomic<bool> held{false};

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> call;
};

// The calls waiting for the gate. Filled and emptied in the GUI thread.
QList<Waiting> &waiting()
{
    static QList<Waiting> calls;
    return calls;
}

// Hands the waiting calls to the GUI thread's event loop, behind what is queued already.
void callWaiting()
{
    const QList<Waiting> calls = std::exchange(waiting(), {});
    for (const Waiting &w : calls)
        if (w.context)
            QMetaObject::invokeMethod(w.context, w.call, Qt::QueuedConnection);
}

} // namespace

Ticket Ticket::take()
{
    Ticket ticket;
    bool expected = false;
    ticket.m_held = held.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
    return ticket;
}

Ticket::Ticket(Ticket &&other) noexcept
    : m_held(other.m_held)
{
    other.m_held = false;
}

Ticket &Ticket::operator=(Ticket &&other) noexcept
{
    if (this != &other) {
        giveBack();
        m_held = other.m_held;
        other.m_held = false;
    }
    return *this;
}

Ticket::~Ticket()
{
    giveBack();
}

void Ticket::giveBack()
{
    if (!m_held)
        return;
    m_held = false;
    held.store(false, std::memory_order_release);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        if (QThread::currentThread() == app->thread())
            callWaiting();
        else
            QMetaObject::invokeMethod(app, callWaiting, Qt::QueuedConnection);
    }
}

bool isHeld()
{
    return held.load(std::memory_order_acquire);
}

void whenFree(QObject *context, std::function<void()> call)
{
    if (isHeld())
        waiting().append({context, std::move(call)});
    else
        call();
}

QString busyMessage()
{
    return QStringLiteral("ВНИМАНИЕ! Выполняется другая операция.\nДождитесь ее завершения");
}

QString notStartedMessage()
{
    return QStringLiteral("ОШИБКА! Операция не запущена,\nподробности в журнале программы");
}

} // namespace RunGate

namespace {

// The started workers, until their end handlers have run. GUI thread only.
QList<QThread *> &registry()
{
    static QList<QThread *> workers;
    return workers;
}

} // namespace

void startWorker(std::unique_ptr<QThread> worker, RunGate::Ticket ticket)
{
    QThread *started = worker.get();
    auto held = std::make_shared<RunGate::Ticket>(std::move(ticket));
    // Queued after the window's own handlers of the same signal, in the GUI thread.
    QObject::connect(started, &QThread::finished, QCoreApplication::instance(), [started, held] {
        const RunGate::Ticket last = std::move(*held);
        registry().removeAll(started);
        started->wait();
        delete started;
    }, Qt::QueuedConnection);
    registry().append(started);
    started->start(QThread::LowestPriority);
    // A thread that could not be created is neither running nor finished (QThread::start reports
    // nothing else); one that already ran through is finished. Asked in this order, the two
    // answers leave no gap for a thread that ends in between.
    if (!started->isRunning() && !started->isFinished()) {
        registry().removeAll(started);
        const QString name = QString::fromLatin1(started->metaObject()->className());
        worker.reset();
        *held = RunGate::Ticket();
        throw VexaError(QStringLiteral("ОШИБКА! Поток %1 не запущен").arg(name));
    }
    worker.release();
}

bool workersRunning()
{
    return !registry().isEmpty();
}

void waitForWorkers()
{
    for (QThread *worker : registry())
        worker->wait();
}

} // namespace Threads
