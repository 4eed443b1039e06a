#pragma once
// Screenshot scenes of the window frame, for scripts/screenshot.

namespace frameshots {

// "frame": an empty base window; "frame-lines": status lines in each state.
void addScenes();

} // namespace frameshots
