/*
 * Swaps the plain label's hints for layout, then paints its text through a matching quarter turn.
 */
#include "widgets/verticallabel.h"

#include <QPainter>

VerticalLabel::VerticalLabel(QWidget* parent)
    : QLabel(parent)
{
}

QSize VerticalLabel::sizeHint() const
{
    return QLabel::sizeHint().transposed();
}

QSize VerticalLabel::minimumSizeHint() const
{
    return QLabel::minimumSizeHint().transposed();
}

void VerticalLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // After the turn x runs upward, so the origin drops first: a plain 80x20 hint starts at y 80
    // and ends at 0.
    painter.translate(0, sizeHint().height());
    painter.rotate(270);
    painter.drawText(QRect(QPoint(0, 0), QLabel::sizeHint()), Qt::AlignCenter, text());
}
