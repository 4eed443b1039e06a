/*
 * Sets the font-family texts that UIStyleSheet splices into its sheets. All three per-release sets
 * are filled first, then the three active members are switched to one of those sets by release.
 * This must run before buildStyleSheets, which copies the active values into finished strings.
 */
#include "vexaui/uifonts.h"

#include "vexaui/build_p.h"

QString UIFonts::QFrame_font;
QString UIFonts::WarnSubwin_QLabel_font;
QString UIFonts::QButt_showstatus;
QString UIFonts::QFrame_font_14;
QString UIFonts::QFrame_font_15;
QString UIFonts::QFrame_font_16;
QString UIFonts::WarnSubwin_QLabel_font_14;
QString UIFonts::WarnSubwin_QLabel_font_15;
QString UIFonts::WarnSubwin_QLabel_font_16;
QString UIFonts::QButt_showstatus_14;
QString UIFonts::QButt_showstatus_15;
QString UIFonts::QButt_showstatus_16;

void vexaui::detail::buildFonts(double release)
{
    // These defaults equal the 1.4 set, so a release of 1.4 and an unrecognised release give the
    // same fonts.
    UIFonts::QFrame_font = QStringLiteral("Times New Roman;");
    UIFonts::WarnSubwin_QLabel_font = QStringLiteral("Times New Roman;");
    UIFonts::QButt_showstatus = QStringLiteral("Century Schoolbook L;");

    UIFonts::QFrame_font_14 = QStringLiteral("Times New Roman;");
    UIFonts::QFrame_font_15 = QStringLiteral("Tinos;");
    UIFonts::QFrame_font_16 = QStringLiteral("Times New Roman;");
    UIFonts::WarnSubwin_QLabel_font_14 = QStringLiteral("Times New Roman;");
    UIFonts::WarnSubwin_QLabel_font_15 = QStringLiteral("Liberation Serif;");
    UIFonts::WarnSubwin_QLabel_font_16 = QStringLiteral("Liberation Serif;");
    UIFonts::QButt_showstatus_14 = QStringLiteral("Century Schoolbook L;");
    UIFonts::QButt_showstatus_15 = QStringLiteral("Century Schoolbook L;");
    UIFonts::QButt_showstatus_16 = QStringLiteral("Liberation Serif;");

    // The release is one of the exact values 1.4, 1.5 and 1.6; anything else keeps the defaults.
    if (release == 1.4) {
        UIFonts::QFrame_font = UIFonts::QFrame_font_14;
        UIFonts::WarnSubwin_QLabel_font = UIFonts::WarnSubwin_QLabel_font_14;
        UIFonts::QButt_showstatus = UIFonts::QButt_showstatus_14;
    }
    // Example: release 1.5 makes QFrame_font "Tinos;", WarnSubwin_QLabel_font "Liberation Serif;"
    // and QButt_showstatus "Century Schoolbook L;". The three branches exclude each other, since
    // release can equal only one of the literals.
    if (release == 1.5) {
        UIFonts::QFrame_font = UIFonts::QFrame_font_15;
        UIFonts::WarnSubwin_QLabel_font = UIFonts::WarnSubwin_QLabel_font_15;
        UIFonts::QButt_showstatus = UIFonts::QButt_showstatus_15;
    }
    if (release == 1.6) {
        UIFonts::QFrame_font = UIFonts::QFrame_font_16;
        UIFonts::WarnSubwin_QLabel_font = UIFonts::WarnSubwin_QLabel_font_16;
        UIFonts::QButt_showstatus = UIFonts::QButt_showstatus_16;
    }
}
