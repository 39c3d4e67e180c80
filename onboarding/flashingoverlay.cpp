/*
 * Sets up a click-through window that stays on top and paints itself in one highlight colour, with
 * its mask recut at each resize.
 */
#include "onboarding/flashingoverlay.h"

#include "preferences/colorpalette.h"

#include <QPainter>

FlashingOverlay::FlashingOverlay()
{
    setObjectName(QStringLiteral("flashingOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    setFocusPolicy(Qt::NoFocus);
    setEnabled(false);
}

void FlashingOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colorPalette.color(highlightedTextAndWidgetsColorId));
}

void FlashingOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // At 100 x 50 the hole is 94 x 44, leaving 3 pixels per side; at 6 pixels or less either way
    // there is no hole.
    const QRegion outer(rect());
    setMask(outer.subtracted(QRegion(rect().adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth))));
}
