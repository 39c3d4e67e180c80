/*
 * Expresses a splitter's first two pane sizes as shares of a caller-given length.
 */
#include "mainwindow/splitterratios.h"

#include <QSplitter>

bool splitterRatios(const QSplitter* splitter, double& first, double& second, int total)
{
    if (!splitter || total <= 0)
        return false;
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2)
        return false;
    // The cast avoids integer division: 850 of 1000 gives 0.85, not 0.
    first = double(sizes[0]) / total;
    second = double(sizes[1]) / total;
    return true;
}
