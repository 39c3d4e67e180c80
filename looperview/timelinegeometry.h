#pragma once

#include "model/song.h"

#include <cstdint>
#include <utility>
#include <vector>

// The arithmetic of the looper view's timeline, kept apart from the OpenGL window so that
// it can be checked without a display: bars and pixels, grid densities, snapping, zoom
// steps, the frame-rate divider and text-derived sizes. Pure functions, any thread.

// Which grid levels are dense enough to draw (at least the song's minimum spacing apart).
struct GridVisibility {
    bool bars = true;         // a line every bar
    bool coarse = true;       // a line every 4 bars
    bool beats = true;        // a line every beat
    bool quarter = false;     // every quarter beat
    bool sixteenth = false;   // every 1/16 beat
    bool sixtyFourth = false; // every 1/64 beat

    bool operator==(const GridVisibility&) const = default;
};

// Grid flag bits (the view's gridFlags).
enum GridFlagBits { gridBarsFlag = 1, gridBeatsFlag = 2, gridSubBeatsFlag = 4 };

// The levels visible at pixelsPerBar for the enabled flags, beatsPerBar and minSpacing.
GridVisibility computeGridVisibility(int gridFlags, double pixelsPerBar, int beatsPerBar, int minSpacing);

// x of a bar (1-based) with the horizontal offset truncated to whole pixels.
double barToX(double bar, double pixelsPerBar, double timelineLeft, double offsetX);
// The bar under an x; the inverse of barToX.
double xToBar(double x, double pixelsPerBar, double timelineLeft, double offsetX);

// The finest visible subdivision in bars (1/64, 1/16, 1/4 beat, a beat), else 1 bar when
// bar lines show, else 4 bars.
double finestVisibleStepBars(const GridVisibility& grid, int beatsPerBar);
// The snapping step of a resolution (1 bar, 2 half bar, 3 beat, 4..7 beat / 2, 4, 8, 16)
// in bars; -1 for automatic (0 and unknown values).
double snappingStepBars(int resolution, int beatsPerBar);
// The bar rounded to the nearest multiple of step counted from bar 1.
double snapBarToStep(double bar, double step);
// The keyboard move step in pixels: the fixed resolution's step, or for automatic the
// finest visible level (4 bars when not even bar lines show); 0 for a zero beatsPerBar.
double gridStepPixels(int resolution, const GridVisibility& grid, double pixelsPerBar, int beatsPerBar);

// The pixels per bar after a horizontal zoom by scale: at least 5, at most maxPixelsPerBar
// unless unlimited and never above maximumPixelsPerBar, then rounded to a whole multiple of
// the finest visible subdivision count per bar (gridBefore is the visibility before the
// zoom). A scale that is not a number leaves the zoom as it is.
double zoomedPixelsPerBar(double pixelsPerBar, double scale, int maxPixelsPerBar, bool unlimited,
                          const GridVisibility& gridBefore, int beatsPerBar);
// The smallest zoom the view allows, in pixels per bar.
inline constexpr double minimumPixelsPerBar = 5.0;
// The largest zoom, whatever the settings: 1/64 beat lines still show in a bar of 7 beats.
inline constexpr double maximumPixelsPerBar = 10000.0;
// The last bar the view scrolls to and the farthest from bar 1 a play head it shows may
// stand: far past any song, and near enough that the x of every bar within reach, at any
// zoom the view allows, stays well within an int.
inline constexpr double maximumViewBar = Song::maximumBar;
// The most steps (grid lines, repetitions) one drawing goes through, however dense: more
// than a window's pixel columns.
inline constexpr int64_t maximumDrawnSteps = 1 << 16;

// What the view takes for what a song, a command or a gesture gives it: a zoom within the
// smallest and the largest (80 for one that is not a number), a scroll offset within 0 and
// the offset that puts the last bar within reach at the timeline's left end (0 for one
// that is not a number), a position in beats within reach of bar 1 either way (0 for one
// that is not a number), a lyrics zoom factor within what its steps reach (1 for one that
// is not a number).
double pixelsPerBarWithinReach(double pixelsPerBar);
double scrollOffsetWithinReach(double offset, double pixelsPerBar);
double tickWithinReach(double tick, int beatsPerBar);
float lyricsZoomFactorWithinReach(float factor);
// An x as a whole pixel (truncated as int() does) no farther from the window than any bar
// within reach lies, so that two of them can be subtracted; -pixelReach for one that is not
// a number.
inline constexpr int pixelReach = (1 << 30) - 1;
int wholePixel(double x);

// The indices [from, to) of the steps origin + i x spacing (i from 0) that can lie within
// low .. high: one more on either side than the arithmetic finds, for the caller's own
// test of each step to decide, and at most maximumDrawnSteps of them. None when an input
// is not a finite number or the spacing is not above 0.
struct StepRange {
    int64_t from = 0;
    int64_t to = 0;
};
StepRange stepsWithin(double origin, double spacing, double low, double high);

