#pragma once
// The section strip: a plain frame on which a window groups the widgets of one section. Its look
// comes from the window's style sheet through its object name; the window that makes it gives
// it its own place and, as a rule, its own name.
#include <QFrame>

class Frameblock : public QFrame {
    Q_OBJECT

public:
    // A child of parentWidg at (10, 10), parentWidg's present width - 60 wide and 20 high,
    // named "frameBlock". Not shown explicitly: it appears with its parent.
    explicit Frameblock(QWidget *parentWidg);
};
