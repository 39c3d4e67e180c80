#pragma once

#include <QString>

// Moves every chord of a chord line (from a letter A..G up to the next blank) by the
// semitones as transposeChordName does: its root, named with sharps, the rest kept.
// Columns are kept where the blanks allow: a chord that grows takes one of two following
// blanks, one that shrinks adds a blank unless it ends the line.
QString transposeChordLine(const QString& text, int semitones);
