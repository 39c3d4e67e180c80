/*
 * Does the arithmetic of the timeline: conversion between bars and pixels, grid lines, snapping,
 * zoom, scroll that follows the play head, and sizes of markers and rows. The functions keep no
 * state; each result depends only on the arguments. Grid drawing starts from a GridVisibility,
 * whose finest visible subdivision sets the step that computeGridLines walks and that
 * zoomedPixelsPerBar rounds to. Values that may be out of range or not a number go through the
 * "within reach" functions before they turn into pixels.
 */
#include "looperview/timelinegeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

GridVisibility computeGridVisibility(int gridFlags, double pixelsPerBar, int beatsPerBar, int minSpacing)
{
    GridVisibility grid;
    const double p = pixelsPerBar;
    const double m = minSpacing;
    grid.bars = (gridFlags & gridBarsFlag) && p >= m;
    grid.coarse = (gridFlags & gridBarsFlag) && 2.0 * p >= m;
    double beat = 0.0;
    // Stays 0 when beats are switched off, so with a positive minSpacing the finer lines vanish
    // too, even if their own flag is set. With 320 pixels per bar, 4 beats and a spacing of 5, a
    // beat is 80 pixels, its sixteenth 5 and still shown, its sixty-fourth 1.25 and hidden.
    if ((gridFlags & gridBeatsFlag) && beatsPerBar > 0)
        beat = p / beatsPerBar;
    grid.beats = (gridFlags & gridBeatsFlag) && beatsPerBar > 0 && beat >= m;
    const bool subBeats = gridFlags & gridSubBeatsFlag;
    grid.quarter = subBeats && beat / 4.0 >= m;
    grid.sixteenth = subBeats && beat / 16.0 >= m;
    grid.sixtyFourth = subBeats && beat / 64.0 >= m;
    return grid;
}

double barToX(double bar, double pixelsPerBar, double timelineLeft, double offsetX)
{
    // Bar 1 sits at timelineLeft when nothing is scrolled. The scroll is cut to whole pixels, and
    // xToBar must cut it the same way to stay the inverse. Bar 3 at 80 pixels per bar, left 200
    // and offset 50.7 gives 160 + 200 - 50 = 310.
    return (bar - 1.0) * pixelsPerBar + timelineLeft - std::trunc(offsetX);
}

double xToBar(double x, double pixelsPerBar, double timelineLeft, double offsetX)
{
    return (x - timelineLeft + std::trunc(offsetX)) / pixelsPerBar + 1.0;
}

// A song's zoom that is not a number is taken for a new song's.
static constexpr double defaultPixelsPerBar = 80.0;
// Where the lyrics zoom's steps stop (a step in from below 6, out from above 0.3, by 1.12).
static constexpr float smallestLyricsZoomFactor = 0.25f;
// The largest step in ends below 6 x 1.12 = 6.72 and the smallest step out above 0.3 / 1.12 =
// 0.268, so these limits do not cut a regular step short.
static constexpr float largestLyricsZoomFactor = 7.0f;

double pixelsPerBarWithinReach(double pixelsPerBar)
{
    // Tested first because std::clamp would let a NaN through: its comparisons are all false.
    if (std::isnan(pixelsPerBar))
        return defaultPixelsPerBar;
    return std::clamp(pixelsPerBar, minimumPixelsPerBar, maximumPixelsPerBar);
}

double scrollOffsetWithinReach(double offset, double pixelsPerBar)
{
    if (std::isnan(offset))
        return 0.0;
    // The upper limit is the pixel position of maximumViewBar, so it grows with the zoom.
    return std::clamp(offset, 0.0, (maximumViewBar - 1.0) * pixelsPerBarWithinReach(pixelsPerBar));
}

double tickWithinReach(double tick, int beatsPerBar)
{
    if (std::isnan(tick))
        return 0.0;
    // Ticks count from 0 at bar 1, hence the minus one. A beat count of 0 or less is taken as 1.
    const double reach = (maximumViewBar - 1.0) * std::max(beatsPerBar, 1);
    return std::clamp(tick, -reach, reach);
}

float lyricsZoomFactorWithinReach(float factor)
{
    if (std::isnan(factor))
        return 1.0f;
    return std::clamp(factor, smallestLyricsZoomFactor, largestLyricsZoomFactor);
}

