#pragma once
// Steps of vexaui::initialise(), in the order it runs them.

namespace vexaui::detail {

void buildFonts(double release);
void buildColors();
void buildStyleSheets();
void buildButtonNextPens();

} // namespace vexaui::detail