// The zoom settings held within what the view can show: a maximum zoom of at least the
// smallest zoom, a default zoom within the smallest and the maximum, a lyrics zoom of at
// least the smallest (it may pass the maximum).
void limitZoomSettings(int& defaultZoom, int& maxZoom, int& lyricsZoom);

// The pixels per bar that show bars 1 to lastBar in the timeline (80 % of it while the view
// follows the play head), never below the minimum zoom; 0 when the timeline has no width
// (the zoom must then stay as it is).
double fullSongPixelsPerBar(double windowWidth, double timelineLeft, int margin, double lastBar, bool following);

// The inputs of the play-head follower's scroll target.
struct FollowInput {
    double windowWidth = 0.0;
    double timelineLeft = 60.0;
    int margin = 15;
    double displayTick = 0.0;
    double pixelsPerBar = 80.0;
    int beatsPerBar = 4;
    double currentOffset = 0.0;
    bool following = true;
    bool hasJamLoop = false;
    double jamStartX = 0.0; // with currentOffset
    double jamEndX = 0.0;
};
// The horizontal offset that puts the play head at a quarter of the visible timeline (70 %
// when a jam loop is partly out of view); the current offset while not following, while
// the window is narrower than 10 pixels or while the jam loop is fully visible.
double followOffset(const FollowInput& in);

// The scroll a playing, following view shows: the follower's smoothed offset taken down to
// whole steps, a step being as many pixels as the play head moves in 1 / maxScrollsPerSecond
// (at least one). A software renderer copies the whole picture onto the window at every
// scroll: so it scrolls at most that many times a second, in even steps, whatever the zoom.
double pacedFollowOffset(double smoothedOffset, double pixelsPerSecond, double maxScrollsPerSecond);

// The swap interval (1..4) that brings refreshRate closest to and not above wantedRate
// (a rate of 0 or less asks for the full refresh rate).
int frameRateDivider(double refreshRate, double wantedRate);

// Marker symbol sizes for a marker font size in points.
struct MarkerSymbolSizes {
    int fontPixelSize = 11;
    int smallSymbolSize = 7;
};
MarkerSymbolSizes markerSymbolSizes(float markerNameFontSize);

// The header column's width for the widest bold chain name: advance + 40 within 175..275.
int headerWidthForNames(int widestNameAdvance);
// The space above a loop in its lane where its label sits.
int laneGapFor(bool nameInsideLoop, int margin, int loopNamePixelSize);

// The lyrics zoom factor after one lyrics zoom step (0 out, 1 nothing, 2 in): in while
// below 6, out while above 0.3 and only while the lyrics use their own zoom.
float lyricsZoomStep(float factor, int direction, bool lyricsZoomActive);
// The lane height after a vertical zoom out (0) or in (2); in stops at 1000.
double zoomedRowHeight(double rowHeight, int direction);
// The smallest lane height a relayout leaves.
inline constexpr double minimumRowHeight = 30.0;

// The play head's x after the jitter filter: a step of at most 4 pixels either way is
// drawn at the middle between the previous and the new x.
int smoothPlayheadX(int x, int previousX);

// The vertical grid lines and bar numbers of one frame, as x positions in window pixels.
struct GridLines {
    std::vector<std::pair<double, int>> barNumbers; // x and bar number
    std::vector<double> bars;
    std::vector<double> beats;
    std::vector<double> subBeats;
    std::vector<double> subSubBeats;
};
struct GridLineInput {
    GridVisibility grid;
    double pixelsPerBar = 80.0;
    int beatsPerBar = 4;
    double offsetX = 0.0;
    double timelineLeft = 60.0;
    double windowWidth = 0.0;
    int margin = 15;
};
// The step between grid positions in bars (1/64 beat ... 8 bars).
double gridLineStepBars(const GridVisibility& grid, int beatsPerBar);
// The first grid position at or before the left end of the timeline.
double firstGridPosition(const GridLineInput& in);
// The lines within the timeline, at most maximumDrawnSteps of them; none while an input is
// not a finite number or the zoom is not above 0.
GridLines computeGridLines(const GridLineInput& in);

// The colour-batch key of an alpha: rounded up to the next multiple of 10, 251..255 -> 255.
int midiAlphaKey(int alpha);

// Row per item for marker extents [left, right] given in drawing order: the first row
// whose last right end lies left of the item's left, else a new row.
std::vector<int> assignMarkerRows(const std::vector<std::pair<int, int>>& extents);

// Where a span of a picture lies after a zoom or scroll along one axis: the picture's
// pixels [from, fromEnd) show, stretched, what lies at [to, toEnd) now.
struct AxisStretch {
    int from = 0;
    int fromEnd = 0;
    int to = 0;
    int toEnd = 0;

    bool isEmpty() const { return fromEnd <= from || toEnd <= to; }
    bool operator==(const AxisStretch&) const = default;
};
// One axis of a zoomable area that ends at end: its content starts at formerEdge scrolled
// by formerScroll in the former picture, at edge scrolled by scroll now, zoomed by scale
// (now over former). The span of the former area that is still in view, in whole pixels
// within both areas; empty when none is.
AxisStretch stretchedSpan(double formerEdge, double formerScroll, double edge, double scroll, double scale, double end);
