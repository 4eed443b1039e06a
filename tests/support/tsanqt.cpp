// Linked into the thread-sanitizer build of the tests marked THREADS.
//
// The distribution's Qt is not built for the thread sanitizer: a queued signal reaches the
// receiving thread through an event queue guarded by a QMutex the sanitizer cannot see, so every
// value a worker hands over that way, and the worker object freed after QThread::wait, would look
// unsynchronized. This makes the hand-over visible as the queue's lock makes it: the end of each
// signal emission releases one shared token, and each event delivery, once the emissions under
// way elsewhere have ended, acquires it. Nothing else is annotated: data shared without a signal
// between its writes and the reads is still reported.
#include <QCoreApplication>
#include <QObject>

#include <sanitizer/tsan_interface.h>

#include <atomic>
#include <chrono>
#include <thread>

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
// Emissions under way in all threads, and in this one.
std::atomic<int> emitting{0};
thread_local int ownEmissions = 0;

void emissionBegins(QObject *, int, void **)
{
    ++ownEmissions;
    emitting.fetch_add(1);
}

void emissionEnds(QObject *, int)
{
    __tsan_release(&handOver);
    --ownEmissions;
    emitting.fetch_sub(1);
}

// An event can be delivered while the emission that posted it is still copying its arguments or
// posting to further receivers: the delivery waits for emissions in other threads to end (a
// short while at most, so a sender that waits for this thread cannot hang it).
bool delivered(void **)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (emitting.load() > ownEmissions && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    __tsan_acquire(&handOver);
    return false;
}

QSignalSpyCallbackSet callbacks{emissionBegins, nullptr, emissionEnds, nullptr};

const bool registered = [] {
    qt_register_signal_spy_callbacks(&callbacks);
    return QInternal::registerCallback(QInternal::EventNotifyCallback, delivered);
}();

} // namespace
