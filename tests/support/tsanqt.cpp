// Linked into the thread-sanitizer build of the tests marked THREADS.
//
// The distribution's Qt is not built for the thread sanitizer: a queued signal reaches the
// receiving thread through an event queue guarded by a QMutex the sanitizer cannot see, so every
// value a worker hands over that way, and the worker object freed after QThread::wait, would look
// unsynchronized. This makes the hand-over visible as the queue's lock makes it: the end of each
// signal emission releases one shared token, and each event delivery acquires it. Nothing else is
// annotated: data shared without a signal between its writes and the reads is still reported.
#include <QCoreApplication>
#include <QObject>

#include <sanitizer/tsan_interface.h>

// QtCore's signal-spy hook (exported, declared in its private headers).
struct QSignalSpyCallbackSet {
    using BeginCallback = void (*)(QObject *caller, int signal_or_method_index, void **argv);
    using EndCallback = void (*)(QObject *caller, int signal_or_method_index);
    BeginCallback signal_begin_callback;
    BeginCallback slot_begin_callback;
    EndCallback signal_end_callback;
    EndCallback slot_end_callback;
};
Q_CORE_EXPORT void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet *callback_set);

namespace {

char handOver;

void emitted(QObject *, int)
{
    __tsan_release(&handOver);
}

bool delivered(void **)
{
    __tsan_acquire(&handOver);
    return false;
}

QSignalSpyCallbackSet callbacks{nullptr, nullptr, emitted, nullptr};

const bool registered = [] {
    qt_register_signal_spy_callbacks(&callbacks);
    return QInternal::registerCallback(QInternal::EventNotifyCallback, delivered);
}();

} // namespace
