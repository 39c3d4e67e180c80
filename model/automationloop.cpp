/*
 * Owns a loop's automation curves and turns them into parameter values for the song's current bar.
 * During playback applyCurvesAt collects one value per target into an AutomationValues list, while
 * applyBaselines sends resting values straight to the song context. The list of curves and their
 * points are shared with the audio block, so they change under engineMutex, and slow work such as
 * building copies or asking the user is done before the hold where possible. Point positions are
 * fractions of the loop's length, so copying from a loop of another length or resizing this one
 * means recomputing every x.
 */
#include "model/automationloop.h"

#include "app/messagelog.h"
#include "model/automationcurve.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "model/songcontext.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

// While this is null, confirmEndPointRemoval asks nothing and the end point keeps its value.
EndPointQuestion AutomationLoop::endPointQuestion = nullptr;

namespace {

// A loop repeats its source's curve at most this often: beyond, the points would lie closer
// than any automation can follow, and a far loop start could not even count its periods.
constexpr int64_t maximumCopiedPeriods = 4096;

// The remainder of a by b, never negative.
double positiveMod(double a, double b)
{
    // fmod takes the sign of a: -3 by 8 gives -3, which becomes 5, the phase of a loop starting 3
    // bars before an 8 bar source.
    const double r = std::fmod(a, b);
    return r < 0.0 ? r + b : r;
}

double squaredDistanceToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length = dx * dx + dy * dy;
    // t is the projection of the point onto the segment, held to its two ends; a segment of no
    // length counts as its start point, which also avoids dividing by zero.
    const double t = length > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0.0;
    const double cx = ax + t * dx - px;
    const double cy = ay + t * dy - py;
    return cx * cx + cy * cy;
}

} // namespace

AutomationLoop::AutomationLoop(Song* song, Track* track)
    : Loop(song, track)
{
    loopType = automationLoop;
}

AutomationLoop::~AutomationLoop()
{
    deleteCurves();
}

// The list leaves the block's sight in one short hold; the curves and their points are
// freed after it.
void AutomationLoop::deleteCurves()
{
    std::vector<AutomationCurve*> gone;
    {
        QMutexLocker lock(&engineMutex);
        curves.swap(gone);
        noteContentChange();
    }
    for (AutomationCurve* curve : gone)
        delete curve;
}

void AutomationLoop::copyFrom(const Loop* source, LoopCopyOptions options)
{
    if (!source)
        return;
    // Null when the source is another kind of loop; then just the Loop part is copied and the
    // curves here stay as they are.
    const auto* automationSource = dynamic_cast<const AutomationLoop*>(source);
    if (options.lock) {
        // Curve points are written on the GUI thread only: they are copied aside into a
        // loop nobody sees and exchanged with this loop's curves in one short hold.
        Loop::copyFrom(source, options);
        if (!automationSource)
            return;
        AutomationLoop scratch(song, nullptr);
        scratch.replaceCurvesFrom(automationSource, options.newId);
        // After the exchange scratch holds the old curves, and its destructor frees them.
        swapCurves(&scratch);
        return;
    }
    // The whole copy is one hold here. deleteCurves and addCurve lock engineMutex again inside it,
    // so the mutex must let the thread that holds it lock it again.
    QMutexLocker guard(&engineMutex);
    Loop::copyFrom(source, options);
    if (automationSource)
        replaceCurvesFrom(automationSource, options.newId);
}

void AutomationLoop::replaceCurvesFrom(const AutomationLoop* source, bool newId)
{
    deleteCurves();
    for (const AutomationCurve* sourceCurve : source->curves) {
        // Null for a name that is already in the list, so of two source curves with the same name
        // the first is copied. Points go through setPoint and arrive without their removeMark.
        AutomationCurve* curve = addCurve(sourceCurve->name(), sourceCurve->target);
        if (!curve)
            continue;
        if (!newId)
            curve->curveId = sourceCurve->curveId;
        curve->curveColor = sourceCurve->curveColor;
        for (const AutomationPoint& point : sourceCurve->points())
            curve->setPoint(point.x, point.y);
    }
}

// Returns null, adding nothing, when the loop already has a curve of that name; callers must
// check. The loop owns the curve that is returned.
AutomationCurve* AutomationLoop::addCurve(const QString& name, const AutomationTarget& target)
{
    if (AutomationCurve* existing = findCurve(name)) {
        if (existing->owner != this)
            logMessage(QStringLiteral("******************* Big problem!!!!!!"));
        return nullptr;
    }
    // Made before the hold: the curve enters the target table under that table's own lock,
    // which is never taken inside engineMutex, and the allocation may be slow.
    auto curve = std::make_unique<AutomationCurve>(name, target, this);
    QMutexLocker lock(&engineMutex);
    // The unique_ptr owns the curve until the release below, so a push_back that throws does not
    // leak it.
    curves.push_back(curve.get());
    noteContentChange();
    return curve.release();
}

