/*
 * Builds display texts and counter values from the arguments alone, without shared state. Times
 * are rounded to an integer first and then split into fields, so no field can round up to 60 by
 * itself.
 */
#include "mainwindow/displaytexts.h"

#include <algorithm>
#include <cmath>

namespace {

QString twoDigits(long long value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString clockText(double seconds)
{
    seconds = std::max(seconds, 0.0);
    const long long hundredths = std::llround(seconds * 100.0);
    if (hundredths < 360000) {
        return QStringLiteral("%1:%2.%3")
            .arg(twoDigits(hundredths / 6000), twoDigits(hundredths / 100 % 60), twoDigits(hundredths % 100));
    }
    // Rounded from the seconds again: 3599.996 s makes 360000 hundredths, leaves the branch above
    // and reads "01:00:00".
    const long long whole = std::llround(seconds);
    return QStringLiteral("%1:%2:%3").arg(twoDigits(whole / 3600), twoDigits(whole / 60 % 60), twoDigits(whole % 60));
}

BarAndBeat barAndBeat(double beats, int numerator, bool countIn, double countInOrigin, int countInLength)
{
    // trunc rounds towards zero: with origin 0 and length 4, beat 0.5 gives -4.5 and shows -4,
    // while beat 3.5 gives -1.5 and shows -1.
    if (countIn)
        return {0, int(std::trunc(beats - countInOrigin - countInLength - 1.0))};
    numerator = std::max(numerator, 1);
    const auto whole = static_cast<long long>(std::floor(beats));
    // Beat 5.5 with numerator 4 gives bar 2, beat 2.
    return {int(std::floor(beats / numerator)) + 1, int(whole % numerator) + 1};
}

QString windowTitleText(const QString& path, bool modified, bool modifiedSinceAutosave)
{
    const bool named = path.size() >= 4 && path.contains(QStringLiteral(".xml"));
    QString title = QStringLiteral("Cadenzio : ") + (named ? path : QStringLiteral("New project"));
    if (modified)
        title += modifiedSinceAutosave ? QStringLiteral("**") : QStringLiteral("*");
    return title;
}
