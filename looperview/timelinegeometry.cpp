#include "looperview/timelinegeometry.h"

#include <algorithm>
#include <cmath>

GridVisibility computeGridVisibility(int gridFlags, double pixelsPerBar, int beatsPerBar, int minSpacing)
{
    GridVisibility grid;
    const double p = pixelsPerBar;
    const double m = minSpacing;
    grid.bars = (gridFlags & gridBarsFlag) && p >= m;
    grid.coarse = (gridFlags & gridBarsFlag) && 2.0 * p >= m;
    double beat = 0.0;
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
    return (bar - 1.0) * pixelsPerBar + timelineLeft - std::trunc(offsetX);
}

double xToBar(double x, double pixelsPerBar, double timelineLeft, double offsetX)
{
    return (x - timelineLeft + std::trunc(offsetX)) / pixelsPerBar + 1.0;
}

// The count of the finest visible subdivision per bar (1 when none below the bar shows).
static double finestSubdivisionsPerBar(const GridVisibility& grid, int beatsPerBar)
{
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
    if (resolution >= 4 && resolution <= 7)
        return 1.0 / (beatsPerBar * double(1 << (resolution - 3)));
    return -1.0;
}

double snapBarToStep(double bar, double step)
{
    if (step <= 0.0)
        return bar;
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
    if (p < minimumPixelsPerBar)
        p = minimumPixelsPerBar;
    else if (!unlimited && p > maxPixelsPerBar)
        p = maxPixelsPerBar;
    const double k = beatsPerBar > 0 ? finestSubdivisionsPerBar(gridBefore, beatsPerBar) : 1.0;
    return std::trunc((k / 2.0 + p) / k) * k;
}

double fullSongPixelsPerBar(double windowWidth, double timelineLeft, int margin, double lastBar, bool following)
{
    const double timelineWidth = windowWidth - timelineLeft - 2.0 * margin;
    if (timelineWidth <= 0.0)
        return 0.0;
    const double fraction = following ? 0.8 : 1.0;
    const double p = timelineWidth * fraction / (std::max(lastBar, 1.5) - 1.0);
    return std::max(p, minimumPixelsPerBar);
}

double followOffset(const FollowInput& in)
{
    if (in.windowWidth < 10.0 || !in.following || in.beatsPerBar <= 0)
        return in.currentOffset;
    double fraction = 0.25;
    if (in.hasJamLoop) {
        if (in.jamStartX >= in.timelineLeft && in.jamEndX < in.windowWidth - 5.0 * in.margin)
            return in.currentOffset;
        fraction = 0.7;
    }
    const double target =
        in.displayTick * in.pixelsPerBar / in.beatsPerBar - (in.windowWidth - in.timelineLeft) * fraction;
    return std::max(target, 0.0);
}

void limitZoomSettings(int& defaultZoom, int& maxZoom, int& lyricsZoom)
{
    const int smallest = int(minimumPixelsPerBar);
    maxZoom = std::max(maxZoom, smallest);
    defaultZoom = std::clamp(defaultZoom, smallest, maxZoom);
    lyricsZoom = std::max(lyricsZoom, smallest);
}

double pacedFollowOffset(double smoothedOffset, double pixelsPerSecond, double maxScrollsPerSecond)
{
    const double step =
        maxScrollsPerSecond > 0.0 ? std::max(1.0, std::ceil(pixelsPerSecond / maxScrollsPerSecond)) : 1.0;
    return std::max(0.0, std::floor(smoothedOffset / step) * step);
}

int frameRateDivider(double refreshRate, double wantedRate)
{
    if (wantedRate <= 0.0)
        wantedRate = refreshRate;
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

double firstGridPosition(const GridLineInput& in)
{
    const double step = gridLineStepBars(in.grid, in.beatsPerBar);
    const double leftBar = std::trunc(in.offsetX / in.pixelsPerBar + 1.0);
    double first = std::floor((leftBar - 1.0) / step) * step + 1.0;
    // Coarse lines start on a bar whose number minus one is a multiple of the beats per
    // bar, not of the 4- or 8-bar step.
    if (!in.grid.bars && in.beatsPerBar > 0) {
        while (first > 1.0 && std::fmod(first - 1.0, in.beatsPerBar) != 0.0)
            first -= 1.0;
    }
    return first;
}

static bool fallsOnStep(double position, double step)
{
    const double ratio = position / step;
    return std::abs(ratio - std::round(ratio)) < 0.002;
}

GridLines computeGridLines(const GridLineInput& in)
{
    GridLines lines;
    if (in.pixelsPerBar <= 0.0)
        return lines;
    const double step = gridLineStepBars(in.grid, in.beatsPerBar);
    const double first = firstGridPosition(in);
    const double last = std::trunc((in.windowWidth + in.offsetX - in.timelineLeft) / in.pixelsPerBar + 1.0) + 1.0;
    const double n = in.beatsPerBar;
    for (int i = 0;; ++i) {
        const double m = first + i * step;
        if (m > last + 1e-9)
            break;
        const double x = barToX(m, in.pixelsPerBar, in.timelineLeft, in.offsetX);
        if (x < in.timelineLeft || x >= in.windowWidth - in.margin)
            continue;
        const int whole = int(m + 0.001);
        if (std::abs(whole - m) < 0.001) {
            lines.barNumbers.emplace_back(x, whole);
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
    return std::min(255, (alpha + 9) / 10 * 10);
}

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
    const auto nowOf = [&](double p) { return edge - scroll + (p - formerEdge + formerScroll) * scale; };
    const auto formerOf = [&](double p) { return formerEdge - formerScroll + (p - edge + scroll) / scale; };
    // Whole pixels inside both the former area and the present one.
    AxisStretch span;
    span.from = int(std::ceil(std::max(formerEdge, formerOf(edge)) - 1e-9));
    span.fromEnd = int(std::floor(std::min(end, formerOf(end)) + 1e-9));
    span.to = int(std::lround(nowOf(span.from)));
    span.toEnd = int(std::lround(nowOf(span.fromEnd)));
    return span;
}
