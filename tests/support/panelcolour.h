#pragma once
// The colour a panel button shows in its window as rendered now: read by pixel inside the
// button's padding, away from its text.
#include <QColor>
#include <QImage>
#include <QWidget>

namespace vexatest {

inline QString buttonColour(QWidget *window, const QWidget *button)
{
    const QImage image = window->grab().toImage();
    return QColor(image.pixel(button->mapTo(window, QPoint(4, 4)))).name();
}

} // namespace vexatest
