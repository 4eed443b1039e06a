#pragma once
// The round next button: a green disc with a white arrow, larger and lighter under the pointer.
// It derives from the toolkit's push button, not from vexaui::QPushButton.
#include <QColor>
#include <QPolygonF>
#include <QPushButton>

class ButtonNext : public ::QPushButton {
    Q_OBJECT

public:
    // Values shared by all buttons. The polygons are fixed; the pens are set by
    // vexaui::initialise() from UIColors.
    struct Common {
        static const QPolygonF triangle_origin;
        static const QPolygonF triangle_alter;
        static const QPolygonF triangle;
        static const QPolygonF triangle_backward;
        static const QPolygonF triangle_backward_alter;
        static QColor pen_origin;
        static QColor pen_alter;
        static QColor pen;
    };

    explicit ButtonNext(QWidget* parent = nullptr);
    explicit ButtonNext(const QString& text, QWidget* parent = nullptr);

    bool eventFilter(QObject* source, QEvent* event) override;

    // Turns the arrow backwards for good, in its plain and its hover shape.
    void Reverse();

    QPolygonF triangle;         // painted now
    QPolygonF triangle_origin;  // pointer away
    QPolygonF triangle_alter;   // pointer over
    QColor pen;                 // disc colour painted now

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void setUp();
};
