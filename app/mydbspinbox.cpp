#include "app/mydbspinbox.h"

#include <cmath>
#include <limits>

double MyDbSpinBox::valueFromText(const QString& text) const
{
    QString bare = text;
    if (!suffix().isEmpty())
        bare.remove(suffix());
    if (!prefix().isEmpty())
        bare.remove(prefix());
    bare = bare.trimmed().toLower();
    if (bare == QLatin1String("inf") || bare == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double number = locale().toDouble(bare, &ok);
    return ok ? number : QDoubleSpinBox::valueFromText(text);
}

QString MyDbSpinBox::textFromValue(double value) const
{
    if (std::isinf(value) && value < 0)
        return QStringLiteral("-inf");
    if (std::fabs(value) < 1e-10)
        return QStringLiteral("0");
    return QString::number(value, 'g', 6);
}
