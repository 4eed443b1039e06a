#pragma once
// The process-wide run gate: at most one of the step runner, the signature switch, the Red-Book
// routine and the update runs at a time. Each holds the gate from its start until its end; a
// second start while it is held starts nothing and says so (busyMessage) on its window's panel.
// The options window's save is refused while the gate is held, and the GUI thread reads the
// result groups a worker writes (see vexadata/maindata.h) only while the gate is free.
// Safe to call from any thread; no other lock exists.
#include <QString>

class QThread;

namespace Threads {

namespace RunGate {

// Takes the gate: true when this call took it, false when it was held already (nothing taken).
bool tryHold();
// Gives the gate back. Only its holder calls it.
void release();
// True while some worker holds the gate.
bool isHeld();

// For a worker thread that has not been started yet and for which tryHold() returned true: the
// gate is given back when the thread's run has returned (its finished signal, in the worker's
// own thread, before the queued handlers of that signal run in the GUI thread).
void releaseWhenFinished(QThread *worker);

// The panel's text for a start refused because the gate is held.
QString busyMessage();

} // namespace RunGate

} // namespace Threads
