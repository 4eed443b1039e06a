#pragma once
// Screenshot scene of the printers window, for scripts/screenshot.

namespace printersshots {

// "printers-tuned": the printers window after a real tuning of a printer's job levels; it writes
// CUPS fixture files and runs the CUPS commands, so it refuses to run outside the sandbox.
void addScenes();

} // namespace printersshots
