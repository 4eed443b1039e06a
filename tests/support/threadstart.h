#pragma once
// A system out of threads, on demand: a test that links threadstart.cpp gets its pthread_create
// in front of the C library's, which creates threads as usual until failNextThreadStart() is
// called; the next creation then fails as the C library's does when no thread can be had
// (EAGAIN), and the ones after it succeed again.

namespace vexatest {

void failNextThreadStart();

// True while the failure asked for has not happened yet.
bool threadStartFailurePending();

} // namespace vexatest
