#pragma once
// Catch-alls and thread cancellation.
#include <cxxabi.h>

namespace vexarelease {

// Call first in every `catch (...)` that does not end in `throw;`. A thread that is cancelled
// (pthread_cancel, pthread_exit) unwinds with abi::__forced_unwind; a handler that swallows it
// aborts the whole program ("FATAL: exception not rethrown"). Any other exception stays caught.
// The forced unwind carries no object, so its handler binds a null reference: not a fault here.
__attribute__((no_sanitize("null"))) inline void rethrowForcedUnwind()
{
    try {
        throw;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (...) {
    }
}

} // namespace vexarelease