int wholePixel(double x)
{
    // Converting NaN or a double beyond the range of int is undefined, so both are dealt with
    // before the cast.
    if (std::isnan(x))
        return -pixelReach;
    return int(std::clamp(x, -double(pixelReach), double(pixelReach)));
}

// Gives a half-open range of step indices, not below 0, with a margin of a step or more on both
// sides; callers still test each position. With origin 100, spacing 50, low 200 and high 400 it
// runs from 1 up to but not including 8, unless maximumDrawnSteps cuts it.
StepRange stepsWithin(double origin, double spacing, double low, double high)
{
    if (!std::isfinite(origin) || !std::isfinite(spacing) || !std::isfinite(low) || !std::isfinite(high)
        || !(spacing > 0.0))
        return {};
    const double from = std::max(0.0, std::floor((low - origin) / spacing) - 1.0);
    const double to = std::ceil((high - origin) / spacing) + 2.0;
    // Beyond 2^53 whole numbers are no longer all doubles: no step there is apart from the next.
    constexpr double largestIndex = 9007199254740992.0;
    if (!(from < to) || from > largestIndex)
        return {};
    const double count = std::min(to - from, double(maximumDrawnSteps));
    return {int64_t(from), int64_t(from + count)};
}

// The count of the finest visible subdivision per bar (1 when none below the bar shows).
static double finestSubdivisionsPerBar(const GridVisibility& grid, int beatsPerBar)
{
    // The finest level is tested first, since coarser ones are usually visible along with it.
    if (grid.sixtyFourth)
        return 64.0 * beatsPerBar;
    if (grid.sixteenth)
        return 16.0 * beatsPerBar;
    if (grid.quarter)
        return 4.0 * beatsPerBar;
    if (grid.beats)
        return beatsPerBar;
    return 1.0;
}

static bool anySubdivisionVisible(const GridVisibility& grid)
{
    return grid.sixtyFourth || grid.sixteenth || grid.quarter || grid.beats;
}

double finestVisibleStepBars(const GridVisibility& grid, int beatsPerBar)
{
    if (anySubdivisionVisible(grid) && beatsPerBar > 0)
        return 1.0 / finestSubdivisionsPerBar(grid, beatsPerBar);
    return grid.bars ? 1.0 : 4.0;
}

double snappingStepBars(int resolution, int beatsPerBar)
{
    if (resolution == 1)
        return 1.0;
    if (resolution == 2)
        return 0.5;
    if (beatsPerBar <= 0)
        return -1.0;
    if (resolution == 3)
        return 1.0 / beatsPerBar;
    // Halves the beat once more for each step up: 4 is half a beat, 7 a sixteenth of one. With 4
    // beats, resolution 5 gives 1/16 bar. The -1 returned otherwise tells callers that there is no
    // fixed step.
    if (resolution >= 4 && resolution <= 7)
        return 1.0 / (beatsPerBar * double(1 << (resolution - 3)));
    return -1.0;
}

double snapBarToStep(double bar, double step)
{
    if (step <= 0.0)
        return bar;
    // Rounds to the nearest step counted from bar 1, with ties going up. Bar 2.3 with step 0.5
    // gives 2.5.
    return std::floor((step / 2.0 + (bar - 1.0)) / step) * step + 1.0;
}

double gridStepPixels(int resolution, const GridVisibility& grid, double pixelsPerBar, int beatsPerBar)
{
    if (beatsPerBar <= 0)
        return 0.0;
    const double fixed = snappingStepBars(resolution, beatsPerBar);
    if (fixed > 0.0)
        return fixed * pixelsPerBar;
    return finestVisibleStepBars(grid, beatsPerBar) * pixelsPerBar;
}

