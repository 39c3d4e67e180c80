/*
 * Finds section lengths and the current section from a list of start bars, and orders markers by
 * bar. A section ends where the next one starts, so the bars are expected in ascending order.
 */
#include "mainwindow/songstructure.h"

#include "model/eventmarker.h"

QString structureNumberText(double value)
{
    return QString::number(value, 'g', 6);
}

double sectionLengthBars(const std::vector<double>& bars, int index, double songEndBar)
{
    if (index < 0 || size_t(index) >= bars.size())
        return 0.0;
    const double end = size_t(index) + 1 < bars.size() ? bars[size_t(index) + 1] : songEndBar;
    return end > bars[size_t(index)] ? end - bars[size_t(index)] : 0.0;
}

int currentSectionRow(const std::vector<double>& bars, double bar, double lookAhead)
{
    int current = -1;
    for (size_t i = 0; i < bars.size(); ++i) {
        const bool last = i + 1 == bars.size();
        const double next = last ? bars[i] + 1.0 : bars[i + 1];
        // Sections switch lookAhead bars early: with starts 1, 5, 9 and lookAhead 0.5, bar 4.6
        // fails row 0 (4.6 < 4.5) and passes row 1 (5.1 >= 5). The last section has no upper
        // limit.
        if (bar + lookAhead >= bars[i] && (bar < next - lookAhead || last))
            current = int(i);
    }
    return current;
}

bool markerBarLess(const EventMarker* a, const EventMarker* b)
{
    // Null markers sort after the others and count as equal to each other, which keeps the strict
    // weak ordering a sort needs.
    if (!a || !b)
        return a && !b;
    return a->markerBar < b->markerBar;
}
