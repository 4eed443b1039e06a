#pragma once
// The printers window's status line: a Frameline without its check box, whose mark cell holds a
// small centred level field. The field and the current mark take turns in that cell.
#include "frame/frameline.h"

class QLineEdit;

class LevelFrameline : public Frameline {
    Q_OBJECT

public:
    // The Frameline of parentWidg, width and height, with its check box hidden and the level
    // field (text "0", named "updPath") over the mark cell, one pixel to its left.
    explicit LevelFrameline(QWidget *parentWidg, int width = 500, int height = 40);

    QLineEdit *LineE_lvl;
};
