#pragma once

#include <QColor>
#include <QString>

// Colours written as text: hexadecimal colour texts, the default colours of new chains
// and the colour arguments of the script and OSC commands. Re-entrant.

// "#rrggbb" (lowercase, two digits each) with the hash, "rrggbb" without; callers pass
// components within 0..255.
QString rgbToHexText(int red, int green, int blue, bool withHash);

// The components of a "#rrggbb" text; a pair that is no hexadecimal number (or missing)
// gives 0.
void hexToRgb(const QString& text, int& red, int& green, int& blue);

// The default colour of chain index 0..7 as "#RRGGBB"; any other index gives "#191919"
// (without the factor). A factor other than exactly 1 scales red, green and blue
// (truncated, held within 0..255) and gives lowercase digits.
QString defaultChainColor(int index, float factor);

// The colour three script arguments name, the first rule that applies deciding: three
// digit texts are red, green and blue (a component above 255 is no colour); a colour text
// ("red", "#ff8000"); an index of the default chain colours with an optional brightness
// factor ("3", "0.5"); three integers in the first text ("10 20 30"). The invalid colour
// when none applies, numbers too long to read included, so callers report it.
QColor parseScriptColor(const QString& first, const QString& second, const QString& third);