void AutomationLoop::setCaptureMode(bool on)
{
    captureMode = on;
    noteChange();
}

void AutomationLoop::setActive(bool on)
{
    active = on;
    noteChange();
}

AutomationCurve* AutomationLoop::findCurveById(const QString& curveId) const
{
    const auto found = std::find_if(curves.begin(), curves.end(),
                                    [&](const AutomationCurve* curve) { return curve->curveId == curveId; });
    return found == curves.end() ? nullptr : *found;
}

AutomationCurve* AutomationLoop::findCurve(const QString& name) const
{
    // The search goes on after a match so that the owner of every curve is checked; the first
    // match is the one returned.
    AutomationCurve* found = nullptr;
    for (AutomationCurve* curve : curves) {
        if (curve->owner != this)
            logMessage(QStringLiteral("******************* Big problem 2!!!!!!"));
        if (!found && curve->name() == name)
            found = curve;
    }
    return found;
}

bool AutomationLoop::removeCurve(const QString& name)
{
    QMutexLocker lock(&engineMutex);
    const auto found =
        std::find_if(curves.begin(), curves.end(), [&](const AutomationCurve* curve) { return curve->name() == name; });
    if (found == curves.end())
        return false;
    // The list holds a dangling pointer until the erase, so both steps must stay within the one
    // hold.
    delete *found;
    curves.erase(found);
    noteContentChange();
    return true;
}

AutomationValue* AutomationValues::find(const AutomationTarget& target, const AutomationTargetState* state)
{
    for (AutomationValue& entry : entries) {
        // With a state, entries match by its address, which is cheaper than comparing targets; a
        // target without one is compared by its contents.
        if (state ? entry.state == state : *entry.target == target)
            return &entry;
    }
    return nullptr;
}

bool AutomationValues::add(const AutomationTarget& target, AutomationTargetState* state, double value)
{
    // The list is never allowed to grow, as that would allocate memory in the middle of an audio
    // block. Room must be reserved beforehand; a value that does not fit is counted in dropped and
    // lost.
    if (entries.size() == entries.capacity()) {
        ++dropped;
        return false;
    }
    // The entry points at the caller's target instead of copying it, so it is good only as long as
    // that curve exists.
    entries.push_back({&target, state, value});
    return true;
}

void AutomationLoop::applyCurvesAt(AutomationValues& values, const QString& viewEditedCurveId) const
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    // Also keeps the division below away from a length of zero.
    if (curves.empty() || lengthBars < 0.001)
        return;
    // With loopStart 4 and lengthBars 8, bar 6 gives 0.25. Both ends count as inside, so bar 12
    // still reads the curve at 1.
    const double position = (song->currentBar() - loopStart) / lengthBars;
    const bool outside = position < 0.0 || position > 1.0;
    const double x = std::clamp(position, 0.0, 1.0);
    for (const AutomationCurve* curve : curves) {
        // The looper view captures into the curve it edits while the target is held.
        if (!viewEditedCurveId.isEmpty() && curve->curveId == viewEditedCurveId && curve->isTargetHeld())
            continue;
        // A loop being played overwrites whatever is there, while a loop outside its span adds its
        // baseline only if the target has no value yet. So a playing curve beats another loop's
        // baseline in either order, and of two playing curves on one target the later one wins.
        AutomationValue* entry = values.find(curve->target, curve->targetState);
        if (outside) {
            // A target without a baseline is left alone outside its loops.
            const double baseline = curve->baselineValue();
            if (baseline >= 0.0 && !entry)
                values.add(curve->target, curve->targetState, baseline);
        } else if (entry) {
            entry->value = curve->valueAt(x);
        } else {
            values.add(curve->target, curve->targetState, curve->valueAt(x));
        }
    }
}

void AutomationLoop::applyBaselines()
{
    QMutexLocker lock(&engineMutex);
    for (const AutomationCurve* curve : curves) {
        const double baseline = curve->baselineValue();
        // A curve without a targetState reports -1 and is skipped by the first test. The second
        // avoids sending a value the target already has.
        if (baseline < 0.0 || (curve->targetState && baseline == curve->targetState->lastValue))
            continue;
        logMessage(QString::asprintf("Default [%s:%s]: %f", qUtf8Printable(loopName), qUtf8Printable(curve->name()),
                                     baseline));
        if (context())
            context()->setParameterFromAutomation(curve->target, baseline);
    }
}

