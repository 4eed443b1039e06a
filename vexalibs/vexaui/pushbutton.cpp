/*
 * Makes each button take no keyboard focus and exposes its background colour as the property
 * color. That property is read and written through the palette's background role, so the
 * QPropertyAnimation from animateColor can drive it by name.
 */
#include "vexaui/pushbutton.h"

#include <QPalette>
#include <QPropertyAnimation>

namespace vexaui {

QPushButton::QPushButton(QWidget* parent)
    : ::QPushButton(parent)
{
    setUp();
}

QPushButton::QPushButton(const QString& text, QWidget* parent)
    : ::QPushButton(text, parent)
{
    setUp();
}

QPushButton::QPushButton(const QIcon& icon, const QString& text, QWidget* parent)
    : ::QPushButton(icon, text, parent)
{
    setUp();
}

void QPushButton::setUp()
{
    installEventFilter(this);
    setFocusPolicy(Qt::NoFocus);
    checkbxAffilation = false;
}

bool QPushButton::eventFilter(QObject* source, QEvent* event)
{
    return QWidget::eventFilter(source, event);
}

QColor QPushButton::color() const
{
    return palette().color(backgroundRole());
}

void QPushButton::_set_color(const QColor& col)
{
    QPalette p = palette();
    p.setColor(backgroundRole(), col);
    setPalette(p);
}

QPropertyAnimation* QPushButton::animateColor()
{
    // Made once and owned by the button, so later calls only reset its range. Example: (100, 150,
    // 30) ends at (100, 150, 0), because qMax stops blue at zero.
    if (!m_animation)
        m_animation = new QPropertyAnimation(this, "color", this);
    const QColor current = palette().color(QPalette::Button);
    m_animation->setDuration(2000);
    m_animation->setStartValue(current);
    m_animation->setEndValue(QColor(current.red(), current.green(), qMax(0, current.blue() - 50)));
    return m_animation;
}

} // namespace vexaui
