#include "support/threadstart.h"

#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> failNext{false};

using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

} // namespace

// Found before the C library's (and before a sanitizer's, which comes next and is called on).
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *),
                              void *arg) noexcept
{
    if (failNext.exchange(false))
        return EAGAIN;
    static const Create next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    return next(thread, attr, start, arg);
}

namespace vexatest {

bool failNextThreadStart()
{
    // The probe's failure message is not the test's.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    failNext.store(true);
    QThread probe;
    probe.start();
    const bool failed = !probe.isRunning() && !probe.isFinished();
    probe.wait();
    failNext.store(failed);
    qInstallMessageHandler(previous);
    return failed;
}

bool threadStartFailurePending()
{
    return failNext.load();
}

} // namespace vexatest
