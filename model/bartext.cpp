/*
 * Turns fractional bar positions into display text and into seconds, using the song's numerator
 * and tempo.
 */
#include "model/bartext.h"

#include "app/textclassification.h"
#include "model/song.h"

#include <cmath>

std::string barPositionText(double position, const Song* song, int base)
{
    const double bar = std::trunc(position);
    double fraction = position - bar;
    // 2.995 becomes trunc(3.005) and shows as "3", without subdivisions.
    if (fraction >= 0.99)
        return integerText(std::trunc(position + 0.01));
    std::string text = integerText(bar);
    for (int level = 0; song && level < 4 && fraction > 0.01; ++level) {
        fraction *= song->numerator;
        const double part = std::trunc(fraction);
        text += "-" + integerText(base + part);
        fraction -= part;
    }
    return text;
}

double barToSeconds(double bar, const Song* song)
{
    if (!song)
        return -1.0;
    // Bar 3 in 4/4 at tempo 120 gives 4 * 2 * 60 / 120 = 4 seconds.
    return double(float(song->numerator * (bar - 1.0) * 60.0 / song->tempo));
}
