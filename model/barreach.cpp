/*
 * Checks that bars are finite and within Song::maximumBar, and logs an attribute that fails,
 * leaving it to the caller to act on the false result.
 */
#include "model/barreach.h"

#include "app/messagelog.h"
#include "model/song.h"

#include <cmath>
#include <cstdlib>
#include <string>

bool isBarWithinReach(double bar)
{
    // Both limits themselves are within reach.
    return std::isfinite(bar) && std::abs(bar) <= Song::maximumBar;
}

bool barAttributeWithinReach(const QString& source, const XmlNode* element, const char* name, const QString& instead)
{
    const XmlAttribute* attribute = element->first_attribute(name);
    if (!attribute)
        return true;
    // The leading number as the attribute readers take it (numbers are C ones here).
    const std::string text(attribute->value(), attribute->value_size());
    char* end = nullptr;
    const double bar = std::strtod(text.c_str(), &end);
    // Text after the number is ignored, so "12abc" counts as 12. "1e999" overflows to infinity and
    // "nan" parses as a number, so both are refused.
    if (end == text.c_str() || isBarWithinReach(bar))
        return true;
    logMessage(QStringLiteral("%1: attribute %2=\"%3\" of element %4 is no bar between -%5 and %5; %6")
                   .arg(source, QString::fromLatin1(name), QString::fromStdString(text),
                        QString::fromUtf8(element->name(), qsizetype(element->name_size())))
                   .arg(Song::maximumBar)
                   .arg(instead),
               true);
    return false;
}
