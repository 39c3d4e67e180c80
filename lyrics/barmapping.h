#pragma once

#include "lyrics/linedata.h"
#include "lyrics/songformat.h"

#include <QString>
#include <QStringList>

#include <vector>

// Placing a sheet line's chords, duration symbols and words on bars, from the text alone.

// When text is one of the settings' symbols (in order, exact): bar moves back to the
// middle of the symbol's duration measured from the chord before it (d x 0.5 - step + bar),
// halfDuration = d x 0.5, visible = the symbol's show flag; true. False leaves all as is.
bool applySymbol(const SongFormatSettings& settings, const QString& text, double& bar, double step,
                 double& halfDuration, bool& visible);

// Splits a line at blanks and tabs into tokens placed from the running bar, which advances
// by step per token. With a step above 0 (chord lines) symbols change the duration of the
// chord before them; lastWasSymbol carries the state from one chord line to the next.
// charOffset and charIndex are both the token's start column.
std::vector<LineToken> splitTokens(const SongFormatSettings& settings, const QString& text, double& runningBar,
                                   double step, bool& lastWasSymbol);

// Gives every word the bar of the chord starting at its column, of the chord starting
// inside it, or a bar interpolated between the chords around it (charOffset: the word's
// distance in columns from the chord it was attached to, 0 when interpolated).
void alignLyricsToChords(const std::vector<LineToken>& chords, std::vector<LineToken>& words);

// The chord sounding at bar on the chord lines of the sheet: lines whose span
// (firstBar .. lastBar + barBetweenChords) holds the bar; on each, the last chord that
// is no symbol before the first token past the bar. Empty when none (or bar <= 0).
struct ChordLineView {
    double firstBar;
    double lastBar;
    const std::vector<LineToken>* tokens;
};
QString chordAtBarOf(const std::vector<ChordLineView>& lines, double bar, double barBetweenChords);

// Drops the numbers of a section tag ([{start:length}Name], [{+offset:length}Name]) that
// would place the section or the one after it beyond Song::maximumBar: a start, offset or
// length that is not finite or reaches that far is set to 0 (none) and named, with its
// value, in the list returned. runningBar is where the section falls without numbers.
QStringList dropSectionNumbersOutOfReach(double runningBar, float& start, float& offset, float& length);
