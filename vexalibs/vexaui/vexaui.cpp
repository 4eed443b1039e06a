/*
 * Builds fonts for the running release, then colours, style sheets and button pens, in that order.
 */
#include "vexaui/vexaui.h"

#include "vexarelease/osrelease.h"
#include "vexaui/build_p.h"

void vexaui::initialise()
{
    detail::buildFonts(OSRelease::release);
    detail::buildColors();
    // The style sheets are built from the fonts and colours made above.
    detail::buildStyleSheets();
    detail::buildButtonNextPens();
}
