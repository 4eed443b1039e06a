/*
 * Emits the six horizontal offsets of one button shake, pausing 45 ms between them, so the window
 * can move the button in the GUI thread.
 */
#include "workers/buttonanimation.h"

#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"


namespace Threads {

ButtonAnimation::ButtonAnimation()
    : QThread(nullptr)
{
}

void ButtonAnimation::run()
{
    // The sequence ends on 0, so the button returns to where it started.
    static const int steps[] = {0, -1, 1, -1, 1, 0};
    try {
        for (int i = 0; i < 6; ++i) {
            emit movebutton(steps[i]);
            if (i < 5)
                msleep(45);
        }
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        VLOG_CRITICAL("СБОЙ! Функция анимации кнопок");
    }
}

} // namespace Threads
