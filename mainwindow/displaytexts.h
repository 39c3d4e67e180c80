#pragma once

#include <QString>

// The texts the transport bar and the window title show, apart from the widgets. Any thread.

// The clock of a position in seconds: "mm:ss.cc" below an hour, "hh:mm:ss" from an hour
// on, each field at least two digits. The position is rounded once to hundredths (to
// whole seconds from an hour on) and carried upwards, so 59.996 s reads "01:00.00".
// Negative positions read as 0.
QString clockText(double seconds);

// The bar and beat the counters show. During a count-in (countIn while playing) the bar
// is 0 and the beat counts up from -countInLength to -1: countInOrigin is where the count-in
// began. Otherwise bar = beats / numerator + 1 and beat = the whole beats mod numerator + 1
// (a numerator below 1 counts as 1).
struct BarAndBeat {
    int bar = 1;
    int beat = 1;
};
BarAndBeat barAndBeat(double beats, int numerator, bool countIn, double countInOrigin, int countInLength);

// The window title: "Cadenzio : " and the song's path ("New project" for a path shorter
// than 4 characters or without ".xml"), then "**" while modified and not yet autosaved,
// "*" while modified and autosaved.
QString windowTitleText(const QString& path, bool modified, bool modifiedSinceAutosave);
