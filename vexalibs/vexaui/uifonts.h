#pragma once
// Font families of the windows, chosen by the OS release. Each text ends with ";" so that a
// style sheet appends it directly after "font-family: ".
#include <QString>

struct UIFonts {
    static QString QFrame_font;
    static QString WarnSubwin_QLabel_font;
    static QString QButt_showstatus;

    static QString QFrame_font_14;
    static QString QFrame_font_15;
    static QString QFrame_font_16;
    static QString WarnSubwin_QLabel_font_14;
    static QString WarnSubwin_QLabel_font_15;
    static QString WarnSubwin_QLabel_font_16;
    static QString QButt_showstatus_14;
    static QString QButt_showstatus_15;
    static QString QButt_showstatus_16;
};
