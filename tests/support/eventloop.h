#pragma once
// The application's event loop for a test: what a quit does can only be seen from inside it.
#include <functional>

namespace vexatest {

// Runs the application's event loop with `action` queued as its first event; the loop's result:
// 0 when a quit ended it, -1 when nothing ended it within `ms` milliseconds. A test that checks
// that nothing quits gives a short `ms`.
int runEventLoop(const std::function<void()> &action, int ms = 60000);

} // namespace vexatest
