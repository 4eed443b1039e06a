#pragma once
// The process-wide run gate: at most one job that changes the system runs at a time — the four
// workers (step runner, signature switch, Red-Book routine, update) and the GUI-thread jobs
// (printer tuning, rollback, deleting and unlocking accounts, reloading the users, the options
// save). A job holds the gate through a Ticket from before it starts until its own end handlers
// have run; a second start while it is held starts nothing and says so (busyMessage) on its
// window's panel. A worker's results come back by value and the job's end handlers store them
// (see vexadata/maindata.h) before the gate is given back. No other lock exists.
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace Threads {

namespace RunGate {

// The gate, held: move-only; the last owner gives the gate back when it goes.
class Ticket {
public:
    // Takes the gate; an empty ticket (false) when another job holds it.
    static Ticket take();

    Ticket() = default;
    Ticket(Ticket &&other) noexcept;
    Ticket &operator=(Ticket &&other) noexcept;
    Ticket(const Ticket &) = delete;
    Ticket &operator=(const Ticket &) = delete;
    ~Ticket();

    explicit operator bool() const { return m_held; }

private:
    void giveBack();

    bool m_held = false;
};

// True while some job holds the gate. Safe from any thread.
bool isHeld();

// Runs call in the GUI thread, in context, now when the gate is free or else right after the
// gate is given back (once; nothing when context is gone by then).
void whenFree(QObject *context, std::function<void()> call);

// The panel's text for a start refused because the gate is held.
QString busyMessage();

// The panel's text for a job that did not start (its thread could not be created, or an error
// came before it); the gate is free again.
QString notStartedMessage();

} // namespace RunGate

// Starts worker (a new object without a parent) at the lowest priority and registers it. The
// registry owns it from then on: once its run has ended and the handlers of its finished signal
// connected before this call have run in the GUI thread, it deletes the worker and then gives
// ticket back. When its thread cannot be created, nothing of it stays: the worker is deleted
// (its finished signal never comes), the ticket given back, and VexaError thrown. GUI thread
// only.
void startWorker(std::unique_ptr<QThread> worker, RunGate::Ticket ticket);

// True while a started worker is registered (running, or its end handlers still to come).
bool workersRunning();

// Waits until every registered worker's run has returned. Only for the end of the program, when
// the event loop has stopped while a worker ran: the quit itself is refused while the gate is held.
void waitForWorkers();

} // namespace Threads
