#include "workers/buttonanimation.h"

#include "vexarelease/vexalog.h"

#include <cxxabi.h>

namespace Threads {

ButtonAnimation::ButtonAnimation()
    : QThread(nullptr)
{
}

void ButtonAnimation::run()
{
    static const int steps[] = {0, -1, 1, -1, 1, 0};
    try {
        for (int i = 0; i < 6; ++i) {
            emit movebutton(steps[i]);
            if (i < 5)
                msleep(45);
        }
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (...) {
        VLOG_CRITICAL("СБОЙ! Функция анимации кнопок");
    }
}

} // namespace Threads
