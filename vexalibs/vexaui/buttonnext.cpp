/*
 * Draws a round arrow button that swaps its arrow and disc colour as the pointer enters and
 * leaves. The shape templates are fixed statics in ButtonNext::Common. The pens there are filled
 * by buildButtonNextPens, which reads UIColors, so it must run after buildColors and before any
 * button is built. Each button copies Common's pen and polygons into its own fields when
 * constructed. The event filter and Reverse change only those per-button copies and then repaint,
 * and paintEvent draws whatever the copies hold.
 */
#include "vexaui/buttonnext.h"

#include <QEvent>
#include <QPainter>
#include <QVariant>

#include "vexaui/build_p.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uicolors.h"

const QPolygonF ButtonNext::Common::triangle_origin(
    {QPointF(13, 6), QPointF(25, 17), QPointF(13, 28), QPointF(13, 10)});
const QPolygonF ButtonNext::Common::triangle_alter(
    {QPointF(10, 6), QPointF(30, 17), QPointF(10, 28), QPointF(10, 10)});
// Dynamic initialisation within one file follows definition order, so triangle_origin must stay
// defined above this line or triangle would copy an empty polygon.
const QPolygonF ButtonNext::Common::triangle = ButtonNext::Common::triangle_origin;
const QPolygonF ButtonNext::Common::triangle_backward(
    {QPointF(21, 6), QPointF(9, 17), QPointF(21, 28), QPointF(21, 6)});
const QPolygonF ButtonNext::Common::triangle_backward_alter(
    {QPointF(24, 6), QPointF(5, 17), QPointF(24, 28), QPointF(24, 6)});
QColor ButtonNext::Common::pen_origin;
QColor ButtonNext::Common::pen_alter;
QColor ButtonNext::Common::pen;

void vexaui::detail::buildButtonNextPens()
{
    ButtonNext::Common::pen_origin = UIColors::qcolor_checked_label;
    ButtonNext::Common::pen_alter = UIColors::qcolor_checked_label_alter;
    ButtonNext::Common::pen = ButtonNext::Common::pen_origin;
}

ButtonNext::ButtonNext(QWidget* parent)
    : ::QPushButton(parent)
{
    setUp();
}

ButtonNext::ButtonNext(const QString& text, QWidget* parent)
    : ::QPushButton(text, parent)
{
    setUp();
}

void ButtonNext::setUp()
{
    installEventFilter(this);
    setToolTip(QStringLiteral("Далее"));
    // 34 x 34 leaves one pixel round the 32-pixel disc that paintEvent draws at (1, 1).
    setGeometry(0, 0, 34, 34);
    setStyleSheet(QStringLiteral("background: ") + UIColors::frame_block_background
                  + QStringLiteral(";"));
    setProperty(vexaui::noAnimation, true);
    triangle = Common::triangle;
    triangle_origin = Common::triangle;
    triangle_alter = Common::triangle_alter;
    // Copied from Common at construction, so a button made before buildButtonNextPens keeps a
    // default, invalid colour.
    pen = Common::pen;
}

bool ButtonNext::eventFilter(QObject* source, QEvent* event)
{
    if (event->type() == QEvent::Enter && source == this) {
        // Uses the per-button hover shape, so after Reverse the pointer brings up the backward
        // hover arrow rather than the forward one.
        triangle = triangle_alter;
        pen = Common::pen_alter;
        update();
    }
    if (event->type() == QEvent::Leave && source == this) {
        triangle = triangle_origin;
        pen = Common::pen_origin;
        update();
    }
    return QWidget::eventFilter(source, event);
}

void ButtonNext::Reverse()
{
    triangle = Common::triangle_backward;
    triangle_origin = Common::triangle_backward;
    triangle_alter = Common::triangle_backward_alter;
    update();
}

void ButtonNext::paintEvent(QPaintEvent* e)
{
    QPainter painter;
    painter.begin(this);
    painter.setPen(pen);
    painter.setBrush(pen);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawEllipse(1, 1, 32, 32);
    painter.setBrush(Qt::white);
    painter.drawPolygon(triangle);
    painter.end();
    // The generic handler: the button's face, frame and text are never drawn.
    QWidget::paintEvent(e);
}