double zoomedPixelsPerBar(double pixelsPerBar, double scale, int maxPixelsPerBar, bool unlimited,
                          const GridVisibility& gridBefore, int beatsPerBar)
{
    double p = pixelsPerBar * scale;
    // Zero times infinity, for example, is not a number, so the zoom falls back to its former
    // value.
    if (std::isnan(p))
        p = pixelsPerBarWithinReach(pixelsPerBar);
    const double largest = unlimited ? maximumPixelsPerBar : std::min<double>(maxPixelsPerBar, maximumPixelsPerBar);
    if (p < minimumPixelsPerBar)
        p = minimumPixelsPerBar;
    else if (p > largest)
        p = std::max(largest, minimumPixelsPerBar);
    // Rounding to a multiple of the finest subdivision count makes each subdivision a whole number
    // of pixels wide. With only beats visible and 4 of them, 88.5 becomes 88, or 22 pixels a beat.
    const double k = beatsPerBar > 0 ? finestSubdivisionsPerBar(gridBefore, beatsPerBar) : 1.0;
    const double rounded = std::trunc((k / 2.0 + p) / k) * k;
    // A zoom below half of k rounds to 0, in which case the unrounded value is kept.
    return rounded > 0.0 ? std::min(rounded, maximumPixelsPerBar) : p;
}

double fullSongPixelsPerBar(double windowWidth, double timelineLeft, int margin, double lastBar, bool following)
{
    const double timelineWidth = windowWidth - timelineLeft - 2.0 * margin;
    if (!(timelineWidth > 0.0))
        return 0.0;
    // With 780 pixels of timeline and a last bar of 40, the 39 bars get 20 pixels each, or 16 when
    // following, which leaves a fifth of the width free.
    const double fraction = following ? 0.8 : 1.0;
    // A last bar that is not a number shows as much as the shortest song.
    const double p = timelineWidth * fraction / ((lastBar > 1.5 ? lastBar : 1.5) - 1.0);
    return pixelsPerBarWithinReach(std::max(p, minimumPixelsPerBar));
}

double followOffset(const FollowInput& in)
{
    if (in.windowWidth < 10.0 || !in.following || in.beatsPerBar <= 0)
        return in.currentOffset;
    double fraction = 0.25;
    if (in.hasJamLoop) {
        // A jam loop that is wholly in view needs no scroll; otherwise the play head is placed
        // farther right, at 70 percent instead of 25.
        if (in.jamStartX >= in.timelineLeft && in.jamEndX < in.windowWidth - 5.0 * in.margin)
            return in.currentOffset;
        fraction = 0.7;
    }
    // Tick 40 at 80 pixels per bar and 4 beats is pixel 800. In a timeline 800 pixels wide, a
    // quarter is 200, so the offset becomes 600.
    const double target =
        in.displayTick * in.pixelsPerBar / in.beatsPerBar - (in.windowWidth - in.timelineLeft) * fraction;
    if (std::isnan(target))
        return in.currentOffset;
    return std::max(target, 0.0);
}

void limitZoomSettings(int& defaultZoom, int& maxZoom, int& lyricsZoom)
{
    const int smallest = int(minimumPixelsPerBar);
    // maxZoom has to be raised first: the next line uses it as upper bound, and std::clamp needs
    // bounds in order.
    maxZoom = std::max(maxZoom, smallest);
    defaultZoom = std::clamp(defaultZoom, smallest, maxZoom);
    lyricsZoom = std::max(lyricsZoom, smallest);
}

double pacedFollowOffset(double smoothedOffset, double pixelsPerSecond, double maxScrollsPerSecond)
{
    // Scrolling in larger steps lowers the number of scrolls. At 300 pixels per second and at most
    // 60 scrolls, the step is 5 pixels, and 1003 becomes 1000.
    const double step =
        maxScrollsPerSecond > 0.0 ? std::max(1.0, std::ceil(pixelsPerSecond / maxScrollsPerSecond)) : 1.0;
    return std::max(0.0, std::floor(smoothedOffset / step) * step);
}

int frameRateDivider(double refreshRate, double wantedRate)
{
    if (wantedRate <= 0.0)
        wantedRate = refreshRate;
    // The tenth is slack for rates that differ by a fraction, such as 60 against 59.94. For 144 Hz
    // and a wanted 60, half is 72 and too fast, so the divider is 3. It stops at 4 even if the
    // rate is still too high.
    const double wanted = wantedRate + 0.1;
    int divider = 1;
    if (refreshRate > wanted) {
        for (divider = 2; divider < 4; ++divider) {
            if (refreshRate / divider <= wanted)
                break;
        }
    }
    return divider;
}