AutomationCurve* AutomationLoop::curveNearPoint(double x, double y, double xScale, double yScale) const
{
    AutomationCurve* nearest = nullptr;
    // Distances are squared and measured in units of the scales, so only a curve less than one
    // unit away is found. With yScale 0.05, a point 0.04 above a flat segment gives 0.64 and hits;
    // 0.06 gives 1.44 and misses.
    double best = 1.0;
    const double px = x / xScale;
    const double py = y / yScale;
    for (AutomationCurve* curve : curves) {
        const std::vector<AutomationPoint>& points = curve->points();
        // Segments are tested, not points, so a curve with a single point is never found.
        for (size_t i = 1; i < points.size(); ++i) {
            const double d = squaredDistanceToSegment(px, py, points[i - 1].x / xScale, points[i - 1].y / yScale,
                                                      points[i].x / xScale, points[i].y / yScale);
            if (d < best) {
                best = d;
                nearest = curve;
            }
        }
    }
    return nearest;
}

// The first and the last point of a curve cannot be removed; the user is asked which
// value they keep. The question is modal, so it is asked before engineMutex is taken:
// the audio block must never wait for the user.
void AutomationLoop::trimCurvesForCut(AutomationCurve* curve)
{
    if (!curve || curve->points().empty())
        return;
    const double baseline = curve->baselineValue();
    const std::vector<AutomationPoint>& points = curve->points();
    const bool firstMarked = points.front().removeMark;
    // A single point is both first and last; the size check treats it as the first, so the user is
    // asked once.
    const bool lastMarked = points.size() >= 2 && points.back().removeMark;
    const double firstValue = firstMarked ? confirmEndPointRemoval(curve, points.front(), true, baseline) : 0.0;
    const double lastValue = lastMarked ? confirmEndPointRemoval(curve, points.back(), false, baseline) : 0.0;

    QMutexLocker lock(&engineMutex);
    std::vector<AutomationPoint>& edited = curve->points();
    if (firstMarked)
        edited.front().y = firstValue;
    if (lastMarked)
        edited.back().y = lastValue;
    // Clearing both end marks before the erase is what keeps the end points, so the curve cannot
    // become empty here.
    edited.front().removeMark = false;
    edited.back().removeMark = false;
    std::erase_if(edited, [](const AutomationPoint& point) { return point.removeMark; });
    curve->noteChange();
}

// Returns the y the end point is to keep. Values are compared as floats, so a difference too small
// for a float counts as the same.
double AutomationLoop::confirmEndPointRemoval(const AutomationCurve* curve, const AutomationPoint& point, bool first,
                                              double baseline)
{
    // Without a baseline there is nothing to fall back to: the point keeps its value.
    const bool sameAsBaseline = baseline < 0.0 || float(point.y) == float(baseline);
    if (!endPointQuestion)
        return point.y;
    // A missing baseline is shown as 0 instead of -1; sameAsBaseline tells the question that there
    // is no real choice.
    const EndPointChoice choice =
        endPointQuestion(first, QString::number(curve->toPlainValue(point.y)),
                         QString::number(curve->toPlainValue(std::max(baseline, 0.0))), sameAsBaseline);
    return !sameAsBaseline && choice == EndPointChoice::useBaselineValue ? baseline : point.y;
}

void AutomationLoop::swapCurves(AutomationLoop* other)
{
    if (!other)
        return;
    QMutexLocker lock(&engineMutex);
    curves.swap(other->curves);
    // Owners must follow the exchange: a curve uses its owner to convert bars and to count
    // changes.
    for (AutomationCurve* curve : curves)
        curve->owner = this;
    for (AutomationCurve* curve : other->curves)
        curve->owner = other;
    noteContentChange();
    other->noteContentChange();
}

