#pragma once

#include <QDoubleSpinBox>

// A decibel entry box that shows and reads minus infinity as "-inf" (a plain "inf" also
// means minus infinity) and a value within 1e-10 of zero as "0". Its owner sets the
// range, the decimals and the suffix. Typing "-inf" (or any part of it) is accepted, a
// text holding an "i" is fixed up to "-inf", and stepping moves between minus infinity
// and -144 dB, the quietest finite level.
class MyDbSpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    static constexpr double quietestDb = -144.0;

    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;
    QValidator::State validate(QString& text, int& position) const override;
    void fixup(QString& text) const override;
    void stepBy(int steps) override;

private:
    // The text without prefix and suffix, trimmed and in lower case.
    QString bareText(const QString& text) const;
};
