/*
 * Draws a rubber band with a caption in its middle. setText measures the caption once and keeps
 * half its size, which paintEvent sets against the current width and height.
 */
#include "app/myqrubberband.h"

#include <QPainter>

MyQRubberBand::MyQRubberBand(Shape shape, QWidget* parent)
    : QRubberBand(shape, parent)
{
}

MyQRubberBand::~MyQRubberBand() = default;

void MyQRubberBand::setText(const QString& caption)
{
    text = caption;
    const QRect bounds = fontMetrics().boundingRect(text);
    halfTextWidth = bounds.width() / 2;
    halfTextHeight = bounds.height() / 2;
    update();
}

void MyQRubberBand::paintEvent(QPaintEvent* event)
{
    QRubberBand::paintEvent(event);
    if (width() <= 10 || height() <= 10)
        return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The point is the left end of the baseline: 100 wide with a 40 wide caption starts at 50 - 20
    // = 30.
    painter.drawText(QPoint(width() / 2 - halfTextWidth, height() / 2 + halfTextHeight), text);
}
