#include "onboarding/flashingoverlay.h"

#include "preferences/colorpalette.h"

#include <QPainter>

FlashingOverlay::FlashingOverlay()
{
    setObjectName(QStringLiteral("flashingOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    setFocusPolicy(Qt::NoFocus);
    setEnabled(false);
}

void FlashingOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colorPalette.color(highlightedTextAndWidgetsColorId), 3.0, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    painter.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 3, 3, Qt::AbsoluteSize);
}
