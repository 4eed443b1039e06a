#pragma once
// The hover worker of one push button: it only emits the steps; the window frame moves the
// button in the GUI thread.
#include <QThread>

namespace Threads {

class ButtonAnimation : public QThread {
    Q_OBJECT

public:
    ButtonAnimation();

signals:
    // A horizontal offset in pixels from the button's place when the pointer entered it.
    void movebutton(int step);

protected:
    // Emits 0, -1, 1, -1, 1, 0, pausing 45 ms after each but the last.
    void run() override;
};

} // namespace Threads
