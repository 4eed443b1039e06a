#pragma once
// Style sheets of the windows, built from UIFonts and UIColors. Widgets are matched by their
// object names. The nested QLabel and QPushButton groups only hold status sheets.
#include <QString>

struct UIStyleSheet {
    static QString baseWindowStyle;   // every frame window
    static QString updateSubwindow;   // update and printers windows
    static QString warnSubwindow;     // confirmation panel

    struct QLabel {
        static QString showStatus_pass;   // a step mark passed over
    };

    // For the push buttons named "showStatus_updates".
    struct QPushButton {
        static QString showStatus_updates;          // green
        static QString showStatus_updates_alter;    // red
        static QString showStatus_updates_passive;  // grey, red under the pointer
        static QString showStatus_updates_warning;  // orange
    };
};
