#include "support/threadstart.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> failNext{false};

using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

} // namespace

// Found before the C library's (and a sanitizer's, which comes next and is called on).
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *),
                              void *arg) noexcept
{
    if (failNext.exchange(false))
        return EAGAIN;
    static const Create next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    return next(thread, attr, start, arg);
}

namespace vexatest {

void failNextThreadStart()
{
    failNext.store(true);
}

bool threadStartFailurePending()
{
    return failNext.load();
}

} // namespace vexatest