void AutomationLoop::stretchCurvesFrom(const AutomationLoop* source)
{
    const double a = source ? source->lengthBars : 0.0;
    const double b = lengthBars;
    // A null source has length 0 and leaves here, so it is not dereferenced below. Written as
    // negations, the tests also turn away NaN.
    if (!(a > 0.0) || !(b > 0.0) || curves.empty())
        return;
    QMutexLocker lock(&engineMutex);
    // In bars from the source's start, this loop covers c to e. A 4 bar source at bar 0 and an 8
    // bar loop at bar 2 give a 4, b 8, c 2, e 10.
    const double c = loopStart - source->loopStart;
    const double e = c + b;
    // Curves are paired by index, so both lists must be in the same order; a curve without a
    // partner, or whose partner is empty, keeps its points.
    for (size_t i = 0; i < curves.size() && i < source->curves.size(); ++i) {
        const AutomationCurve* from = source->curves[i];
        if (from->points().empty())
            continue;
        AutomationCurve* to = curves[i];
        to->clearPoints();
        const double firstValue = from->points().front().y;
        const double lastValue = from->points().back().y;
        // With a 4, b 8 and c 0 the source restarts at t 0.5, where its last and first points
        // coincide and setPoint keeps the later one. Extra points at 0.49999 with the last value
        // and 0.50001 with the first keep the jump steep.
        const bool endsDiffer = firstValue != lastValue;
        const double firstPeriod = std::floor(c / a);
        // The limit is applied to doubles, before the cast, because a huge quotient would not fit
        // an int64_t. For c 2, e 10 and a 4 this is ceil(2.5) - 0 = 3.
        const int64_t periods = int64_t(std::min(std::ceil(e / a) - firstPeriod, double(maximumCopiedPeriods)));
        for (int64_t k = 0; k <= periods; ++k) {
            const double j = firstPeriod + double(k);
            for (const AutomationPoint& point : from->points()) {
                // From the source's fraction to bars, then to this loop's fraction: x 0.5 in
                // period 1 with a 4, b 8, c 2 gives (2 + 4 - 2) / 8 = 0.5.
                const double t = (point.x * a + j * a - c) / b;
                // The tolerance keeps points that rounding pushed just past an end; the clamp
                // below puts them back on it.
                if (t < -1e-5 || t > 1.00001)
                    continue;
                // Where the period restarts, the curve jumps from its last to its first value.
                if (endsDiffer && point.x < 1e-4 && t > 1e-4)
                    to->setPoint(t - 1e-5, lastValue);
                to->setPoint(std::clamp(t, 0.0, 1.0), point.y);
                if (endsDiffer && point.x > 0.9999 && t < 0.9999)
                    to->setPoint(t + 1e-5, firstValue);
            }
        }
        double endPhase = positiveMod(e, a);
        // A loop ending exactly where the source restarts has phase 0, which would read the first
        // value; using a reads the last. With e 8 and a 4, the end value is valueAt(1), not
        // valueAt(0).
        if (endPhase < 1e-5 && b > 1e-5)
            endPhase = a;
        const double startValue = from->valueAt(positiveMod(c, a) / a);
        const double endValue = from->valueAt(endPhase / a);
        // Read just inside each end. Where this differs from the end's own value, the extra points
        // below keep a jump at the end from being spread out to the next point.
        const double afterStart = from->valueAt(positiveMod(c + 1e-5 * b, a) / a);
        const double beforeEnd = from->valueAt(positiveMod(e - 1e-5 * b, a) / a);
        to->setPoint(0.0, startValue);
        to->setPoint(1.0, endValue);
        if (afterStart != startValue)
            to->setPoint(1e-5, afterStart);
        if (beforeEnd != endValue)
            to->setPoint(0.99999, beforeEnd);
    }
}

// Multiplies each point's distance from the fixed edge by factor: the start, or the end with
// fromEnd. The factor must be positive, or the points lose the order that valueAt and setPoint
// search by.
void AutomationLoop::scaleCurves(double factor, bool fromEnd)
{
    QMutexLocker lock(&engineMutex);
    for (AutomationCurve* curve : curves) {
        std::vector<AutomationPoint>& points = curve->points();
        if (points.empty())
            continue;
        double kept;
        if (fromEnd) {
            kept = points.front().y;
            for (AutomationPoint& point : points)
                point.x = 1.0 - (1.0 - point.x) * factor;
            if (factor >= 1.0) {
                // Read before the erase, since interpolating at the edge needs the points beyond
                // it.
                kept = curve->valueAt(0.0);
                std::erase_if(points, [](const AutomationPoint& point) { return point.x < 0.0; });
            }
            // Closes the curve at the edge and, through noteChange, also counts the points moved
            // in place above.
            curve->setPoint(0.0, kept);
        } else {
            for (AutomationPoint& point : points)
                point.x *= factor;
            if (factor >= 1.0) {
                // Points (0.25, 0.2) and (0.75, 0.6) with factor 2 move to x 0.5 and 1.5; the
                // value at 1 is 0.4, and the point at 1.5 is then dropped. Factor 0.5 moves them
                // to 0.125 and 0.375, and the last value 0.6 is held to the end.
                kept = curve->valueAt(1.0);
                std::erase_if(points, [](const AutomationPoint& point) { return point.x > 1.0; });
            } else {
                kept = points.back().y;
            }
            curve->setPoint(1.0, kept);
        }
    }
}
