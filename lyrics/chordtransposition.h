#pragma once

#include <QString>

// Moves every chord root of a chord line (a letter A..G with an optional '#' or 'b') by
// the semitones, named with sharps; what follows a root up to the next blank (quality,
// extensions, a slash and its bass) is kept. Columns are kept where the blanks allow: a
// root that grows takes one of two following blanks, one that shrinks adds a blank
// unless it ends the line.
// Roots outside the note tables ("Cb", "E#", "Fb", "B#") count as their enharmonic notes.
QString transposeChordLine(const QString& text, int semitones);
