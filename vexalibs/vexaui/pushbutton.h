#pragma once
// The program's push button: every push button a window makes is of this class.
#include <QColor>
#include <QPushButton>

class QPropertyAnimation;

namespace vexaui {

// Dynamic property that keeps a push button still under the pointer (the window frame's hover
// movement skips buttons where it is true). Buttons of this class do not get it by default.
constexpr const char* noAnimation = "noAnimation";

class QPushButton : public ::QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE _set_color)

public:
    explicit QPushButton(QWidget* parent = nullptr);
    explicit QPushButton(const QString& text, QWidget* parent = nullptr);
    QPushButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    bool eventFilter(QObject* source, QEvent* event) override;

    // Colour of the palette's background role.
    QColor color() const;
    void _set_color(const QColor& col);

    // Prepares (does not start) a 2000 ms animation of `color` from the current button colour
    // to the same colour with blue lowered by 50. The animation belongs to the button.
    QPropertyAnimation* animateColor();

    bool checkbxAffilation = false;

private:
    void setUp();
    QPropertyAnimation* m_animation = nullptr;
};

} // namespace vexaui
