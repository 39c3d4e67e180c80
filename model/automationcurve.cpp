/*
 * Edits a polyline of points kept in order of x and reads it back by binary search, so an edit
 * that breaks the order breaks the lookups. Changes to the points or the name end in noteChange,
 * which passes them on to the owning loop. The baseline, gain maximum and held flag are reached
 * through targetState instead of being stored in the curve. Nothing here takes engineMutex, so
 * whoever changes a curve the audio block can see must hold it.
 */
#include "model/automationcurve.h"

#include "app/numberfunctions.h"
#include "model/automationloop.h"
#include "preferences/colorpalette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double samePointDistance = 1e-6;

QColor defaultCurveColor()
{
    return colorPalette.color(QStringLiteral("Automation Curve"));
}

} // namespace

AutomationCurve::AutomationCurve()
    : curveColor(defaultCurveColor())
{
}

AutomationCurve::AutomationCurve(const QString& name, const AutomationTarget& target, AutomationLoop* owner)
    : curveId(QString::fromStdString(makeUniqueId()))
    , curveName(name)
    , curveColor(defaultCurveColor())
    , owner(owner)
    , target(target)
    , targetState(AutomationTargetTable::insert(target))
{
}

void AutomationCurve::setPoint(double x, double y, CurvePointOptions options)
{
    if (options.clamp) {
        x = std::clamp(x, 0.0, 1.0);
        y = std::clamp(y, 0.0, 1.0);
    }
    // A dragged point sweeps away the points it passes.
    if (options.dragging && lastXValid) {
        // The margin spares the point set last and one already at x. A drag from 0.2 to 0.5
        // removes points between 0.200001 and 0.499999; when x equals lastX, low exceeds high and
        // nothing is removed.
        const double low = std::min(lastX, x) + samePointDistance;
        const double high = std::max(lastX, x) - samePointDistance;
        std::erase_if(curvePoints, [&](const AutomationPoint& point) { return point.x > low && point.x < high; });
    }
    // lower_bound gives the first point at or after x, but a point within the tolerance may also
    // lie just before it, so both neighbours are tried. A match keeps its own x and takes only the
    // new y.
    const auto at = std::lower_bound(curvePoints.begin(), curvePoints.end(), x,
                                     [](const AutomationPoint& point, double value) { return point.x < value; });
    if (at != curvePoints.end() && std::fabs(at->x - x) < samePointDistance)
        at->y = y;
    else if (at != curvePoints.begin() && std::fabs(std::prev(at)->x - x) < samePointDistance)
        std::prev(at)->y = y;
    else
        curvePoints.insert(at, AutomationPoint{x, y, false});
    // Recorded without dragging too, so a plain call sets where a following drag sweeps from.
    lastX = x;
    lastXValid = true;
    noteChange();
}

bool AutomationCurve::removePoint(int index)
{
    if (index < 0 || index >= int(curvePoints.size()))
        return false;
    curvePoints.erase(curvePoints.begin() + index);
    noteChange();
    return true;
}

void AutomationCurve::clearPoints()
{
    curvePoints.clear();
    noteChange();
}

void AutomationCurve::setName(const QString& name)
{
    curveName = name;
    noteChange();
}

void AutomationCurve::noteChange()
{
    // A curve without an owner, such as one still being built from a file, changes without being
    // counted.
    if (owner)
        owner->noteContentChange();
}

double AutomationCurve::valueAt(double x) const
{
    if (curvePoints.empty())
        return 0.0;
    if (x <= curvePoints.front().x)
        return curvePoints.front().y;
    if (x >= curvePoints.back().x)
        return curvePoints.back().y;
    // The end checks above leave x strictly inside, so a point exists on either side. Between
    // (0.2, 0.4) and (0.6, 0.8), x 0.3 gives 0.4 + 0.4 * 0.1 / 0.4 = 0.5.
    const auto after = std::upper_bound(curvePoints.begin(), curvePoints.end(), x,
                                        [](double value, const AutomationPoint& point) { return value < point.x; });
    const AutomationPoint& from = *std::prev(after);
    const AutomationPoint& to = *after;
    if (to.x == from.x)
        return from.y;
    return from.y + (to.y - from.y) * (x - from.x) / (to.x - from.x);
}

int AutomationCurve::nearestPoint(double x, double y, double xScale, double yScale, double* distance) const
{
    // An empty curve gives -1 and an infinite distance; of equally near points the first wins.
    int nearest = -1;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < int(curvePoints.size()); ++i) {
        const double dx = (x - curvePoints[size_t(i)].x) * xScale;
        const double dy = (y - curvePoints[size_t(i)].y) * yScale;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (distance)
        *distance = best;
    return nearest;
}

double AutomationCurve::toRelativePosition(double bar) const
{
    // With loopStart 4 and lengthBars 8, bar 6 gives 0.25. The length check prevents a division by
    // zero.
    if (owner && owner->lengthBars != 0.0)
        return std::clamp((bar - owner->loopStart) / owner->lengthBars, 0.0, 1.0);
    return std::clamp(bar, 0.0, 1.0);
}

double AutomationCurve::toBarPosition(double x) const
{
    return owner ? x * owner->lengthBars + owner->loopStart : x;
}

double AutomationCurve::baselineValue() const
{
    // A negative baseline stands for none, which applyCurvesAt and applyBaselines test for.
    return targetState ? targetState->baseline.load() : -1.0;
}

void AutomationCurve::setBaselineValue(double value)
{
    if (targetState)
        targetState->baseline = value;
}

void AutomationCurve::setLastValue(double value)
{
    if (targetState)
        targetState->lastValue = value;
}

double AutomationCurve::maxForVolume() const
{
    return targetState ? targetState->maximumGain.load() : AutomationTargetState::defaultMaximumGain;
}

void AutomationCurve::setMaxForVolume(double value)
{
    if (targetState)
        targetState->maximumGain = value;
}

bool AutomationCurve::isTargetHeld() const
{
    return targetState && targetState->held.load();
}

void AutomationCurve::setTargetHeld(bool held)
{
    if (targetState)
        targetState->held = held;
}

void AutomationCurve::setTarget(const AutomationTarget& newTarget)
{
    target = newTarget;
    // From here on the baseline, maximum and held flag are those of the new target's entry;
    // nothing is copied from the old one.
    targetState = AutomationTargetTable::insert(target);
}
