/*
 * Paints a scroll bar in two passes: the wrapped style draws it without its handle, then the
 * handle goes on top in handleColor. Controls that are not scroll bars pass through unchanged.
 */
#include "preferences/scrollbarhandlecolorstyle.h"

#include <QPainter>
#include <QStyleOptionSlider>

ScrollBarHandleColorStyle::ScrollBarHandleColorStyle(QStyle* style)
    : QProxyStyle(style)
{
}

ScrollBarHandleColorStyle::~ScrollBarHandleColorStyle() = default;

void ScrollBarHandleColorStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                   QPainter* painter, const QWidget* widget) const
{
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !slider) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Asked through proxy(), so a style wrapped around this one can still place the handle.
    const QRect handle = proxy()->subControlRect(control, option, SC_ScrollBarSlider, widget);
    QStyleOptionSlider withoutHandle = *slider;
    // The caller's option is const, so the handle is struck out in a copy; left in, the wrapped
    // style's handle would show around the rounded corners.
    withoutHandle.subControls &= ~SC_ScrollBarSlider;
    QProxyStyle::drawComplexControl(control, &withoutHandle, painter, widget);
    if (!(slider->subControls & SC_ScrollBarSlider) || handle.isNull())
        return;
    QColor color = handleColor;
    // Pressed is tested first, because a pressed bar is usually under the mouse as well.
    if (option->state & State_Sunken)
        color = color.darker(105);
    else if (option->state & State_MouseOver)
        color = color.lighter(120);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(handle.adjusted(1, 1, -1, -1), 2.0, 2.0, Qt::AbsoluteSize);
    painter->restore();
}
