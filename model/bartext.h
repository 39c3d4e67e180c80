#pragma once

#include <string>

class Song;

// Bar positions as the song's tempo and signature give them.

// The bar number followed by up to four subdivisions, each a "-" and base plus the index
// of the beat (then of its part, subdivided again by the numerator): 3.125 in 4/4 with
// base 1 gives "3-1-3". A position just below a bar shows that bar. Without a song only
// the bar number.
std::string barPositionText(double position, const Song* song, int base);
// Seconds from the start of bar 1 to the (1-based, fractional) bar at the song's tempo,
// rounded to single precision; -1 without a song.
double barToSeconds(double bar, const Song* song);
