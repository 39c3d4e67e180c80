/*
 * Turns script text into a colour: three whole numbers become RGB, clamped so 300 gives 255;
 * otherwise the first text is parsed alone.
 */
#include "preferences/scriptcolor.h"

#include <algorithm>

QColor parseScriptColor(const QString& first, const QString& second, const QString& third)
{
    bool red = false, green = false, blue = false;
    const int r = first.toInt(&red), g = second.toInt(&green), b = third.toInt(&blue);
    if (red && green && blue)
        return QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
    return QColor::fromString(first);
}
