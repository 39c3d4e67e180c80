/*
 * Paints the cursors of the mouse modes and maps a mode to its partner while Control is held.
 * Arrow and blade are drawn into small transparent pixmaps with the tip near the top left corner,
 * where mouseModeCursor puts the hot spot (0, 0). Moving a tip means moving that hot spot too.
 */
#include "looperview/mousemodes.h"

#include "preferences/colorpalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// An arrow pointing up-left, its tip at (0, 0), filled with the colour and outlined dark.
QPixmap arrowPixmap(const QColor& fill)
{
    QPixmap pixmap(20, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    // The tip is one pixel in from the corner, which leaves room for the outer half of the 1.2
    // wide outline.
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 19);
    arrow.lineTo(6, 14);
    arrow.lineTo(10, 22);
    arrow.lineTo(13, 20);
    arrow.lineTo(9, 13);
    arrow.lineTo(16, 13);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(30, 30, 30), 1.2));
    painter.setBrush(fill);
    painter.drawPath(arrow);
    return pixmap;
}

// A craft knife's blade, its point at (0, 0).
QPixmap bladePixmap()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath blade;
    blade.moveTo(1, 1);
    blade.lineTo(12, 7);
    blade.lineTo(7, 12);
    blade.closeSubpath();
    painter.setPen(QPen(QColor(30, 30, 30), 1.2));
    painter.setBrush(QColor(220, 220, 220));
    painter.drawPath(blade);
    painter.setBrush(QColor(90, 90, 90));
    // After the shift the handle covers x 7 to 18 and y 7 to 12. It is painted after the blade, so
    // it hides the blade's back edge.
    painter.drawRoundedRect(QRectF(9, 9, 11, 5).translated(-2, -2), 1.5, 1.5);
    return pixmap;
}

QColor paletteColor(const char* name)
{
    return colorPalette.color(QString::fromLatin1(name));
}

} // namespace

int toggledMouseMode(int mode)
{
    // The mapping is its own inverse: record gives play and play gives record, so applying it
    // twice restores the mode.
    switch (mode) {
    case selectMode:
        return handMode;
    case handMode:
        return selectMode;
    case recordMode:
        return playMode;
    case playMode:
        return recordMode;
    default:
        return mode;
    }
}

QCursor mouseModeCursor(int mode)
{
    switch (mode) {
    case selectMode:
        return QCursor(arrowPixmap(Qt::white), 0, 0);
    case recordMode:
        return QCursor(arrowPixmap(paletteColor("Record Loop")), 0, 0);
    case playMode:
        return QCursor(arrowPixmap(paletteColor("Play Loop")), 0, 0);
    case automationMode:
        return QCursor(arrowPixmap(paletteColor("Automation Loop - Active")), 0, 0);
    case handMode:
        return QCursor(Qt::OpenHandCursor);
    case cutMode:
        return QCursor(bladePixmap(), 0, 0);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}
