#pragma once
// Screenshot scenes of the options window, for scripts/screenshot.

namespace optionsshots {

// "options": the options window as it opens on a fresh start.
// "options-refusal": the same after the maximum password age "365" was refused.
void addScenes();

} // namespace optionsshots
