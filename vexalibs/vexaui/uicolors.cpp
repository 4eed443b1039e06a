/*
 * Fills the UIColors statics with style-sheet colour texts, two palettes and two QColor values.
 * buildColors must run before buildStyleSheets and buildButtonNextPens, which read these values;
 * until then every member is empty or default. Derived members copy the value current at
 * assignment, so each source must be set above the line that copies it.
 */
#include "vexaui/uicolors.h"

#include "vexaui/build_p.h"

QString UIColors::updates_butt_green;
QString UIColors::updates_butt_red;
QString UIColors::updates_butt_orange;
QString UIColors::frame_block_background;
QString UIColors::start_window_status_butt_updates_bckgrd;
QString UIColors::start_window_status_butt_intcheck_bckgrd;
QString UIColors::start_window_status_butt_printers_bckgrd;
QPalette UIColors::secretdirPinkBackground;
QPalette UIColors::secretdirWhiteBackground;
QString UIColors::notice_window_main;
QString UIColors::notice_window_status_buttons;
QColor UIColors::qcolor_checked_label;
QColor UIColors::qcolor_checked_label_alter;
QString UIColors::notice_window_XV_border;
QString UIColors::notice_window_XV_background;
QString UIColors::notice_window_XV_text;
QString UIColors::notice_window_XV_success;
QString UIColors::printers_button_grey;
QString UIColors::veil_frame;
QString UIColors::warn_window_frame_main;

namespace {

// Starts from a default palette and replaces only Base, so every other role keeps its default
// value.
QPalette paletteWithBase(const QColor& base)
{
    QPalette palette;
    palette.setColor(QPalette::Base, base);
    return palette;
}

} // namespace

void vexaui::detail::buildColors()
{
    using C = UIColors;
    // Texts end with ";" so they can be appended after a property name. The QColor members below
    // take bare names instead, since QColor parses a name without a trailing ";".
    C::updates_butt_green = QStringLiteral("#49ba87;");
    C::updates_butt_red = QStringLiteral("#f78888;");
    C::updates_butt_orange = QStringLiteral("orange;");
    C::frame_block_background = QStringLiteral("#f7f4f4;");
    C::start_window_status_butt_updates_bckgrd = C::updates_butt_green;
    C::start_window_status_butt_intcheck_bckgrd = C::updates_butt_green;
    C::start_window_status_butt_printers_bckgrd = C::updates_butt_green;
    // Red at 20 % opacity as the palette's Base.
    C::secretdirPinkBackground = paletteWithBase(QColor::fromRgbF(1, 0, 0, 0.2));
    C::secretdirWhiteBackground = paletteWithBase(QColor(Qt::white));
    C::notice_window_main = QStringLiteral("#e3dce8;");
    C::notice_window_status_buttons = QStringLiteral("#49ba87;");
    C::qcolor_checked_label = QColor(QStringLiteral("#49ba87"));
    C::qcolor_checked_label_alter = QColor(QStringLiteral("#55d69c"));
    C::notice_window_XV_border = QStringLiteral("#ff6969;");
    C::notice_window_XV_background = C::notice_window_main;
    C::notice_window_XV_text = QStringLiteral("#ff6969;");
    // Each appended colour already ends with ";", e.g. "background-color: " + "#49ba87;". Where a
    // property repeats, such as color or font-family, the later declaration takes effect, so the
    // label text ends up white in FreeSerif.
    C::notice_window_XV_success = QStringLiteral("QLabel#updXV{")
        + QStringLiteral("font: bold 15px;")
        + QStringLiteral("color: ") + C::notice_window_main
        + QStringLiteral("color: white;")
        + QStringLiteral("background-color: ") + C::notice_window_status_buttons
        + QStringLiteral("border: 3px solid ") + C::notice_window_status_buttons
        + QStringLiteral("font-size: 23px;")
        + QStringLiteral("font-weight: 900;")
        + QStringLiteral("border-radius: 17px;")
        + QStringLiteral("padding-top: 2px;")
        + QStringLiteral("font-family: \"FreeSans\";")
        + QStringLiteral("font-family: \"FreeSerif\";")
        + QStringLiteral("}");
    C::printers_button_grey = QStringLiteral("rgba(112,108,108,0.2);");
    C::veil_frame = QStringLiteral("rgba(112,108,108,0.5);");
    C::warn_window_frame_main = QStringLiteral("#f7f7f7;");
}
