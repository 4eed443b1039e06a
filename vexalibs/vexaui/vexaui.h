#pragma once
// The look library: fonts, colours, style sheets and the program's own widgets.
#include "vexaui/uicolors.h"
#include "vexaui/uifonts.h"
#include "vexaui/uistylesheet.h"

namespace vexaui {

// Builds UIFonts for OSRelease::release, then UIColors, the style sheets and the class-wide
// values of the painted widgets. Call it after vexarelease is set up and before any window or
// widget of this library is made. It needs no application object; calling it again rebuilds
// everything for the release in force.
void initialise();

} // namespace vexaui
