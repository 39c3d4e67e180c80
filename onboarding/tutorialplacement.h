#pragma once

#include <QPoint>
#include <QRect>

// Where the tutorial dialog goes so that it covers neither the target it points at nor
// the window that holds a target in an opened dialog.

// The top-left corner for a window whose frame is current, on the screen's available
// area, that keeps it off avoid: current's own corner when it covers nothing of avoid;
// otherwise beside avoid (right, left, below, above, the first that fits on the screen);
// otherwise the screen corner whose window covers least of avoid.
QPoint positionAwayFrom(const QRect& current, const QRect& avoid, const QRect& screen);
