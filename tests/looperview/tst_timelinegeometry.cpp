/*
 * Checks the arithmetic that places the timeline's bars, grid lines, markers and scroll offset,
 * with plain numbers and no window. Most tests come as a pair: a _data slot fills a table, and the
 * slot of the same name runs once per row, passes the row to one or two free functions and
 * compares the result. Bars count from 1, so bar b lies (b - 1) bar widths right of the timeline's
 * left edge before scrolling. Several tables add NaN, infinite or huge inputs, for which the
 * functions must still return usable numbers or empty ranges.
 */
#include "looperview/timelinegeometry.h"

#include "testmain.h"
#include "watchdog.h"

#include <cmath>
#include <limits>

// QTest columns store their values in a QVariant, so the type must be declared before the first
// addColumn or QFETCH that names it.
Q_DECLARE_METATYPE(GridVisibility)

namespace {

// The six flags fill the struct by position and are all bool, so the compiler would not notice two
// of them swapped.
GridVisibility visibility(bool bars, bool coarse, bool beats, bool quarter, bool sixteenth, bool sixtyFourth)
{
    return GridVisibility{bars, coarse, beats, quarter, sixteenth, sixtyFourth};
}

const GridVisibility barsAndBeats = visibility(true, true, true, false, false, false);
// The coarse flag stays set while bars show; with bars off and coarse on, as in coarseOnly, the
// lines stand every 4 bars.
const GridVisibility barsOnly = visibility(true, true, false, false, false, false);
const GridVisibility coarseOnly = visibility(false, true, false, false, false, false);
const GridVisibility downToQuarter = visibility(true, true, true, true, false, false);
const GridVisibility downToSixteenth = visibility(true, true, true, true, true, false);
const GridVisibility everyLevel = visibility(true, true, true, true, true, true);

// Used as input and not as an expected result: NaN equals nothing, itself included, so ordinary
// range checks let it through.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

class TestTimelineGeometry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gridVisibility_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<double>("pixelsPerBar");
        QTest::addColumn<int>("beatsPerBar");
        QTest::addColumn<GridVisibility>("expected");
        // The flags are bits: 1 for bars, 2 for beats, 4 for sub-beats. Lines of a level need 20
        // px between them: 80 / 4 = 20 shows the beats, 79 / 4 = 19.75 does not.
        QTest::newRow("80 px in 4/4: bars and beats") << 7 << 80.0 << 4 << barsAndBeats;
        QTest::newRow("79 px in 4/4: beats too close") << 7 << 79.0 << 4 << barsOnly;
        QTest::newRow("320 px in 4/4: quarter beats") << 7 << 320.0 << 4 << downToQuarter;
        // A beat is 320 px here, a quarter beat 80 and a 1/16 beat 20, which just fits; a 1/64
        // beat would be 5 px and stays hidden.
        QTest::newRow("1280 px in 4/4: 1/16 beats") << 7 << 1280.0 << 4 << downToSixteenth;
        // The coarse lines follow a limit of their own: they show at 10 px per bar but not at 9,
        // although 4 x 9 = 36 px is more than 20.
        QTest::newRow("10 px: only every 4 bars") << 7 << 10.0 << 4 << coarseOnly;
        QTest::newRow("9 px: nothing") << 7 << 9.0 << 4 << visibility(false, false, false, false, false, false);
        // Switching the beats off takes the quarter beats along, although at 320 px they would be
        // 20 px apart.
        QTest::newRow("beats off") << 5 << 320.0 << 4 << barsOnly;
        QTest::newRow("bars off") << 6 << 80.0 << 4 << visibility(false, false, true, false, false, false);
        QTest::newRow("sub-beats off") << 3 << 1280.0 << 4 << barsAndBeats;
        QTest::newRow("3/4 at 60 px") << 7 << 60.0 << 3 << barsAndBeats;
        // With no beats in the bar there is no beat spacing to compute; the bar lines must survive
        // that.
        QTest::newRow("no numerator") << 7 << 80.0 << 0 << barsOnly;
    }
    void gridVisibility()
    {
        QFETCH(int, flags);
        QFETCH(double, pixelsPerBar);
        QFETCH(int, beatsPerBar);
        QFETCH(GridVisibility, expected);
        QCOMPARE(computeGridVisibility(flags, pixelsPerBar, beatsPerBar, 20), expected);
    }

    void barsAndPixels_data()
    {
        QTest::addColumn<double>("bar");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("x");
        QTest::newRow("bar 1 unscrolled") << 1.0 << 0.0 << 190.0;
        QTest::newRow("bar 3 unscrolled") << 3.0 << 0.0 << 350.0;
        // The offset loses its fraction before it is subtracted: 2 x 80 + 190 - 40 = 310, where
        // 40.9 would give 309.1.
        QTest::newRow("offset truncated") << 3.0 << 40.9 << 310.0;
        QTest::newRow("half bar") << 1.5 << 0.0 << 230.0;
    }
    void barsAndPixels()
    {
        QFETCH(double, bar);
        QFETCH(double, offset);
        QFETCH(double, x);
        QCOMPARE(barToX(bar, 80.0, 190.0, offset), x);
        // The way back must drop the same fraction, (310 + 40 - 190) / 80 + 1 = 3, or a bar would
        // drift when it is turned into pixels and back.
        QCOMPARE(xToBar(x, 80.0, 190.0, offset), bar);
    }

    void snapping_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::addColumn<GridVisibility>("grid");
        QTest::addColumn<double>("bar");
        QTest::addColumn<double>("snapped");
        // Snapping counts steps from bar 1 and not from 0: (2.3 - 1) / 0.5 = 2.6 rounds to 3
        // steps, which is bar 2.5.
        QTest::newRow("half bar: 2.3 -> 2.5") << 2 << barsAndBeats << 2.3 << 2.5;
        QTest::newRow("half bar: 2.2 -> 2.0") << 2 << barsAndBeats << 2.2 << 2.0;
        QTest::newRow("bar: 2.6 -> 3") << 1 << barsAndBeats << 2.6 << 3.0;
        QTest::newRow("beat in 4/4: 1.3 -> 1.25") << 3 << barsAndBeats << 1.3 << 1.25;
        // A sixteenth of a beat in 4/4 is 1/64 bar, 0.015625; 0.02 / 0.015625 = 1.28 rounds to one
        // step.
        QTest::newRow("sixteenth beat: 1.02 -> 1.015625") << 7 << barsAndBeats << 1.02 << 1.015625;
        QTest::newRow("automatic, beats visible") << 0 << barsAndBeats << 1.3 << 1.25;
        QTest::newRow("automatic, bars only") << 0 << barsOnly << 2.4 << 2.0;
        // Four-bar steps lead to bars 1, 5, 9: (4 - 1) / 4 = 0.75 rounds to one step, so bar 4
        // goes to 5 and not to 4.
        QTest::newRow("automatic, coarse only: 4 bars from bar 1") << 0 << coarseOnly << 4.0 << 5.0;
        QTest::newRow("unknown resolution is automatic") << 9 << barsOnly << 2.6 << 3.0;
    }
    void snapping()
    {
        QFETCH(int, resolution);
        QFETCH(GridVisibility, grid);
        QFETCH(double, bar);
        QFETCH(double, snapped);
        double step = snappingStepBars(resolution, 4);
        // A negative step means that the resolution names no fixed step, as 0 and 9 do here; then
        // the finest visible grid level decides. With a fixed resolution the row's grid has no
        // effect.
        if (step < 0.0)
            step = finestVisibleStepBars(grid, 4);
        QCOMPARE(snapBarToStep(bar, step), snapped);
    }

    void gridSteps_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::addColumn<GridVisibility>("grid");
        QTest::addColumn<int>("beatsPerBar");
        QTest::addColumn<double>("pixels");
        QTest::newRow("half bar at 80 px") << 2 << barsAndBeats << 4 << 40.0;
        QTest::newRow("automatic, beats at 80 px") << 0 << barsAndBeats << 4 << 20.0;
        // A quarter beat is 1/16 bar in 4/4, so 80 / 16 = 5 px; the finest visible level wins over
        // the beats and bars that show too.
        QTest::newRow("automatic, quarter beats") << 0 << downToQuarter << 4 << 5.0;
        QTest::newRow("automatic, bars only") << 0 << barsOnly << 4 << 80.0;
        QTest::newRow("automatic, coarse only") << 0 << coarseOnly << 4 << 320.0;
        // Without a numerator the result is 0 even for half a bar, which would not need the beats;
        // a caller must be ready for a zero step.
        QTest::newRow("zero numerator") << 2 << barsAndBeats << 0 << 0.0;
    }
    void gridSteps()
    {
        QFETCH(int, resolution);
        QFETCH(GridVisibility, grid);
        QFETCH(int, beatsPerBar);
        QFETCH(double, pixels);
        QCOMPARE(gridStepPixels(resolution, grid, 80.0, beatsPerBar), pixels);
    }

    void horizontalZoom_data()
    {
        QTest::addColumn<double>("pixelsPerBar");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("unlimited");
        QTest::addColumn<GridVisibility>("gridBefore");
        QTest::addColumn<double>("expected");
        // 80 x 1.06 = 84.8 goes down to a multiple of 4, so that a beat covers a whole 21 px.
        QTest::newRow("80 x 1.06 -> 84 (multiple of 4)") << 80.0 << 1.06 << false << barsAndBeats << 84.0;
        // 8 x 0.5 = 4 lies below the minimum. The limit counts for more than the rounding: 5 is no
        // multiple of 4.
        QTest::newRow("8 x 0.5 -> the 5 px minimum") << 8.0 << 0.5 << false << coarseOnly << 5.0;
        QTest::newRow("900 x 2 -> the 1000 px maximum") << 900.0 << 2.0 << false << barsOnly << 1000.0;
        QTest::newRow("debug mode has no maximum") << 900.0 << 2.0 << true << barsOnly << 1800.0;
        // With quarter beats showing, the bar is divided into 16: 352 / 16 = 22 whole pixels. The
        // grid from before the zoom chooses the divisor.
        QTest::newRow("quarter beats: multiple of 16") << 320.0 << 1.1 << false << downToQuarter << 352.0;
    }
    void horizontalZoom()
    {
        QFETCH(double, pixelsPerBar);
        QFETCH(double, scale);
        QFETCH(bool, unlimited);
        QFETCH(GridVisibility, gridBefore);
        QFETCH(double, expected);
        // The 1000 is the upper limit in pixels per bar, which the unlimited flag lifts; the 4 is
        // the number of beats per bar.
        QCOMPARE(zoomedPixelsPerBar(pixelsPerBar, scale, 1000, unlimited, gridBefore, 4), expected);
    }

    // Scales a command, a wheel or a saved view may give: the zoom stays a number within
    // what the view draws, debug mode's "no maximum" included.
    void horizontalZoomStaysWithinReach_data()
    {
        QTest::addColumn<double>("pixelsPerBar");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("unlimited");
        QTest::addColumn<GridVisibility>("gridBefore");
        QTest::addColumn<double>("expected");
        QTest::newRow("scale NaN keeps the zoom") << 80.0 << notANumber << false << barsOnly << 80.0;
        // A zoom that is no number is replaced by 80 and the scale is not applied to it, otherwise
        // 160 would come out.
        QTest::newRow("zoom NaN, scale 2: a new song's") << notANumber << 2.0 << false << barsOnly << 80.0;
        QTest::newRow("scale +inf: the maximum") << 80.0 << infinity << false << barsOnly << 1000.0;
        // Lifting the 1000 px limit still leaves maximumPixelsPerBar, so an endless scale cannot
        // give an endless bar width.
        QTest::newRow("scale 1e38, no maximum: the view's largest")
            << 80.0 << 1e38 << true << barsOnly << maximumPixelsPerBar;
        QTest::newRow("scale +inf, no maximum") << 80.0 << infinity << true << barsOnly << maximumPixelsPerBar;
        QTest::newRow("scale 0: the minimum") << 80.0 << 0.0 << false << barsOnly << 5.0;
        QTest::newRow("scale -inf: the minimum") << 80.0 << -infinity << false << barsOnly << 5.0;
        // Whole multiples of 16 (quarter beats showed), of which 5 px has none.
        QTest::newRow("quarter beats down to the minimum") << 320.0 << 0.01 << false << downToQuarter << 5.0;
    }
    void horizontalZoomStaysWithinReach()
    {
        QFETCH(double, pixelsPerBar);
        QFETCH(double, scale);
        QFETCH(bool, unlimited);
        QFETCH(GridVisibility, gridBefore);
        QFETCH(double, expected);
        QCOMPARE(zoomedPixelsPerBar(pixelsPerBar, scale, 1000, unlimited, gridBefore, 4), expected);
    }

    void fullSong_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("lastBar");
        QTest::addColumn<bool>("following");
        QTest::addColumn<double>("expected");
        // The timeline of a 1000 px window: 1000 - 190 - 30 = 780 px.
        QTest::newRow("9 bars") << 1000.0 << 9.0 << false << 97.5;
        // Following leaves a fifth of the width free: 780 / 8 bars = 97.5, times 0.8 = 78. Nine as
        // the last bar means eight bars of length, since the count starts at 1.
        QTest::newRow("9 bars while following") << 1000.0 << 9.0 << true << 78.0;
        // The length 1 - 1 = 0 is raised to half a bar before the division: 780 / 0.5 = 1560.
        QTest::newRow("empty song shows half a bar") << 1000.0 << 1.0 << false << 1560.0;
        // 230 - 190 - 30 leaves 10 px for 99 bars, about 0.1 px each, which the minimum raises to
        // 5.
        QTest::newRow("narrow view gets the minimum") << 230.0 << 100.0 << false << 5.0;
        // 200 - 190 - 30 is negative, so there is nothing to fit the song into. The 0 returned is
        // a signal to keep the present zoom and must not be used as a width.
        QTest::newRow("no timeline: keep the zoom") << 200.0 << 9.0 << false << 0.0;
        QTest::newRow("no window: keep the zoom") << 0.0 << 9.0 << true << 0.0;
        QTest::newRow("last bar NaN: half a bar") << 1000.0 << notANumber << false << 1560.0;
        QTest::newRow("last bar 1e38: the minimum") << 1000.0 << 1e38 << false << 5.0;
        QTest::newRow("window NaN: keep the zoom") << notANumber << 9.0 << false << 0.0;
    }
    void fullSong()
    {
        QFETCH(double, width);
        QFETCH(double, lastBar);
        QFETCH(bool, following);
        QFETCH(double, expected);
        QCOMPARE(fullSongPixelsPerBar(width, 190.0, 15, lastBar, following), expected);
    }

    void followOffset_data()
    {
        QTest::addColumn<double>("displayTick");
        QTest::addColumn<bool>("jamLoop");
        QTest::addColumn<double>("jamStartX");
        QTest::addColumn<double>("jamEndX");
        QTest::addColumn<double>("expected");
        // 1000 px window, timeline from 190: a quarter of 810 px is 202.5.
        QTest::newRow("at bar 1 nothing to scroll") << 0.0 << false << 0.0 << 0.0 << 0.0;
        // Ticks count beats: 16 / 4 = 4 bars of 80 px put the playhead at 320 px, and the offset
        // leaves it a quarter of the way in.
        QTest::newRow("bar 5: a quarter in") << 16.0 << false << 0.0 << 0.0 << 320.0 - 202.5;
        // Both ends of the loop, 300 and 800, lie between 190 and 1000, so the picture need not
        // scroll and the present 33 stays.
        QTest::newRow("jam loop fully visible keeps the offset") << 16.0 << true << 300.0 << 800.0 << 33.0;
        // The loop's end at 1200 lies beyond the window, so the view follows after all, now with
        // the playhead at 0.7 x 810 = 567 px: 64 / 4 x 80 = 1280, less 567.
        QTest::newRow("jam loop out of view: 70 %") << 64.0 << true << 300.0 << 1200.0 << 1280.0 - 567.0;
        QTest::newRow("position NaN keeps the offset") << notANumber << false << 0.0 << 0.0 << 33.0;
    }
    void followOffset()
    {
        QFETCH(double, displayTick);
        QFETCH(bool, jamLoop);
        QFETCH(double, jamStartX);
        QFETCH(double, jamEndX);
        QFETCH(double, expected);
        // The bar width and the beats per bar are left at the struct's defaults; the expected
        // numbers rest on 80 px and 4 beats.
        FollowInput in;
        in.windowWidth = 1000.0;
        in.timelineLeft = 190.0;
        in.displayTick = displayTick;
        in.currentOffset = 33.0;
        in.hasJamLoop = jamLoop;
        in.jamStartX = jamStartX;
        in.jamEndX = jamEndX;
        // The slot has the same name as the function under test and hides it inside the class, so
        // the leading :: is needed to reach the free function.
        QCOMPARE(::followOffset(in), expected);
    }

    void pacedFollowOffset_data()
    {
        QTest::addColumn<double>("smoothed");
        QTest::addColumn<double>("pixelsPerSecond");
        QTest::addColumn<double>("expected");
        // At most 30 scrolls a second.
        QTest::newRow("slow: whole pixels") << 101.7 << 24.0 << 101.0;
        QTest::newRow("40 px/s: steps of 2") << 101.7 << 40.0 << 100.0;
        QTest::newRow("40 px/s: on a step") << 102.0 << 40.0 << 102.0;
        // 200 / 30 = 6.7 is rounded up to 7, and 139.9 holds 19 whole steps: 19 x 7 = 133.
        QTest::newRow("200 px/s: steps of 7") << 139.9 << 200.0 << 133.0;
        QTest::newRow("never before the start") << -3.0 << 40.0 << 0.0;
    }
    void pacedFollowOffset()
    {
        QFETCH(double, smoothed);
        QFETCH(double, pixelsPerSecond);
        QFETCH(double, expected);
        QCOMPARE(::pacedFollowOffset(smoothed, pixelsPerSecond, 30.0), expected);
    }

    // What the view takes from a song, a command or the engine: numbers within its reach.
    void inputsWithinReach()
    {
        // Bar maximumViewBar starts one bar width less than its number from the left, hence the -
        // 1 here and in the ticks below.
        const double farthestOffset = (maximumViewBar - 1.0) * 80.0;
        QCOMPARE(scrollOffsetWithinReach(notANumber, 80.0), 0.0);
        QCOMPARE(scrollOffsetWithinReach(infinity, 80.0), farthestOffset);
        QCOMPARE(scrollOffsetWithinReach(1e38, 80.0), farthestOffset);
        QCOMPARE(scrollOffsetWithinReach(-1e38, 80.0), 0.0);
        QCOMPARE(scrollOffsetWithinReach(1234.5, 80.0), 1234.5);
        // A zoom that is no number counts as 80 px per bar, so the limit is the same as above.
        QCOMPARE(scrollOffsetWithinReach(1e38, notANumber), farthestOffset);
        QCOMPARE(tickWithinReach(notANumber, 4), 0.0);
        QCOMPARE(tickWithinReach(1e38, 4), (maximumViewBar - 1.0) * 4.0);
        // Ticks may lie before the start, unlike offsets, which stop at 0; their range is the same
        // on both sides.
        QCOMPARE(tickWithinReach(-infinity, 3), -(maximumViewBar - 1.0) * 3.0);
        QCOMPARE(tickWithinReach(-4.0, 4), -4.0);
        // A numerator of 0 is taken as one beat per bar, so the range does not shrink to nothing.
        QCOMPARE(tickWithinReach(1e38, 0), maximumViewBar - 1.0);
        QCOMPARE(pixelsPerBarWithinReach(notANumber), 80.0);
        QCOMPARE(pixelsPerBarWithinReach(0.0), minimumPixelsPerBar);
        QCOMPARE(pixelsPerBarWithinReach(1e38), maximumPixelsPerBar);
        QCOMPARE(pixelsPerBarWithinReach(123.0), 123.0);
        QCOMPARE(lyricsZoomFactorWithinReach(std::numeric_limits<float>::quiet_NaN()), 1.0f);
        QCOMPARE(lyricsZoomFactorWithinReach(1e30f), 7.0f);
        // A zoom step from just below 6 can reach this factor, so the limit of 7 has to let it
        // pass unchanged.
        QCOMPARE(lyricsZoomFactorWithinReach(6.608f), 6.608f);
        // Converting NaN or a huge double to int is undefined in C++, so both must be caught
        // before the cast.
        QCOMPARE(wholePixel(notANumber), -pixelReach);
        QCOMPARE(wholePixel(1e38), pixelReach);
        // The fraction is cut off towards zero; rounding down would give -13.
        QCOMPARE(wholePixel(-12.7), -12);
        // The farthest bar at the largest zoom still lies within whole pixels.
        QVERIFY((maximumViewBar - 1.0) * maximumPixelsPerBar + 10000.0 < pixelReach);
    }

    // The steps of a row of lines that can show between two x: a step's own test decides at
    // either end; none for a spacing or an end that is no finite number.
    void stepsWithinAWindow_data()
    {
        QTest::addColumn<double>("origin");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        // Steps at 100, 110, ...: 150 .. 200 holds steps 5 .. 10, one more either side.
        QTest::newRow("steps 5 .. 10") << 100.0 << 10.0 << qint64(4) << qint64(12);
        // Steps at 150 and 160 would have negative numbers, so the range starts at 0. The last one
        // inside is step 3 at 200; one more and the exclusive end make 5.
        QTest::newRow("origin inside: from the first step") << 170.0 << 10.0 << qint64(0) << qint64(5);
        QTest::newRow("all right of the window") << 300.0 << 10.0 << qint64(0) << qint64(0);
        // (150 + 1e12) / 10 is 100000000015, less one. Step numbers this large need 64 bits.
        QTest::newRow("far left of the window") << -1e12 << 10.0 << qint64(100000000014) << qint64(100000000022);
        // The 50 px would hold 50 million steps; the cap keeps a caller's loop short.
        QTest::newRow("a millionth of a pixel apart") << 150.0 << 1e-6 << qint64(0) << qint64(maximumDrawnSteps);
        QTest::newRow("no spacing") << 100.0 << 0.0 << qint64(0) << qint64(0);
        QTest::newRow("spacing NaN") << 100.0 << notANumber << qint64(0) << qint64(0);
        QTest::newRow("origin NaN") << notANumber << 10.0 << qint64(0) << qint64(0);
        QTest::newRow("origin -inf") << -infinity << 10.0 << qint64(0) << qint64(0);
        // A step number near 1e300 fits no 64-bit integer, so the range is empty instead of being
        // cast.
        QTest::newRow("beyond whole doubles") << -1e300 << 1.0 << qint64(0) << qint64(0);
    }
    void stepsWithinAWindow()
    {
        QFETCH(double, origin);
        QFETCH(double, spacing);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        const StepRange steps = stepsWithin(origin, spacing, 150.0, 200.0);
        QCOMPARE(steps.from, from);
        QCOMPARE(steps.to, to);
    }

    void followOffsetKeepsOffsetWhenNotFollowing()
    {
        FollowInput in;
        in.windowWidth = 1000.0;
        in.displayTick = 64.0;
        in.currentOffset = 33.0;
        // Following is on by default, as the table above relies on; switched off, the playhead's
        // position has no influence.
        in.following = false;
        QCOMPARE(::followOffset(in), 33.0);
        in.following = true;
        // A window this narrow has no room to place the playhead in, so the offset stays even
        // while following.
        in.windowWidth = 9.0;
        QCOMPARE(::followOffset(in), 33.0);
    }

    void frameRateDivider_data()
    {
        QTest::addColumn<double>("refresh");
        QTest::addColumn<double>("wanted");
        QTest::addColumn<int>("divider");
        QTest::newRow("60 Hz, 60 wanted") << 60.0 << 60.0 << 1;
        // The divider is rounded up, 144 / 60 = 2.4 to 3, so that the rate stays at or below the
        // wanted one.
        QTest::newRow("144 Hz, 60 wanted -> 3 (48 fps)") << 144.0 << 60.0 << 3;
        // 240 / 30 = 8 is cut to 4, so this screen still draws 60 frames a second, more than
        // wanted.
        QTest::newRow("240 Hz, 30 wanted -> 4 (the limit)") << 240.0 << 30.0 << 4;
        QTest::newRow("120 Hz, 60 wanted -> 2") << 120.0 << 60.0 << 2;
        QTest::newRow("0 wanted keeps the full rate") << 144.0 << 0.0 << 1;
        QTest::newRow("negative wanted keeps the full rate") << 144.0 << -5.0 << 1;
        // 60 / 144 is less than 1, and a divider below 1 would skip no frame or divide by zero.
        QTest::newRow("above the screen rate") << 60.0 << 144.0 << 1;
    }
    void frameRateDivider()
    {
        QFETCH(double, refresh);
        QFETCH(double, wanted);
        QFETCH(int, divider);
        QCOMPARE(::frameRateDivider(refresh, wanted), divider);
    }

    void markerSizes_data()
    {
        QTest::addColumn<float>("fontSize");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("smallSize");
        QTest::newRow("9") << 9.0f << 11 << 7;
        QTest::newRow("12") << 12.0f << 14 << 8;
        // The pixel sizes fit 1.2 times the font size, rounded: 18 x 1.2 = 21.6 gives 22. For 6
        // that would be 7, which the lower limit raises to 11.
        QTest::newRow("18") << 18.0f << 22 << 14;
        QTest::newRow("6 stays at 11") << 6.0f << 11 << 7;
    }
    void markerSizes()
    {
        QFETCH(float, fontSize);
        QFETCH(int, pixelSize);
        QFETCH(int, smallSize);
        const MarkerSymbolSizes sizes = markerSymbolSizes(fontSize);
        QCOMPARE(sizes.fontPixelSize, pixelSize);
        QCOMPARE(sizes.smallSymbolSize, smallSize);
    }

    void headerAndLaneGap()
    {
        QCOMPARE(headerWidthForNames(0), 175);
        // The header is 40 px wider than the names and stays within 175 to 275: 135 + 40 is
        // exactly the lower limit, 200 + 40 = 240 lies between them.
        QCOMPARE(headerWidthForNames(135), 175);
        QCOMPARE(headerWidthForNames(200), 240);
        QCOMPARE(headerWidthForNames(1000), 275);
        QCOMPARE(laneGapFor(true, 15, 12), 11);
        QCOMPARE(laneGapFor(false, 15, 12), 15);
        // A third argument of 20 widens the gap beyond the 15 passed, while 12 leaves it as it is.
        QCOMPARE(laneGapFor(false, 15, 20), 22);
    }

    void lyricsZoom_data()
    {
        QTest::addColumn<float>("factor");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("active");
        QTest::addColumn<float>("expected");
        // Direction 2 zooms in by 1.12, 0 zooms out and 1 leaves the factor alone. The limit of 6
        // is tested before the step, so 5.9 may still go beyond it while 6.0 stays.
        QTest::newRow("5.9 in -> 6.608") << 5.9f << 2 << false << 6.608f;
        QTest::newRow("6.0 in stays") << 6.0f << 2 << false << 6.0f;
        QTest::newRow("out while own zoom") << 1.12f << 0 << true << 1.0f;
        // Zooming out needs the lyrics' own zoom to be active; zooming in, as the first row shows,
        // does not.
        QTest::newRow("out without own zoom stays") << 1.12f << 0 << false << 1.12f;
        QTest::newRow("out at 0.3 stays") << 0.3f << 0 << true << 0.3f;
        QTest::newRow("toggle changes nothing") << 2.0f << 1 << true << 2.0f;
    }
    void lyricsZoom()
    {
        QFETCH(float, factor);
        QFETCH(int, direction);
        QFETCH(bool, active);
        QFETCH(float, expected);
        QCOMPARE(lyricsZoomStep(factor, direction, active), expected);
    }

    void rowHeightZoom()
    {
        // The limit is tested before the multiplication here too: 999 still grows to about 1149,
        // and from 1000 on the height stays.
        QCOMPARE(zoomedRowHeight(999.0, 2), 999.0 * 1.15);
        QCOMPARE(zoomedRowHeight(1000.0, 2), 1000.0);
        QCOMPARE(zoomedRowHeight(115.0, 0), 100.0);
    }

    void playheadJitter_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("drawn");
        QTest::newRow("3 px step is halved") << 103 << 100 << 101;
        QTest::newRow("4 px step is halved") << 104 << 100 << 102;
        QTest::newRow("5 px step at once") << 105 << 100 << 105;
        // Short steps are drawn at the middle of both positions, rounded down: (97 + 100) / 2 =
        // 98. Halving the difference of -3 as an int would give 99.
        QTest::newRow("backwards 3 px") << 97 << 100 << 98;
        QTest::newRow("no step") << 100 << 100 << 100;
    }
    void playheadJitter()
    {
        QFETCH(int, x);
        QFETCH(int, previous);
        QFETCH(int, drawn);
        QCOMPARE(smoothPlayheadX(x, previous), drawn);
    }

    void gridLinesAt80PixelsPerBar()
    {
        // 4/4 at 80 px: bar lines with numbers, three beat lines between, no subdivisions;
        // scrolled by 100 px, the first position is the last bar at or before the left end.
        GridLineInput in;
        in.grid = barsAndBeats;
        in.pixelsPerBar = 80.0;
        in.beatsPerBar = 4;
        in.offsetX = 100.0;
        in.timelineLeft = 190.0;
        in.windowWidth = 600.0;
        // The left end shows bar 1 + 100 / 80 = 2.25, so the search starts at bar 2 to catch the
        // beats that follow it.
        QCOMPARE(firstGridPosition(in), 2.0);
        const GridLines lines = computeGridLines(in);
        // bar 3 at (3 - 1) x 80 + 190 - 100 = 250; bar 2 at 170 lies left of the timeline.
        QCOMPARE(lines.bars, (std::vector<double>{250.0, 330.0, 410.0, 490.0, 570.0}));
        QCOMPARE(lines.barNumbers.front(), std::make_pair(250.0, 3));
        // Beat 2.25 falls exactly on the left edge, 1.25 x 80 + 190 - 100 = 190, and the edge
        // belongs to the timeline.
        QCOMPARE(lines.beats.front(), 190.0);
        QCOMPARE(lines.beats.size(), size_t(3 + 4 * 3)); // 2.25 .. 6.75; 7.25 lies right of the timeline
        QVERIFY(lines.subBeats.empty());
        QVERIFY(lines.subSubBeats.empty());
    }

    void gridLinesSplitSubdivisions()
    {
        GridLineInput in;
        in.grid = downToSixteenth;
        in.pixelsPerBar = 1280.0;
        in.beatsPerBar = 4;
        in.timelineLeft = 190.0;
        // The timeline ends 15 px before the window's right edge, so its 330 px reach from 190 to
        // 520.
        in.windowWidth = 190.0 + 15.0 + 330.0;
        const GridLines lines = computeGridLines(in);
        // One beat is 320 px, a quarter beat 80, a 1/16 beat 20.
        QCOMPARE(lines.bars, std::vector<double>{190.0});
        QCOMPARE(lines.beats, std::vector<double>{510.0});
        QCOMPARE(lines.subBeats, (std::vector<double>{270.0, 350.0, 430.0}));
        // A line is listed once, under its coarsest level: of the 15 positions inside the first
        // beat, the three quarter beats are left out, and 510 is already the beat line.
        QCOMPARE(lines.subSubBeats.size(), size_t(15 - 3));
        QCOMPARE(lines.subSubBeats.front(), 210.0);
    }

    // Offsets and zooms as a command, a song file or a drag may leave them: the lines, if
    // any, lie in the timeline of an 800 px window (190 .. 785), a line per step at most
    // maximumDrawnSteps of them, and the computation comes back. The rows far from bar 1
    // come first: there a step no longer moved a position and the loop never passed the
    // window's right end.
    void gridLinesStayInTheWindow_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("pixelsPerBar");
        QTest::addColumn<int>("beatsPerBar");
        QTest::addColumn<GridVisibility>("grid");
        QTest::newRow("offset 1e38") << 1e38 << 80.0 << 4 << barsAndBeats;
        QTest::newRow("offset -1e38") << -1e38 << 80.0 << 4 << barsAndBeats;
        QTest::newRow("offset 1e38, every 4 bars in 3/4") << 1e38 << 80.0 << 3 << coarseOnly;
        QTest::newRow("offset 1e20 at a thousandth of a pixel per bar") << 1e20 << 0.001 << 4 << barsAndBeats;
        QTest::newRow("offset NaN") << notANumber << 80.0 << 4 << barsAndBeats;
        QTest::newRow("offset +inf") << infinity << 80.0 << 4 << barsAndBeats;
        QTest::newRow("offset -inf") << -infinity << 80.0 << 4 << barsAndBeats;
        QTest::newRow("offset +inf, every 8 bars")
            << infinity << 80.0 << 4 << visibility(false, false, false, false, false, false);
        QTest::newRow("zoom 1e38") << 100.0 << 1e38 << 4 << everyLevel;
        QTest::newRow("zoom +inf") << 100.0 << infinity << 4 << everyLevel;
        QTest::newRow("zoom NaN") << 100.0 << notANumber << 4 << barsAndBeats;
        QTest::newRow("zoom 0") << 100.0 << 0.0 << 4 << barsAndBeats;
        QTest::newRow("zoom -80") << 100.0 << -80.0 << 4 << barsAndBeats;
        QTest::newRow("zoom 1e-300") << 100.0 << 1e-300 << 4 << coarseOnly;
        // 256 lines a bar, 600 bars across the timeline.
        QTest::newRow("every 1/64 beat at 1 px per bar") << 0.0 << 1.0 << 4 << everyLevel;
        // The count still fits a 32-bit int, but four times as many quarter beats would not, so
        // the step must not be computed by multiplying ints.
        QTest::newRow("2e9 beats a bar") << 0.0 << 80.0 << 2000000000 << everyLevel;
    }
    void gridLinesStayInTheWindow()
    {
        QFETCH(double, offset);
        QFETCH(double, pixelsPerBar);
        QFETCH(int, beatsPerBar);
        QFETCH(GridVisibility, grid);
        // Must be in place before computeGridLines is called, since the call is the part that
        // might not return.
        const Watchdog watchdog(std::chrono::seconds(20));
        GridLineInput in;
        in.grid = grid;
        in.pixelsPerBar = pixelsPerBar;
        in.beatsPerBar = beatsPerBar;
        in.offsetX = offset;
        in.timelineLeft = 190.0;
        in.windowWidth = 800.0;
        const GridLines lines = computeGridLines(in);
        size_t count = 0;
        for (const std::vector<double>* level : {&lines.bars, &lines.beats, &lines.subBeats, &lines.subSubBeats}) {
            for (const double x : *level)
                QVERIFY2(x >= 190.0 && x < 785.0, qPrintable(QString::number(x)));
            // The limit holds for the four levels together and not for each one by itself.
            count += level->size();
        }
        QVERIFY2(count <= size_t(maximumDrawnSteps), qPrintable(QString::number(count)));
        QVERIFY(lines.barNumbers.size() <= lines.bars.size());
    }

    // The first position found is where the search begins and need not be visible: bar 16 lies at
    // 15 x 9 + 190 - 180 = 145, left of the timeline.
    void coarseGridStartsOnAMultipleOfTheBeats()
    {
        GridLineInput in;
        in.grid = visibility(false, false, false, false, false, false); // every 8 bars
        in.pixelsPerBar = 9.0;
        in.beatsPerBar = 3;
        in.offsetX = 9.0 * 20.0; // bar 21 at the left end
        in.timelineLeft = 190.0;
        in.windowWidth = 1000.0;
        QCOMPARE(gridLineStepBars(in.grid, 3), 8.0);
        // floor(20 / 8) x 8 + 1 = 17; 16 is no multiple of 3, back to 16 (15 is).
        QCOMPARE(firstGridPosition(in), 16.0);
    }

    void midiAlphaKeys_data()
    {
        QTest::addColumn<int>("alpha");
        QTest::addColumn<int>("key");
        QTest::newRow("0 stays") << 0 << 0;
        // Alphas go up to the next multiple of 10, so that a faint but visible 1 does not become
        // 0. The top is cut: 251 would give 260 and becomes 255.
        QTest::newRow("1 -> 10") << 1 << 10;
        QTest::newRow("10 -> 10") << 10 << 10;
        QTest::newRow("36 -> 40") << 36 << 40;
        QTest::newRow("251 -> 255") << 251 << 255;
        QTest::newRow("255 -> 255") << 255 << 255;
    }
    void midiAlphaKeys()
    {
        QFETCH(int, alpha);
        QFETCH(int, key);
        QCOMPARE(midiAlphaKey(alpha), key);
    }

    // Where the still-visible part of a former picture lies after a zoom or scroll, along one
    // axis (the timeline from x = 60 to 785, or the track rows down to 485).
    void stretchedSpans_data()
    {
        QTest::addColumn<double>("formerEdge");
        QTest::addColumn<double>("formerScroll");
        QTest::addColumn<double>("edge");
        QTest::addColumn<double>("scroll");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("end");
        QTest::addColumn<QList<int>>("span"); // from, fromEnd, to, toEnd

        QTest::newRow("unchanged") << 60.0 << 0.0 << 60.0 << 0.0 << 1.0 << 785.0 << QList<int>{60, 785, 60, 785};
        // The left half (362 whole pixels) fills the timeline; its last pixel ends short of it.
        QTest::newRow("zoomed in twice") << 60.0 << 0.0 << 60.0 << 0.0 << 2.0 << 785.0 << QList<int>{60, 422, 60, 784};
        // The whole former timeline, 725 px, shrinks to 362.5 px; its end at 422.5 is rounded to
        // 423 and the rest of the timeline has no former picture.
        QTest::newRow("zoomed out by half")
            << 60.0 << 0.0 << 60.0 << 0.0 << 0.5 << 785.0 << QList<int>{60, 785, 60, 423};
        // The first 37 px have left the view, so the source starts at 97, and the target ends 37
        // px early at 748.
        QTest::newRow("scrolled by 37") << 60.0 << 0.0 << 60.0 << 37.0 << 1.0 << 785.0 << QList<int>{97, 785, 60, 748};
        // The rows move down by 221 - 160 = 61 px, so the last 61 px of the former picture no
        // longer fit: 485 - 61 = 424.
        QTest::newRow("rows below a taller lyrics row")
            << 160.0 << 40.0 << 221.0 << 40.0 << 1.0 << 485.0 << QList<int>{160, 424, 221, 485};
        // The new scroll of 60 is 60 / 1.5 = 40 in former pixels, which is the former scroll, so
        // the source starts at its edge. 325 / 1.5 leaves 216 whole source pixels, drawn 324 px
        // tall, from 160 to 484.
        QTest::newRow("rows taller and scrolled")
            << 160.0 << 40.0 << 160.0 << 60.0 << 1.5 << 485.0 << QList<int>{160, 376, 160, 484};
    }
    void stretchedSpans()
    {
        QFETCH(double, formerEdge);
        QFETCH(double, formerScroll);
        QFETCH(double, edge);
        QFETCH(double, scroll);
        QFETCH(double, scale);
        QFETCH(double, end);
        QFETCH(QList<int>, span);
        const AxisStretch stretch = stretchedSpan(formerEdge, formerScroll, edge, scroll, scale, end);
        QCOMPARE((QList<int>{stretch.from, stretch.fromEnd, stretch.to, stretch.toEnd}), span);
        QVERIFY(!stretch.isEmpty());
    }

    void stretchedSpanOutOfViewIsEmpty()
    {
        // Scrolled past everything the former picture showed; a zoom to nothing.
        QVERIFY(stretchedSpan(60.0, 0.0, 60.0, 2000.0, 1.0, 785.0).isEmpty());
        // A scale of 0 has no inverse, so no source position can be found and the span must come
        // out empty.
        QVERIFY(stretchedSpan(60.0, 0.0, 60.0, 0.0, 0.0, 785.0).isEmpty());
    }

    void markerRows()
    {
        // Overlapping extents go down a row; a row is reused once its last marker ended.
        const std::vector<std::pair<int, int>> extents{{0, 50}, {40, 60}, {55, 70}, {61, 80}, {71, 90}};
        // The third marker starts at 55, after row 0 ended at 50, and returns there; the fourth
        // starts at 61, before row 0 ends at 70, but row 1 ended at 60.
        QCOMPARE(assignMarkerRows(extents), (std::vector<int>{0, 1, 0, 1, 0}));
        // Markers that merely touch count as overlapping: a row is free when its last end is less
        // than the new start, not equal to it.
        QCOMPARE(assignMarkerRows({{0, 10}, {10, 20}}), (std::vector<int>{0, 1}));
    }
};

CADENZIO_TEST_MAIN(TestTimelineGeometry)
#include "tst_timelinegeometry.moc"
