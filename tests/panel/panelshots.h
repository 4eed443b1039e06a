#pragma once
// Screenshot scenes of the confirmation panel, for scripts/screenshot.

namespace panelshots {

// "panel-question": a window veiled under the existing-directory question.
void addScenes();

} // namespace panelshots
