#pragma once
// A system out of threads, on demand: a test that links threadstart.cpp gets its pthread_create
// in front of the C library's. It creates threads as usual until failNextThreadStart(); the next
// creation then fails as the C library's does when no thread can be had (EAGAIN), and the ones
// after it succeed again.

namespace vexatest {

// Arms the failure, after checking with a thread of Qt's own that Qt's thread creations come
// here: false, with nothing armed, when they do not (the job under test would really start).
bool failNextThreadStart();

// True while the failure armed has not happened yet.
bool threadStartFailurePending();

} // namespace vexatest
