/*
 * Turns colour texts into components and back, and resolves the colour arguments of scripts.
 * parseScriptColor() tries its readings in a fixed order; for a chain index it goes through
 * defaultChainColor() and takes the resulting text apart with hexToRgb(). No state is shared
 * beyond constant tables.
 */
#include "preferences/colortexts.h"

#include "app/textfunctions.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace {

const std::array<const char*, 8> chainColors{"#6C5100", "#7A370B", "#085462", "#422852",
                                             "#297123", "#742424", "#0D3A75", "#3F3F3F"};
const char* const otherChainColor = "#191919";

// A component scaled by a factor, held within 0..255 so the text stays a colour
// (a factor beyond a float's range or no number at all included).
int scaledComponent(int component, float factor)
{
    // Worked out in double and compared before the cast, because converting an out-of-range value
    // to int is undefined. An infinite factor gives 255, but 0 times infinity is not a number and
    // gives 0.
    const double scaled = double(component) * double(factor);
    if (std::isnan(scaled) || scaled <= 0.0)
        return 0;
    return scaled >= 255.0 ? 255 : int(scaled);
}

bool isDigits(const QString& text)
{
    return isDigitsText(text.toStdString());
}

// A colour from three component texts; invalid when one does not read or exceeds 255.
QColor colorFromComponents(const QString& red, const QString& green, const QString& blue)
{
    bool redRead = false, greenRead = false, blueRead = false;
    const int r = red.toInt(&redRead), g = green.toInt(&greenRead), b = blue.toInt(&blueRead);
    // The sign test matters for the "10 20 30" form, whose parts have not been through isDigits().
    if (!redRead || !greenRead || !blueRead || r < 0 || g < 0 || b < 0 || r > 255 || g > 255 || b > 255)
        return QColor();
    return QColor(r, g, b);
}

} // namespace

QString rgbToHexText(int red, int green, int blue, bool withHash)
{
    // The mask keeps the low byte so each component fills exactly two digits: 256 would give "00"
    // and -1 "ff".
    return QString::asprintf(withHash ? "#%02x%02x%02x" : "%02x%02x%02x", unsigned(red) & 0xffu,
                             unsigned(green) & 0xffu, unsigned(blue) & 0xffu);
}

void hexToRgb(const QString& text, int& red, int& green, int& blue)
{
    const auto pair = [&text](int start) {
        bool read = false;
        const int value = text.mid(start, 2).toInt(&read, 16);
        return read ? value : 0;
    };
    // Position 0 is the hash, so the pairs start at 1, 3 and 5.
    red = pair(1);
    green = pair(3);
    blue = pair(5);
}

QString defaultChainColor(int index, float factor)
{
    if (index < 0 || index >= int(chainColors.size()))
        return QString::fromLatin1(otherChainColor);
    const QString text = QString::fromLatin1(chainColors[size_t(index)]);
    if (factor == 1.0f)
        return text;
    int red = 0, green = 0, blue = 0;
    hexToRgb(text, red, green, blue);
    // With factor 0.5, "#6C5100" has components 108, 81 and 0, which become 54, 40 and 0:
    // "#362800".
    return rgbToHexText(scaledComponent(red, factor), scaledComponent(green, factor), scaledComponent(blue, factor),
                        true);
}

QColor parseScriptColor(const QString& first, const QString& second, const QString& third)
{
    // Comes first, so three digit texts are never taken as a chain index with a factor.
    if (isDigits(first) && isDigits(second) && isDigits(third))
        return colorFromComponents(first, second, third);
    if (const QColor named = QColor::fromString(first); named.isValid())
        return named;
    if (isDigits(first)) {
        bool indexRead = false;
        const int index = first.toInt(&indexRead);
        if (!indexRead)
            return QColor();
        bool factorRead = true;
        // A second text that is no number counts as factor 1 and does not refuse the colour.
        const float factor = isNumberText(second.toStdString()) ? second.toFloat(&factorRead) : 1.0f;
        if (!factorRead) // beyond a float's range
            return QColor();
        int red = 0, green = 0, blue = 0;
        hexToRgb(defaultChainColor(index, factor), red, green, blue);
        return QColor(red, green, blue);
    }
    // simplified() reduces runs of white space to one space, so extra spaces make no empty parts.
    const QStringList numbers = first.simplified().split(QLatin1Char(' '));
    if (numbers.size() == 3)
        return colorFromComponents(numbers.at(0), numbers.at(1), numbers.at(2));
    return QColor();
}
