/*
 * Paints a fixed green disc with a white tick over the label. UIColors::qcolor_checked_label
 * serves as both outline and fill, so that colour must be built before the first paint.
 */
#include "vexaui/checklabel.h"

#include <QPainter>
#include <QPolygonF>

#include "vexaui/uicolors.h"

CheckLabel::CheckLabel(QWidget* parent, Qt::WindowFlags f)
    : QLabel(parent, f)
{
    setUp();
}

CheckLabel::CheckLabel(const QString& text, QWidget* parent, Qt::WindowFlags f)
    : QLabel(text, parent, f)
{
    setUp();
}

void CheckLabel::setUp()
{
    installEventFilter(this);
    setGeometry(0, 0, 34, 34);
    setStyleSheet(QStringLiteral("background: ") + UIColors::frame_block_background
                  + QStringLiteral(";"));
}

bool CheckLabel::eventFilter(QObject* source, QEvent* event)
{
    // The base filter consumes nothing, so every event goes on to the label's normal handling.
    return QWidget::eventFilter(source, event);
}

void CheckLabel::paintEvent(QPaintEvent* e)
{
    const QPolygonF tick({QPointF(7, 7), QPointF(17, 16), QPointF(31, 1), QPointF(17, 24)});
    QPainter painter;
    painter.begin(this);
    painter.setPen(UIColors::qcolor_checked_label);
    painter.setBrush(UIColors::qcolor_checked_label);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 32-pixel disc sits one pixel inside the 34 x 34 geometry set in setUp.
    painter.drawEllipse(1, 1, 32, 32);
    painter.setBrush(Qt::white);
    painter.drawPolygon(tick);
    painter.end();
    // The generic handler: the label's own text or picture is never drawn.
    QWidget::paintEvent(e);
}
