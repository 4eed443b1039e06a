// Address-sanitizer builds: the leak check runs when the process exits. A thread that has just
// ended (QtTest's watchdog, a QThread::create thread) may still be freeing Qt's per-thread data
// then, which a loaded machine shows as a leak. Static objects are destroyed before that check:
// this one waits until the process's other threads are gone, 5 s at most.
#include <chrono>
#include <thread>

#include <dirent.h>

namespace {

int threadCount()
{
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 1;
    int count = 0;
    while (const dirent *entry = ::readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(tasks);
    return count;
}

struct OtherThreadsEnded {
    ~OtherThreadsEnded()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (threadCount() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
} otherThreadsEnded;

} // namespace