MarkerSymbolSizes markerSymbolSizes(float markerNameFontSize)
{
    MarkerSymbolSizes sizes;
    sizes.fontPixelSize = int(markerNameFontSize * 11.0f / 9.0f);
    if (sizes.fontPixelSize < 12)
        sizes.fontPixelSize = 11;
    // Single precision on purpose: 22 x (7/11 as a float) must give exactly 14.
    const float factor = 7.0f / 11.0f;
    sizes.smallSymbolSize = int(float(sizes.fontPixelSize) * factor);
    if (sizes.smallSymbolSize < 8)
        sizes.smallSymbolSize = 7;
    return sizes;
}

int headerWidthForNames(int widestNameAdvance)
{
    return std::clamp(widestNameAdvance + 40, 175, 275);
}

int laneGapFor(bool nameInsideLoop, int margin, int loopNamePixelSize)
{
    if (nameInsideLoop)
        return margin / 2 + 4;
    return std::max(margin, loopNamePixelSize + 2);
}

float lyricsZoomStep(float factor, int direction, bool lyricsZoomActive)
{
    // Direction 2 zooms in and 0 zooms out; other values leave the factor as it is.
    if (direction == 2 && factor < 6.0f)
        return factor * 1.12f;
    if (direction == 0 && factor > 0.3f && lyricsZoomActive)
        return factor / 1.12f;
    return factor;
}

double zoomedRowHeight(double rowHeight, int direction)
{
    if (direction == 0)
        return rowHeight / 1.15;
    if (direction == 2 && rowHeight < 1000.0)
        return rowHeight * 1.15;
    return rowHeight;
}

int smoothPlayheadX(int x, int previousX)
{
    // Small moves are averaged to hide jitter, while larger ones are shown at once: 103 after 100
    // gives 101.
    if (std::abs(x - previousX) <= 4)
        return (x + previousX) / 2;
    return x;
}

double gridLineStepBars(const GridVisibility& grid, int beatsPerBar)
{
    if (anySubdivisionVisible(grid) && beatsPerBar > 0)
        return 1.0 / finestSubdivisionsPerBar(grid, beatsPerBar);
    if (grid.bars)
        return 1.0;
    return grid.coarse ? 4.0 : 8.0;
}

// Back a bar at a time from position, down to a bar whose number minus one is a multiple
// of beatsPerBar, or to bar 1 at the lowest. A position between bars never reaches such a
// bar: it goes back into the first bar.
static double backToSignatureBar(double position, int beatsPerBar)
{
    // Written as a negation so that NaN is returned here as well.
    if (!(position > 1.0) || !std::isfinite(position))
        return position;
    if (position != std::trunc(position))
        return position - std::ceil(position - 1.0);
    // The remainder does the walk back in one go: from bar 14 with 4 beats, 13 leaves 1, which
    // gives bar 13.
    return position - std::fmod(position - 1.0, beatsPerBar);
}

double firstGridPosition(const GridLineInput& in)
{
    const double step = gridLineStepBars(in.grid, in.beatsPerBar);
    const double leftBar = std::trunc(in.offsetX / in.pixelsPerBar + 1.0);
    // Rounds down to a step counted from bar 1. With 8-bar steps and leftBar 13 this is bar 9;
    // with 3 beats per bar and no bar lines, the start then moves back to 7.
    const double first = std::floor((leftBar - 1.0) / step) * step + 1.0;
    // Coarse lines start on a bar whose number minus one is a multiple of the beats per
    // bar, not of the 4- or 8-bar step.
    if (!in.grid.bars && in.beatsPerBar > 0)
        return backToSignatureBar(first, in.beatsPerBar);
    return first;
}

static bool fallsOnStep(double position, double step)
{
    const double ratio = position / step;
    return std::abs(ratio - std::round(ratio)) < 0.002;
}

static bool isDrawable(const GridLineInput& in)
{
    return std::isfinite(in.pixelsPerBar) && in.pixelsPerBar > 0.0 && std::isfinite(in.offsetX)
           && std::isfinite(in.timelineLeft) && std::isfinite(in.windowWidth);
}

