#pragma once
// Screenshot scene of the start window, for scripts/screenshot.

namespace startshots {

// "start": the start window with a filled user table, valid and invalid cells tinted.
void addScenes();

} // namespace startshots
