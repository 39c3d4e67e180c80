#pragma once

#include <QString>

#include <vector>

class EventMarker;

// The arithmetic of the song structure view, apart from the tree: how a section's bar and
// length are written, its length in bars and which row holds the play head. Any thread.

// A bar or length as the structure view writes it: general format, 6 significant digits.
QString structureNumberText(double value);

// The length in bars of section index of the sections starting at bars (ascending): up to
// the next section, and for the last one up to songEndBar (0 when the song ends at or
// before its start, or index is out of range).
double sectionLengthBars(const std::vector<double>& bars, int index, double songEndBar);

// The row of the section that holds the play head at bar, looking lookAhead bars ahead (a
// section about to start within that margin already counts): the last row i with
// bar + lookAhead >= bars[i] and (bar < next - lookAhead, or i the last row), where next
// is the next row's bar. -1 when no row passes.
int currentSectionRow(const std::vector<double>& bars, double bar, double lookAhead);

// Orders markers by bar for the structure view: a before b when b's bar is greater.
// Missing markers go last and equal bars are not ordered, so that sorting with it is a
// strict weak ordering.
bool markerBarLess(const EventMarker* a, const EventMarker* b);