GridLines computeGridLines(const GridLineInput& in)
{
    GridLines lines;
    if (!isDrawable(in))
        return lines;
    const double step = gridLineStepBars(in.grid, in.beatsPerBar);
    const double first = firstGridPosition(in);
    const double last = std::trunc((in.windowWidth + in.offsetX - in.timelineLeft) / in.pixelsPerBar + 1.0) + 1.0;
    const double n = in.beatsPerBar;
    // Only the positions that can fall inside the timeline: far from bar 1 a step no longer
    // moves a position, and a narrow zoom puts many of them left of the window.
    const double right = in.windowWidth - in.margin;
    const StepRange steps = stepsWithin(barToX(first, in.pixelsPerBar, in.timelineLeft, in.offsetX),
                                        step * in.pixelsPerBar, in.timelineLeft, right);
    for (int64_t i = steps.from; i < steps.to; ++i) {
        // Computed from the index instead of by repeated adding, so rounding errors do not build
        // up along the timeline.
        const double m = first + double(i) * step;
        if (m > last + 1e-9)
            break;
        const double x = barToX(m, in.pixelsPerBar, in.timelineLeft, in.offsetX);
        if (x < in.timelineLeft || x >= right)
            continue;
        // The small addition lets a position just under a bar, such as 4.9999, still count as bar
        // 5.
        const double whole = std::trunc(m + 0.001);
        if (std::abs(whole - m) < 0.001) {
            // A bar past what an int counts keeps its line without a number.
            if (std::abs(whole) <= double(std::numeric_limits<int>::max()))
                lines.barNumbers.emplace_back(x, int(whole));
            lines.bars.push_back(x);
        } else if (!in.grid.quarter || fallsOnStep(m, 1.0 / n)) {
            lines.beats.push_back(x);
        } else if (in.grid.sixteenth && !fallsOnStep(m, 1.0 / (4.0 * n))) {
            lines.subSubBeats.push_back(x);
        } else {
            lines.subBeats.push_back(x);
        }
    }
    return lines;
}

int midiAlphaKey(int alpha)
{
    if (alpha <= 0)
        return 0;
    // Rounds up to a multiple of ten, so a faint alpha of 1 becomes 10 and not 0. 121 gives 130,
    // and 251 would give 260 but is held at 255.
    return std::min(255, (alpha + 9) / 10 * 10);
}

// Puts each extent in the first row whose last end lies left of it, and opens a new row if there
// is none. Touching extents do not share a row. (0, 50), (40, 80) and (60, 90) get rows 0, 1 and
// 0. Only the latest end of each row is remembered, so the extents should come sorted by their
// left side.
std::vector<int> assignMarkerRows(const std::vector<std::pair<int, int>>& extents)
{
    std::vector<int> rows;
    std::vector<int> rowEnds;
    rows.reserve(extents.size());
    for (const auto& [left, right] : extents) {
        size_t row = 0;
        while (row < rowEnds.size() && rowEnds[row] >= left)
            ++row;
        if (row == rowEnds.size())
            rowEnds.push_back(right);
        else
            rowEnds[row] = right;
        rows.push_back(int(row));
    }
    return rows;
}

AxisStretch stretchedSpan(double formerEdge, double formerScroll, double edge, double scroll, double scale, double end)
{
    if (scale <= 0.0)
        return {};
    // nowOf maps a former pixel to its present place and formerOf is its inverse; a change to one
    // must be mirrored in the other.
    const auto nowOf = [&](double p) { return edge - scroll + (p - formerEdge + formerScroll) * scale; };
    const auto formerOf = [&](double p) { return formerEdge - formerScroll + (p - edge + scroll) / scale; };
    // Whole pixels inside both the former area and the present one.
    AxisStretch span;
    // The tiny slack keeps rounding noise from costing a pixel. With both edges at 200, end 1000,
    // scale 1 and a scroll from 0 to 100, former pixels 300 to 1000 land on 200 to 900.
    span.from = int(std::ceil(std::max(formerEdge, formerOf(edge)) - 1e-9));
    span.fromEnd = int(std::floor(std::min(end, formerOf(end)) + 1e-9));
    span.to = int(std::lround(nowOf(span.from)));
    span.toEnd = int(std::lround(nowOf(span.fromEnd)));
    return span;
}
