#pragma once
// Colours of the windows. A colour text ends with ";" so that a style sheet appends it directly
// after "background-color: ", "color: " or "border: 3px solid ".
#include <QColor>
#include <QPalette>
#include <QString>

struct UIColors {
    static QString updates_butt_green;
    static QString updates_butt_red;
    static QString updates_butt_orange;
    static QString frame_block_background;
    static QString start_window_status_butt_updates_bckgrd;
    static QString start_window_status_butt_intcheck_bckgrd;
    static QString start_window_status_butt_printers_bckgrd;
    static QPalette secretdirPinkBackground;   // only Base is set
    static QPalette secretdirWhiteBackground;  // only Base is set
    static QString notice_window_main;
    static QString notice_window_status_buttons;
    static QColor qcolor_checked_label;
    static QColor qcolor_checked_label_alter;
    static QString notice_window_XV_border;
    static QString notice_window_XV_background;
    static QString notice_window_XV_text;
    static QString notice_window_XV_success;   // a one-rule sheet for QLabel#updXV
    static QString printers_button_grey;
    static QString veil_frame;
    static QString warn_window_frame_main;
};
