/*
 * Tries the current place, then four places beside the avoided rectangle, then the four screen
 * corners, and returns at the first stage that succeeds. The last stage always yields a corner,
 * even when some overlap remains. The three rectangles must share one coordinate system.
 */
#include "onboarding/tutorialplacement.h"

#include <algorithm>
#include <array>
#include <climits>

namespace {

constexpr int gap = 8;

int coveredArea(const QRect& window, const QRect& avoid)
{
    const QRect covered = window.intersected(avoid);
    return covered.isEmpty() ? 0 : covered.width() * covered.height();
}

} // namespace

QPoint positionAwayFrom(const QRect& current, const QRect& avoid, const QRect& screen)
{
    if (avoid.isEmpty() || !current.intersects(avoid))
        return current.topLeft();
    const QSize size = current.size();
    // On a screen with top 0 and bottom 799, a window 300 high beside a target at y 600 slides up
    // to 499. The inner max keeps the upper bound from falling below the lower one for a window
    // taller than the screen, which std::clamp does not allow.
    const int besideY = std::clamp(avoid.top(), screen.top(), std::max(screen.top(), screen.bottom() - size.height()));
    const int besideX = std::clamp(avoid.left(), screen.left(), std::max(screen.left(), screen.right() - size.width()));
    const std::array<QPoint, 4> beside{QPoint(avoid.right() + gap, besideY),
                                       QPoint(avoid.left() - gap - size.width(), besideY),
                                       QPoint(besideX, avoid.bottom() + gap),
                                       QPoint(besideX, avoid.top() - gap - size.height())};
    for (const QPoint& corner : beside) {
        const QRect placed(corner, size);
        if (screen.contains(placed) && !placed.intersects(avoid))
            return corner;
    }
    // QRect::right() is the last pixel inside, hence the + 1: with right 999 and width 300 the
    // window starts at 700 and ends at 999.
    const std::array<QPoint, 4> corners{screen.topLeft(), QPoint(screen.right() - size.width() + 1, screen.top()),
                                        QPoint(screen.left(), screen.bottom() - size.height() + 1),
                                        QPoint(screen.right() - size.width() + 1, screen.bottom() - size.height() + 1)};
    QPoint best = corners.front();
    int least = INT_MAX;
    for (const QPoint& corner : corners) {
        const int covered = coveredArea(QRect(corner, size), avoid);
        // On a tie the earlier corner stays, beginning with the top left.
        if (covered < least) {
            least = covered;
            best = corner;
        }
    }
    return best;
}
