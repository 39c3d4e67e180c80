/*
 * Converts a fixed UTF-16 field up to its first zero.
 */
#include "engine/plugintext.h"

#include <algorithm>

QString pluginText(const VST3::String128 text)
{
    const auto end = std::find(text, text + 128, u'\0');
    return QString::fromUtf16(text, end - text);
}
