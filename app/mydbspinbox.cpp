/*
 * Lets a decibel spin box hold, show and edit minus infinity as the text "-inf". Typed text is
 * judged by validate and turned into a number by valueFromText, both looking at it through
 * bareText, while textFromValue writes the value back. Text that none of the special cases claims
 * goes on to QDoubleSpinBox.
 */
#include "app/mydbspinbox.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

bool isMinusInfinity(double value)
{
    return std::isinf(value) && value < 0;
}

} // namespace

QString MyDbSpinBox::bareText(const QString& text) const
{
    QString bare = text;
    // The affixes go before lower-casing, since remove is case-sensitive: "-6 dB" with the suffix
    // " dB" becomes "-6".
    if (!suffix().isEmpty())
        bare.remove(suffix());
    if (!prefix().isEmpty())
        bare.remove(prefix());
    return bare.trimmed().toLower();
}

double MyDbSpinBox::valueFromText(const QString& text) const
{
    const QString bare = bareText(text);
    if (bare == QLatin1String("inf") || bare == QLatin1String("-inf"))
        return minusInfinity;
    bool ok = false;
    const double number = locale().toDouble(bare, &ok);
    return ok ? number : QDoubleSpinBox::valueFromText(text);
}

QString MyDbSpinBox::textFromValue(double value) const
{
    if (isMinusInfinity(value))
        return QStringLiteral("-inf");
    // Keeps a rounding residue such as 1e-17 from showing in exponent form.
    if (std::fabs(value) < 1e-10)
        return QStringLiteral("0");
    return QString::number(value, 'g', 6);
}

// The beginnings of "-inf" and "inf" are acceptable as they are typed.
QValidator::State MyDbSpinBox::validate(QString& text, int& position) const
{
    const QString bare = bareText(text);
    if (bare.isEmpty() || bare == QLatin1String("-"))
        return QValidator::Intermediate;
    static const QStringList infinities = {"i", "in", "inf", "-i", "-in", "-inf"};
    if (infinities.contains(bare))
        return QValidator::Acceptable;
    return QDoubleSpinBox::validate(text, position);
}

void MyDbSpinBox::fixup(QString& text) const
{
    if (text.contains(QLatin1Char('i'), Qt::CaseInsensitive)) {
        text = QStringLiteral("-inf") + suffix();
        return;
    }
    QDoubleSpinBox::fixup(text);
}

void MyDbSpinBox::stepBy(int steps)
{
    // Adding a step to minus infinity would leave it there, so an upward step goes to -144 however
    // many steps were asked for; from -144 or below, a downward step goes to minus infinity.
    if (steps > 0 && isMinusInfinity(value()))
        setValue(quietestDb);
    else if (steps < 0 && value() <= quietestDb)
        setValue(minusInfinity);
    else
        QDoubleSpinBox::stepBy(steps);
}
