#pragma once

#include <QColor>
#include <QProxyStyle>

// The application style's wrapper that paints scroll-bar handles as rounded bars of one
// colour: darker while pressed, lighter under the mouse. Everything else is the wrapped
// style's.
class ScrollBarHandleColorStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit ScrollBarHandleColorStyle(QStyle* style = nullptr);
    ~ScrollBarHandleColorStyle() override;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    QColor handleColor = Qt::gray;
};
