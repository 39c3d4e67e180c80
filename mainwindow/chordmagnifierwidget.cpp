/*
 * Stores a text and paints it centred over a black fill of the whole widget.
 */
#include "mainwindow/chordmagnifierwidget.h"

#include <QPainter>

namespace {
constexpr int textPixelSize = 24;
}

void ChordMagnifierWidget::setText(const QString& text)
{
    shownText = text;
    // Only schedules a repaint, so several texts set in one event pass can share a single paint.
    update();
}

void ChordMagnifierWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPixelSize(textPixelSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, shownText);
}
