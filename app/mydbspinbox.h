#pragma once

#include <QDoubleSpinBox>

// A decibel entry box that shows and reads minus infinity as "-inf" (a plain "inf" also
// means minus infinity) and a value within 1e-10 of zero as "0". Its owner sets the
// range, the decimals and the suffix.
class MyDbSpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;
};
