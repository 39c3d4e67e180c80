#include "looperview/myqopenglwidget.h"

#include "app/midistatus.h"
#include "looperview/timelinegeometry.h"
#include "lyrics/chordsviewer.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/eventmarker.h"
#include "model/modelfixture.h"
#include "preferences/colorpalette.h"

#include "sheetlines.h"
#include "testmain.h"

#include <QImage>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace {

// A looper view on a fixture song, shown in an 800 x 400 window (under Xvfb with Mesa: an
// offscreen platform cannot host the OpenGL window). Header column 175 px, timeline from
// x 190; the ruler and one marker row put the first track's top at y 35.
// The view, able to draw one frame on request: the window's own repaint loop leaves in its
// back buffer whichever frame it drew last.
class TestView : public MyQOpenGLWidget {
public:
    using MyQOpenGLWidget::MyQOpenGLWidget;

    QImage render()
    {
        makeCurrent();
        paintGL();
        return grabFramebuffer();
    }
};

struct ViewFixture {
    ModelFixture model;
    std::unique_ptr<TestView> view = std::make_unique<TestView>(nullptr, 1);

    explicit ViewFixture(int width = 800, int height = 400)
    {
        view->song = &model.song;
        view->chains = &model.context.songChains;
        view->settings.midiNoteTransparency = false;
        view->resize(width, height);
    }

    bool show()
    {
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return false;
        view->applyTextSizes(MyQOpenGLWidget::TextSizes{}, model.context.songChains);
        view->updateGridVisibility();
        view->relayoutTracks();
        return true;
    }

    QImage frame() { return view->render(); }

    // A second view of the same song and settings that has drawn nothing yet: what it
    // draws owes nothing to what the first view kept between frames.
    std::unique_ptr<TestView> freshView() const
    {
        auto fresh = std::make_unique<TestView>(nullptr, 1);
        fresh->song = view->song;
        fresh->chains = view->chains;
        fresh->settings.midiNoteTransparency = view->settings.midiNoteTransparency;
        fresh->setChordsViewer(view->chordsViewer);
        fresh->showLyricsAndChords = view->showLyricsAndChords;
        fresh->resize(view->size());
        fresh->show();
        if (!QTest::qWaitForWindowExposed(fresh.get()))
            return nullptr;
        fresh->applyTextSizes(MyQOpenGLWidget::TextSizes{}, model.context.songChains);
        fresh->updateGridVisibility();
        fresh->relayoutTracks();
        return fresh;
    }
};

// Colours equal within antialiasing noise.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
           && std::abs(a.blue() - b.blue()) <= 8;
}

// A colour with alpha painted over another.
QColor over(QColor top, QColor bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

QString describe(QColor a, QColor b)
{
    return QStringLiteral("%1 instead of %2").arg(a.name(), b.name());
}

// How many pixels of the area are near the colour.
int countNear(const QImage& image, const QRect& area, QColor color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(image.pixelColor(x, y), color) ? 1 : 0;
    }
    return count;
}

// A record loop of MIDI notes: (note, bar, length in bars) at velocity 60.
struct PlacedNote {
    int note;
    float bar;
    float length;
};
Loop* addNotesLoop(Track* track, double start, double end, std::initializer_list<PlacedNote> notes)
{
    Loop* loop = track->addLoop("K", "k", start, end, Loop::recordLoop, addedByTheView);
    for (const PlacedNote& placed : notes) {
        MidiEvent* event = ModelFixture::noteEvent(MidiStatus::noteOn, placed.note, placed.bar);
        event->velocity = 60.0f;
        event->noteLengthBar = event->quantizedLengthBar = placed.length;
        loop->midiEvents.push_back(event);
        track->widenNoteRange(placed.note);
    }
    return loop;
}

// An automation loop over bars 1 .. 3 of the track with one green curve rising from 0 to 1.
AutomationLoop* addRisingCurveLoop(Track* track)
{
    auto* loop =
        static_cast<AutomationLoop*>(track->addLoop("A", "auto", 1.0, 3.0, Loop::automationLoop, addedByTheView));
    AutomationCurve* curve = loop->addCurve("Volume", ModelFixture::chainTarget("Synth", 1));
    curve->curveColor = QColor(20, 200, 40);
    curve->setPoint(0.0, 0.0);
    curve->setPoint(1.0, 1.0);
    return loop;
}

// The largest difference of a colour channel between two images over an area.
int largestDifference(const QImage& a, const QImage& b, const QRect& area)
{
    int largest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max(
                {largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
        }
    }
    return largest;
}

// The edits of editsShowInTheNextFrame, each through the model's own writer.
enum class Edit { samplesWritten, noteAdded, curvePointAdded, lyricsChanged, loopRenamed, markerMoved, loopLocked };

// A song with everything the view keeps between frames: a loop with audio in its first
// half (Voice), a loop of notes (Keys), an automation curve (Synth), a marker and the
// lyrics row.
struct KeptPicturesSong {
    explicit KeptPicturesSong(ViewFixture& fixture)
    {
        ModelFixture& model = fixture.model;
        audio = model.addChain("Voice")->track->addLoop("V", "v", 1.0, 3.0, Loop::recordLoop, addedByTheView);
        for (int32_t i = 0; i < audio->bufs.numSamples / 2; ++i) {
            audio->bufs.channels[0][i] = (i % 2 == 0) ? 0.5f : -0.5f;
            audio->bufs.channels[1][i] = 0.25f;
        }
        audio->hasAudio = true;
        notes = addNotesLoop(model.addChain("Keys")->track, 1.0, 3.0, {{60, 1.0f, 0.5f}, {64, 1.5f, 0.25f}});
        auto* automation = static_cast<AutomationLoop*>(
            model.addChain("Synth")->track->addLoop("A", "auto", 1.0, 3.0, Loop::automationLoop, addedByTheView));
        curve = automation->addCurve("Volume", ModelFixture::chainTarget("Synth", 1));
        curve->curveColor = QColor(20, 200, 40);
        curve->setPoint(0.0, 0.0);
        curve->setPoint(1.0, 0.2);
        marker = model.song.addMarker("Intro", EventMarker::stopMarker, 2.0, true);
        marker->showMarkerName = true;
        sheet.document.setPlainText(QStringLiteral("C\nla"));
        sheet.pointSize = 4.0f;
        setSheetLine(sheet, 0, LineChords, 1.0, 5.0, {sheetToken(QStringLiteral("C"), 3.0f)});
        setSheetLine(sheet, 1, LineLyrics, 1.0, 5.0, {sheetToken(QStringLiteral("la"), 2.0f)});
        fixture.view->setChordsViewer(&sheet);
        fixture.view->showLyricsAndChords = true;
    }

    void apply(Edit edit)
    {
        switch (edit) {
        case Edit::samplesWritten: {
            const int32_t half = audio->bufs.numSamples / 2;
            for (int32_t i = half; i < audio->bufs.numSamples; ++i)
                audio->bufs.channels[0][i] = audio->bufs.channels[1][i] = 0.8f;
            audio->invalidatePeaks(half, audio->bufs.numSamples - half);
            break;
        }
        case Edit::noteAdded: {
            MidiEvent* event = ModelFixture::noteEvent(MidiStatus::noteOn, 62, 2.5f);
            event->noteLengthBar = event->quantizedLengthBar = 0.4f;
            notes->appendMidiEvent(event);
            break;
        }
        case Edit::curvePointAdded:
            curve->setPoint(0.5, 1.0);
            break;
        case Edit::lyricsChanged:
            setSheetLine(sheet, 0, LineChords, 1.0, 5.0, {sheetToken(QStringLiteral("C"), 4.0f)});
            setSheetLine(sheet, 1, LineLyrics, 1.0, 5.0, {sheetToken(QStringLiteral("la"), 3.5f)});
            break;
        case Edit::loopRenamed:
            notes->rename(QStringLiteral("Chorus keys"), false);
            break;
        case Edit::markerMoved:
            marker->markerBar = 5.0;
            marker->updateTicks();
            break;
        case Edit::loopLocked:
            audio->setLockedState(Loop::fullyLocked, {});
            break;
        }
    }

    ChordsViewer sheet;
    Loop* audio = nullptr;
    Loop* notes = nullptr;
    AutomationCurve* curve = nullptr;
    EventMarker* marker = nullptr;
};

#define QVERIFY_COLOR(actual, expected) QVERIFY2(near(actual, expected), qPrintable(describe(actual, expected)))

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestMyQOpenGLWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void constructionAsksForItsSurface()
    {
        MyQOpenGLWidget view(nullptr, 2);
        QCOMPARE(view.swapInterval, 2);
        // Samples only in the still picture's layer, none in the window.
        QCOMPARE(view.format().samples(), 0);
        QCOMPARE(MyQOpenGLWidget::pictureSamples, 4);
        QCOMPARE(view.format().swapInterval(), 2);
        QCOMPARE(view.format().profile(), QSurfaceFormat::CoreProfile);
        QCOMPARE(view.format().majorVersion(), 3);
        QCOMPARE(view.format().minorVersion(), 3);
        QCOMPARE(view.format().alphaBufferSize(), 8);
        QCOMPARE(QSurfaceFormat::defaultFormat().samples(), 0);
        QCOMPARE(view.backgroundBrush.color(), colorPalette.color(QStringLiteral("Looper View Background")));
        QCOMPARE(view.recordLoopPen.color(), colorPalette.color(QStringLiteral("Record Loop")));
        QCOMPARE(view.playLoopPen.width(), 3);
    }

    void frameRateDividerSetsTheSwapInterval()
    {
        ViewFixture fixture;
        fixture.model.song.screenRefreshRate = 144.0;
        QCOMPARE(fixture.view->setFrameRateDivider(60.0), 48.0);
        QCOMPARE(fixture.view->swapInterval, 3);
        QCOMPARE(fixture.view->format().swapInterval(), 3);
        QCOMPARE(fixture.model.song.refreshRate, 48.0);
        QCOMPARE(fixture.view->setFrameRateDivider(0.0), 144.0);
        QCOMPARE(fixture.view->swapInterval, 1);
    }

    void textSizesSetHeaderAndMarkers()
    {
        ViewFixture fixture;
        fixture.model.addChain("Bass");
        MyQOpenGLWidget::TextSizes sizes;
        sizes.markerName = 18.0f;
        fixture.view->applyTextSizes(sizes, fixture.model.context.songChains);
        QCOMPARE(fixture.view->headerWidth, 175);
        QCOMPARE(fixture.view->timelineLeft, 190.0f);
        QCOMPARE(fixture.view->markerFontPixelSize, 22);
        QCOMPARE(fixture.view->markerSmallSymbolSize, 14);
        QCOMPARE(fixture.view->markerAreaHeight, 26);
        QCOMPARE(fixture.view->laneGap, 11);
        fixture.model.addChain(QString(200, QLatin1Char('W')));
        fixture.view->applyTextSizes(sizes, fixture.model.context.songChains);
        QCOMPARE(fixture.view->headerWidth, 275);
        QCOMPARE(fixture.view->timelineLeft, 290.0f);
    }

    void fitModeStopsAtThirtyPixelLanes()
    {
        ViewFixture fixture;
        for (int i = 0; i < 20; ++i)
            fixture.model.addChain(QStringLiteral("Track %1").arg(i));
        QVERIFY(fixture.show());
        fixture.view->verticalZoomAt(1, false, QPointF(400, 200));
        // (400 - 20 - 15 - 15) / 20 = 17.5 lanes: raised to 30, and fit mode ends.
        QCOMPARE(fixture.view->rowHeightF, 30.0f);
        QCOMPARE(fixture.view->chainHeight, 30);
        QCOMPARE(fixture.view->zoomMode, 0);
        QCOMPARE(fixture.view->totalRowsHeight, 600.0f);
    }

    // Chains hidden from the view take no lane: fit mode shares the height among the others.
    void hiddenChainsTakeNoLane()
    {
        ViewFixture fixture;
        for (int i = 0; i < 4; ++i)
            fixture.model.addChain(QStringLiteral("Track %1").arg(i))->visibleInLooperView = i % 2 == 0;
        QVERIFY(fixture.show());
        fixture.view->verticalZoomAt(1, false, QPointF(400, 200));
        // (400 - 20 - 15 - 15) / 2 shown lanes.
        QCOMPARE(fixture.view->rowHeightF, 175.0f);
    }

    void fitModeTogglesBackToTheManualHeight()
    {
        ViewFixture fixture;
        fixture.model.addChain("Drums");
        fixture.model.addChain("Bass");
        QVERIFY(fixture.show());
        fixture.view->verticalZoomAt(2, false, QPointF(400, 200));
        QCOMPARE(fixture.view->rowHeightF, float(75.0 * 1.15));
        fixture.view->verticalZoomAt(1, false, QPointF(400, 200));
        QCOMPARE(fixture.view->zoomMode, 1);
        QCOMPARE(fixture.view->rowHeightF, (400.0f - 20 - 15 - 15) / 2);
        fixture.view->verticalZoomAt(1, false, QPointF(400, 200));
        QCOMPARE(fixture.view->zoomMode, 0);
        QCOMPARE(fixture.view->rowHeightF, float(75.0 * 1.15));
    }

    void verticalZoomInStopsAtAThousand()
    {
        ViewFixture fixture;
        fixture.model.addChain("Drums");
        QVERIFY(fixture.show());
        fixture.view->rowHeightF = 999.0f;
        fixture.view->verticalZoomAt(2, false, QPointF(400, 200));
        QCOMPARE(fixture.view->rowHeightF, float(999.0 * 1.15));
        fixture.view->rowHeightF = 1000.0f;
        fixture.view->verticalZoomAt(2, false, QPointF(400, 200));
        QCOMPARE(fixture.view->rowHeightF, 1000.0f);
    }

    void lyricsZoomOverTheRuler()
    {
        ViewFixture fixture;
        fixture.view->showLyricsAndChords = true;
        fixture.model.song.lyricsZoomFactor = 5.9f;
        fixture.view->updateTracksTop();
        fixture.view->verticalZoomAt(2, true, QPointF(400, 10));
        QCOMPARE(fixture.model.song.lyricsZoomFactor, 6.608f);
        QCOMPARE(fixture.view->rowHeightF, 75.0f); // the lanes stay as they are
        fixture.view->zoomLyrics(2);
        QCOMPARE(fixture.model.song.lyricsZoomFactor, 6.608f);
    }

    void horizontalZoomAroundThePlayHead()
    {
        ViewFixture fixture;
        fixture.model.addChain("Drums");
        QVERIFY(fixture.show());
        fixture.model.song.tick = 32.0; // bar 9, at x 190 + 640 while unscrolled
        fixture.view->horizontalZoom(1.06f, false);
        QCOMPARE(fixture.model.song.nbOfPixelForBar, 84.0);
        // Bar 9 stays under x 830: (9 - 1) x 84 - 830 + 190 = 32.
        QCOMPARE(fixture.model.song.horizontalScrollOffset, 32.0);
        QCOMPARE(fixture.view->smoothedOffsetX, 32.0);
        QCOMPARE(fixture.model.song.displayTick, 32.0);
        fixture.model.song.nbOfPixelForBar = 8.0;
        fixture.view->updateGridVisibility();
        fixture.view->horizontalZoom(0.5f, false);
        QCOMPARE(fixture.model.song.nbOfPixelForBar, 5.0);
        // Bar 9 was at 8 x 8 + 190 - 32 = 222 and stays there: 8 x 5 - 222 + 190 = 8.
        QCOMPARE(fixture.model.song.horizontalScrollOffset, 8.0);
    }

    void showFullSongNeverGivesAZeroZoom_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("pixelsPerBar");
        QTest::newRow("1000 px, 9 bars, following") << 1000 << 78.0;
        QTest::newRow("narrow: the 5 px minimum") << 240 << 5.0;
        QTest::newRow("no timeline: the zoom stays") << 210 << 80.0;
    }
    void showFullSongNeverGivesAZeroZoom()
    {
        QFETCH(int, width);
        QFETCH(double, pixelsPerBar);
        ViewFixture fixture(width, 300);
        Track* track = fixture.model.addChain("Drums")->track;
        ModelFixture::addRampLoop(track, "verse", 1.0, 9.0);
        QVERIFY(fixture.show());
        fixture.model.song.horizontalScrollOffset = 300.0;
        fixture.view->showFullSong();
        QCOMPARE(fixture.model.song.nbOfPixelForBar, pixelsPerBar);
        QVERIFY(fixture.model.song.nbOfPixelForBar >= minimumPixelsPerBar);
    }

    void onlyChainIsTheSelectedTrack()
    {
        ViewFixture fixture;
        FxChain* only = fixture.model.addChain("Drums");
        QVERIFY(fixture.show());
        fixture.frame();
        QCOMPARE(fixture.view->selectedChain, only);
        QVERIFY(only->selected);
    }

    void selectingAnotherTrack()
    {
        ViewFixture fixture;
        FxChain* drums = fixture.model.addChain("Drums");
        FxChain* bass = fixture.model.addChain("Bass");
        fixture.view->selectChain(drums);
        fixture.view->repaintRequested = false;
        fixture.view->selectChain(bass);
        QVERIFY(!drums->selected);
        QVERIFY(bass->selected);
        QCOMPARE(fixture.view->getSelectedChain(), bass);
        fixture.view->repaintRequested = false;
        fixture.view->selectChain(bass);
        QVERIFY(bass->selected);
        QVERIFY(fixture.view->repaintRequested);
    }

    void playHeadColumn()
    {
        ViewFixture fixture;
        fixture.model.addChain("Drums");
        QVERIFY(fixture.show());
        fixture.model.song.tick = 8.0; // bar 3: x = 2 x 80 + 190 = 350
        const QImage image = fixture.frame();
        QCOMPARE(fixture.view->playheadX(), 350);
        const QColor playhead = colorPalette.color(QStringLiteral("Playhead Position"));
        QVERIFY_COLOR(image.pixelColor(350, 80), playhead);
        QVERIFY_COLOR(image.pixelColor(349, 80), playhead);
        QVERIFY(!near(image.pixelColor(356, 80), playhead));
    }

    // The song's position far past any song (setBar 1e38 with the song stopped) and scroll
    // offsets and zooms that are not numbers (a command, a song file, a goto marker to NaN
    // while playing): the view follows no farther than the last bar it reaches, keeps its
    // offsets finite and draws its frames, the play head a quarter into the timeline. The
    // grid's loop once never passed the right end of a window scrolled that far.
    void farPositionsAndNaNOffsetsStayWithinReach()
    {
        constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
        ViewFixture fixture;
        fixture.model.addChain("Drums");
        QVERIFY(fixture.show());
        Song& song = fixture.model.song;
        song.tick = 1e38;
        fixture.view->initDisplayOffsetX(); // as the window does after the play head moved
        // The last bar within reach at (50000 - 1) x 80 px, a quarter of the 610 px timeline
        // (152.5 px) right of the window's left end.
        const double farthest = (maximumViewBar - 1.0) * 80.0;
        QCOMPARE(fixture.view->displayOffsetX(), farthest - 152.5);
        const QImage image = fixture.frame();
        QCOMPARE(fixture.view->playheadX(), 190 + 153);
        const QColor playhead = colorPalette.color(QStringLiteral("Playhead Position"));
        QVERIFY_COLOR(image.pixelColor(343, 80), playhead);
        QVERIFY(std::isfinite(song.displayTick));

        const double shown = fixture.view->displayOffsetX();
        fixture.view->setDisplayOffsetX(notANumber);
        QCOMPARE(fixture.view->displayOffsetX(), shown);
        // As a song file may hold them: the next frame starts at bar 1 at a new song's zoom.
        song.horizontalScrollOffset = notANumber;
        song.nbOfPixelForBar = notANumber;
        song.tick = 8.0;
        fixture.frame();
        QCOMPARE(song.horizontalScrollOffset, 0.0);
        QCOMPARE(song.nbOfPixelForBar, 80.0);
        QCOMPARE(fixture.view->playheadX(), 350);

        song.running = true;
        song.tick = notANumber;
        for (int64_t frame = 1; frame <= 10; ++frame)
            fixture.view->frameTick(frame * 16'000'000);
        fixture.frame();
        song.running = false;
        // The play head glides from bar 1 between the engine's positions (each taken for 0).
        QVERIFY2(std::abs(song.displayTick) < 1.0, qPrintable(QString::number(song.displayTick)));
        QCOMPARE(fixture.view->displayOffsetX(), 0.0);
        QVERIFY2(fixture.view->playheadX() >= 190 && fixture.view->playheadX() < 210,
                 qPrintable(QString::number(fixture.view->playheadX())));
    }

    void mutedTrackIsFilled()
    {
        ViewFixture fixture;
        FxChain* muted = fixture.model.addChain("Drums");
        fixture.model.addChain("Bass");
        muted->Active = false;
        QVERIFY(fixture.show());
        const QImage image = fixture.frame();
        // Between two beat lines (190, 210), in the first row (35 .. 110) and the second.
        const QColor background = colorPalette.color(QStringLiteral("Looper View Background"));
        QVERIFY_COLOR(image.pixelColor(200, 70), over(colorPalette.color(QStringLiteral("Muted Track")), background));
        QVERIFY_COLOR(image.pixelColor(200, 145), background);
    }

    void selectedLoopHasASevenPixelOutline()
    {
        ViewFixture fixture;
        Track* track = fixture.model.addChain("Drums")->track;
        Loop* selected = track->addLoop("A", "a", 1.0, 3.0, Loop::recordLoop, addedByTheView);
        Loop* plain = track->addLoop("B", "b", 4.0, 6.0, Loop::recordLoop, addedByTheView);
        selected->selected = true;
        QVERIFY(fixture.show());
        const QImage image = fixture.frame();
        // The top edge lies at 35 + 11 (the lane gap with the names inside the loops) = 46:
        // 2 px inside it the 7 px pen still draws, the 3 px pen does not.
        const QColor record = colorPalette.color(QStringLiteral("Record Loop"));
        const int selectedMiddle = 190 + 120;
        const int plainMiddle = 190 + 3 * 80 + 120;
        QCOMPARE(plain->displayRow, 0);
        QVERIFY_COLOR(image.pixelColor(selectedMiddle, 48), record);
        QVERIFY(!near(image.pixelColor(plainMiddle, 48), record));
        QVERIFY_COLOR(image.pixelColor(plainMiddle, 46), record);
    }

    void tempoMarkerShowsItsTempo()
    {
        ViewFixture fixture;
        fixture.model.addChain("Drums");
        EventMarker* marker = fixture.model.song.addMarker("Faster", EventMarker::changeTempoMarker, 3.0, true);
        marker->value2 = 120.0;
        marker->showMarkerName = true;
        QVERIFY(fixture.show());
        int left = 0;
        int right = 0;
        fixture.view->markerExtent(marker, left, right);
        QVERIFY(right > 350 + 5 + 20); // the symbol and the text "120 BPM"
        // A destination before the bar widens the extent to the left, one after it to the right.
        marker->destinationBar = 1.0;
        fixture.view->markerExtent(marker, left, right);
        QCOMPARE(left, 190 - 5);
        marker->destinationBar = 12.0;
        fixture.view->markerExtent(marker, left, right);
        QCOMPARE(left, 350 - 5);
        QCOMPARE(right, 190 + 11 * 80 + 5);
        fixture.view->layoutMarkerRows();
        const QImage image = fixture.frame();
        QVERIFY(!marker->showMarkerName);
        // The marker's filled square at x 350 in the marker row (y 1 .. 12).
        QVERIFY_COLOR(image.pixelColor(350, 6), marker->color);
    }

    void markerRowsStackOverlappingMarkers()
    {
        ViewFixture fixture;
        Song& song = fixture.model.song;
        EventMarker* first = song.addMarker("Intro", EventMarker::stopMarker, 3.0, true);
        EventMarker* second = song.addMarker("Verse", EventMarker::stopMarker, 3.1, true);
        EventMarker* far = song.addMarker("Bridge", EventMarker::stopMarker, 9.0, true);
        EventMarker* hidden = song.addMarker("internal", EventMarker::temporaryEndResumeMarker, 3.0, true);
        for (EventMarker* marker : {first, second, far})
            marker->showMarkerName = true;
        hidden->active = false;
        QVERIFY(fixture.show());
        fixture.view->layoutMarkerRows();
        QCOMPARE(first->rulerRow, 0);
        QCOMPARE(second->rulerRow, 1);
        QCOMPARE(far->rulerRow, 0);
        QCOMPARE(hidden->rulerRow, 0);
        // Folded until the area is expanded: one row.
        QCOMPARE(fixture.view->markerAreaHeight, 15);
        fixture.view->markerAreaExpanded = true;
        fixture.view->layoutMarkerRows();
        QCOMPARE(fixture.view->markerAreaHeight, 2 * 15);
    }

    // The rows are laid out in the ruler's order (a goto at its destination) while the
    // song's list keeps its order by bar, which the block and the goto search rely on.
    void markerRowsLeaveTheSongsOrder()
    {
        ViewFixture fixture;
        Song& song = fixture.model.song;
        EventMarker* stop = song.addMarker("Stop", EventMarker::stopMarker, 5.0, true);
        EventMarker* jump = song.addMarker("Back", EventMarker::gotoMarker, 9.0, true);
        jump->setDestinationBar(2.0);
        QVERIFY(fixture.show());
        fixture.view->layoutMarkerRows();
        QCOMPARE(song.markers, (std::vector<EventMarker*>{stop, jump}));
    }

    // Translucent notes of one colour blend once where they overlap.
    void midiNotesBlendOnceInTheirColourBatch()
    {
        ViewFixture fixture;
        fixture.view->settings.midiNoteTransparency = true;
        Track* track = fixture.model.addChain("Keys")->track;
        // Two notes of one pitch overlapping over bars 1.25 .. 1.5 (x 210 .. 230), one far up.
        addNotesLoop(track, 1.0, 3.0, {{60, 1.0f, 0.5f}, {60, 1.25f, 0.5f}, {72, 2.0f, 0.25f}});
        QVERIFY(fixture.show());
        const QImage image = fixture.frame();
        // Lane top 35, gap 11, inner height 60: centre 76; 3.5 px per semitone about note 66.
        QCOMPARE(fixture.view->rowInnerHeight, 60.0f);
        const int y = 35 + 11 + 30 + 21;
        QColor note = colorPalette.color(QStringLiteral("MIDI Note Event"));
        note.setAlpha(midiAlphaKey((60 + 20) * 255 / 147));
        const QColor lane = image.pixelColor(200, y - 12);
        QVERIFY_COLOR(image.pixelColor(200, y), over(note, lane));
        QVERIFY_COLOR(image.pixelColor(220, y), over(note, lane));
        QVERIFY_COLOR(image.pixelColor(240, y), over(note, lane));
        QVERIFY_COLOR(image.pixelColor(260, y), lane);
    }

    void aNoteWrapsToTheStartOfALoopThatGoesBack_data()
    {
        QTest::addColumn<double>("gotoBar");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("a goto at the loop's end") << 5.0 << true << true;
        QTest::newRow("a goto switched off") << 5.0 << false << false;
        QTest::newRow("a goto elsewhere") << 6.0 << true << false;
    }

    // A note a play loop's pass holds past its end goes on at the start of the loop when a
    // goto marker at the loop's end sends it back, and is drawn there too.
    void aNoteWrapsToTheStartOfALoopThatGoesBack()
    {
        QFETCH(double, gotoBar);
        QFETCH(bool, active);
        QFETCH(bool, wraps);
        ViewFixture fixture;
        fixture.view->settings.midiNoteTransparency = false;
        EventMarker* back = fixture.model.song.addMarker("Back", EventMarker::gotoMarker, gotoBar, true);
        back->setDestinationBar(3.0);
        back->active = active;
        Track* track = fixture.model.addChain("Keys")->track;
        // Note 60 over bars 1.75 .. 2.25 of the record loop over bars 1 .. 2, played twice over
        // bars 3 .. 5 (x 350 .. 510): in the first pass over x 410 .. 450, what lies past a
        // pass's end over x 350 .. 370.
        Loop* record = addNotesLoop(track, 1.0, 2.0, {{60, 1.75f, 0.5f}, {72, 1.25f, 0.25f}});
        Loop* play = track->addLoop("P", "p", 3.0, 5.0, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        QVERIFY(fixture.show());
        const QImage image = fixture.frame();
        const int y = 35 + 11 + 30 + 21;
        const QColor note = colorPalette.color(QStringLiteral("MIDI Note Event"));
        QVERIFY_COLOR(image.pixelColor(430, y), note);
        QCOMPARE(near(image.pixelColor(360, y), note), wraps);
    }

    // The first channel in the state colour, the second lighter over it; the half height is
    // the peak over the full scale times the inner height.
    void waveformColumnsShowBothChannels()
    {
        ViewFixture fixture;
        fixture.view->settings.audioInputDisplay = 0;
        Track* track = fixture.model.addChain("Voice")->track;
        Loop* loop = track->addLoop("V", "v", 1.0, 3.0, Loop::recordLoop, addedByTheView);
        // The first half: left 0.5, right 0.25 (x 190 .. 270); the second half silent.
        for (int32_t i = 0; i < loop->bufs.numSamples / 2; ++i) {
            loop->bufs.channels[0][i] = (i % 2 == 0) ? 0.5f : -0.5f;
            loop->bufs.channels[1][i] = 0.25f;
        }
        loop->hasAudio = true;
        QVERIFY(fixture.show());
        const QImage image = fixture.frame();
        // Centre 76; scale 60 / 2: the left reaches 15 px, the right 7.5 px from the centre.
        const QColor record = colorPalette.color(QStringLiteral("Record Loop"));
        const QColor lighter = record.darker(50);
        const QColor lane = image.pixelColor(250, 76 - 22);
        QVERIFY_COLOR(image.pixelColor(250, 76 - 3), lighter);
        QVERIFY_COLOR(image.pixelColor(250, 76 + 5), lighter);
        QVERIFY_COLOR(image.pixelColor(250, 76 - 12), record);
        QVERIFY_COLOR(image.pixelColor(250, 76 + 12), record);
        QVERIFY_COLOR(image.pixelColor(250, 76 - 19), lane);
        QVERIFY(!near(lane, record));
        // Silence: no column of either channel.
        QCOMPARE(countNear(image, QRect(280, 70, 50, 1), record), 0);
        QCOMPARE(countNear(image, QRect(280, 70, 50, 1), lighter), 0);
        // The stale peak-cache entries the columns read were computed and stored.
        QCOMPARE(loop->peakCaches[0].at(0), 0.5f);
        QCOMPARE(loop->peakCaches[1].at(0), 0.25f);
    }

    // An automation curve rising over the loop: its colour on the rising diagonal, none on
    // the falling one.
    void automationCurveFollowsItsPoints()
    {
        ViewFixture fixture;
        Track* track = fixture.model.addChain("Synth")->track;
        AutomationLoop* loop = addRisingCurveLoop(track);
        const AutomationCurve* curve = loop->curves.front();
        QVERIFY(fixture.show());
        const QImage image = fixture.frame();
        // Curve area: top 35 + 11 + 16 = 62, height 60 - 32 = 28; x 190 .. 350.
        const int top = 62;
        const int bottom = top + 28;
        const QColor color = curve->curveColor;
        QVERIFY_COLOR(image.pixelColor(270, (top + bottom) / 2), color);
        QVERIFY_COLOR(image.pixelColor(190 + 40, bottom - 7), color);
        QVERIFY(!near(image.pixelColor(190 + 40, top + 7), color));
        loop->setActive(false);
        const QImage inactive = fixture.frame();
        QVERIFY_COLOR(inactive.pixelColor(270, (top + bottom) / 2),
                      colorPalette.color(QStringLiteral("Automation Loop - Inactive")));
    }

    // The window has no samples, the still picture has: a sloped curve's edges blend into
    // the lane (pixels between the two colours), and the play head drawn over the picture
    // on the window stays a solid column.
    void stillPictureKeepsItsSamples()
    {
        ViewFixture fixture;
        Track* track = fixture.model.addChain("Synth")->track;
        const AutomationCurve* curve = addRisingCurveLoop(track)->curves.front();
        fixture.model.song.tick = 10.0; // bar 3.5: x = 2.5 x 80 + 190 = 390, beside the loop
        QVERIFY(fixture.show());
        QCOMPARE(fixture.view->format().samples(), 0);
        const QImage image = fixture.frame();
        // The curve's area (top 62, 28 high) right of the label, the lane's colour above the
        // curve's start.
        const QColor lane = image.pixelColor(240, 64);
        QVERIFY(!near(lane, curve->curveColor));
        int blended = 0;
        for (int y = 63; y < 89; ++y) {
            for (int x = 230; x < 340; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                blended += !near(pixel, lane) && !near(pixel, curve->curveColor) ? 1 : 0;
            }
        }
        QVERIFY2(blended >= 40, qPrintable(QString::number(blended)));
        const QColor playhead = colorPalette.color(QStringLiteral("Playhead Position"));
        for (const int y : {40, 80, 100})
            QVERIFY_COLOR(image.pixelColor(390, y), playhead);
    }

    // The lyrics row over the tracks: the chords and the lyrics at their bars, in their pens.
    void lyricsRowShowsChordsAndLyricsAtTheirBars()
    {
        ViewFixture fixture(800, 500);
        fixture.model.addChain("Voice");
        ChordsViewer sheet;
        sheet.document.setPlainText(QStringLiteral("C\nla"));
        sheet.pointSize = 4.0f; // 16 points at 80 px per bar
        setSheetLine(sheet, 0, LineChords, 1.0, 5.0, {sheetToken(QStringLiteral("C"), 3.0f)});
        setSheetLine(sheet, 1, LineLyrics, 1.0, 5.0, {sheetToken(QStringLiteral("la"), 2.0f)});
        fixture.view->setChordsViewer(&sheet);
        fixture.view->showLyricsAndChords = true;
        QVERIFY(fixture.show());
        fixture.frame();
        const QImage image = fixture.frame();
        const int rowTop = fixture.view->rulerHeight + fixture.view->markerAreaHeight;
        const int rowBottom = rowTop + int(fixture.view->lyricsRowHeight);
        QVERIFY(fixture.view->tracksTop >= rowBottom);
        const QColor chords = colorPalette.color(QStringLiteral("Chords Text"));
        const QColor lyrics = colorPalette.color(QStringLiteral("Lyrics Text"));
        const auto inColumns = [&](int from, int to, QColor color) {
            return countNear(image, QRect(from, rowTop + 2, to - from, rowBottom - rowTop - 4), color);
        };
        // Bar 2 at x 270, bar 3 at x 350.
        QVERIFY(inColumns(270, 300, lyrics) > 5);
        QCOMPARE(inColumns(195, 265, lyrics), 0);
        QVERIFY(inColumns(350, 380, chords) > 5);
        QCOMPARE(inColumns(195, 345, chords), 0);
    }

    // The lyrics row shows every chord and word apart: no chord or word reaches the next
    // one of its line or the next line, the chords stand above the words, and all of them
    // inside the row, at the default zoom and sheet size, zoomed in and out, and with the
    // sheet's text scaled up.
    void lyricsRowTextsNeverOverlap_data()
    {
        QTest::addColumn<double>("pixelsPerBar");
        QTest::addColumn<double>("textScale");
        QTest::newRow("default zoom") << 80.0 << 1.0;
        QTest::newRow("zoomed out") << 20.0 << 1.0;
        QTest::newRow("zoomed in") << 300.0 << 1.0;
        QTest::newRow("larger text") << 80.0 << 2.5;
    }
    void lyricsRowTextsNeverOverlap()
    {
        QFETCH(double, pixelsPerBar);
        QFETCH(double, textScale);
        ViewFixture fixture(1400, 500);
        fixture.model.addChain("Voice");
        fixture.model.song.nbOfPixelForBar = pixelsPerBar;
        ChordsViewer sheet;
        sheet.document.setPlainText(QStringLiteral("C G F C\nTwinkle, twinkle, little star,\nF C G7 C\nHow I wonder "
                                                   "what you are!"));
        sheet.textScale = textScale;
        const auto tokens = [](const QStringList& texts, float firstBar) {
            std::vector<LineToken> line;
            for (int i = 0; i < texts.size(); ++i)
                line.push_back(sheetToken(texts.at(i), firstBar + float(i)));
            return line;
        };
        setSheetLine(sheet, 0, LineChords, 1.0, 5.0, tokens({"C", "G", "F", "C"}, 1.0f));
        setSheetLine(sheet, 1, LineLyrics, 1.0, 5.0, tokens({"Twinkle,", "twinkle,", "little", "star,"}, 1.0f));
        setSheetLine(sheet, 2, LineChords, 5.0, 9.0, tokens({"F", "C", "G7", "C"}, 5.0f));
        setSheetLine(sheet, 3, LineLyrics, 5.0, 9.0, tokens({"How I", "wonder", "what you", "are!"}, 5.0f));
        fixture.view->setChordsViewer(&sheet);
        fixture.view->showLyricsAndChords = true;
        QVERIFY(fixture.show());
        fixture.frame();
        fixture.frame();
        const auto& boxes = fixture.view->drawnLyricsBoxes;
        QVERIFY2(boxes.size() >= 8, qPrintable(QString::number(boxes.size()))); // two lines at least
        const double rowTop = fixture.view->rulerHeight + fixture.view->markerAreaHeight;
        const double rowBottom = rowTop + fixture.view->lyricsRowHeight;
        QVERIFY(fixture.view->tracksTop >= rowBottom);
        QStringList faults;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const QRectF& box = boxes[i].box;
            if (box.top() < rowTop || box.bottom() > rowBottom)
                faults.append(QString("box %1 (%2..%3) outside the row (%4..%5)")
                                  .arg(i)
                                  .arg(box.top())
                                  .arg(box.bottom())
                                  .arg(rowTop)
                                  .arg(rowBottom));
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                if (box.intersects(boxes[j].box))
                    faults.append(QString("box %1 (%2..%3) overlaps box %4 (%5..%6)")
                                      .arg(i)
                                      .arg(box.left())
                                      .arg(box.right())
                                      .arg(j)
                                      .arg(boxes[j].box.left())
                                      .arg(boxes[j].box.right()));
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // A pending jam state blinks its caption: shown in the first half of each second, with
    // the outline inset by 3 px; gone in the second half, with the outline on the box.
    void pendingJamCaptionBlinks()
    {
        ViewFixture fixture;
        Track* track = fixture.model.addChain("Drums")->track;
        Loop* loop = track->addLoop("R", "r", 1.0, 5.0, Loop::recordLoop, addedByTheView);
        loop->cycleState = Loop::Idle;
        loop->nextCycleState = Loop::Resume;
        fixture.model.song.refreshRate = 60.0;
        QVERIFY(fixture.show());
        const QColor caption(222, 222, 222);
        const QColor record = colorPalette.color(QStringLiteral("Record Loop"));
        const QRect box(190 + 10, 46 + 10, 300, 40);
        fixture.view->jamBlinkFrame = 0;
        const QImage shown = fixture.frame();
        QVERIFY(countNear(shown, box, caption) > 10);
        // The inset outline: its top edge at y 49, the box's edge at 46 left bare.
        QVERIFY_COLOR(shown.pixelColor(250, 49), record);
        QVERIFY(!near(shown.pixelColor(250, 46), record));
        fixture.view->jamBlinkFrame = 40;
        const QImage hidden = fixture.frame();
        QCOMPARE(countNear(hidden, box, caption), 0);
        QVERIFY_COLOR(hidden.pixelColor(250, 46), record);
        QVERIFY(!near(hidden.pixelColor(250, 49), record));
    }

    // What the view keeps between frames (the still picture, the loops' pictures, the
    // labels' texts) follows every edit made through the model's writers: the frame after
    // the edit shows it, exactly as a view that never drew the song before shows it.
    void editsShowInTheNextFrame_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("samples written") << Edit::samplesWritten;
        QTest::newRow("note added") << Edit::noteAdded;
        QTest::newRow("curve point added") << Edit::curvePointAdded;
        QTest::newRow("lyrics changed") << Edit::lyricsChanged;
        QTest::newRow("loop renamed") << Edit::loopRenamed;
        QTest::newRow("marker moved") << Edit::markerMoved;
        QTest::newRow("loop locked") << Edit::loopLocked;
    }

    void editsShowInTheNextFrame()
    {
        QFETCH(Edit, edit);
        ViewFixture fixture(800, 500);
        KeptPicturesSong song(fixture);
        QVERIFY(fixture.show());
        // The frame clock draws the edit's frame, and none before it.
        const int64_t period = int64_t(fixture.view->framePeriodMs() * 1e6);
        int64_t now = 0;
        fixture.view->frameTick(now);
        fixture.frame();
        const QImage before = fixture.frame();
        QVERIFY(!fixture.view->frameTick(now += period));
        song.apply(edit);
        QVERIFY(fixture.view->frameTick(now += period));
        const QImage after = fixture.frame();
        const QRect whole(QPoint(0, 0), after.size());
        QVERIFY2(largestDifference(before, after, whole) > 40, "the edit changes the picture");
        const std::unique_ptr<TestView> fresh = fixture.freshView();
        QVERIFY(fresh);
        fresh->render();
        const QImage expected = fresh->render();
        QCOMPARE(expected.size(), after.size());
        QVERIFY(largestDifference(after, expected, whole) <= 2);
    }

    // Frames that only move the play head mend the window where the recent frames drew
    // over the still picture, reading the window's pixels back only until it has shown it
    // keeps its frames, and then now and then: after many of them the window shows what a
    // frame that copies the whole picture shows.
    void movingPlayheadMendsOnlyWhereItWas()
    {
        ViewFixture fixture(800, 500);
        KeptPicturesSong song(fixture);
        QVERIFY(fixture.show());
        fixture.frame();
        const uint64_t mendedBefore = fixture.view->mendedFrames;
        const uint64_t checksBefore = fixture.view->windowChecks;
        QImage mended;
        // 0.3 beats a frame: 6 px at 80 px per bar.
        constexpr int frames = 48;
        for (int i = 0; i < frames; ++i) {
            fixture.model.song.tick = fixture.model.song.displayTick = 2.0 + 0.3 * i;
            mended = fixture.frame();
        }
        QVERIFY(fixture.view->mendedFrames >= mendedBefore + frames - 4);
        const uint64_t checks = fixture.view->windowChecks - checksBefore;
        QVERIFY2(checks >= MyQOpenGLWidget::checksBeforeTrust
                     && checks <= MyQOpenGLWidget::checksBeforeTrust + frames / MyQOpenGLWidget::mendsBetweenChecks + 1,
                 qPrintable(QString::number(checks)));
        fixture.view->repaintRequested = true; // the whole picture drawn and copied
        const QImage whole = fixture.frame();
        QVERIFY(largestDifference(mended, whole, QRect(QPoint(0, 0), whole.size())) <= 2);
    }

    // Following the playing song, the view scrolls in even steps at most 30 times a second
    // (at 240 px per bar and 120 BPM the play head moves 120 px a second: steps of 4 px),
    // and the frames between scrolls mend only where the play head was (the window of the
    // software renderer keeps the last frame); after many of both, the window shows what a
    // frame that draws the whole picture shows.
    void followingViewScrollsInStepsAndMends()
    {
        ViewFixture fixture(800, 500);
        KeptPicturesSong song(fixture);
        QVERIFY(fixture.show());
        fixture.view->horizontalZoom(3.0f, false);
        Song& info = fixture.model.song;
        fixture.frame();
        fixture.frame(); // the lyrics row's height settled
        const int64_t period = int64_t(fixture.view->framePeriodMs() * 1e6);
        const uint64_t scrolledBefore = fixture.view->scrolledLayers;
        const uint64_t mendedBefore = fixture.view->mendedFrames;
        info.running = true;
        QImage shown;
        std::set<int> offsets;
        int64_t now = 0;
        // The view starts following once the play head is a quarter into the timeline (after
        // about 1.3 s); the first frames find the window keeping them.
        // Its last frame is one that mended.
        bool lastMended = false;
        for (int i = 0; i < 240 || !lastMended; ++i, now += period) {
            info.tick += info.currentTempo / 60.0 * double(period) / 1e9;
            if (!fixture.view->frameTick(now))
                continue;
            const uint64_t mendedSoFar = fixture.view->mendedFrames;
            shown = fixture.frame();
            lastMended = fixture.view->mendedFrames > mendedSoFar;
            const int offset = int(fixture.view->displayOffsetX());
            QVERIFY2(offset % 4 == 0, qPrintable(QString::number(offset)));
            offsets.insert(offset);
        }
        QVERIFY2(offsets.size() >= 10, qPrintable(QString::number(offsets.size())));
        const uint64_t scrolled = fixture.view->scrolledLayers - scrolledBefore;
        const uint64_t mended = fixture.view->mendedFrames - mendedBefore;
        QVERIFY2(scrolled >= 30 && mended >= 30 + scrolled / 2,
                 qPrintable(QStringLiteral("%1 scrolled, %2 mended").arg(scrolled).arg(mended)));
        // Stopped where the play head stands: the next frame draws all of the same picture.
        info.tick = info.displayTick;
        info.running = false;
        fixture.view->repaintRequested = true;
        const QImage whole = fixture.frame();
        QCOMPARE(int(fixture.view->displayOffsetX()), *offsets.rbegin());
        QVERIFY(largestDifference(shown, whole, QRect(QPoint(0, 0), whole.size())) <= 2);
    }

    // A scroll by a few pixels moves the still picture's timeline and draws only what came
    // into view, the timeline's left edge (where the labels of loops starting before it
    // stay) and what does not scroll: every frame shows what a view that never drew the song
    // shows at the same scroll (waveform, notes, curve, lyrics, marker, labels).
    void scrolledPicturesEqualWholeOnes_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("steps");
        QTest::newRow("right by 7") << 7 << 40;
        QTest::newRow("left by 5") << -5 << 30;
        QTest::newRow("right by 1") << 1 << 12;
    }
    void scrolledPicturesEqualWholeOnes()
    {
        QFETCH(int, step);
        QFETCH(int, steps);
        ViewFixture fixture(800, 500);
        KeptPicturesSong song(fixture);
        // A level curve: a sloped one's antialiased edge falls a sample apart at different
        // positions (the rasterizer rounds its vertices), whatever draws it.
        song.curve->setPoint(1.0, 0.0);
        QVERIFY(fixture.show());
        fixture.view->horizontalZoom(3.0f, false);
        // Scrolled left, the loops start at the timeline's left edge and run past it.
        fixture.view->setDisplayOffsetX(step < 0 ? 200.0 : 0.0);
        fixture.frame();
        fixture.frame(); // the lyrics row's height settled
        const uint64_t scrolledBefore = fixture.view->scrolledLayers;
        QImage scrolled;
        for (int i = 1; i <= steps; ++i) {
            fixture.view->setDisplayOffsetX(fixture.view->displayOffsetX() + step);
            scrolled = fixture.frame();
            if (i % 10 != 0 && i != steps)
                continue;
            const std::unique_ptr<TestView> fresh = fixture.freshView();
            QVERIFY(fresh);
            fresh->setDisplayOffsetX(fixture.view->displayOffsetX());
            fresh->render();
            const QImage expected = fresh->render();
            const int difference = largestDifference(scrolled, expected, QRect(QPoint(0, 0), expected.size()));
            QVERIFY2(difference <= 2, qPrintable(QStringLiteral("after %1 steps: %2").arg(i).arg(difference)));
        }
        QCOMPARE(fixture.view->scrolledLayers, scrolledBefore + steps);
    }

    // After a zoom a drawing of the whole picture (here without a layer, as where the
    // context makes no framebuffers) makes loop pictures for a while and shows the rest
    // stretched from their former zoom; the frame clock asks for frames until every picture
    // is made again, and the last shows what a view that never drew the song shows.
    void stretchedPicturesAreMadeAgain()
    {
        ViewFixture fixture(800, 500);
        KeptPicturesSong song(fixture);
        fixture.view->frameLayering = false;
        QVERIFY(fixture.show());
        fixture.view->pictureBudgetNs = 0; // one picture a drawing
        const int64_t period = int64_t(fixture.view->framePeriodMs() * 1e6);
        int64_t now = 0;
        fixture.view->frameTick(now);
        fixture.frame();
        fixture.frame(); // the lyrics row's height settled
        const uint64_t stretchedBefore = fixture.view->stretchedPictures;
        fixture.view->horizontalZoom(1.5f, false);
        QVERIFY(fixture.view->frameTick(now += period));
        QImage zoomed = fixture.frame();
        QCOMPARE(fixture.view->stretchedPictures, stretchedBefore + 1);
        int catchingUp = 0;
        while (catchingUp < 10 && fixture.view->frameTick(now += period)) {
            zoomed = fixture.frame();
            ++catchingUp;
        }
        QCOMPARE(catchingUp, 1);
        QCOMPARE(fixture.view->stretchedPictures, stretchedBefore + 1);
        const std::unique_ptr<TestView> fresh = fixture.freshView();
        QVERIFY(fresh);
        fresh->frameLayering = false;
        fresh->setDisplayOffsetX(fixture.view->displayOffsetX());
        fresh->render();
        const QImage expected = fresh->render();
        QVERIFY(largestDifference(zoomed, expected, QRect(QPoint(0, 0), expected.size())) <= 2);
    }

    // After a zoom the layer shows its former picture stretched at once (columns after a
    // horizontal zoom, the track rows after a vertical zoom or scroll) and draws the picture
    // again in column bands over the next frames (one a frame here), the frame clock asking
    // for them; a zoom or scroll meanwhile starts the bands anew. The frames between show
    // something else than the exact picture; the last one shows what a view that never drew
    // the song shows at that zoom (waveform, notes, curve, marker, labels, track headers, the
    // lyrics row). The lyrics row's height follows the horizontal zoom: once the tracks are
    // laid out below it again, their rows are stretched to their new places too.
    void zoomedPictureEndsExact_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("gestureMeanwhile");
        QTest::addColumn<bool>("lyrics");
        QTest::newRow("in") << "in"
                            << "" << false;
        QTest::newRow("out") << "out"
                             << "" << false;
        QTest::newRow("in, then in again meanwhile") << "in a little"
                                                     << "in a little" << false;
        QTest::newRow("in, then scrolled meanwhile") << "in"
                                                     << "scroll" << false;
        QTest::newRow("rows taller") << "rows taller"
                                     << "" << false;
        QTest::newRow("rows lower") << "rows lower"
                                    << "" << false;
        QTest::newRow("rows scrolled") << "rows scrolled"
                                       << "" << false;
        QTest::newRow("rows taller, then taller again meanwhile") << "rows taller"
                                                                  << "rows taller" << false;
        QTest::newRow("rows taller, then scrolled meanwhile") << "rows taller"
                                                              << "scroll" << false;
        QTest::newRow("rows scrolled, then zoomed in meanwhile") << "rows scrolled"
                                                                 << "in a little" << false;
        QTest::newRow("in, lyrics shown") << "in"
                                          << "" << true;
        QTest::newRow("out, lyrics shown") << "out"
                                           << "" << true;
        QTest::newRow("rows taller, lyrics shown") << "rows taller"
                                                   << "" << true;
        QTest::newRow("in and rows taller at once") << "in and rows taller"
                                                    << "" << false;
        QTest::newRow("in and rows taller at once, lyrics shown") << "in and rows taller"
                                                                  << "" << true;
    }
    void zoomedPictureEndsExact()
    {
        QFETCH(QString, gesture);
        QFETCH(QString, gestureMeanwhile);
        QFETCH(bool, lyrics);
        ViewFixture fixture(800, 500);
        KeptPicturesSong song(fixture);
        fixture.view->showLyricsAndChords = lyrics;
        QVERIFY(fixture.show());
        fixture.view->rebuildBudgetNs = 0; // one band a frame
        fixture.view->horizontalZoom(2.0f, false);
        // Rows taller than the view's height, so that they scroll.
        for (int step = 0; step < 8; ++step)
            fixture.view->verticalZoomAt(2, false, QPointF(400, 300));
        QVERIFY(fixture.view->totalRowsHeight > 500.0f);
        fixture.view->setVerticalOffset(40.0);
        const auto apply = [&](const QString& name) {
            MyQOpenGLWidget& view = *fixture.view;
            if (name == "in")
                view.horizontalZoom(1.5f, false);
            else if (name == "in and rows taller") {
                view.horizontalZoom(1.5f, false);
                view.verticalZoomAt(2, true, QPointF(400, 300));
            } else if (name == "out")
                view.horizontalZoom(1.0f / 1.5f, false);
            else if (name == "in a little")
                view.horizontalZoom(1.25f, false);
            else if (name == "scroll")
                view.setDisplayOffsetX(view.displayOffsetX() + 37);
            else if (name == "rows taller")
                view.verticalZoomAt(2, true, QPointF(400, 300));
            else if (name == "rows lower")
                view.verticalZoomAt(0, true, QPointF(400, 300));
            else if (name == "rows scrolled")
                view.setVerticalOffset(view.verticalOffset() + 23);
        };
        const int64_t period = int64_t(fixture.view->framePeriodMs() * 1e6);
        int64_t now = 0;
        fixture.view->frameTick(now);
        fixture.frame();
        // The lyrics row's height settled, the picture exact.
        for (int i = 0; i < 100 && fixture.view->frameTick(now += period); ++i)
            fixture.frame();
        QVERIFY(!fixture.view->layerRebuildPending());
        const uint64_t stretchedBefore = fixture.view->stretchedLayers;
        const uint64_t bandsBefore = fixture.view->rebuiltBands;
        const int chainHeightBefore = fixture.view->chainHeight;
        const double verticalOffsetBefore = fixture.view->verticalOffset();
        const int tracksTopBefore = fixture.view->tracksTop;
        apply(gesture);
        if (gesture.startsWith(QStringLiteral("rows"))) {
            // The gesture moved the rows.
            QVERIFY(fixture.view->chainHeight != chainHeightBefore
                    || fixture.view->verticalOffset() != verticalOffsetBefore);
        }
        QVERIFY(fixture.view->frameTick(now += period));
        QImage zoomed = fixture.frame();
        QCOMPARE(fixture.view->stretchedLayers, stretchedBefore + 1);
        QVERIFY(fixture.view->layerRebuildPending());
        const QImage firstFrame = zoomed;
        if (!gestureMeanwhile.isEmpty()) {
            QVERIFY(fixture.view->frameTick(now += period));
            zoomed = fixture.frame();
            apply(gestureMeanwhile);
            QVERIFY(fixture.view->frameTick(now += period));
            zoomed = fixture.frame();
            QCOMPARE(fixture.view->stretchedLayers, stretchedBefore + 2);
        }
        int frames = 0;
        while (frames < 100 && fixture.view->frameTick(now += period)) {
            zoomed = fixture.frame();
            ++frames;
        }
        QVERIFY(!fixture.view->layerRebuildPending());
        QVERIFY2(frames >= 3, qPrintable(QString::number(frames)));
        if (lyrics && !gesture.startsWith(QStringLiteral("rows"))) {
            // The lyrics row's new height moved the rows down or up, a frame after the zoom:
            // stretched again, not drawn whole.
            QVERIFY(fixture.view->tracksTop != tracksTopBefore);
            QCOMPARE(fixture.view->stretchedLayers, stretchedBefore + 2);
        }
        // Each band drawn once: the bands of one drawing of the picture, and those of the
        // drawing the second stretch cut short.
        const uint64_t bands = fixture.view->rebuiltBands - bandsBefore;
        QVERIFY2(bands >= uint64_t(frames), qPrintable(QString::number(bands)));
        // The picture is no longer drawn: the clock rests.
        QVERIFY(!fixture.view->frameTick(now += period));
        const std::unique_ptr<TestView> fresh = fixture.freshView();
        QVERIFY(fresh);
        fresh->rowHeightF = fixture.view->rowHeightF;
        fresh->relayoutTracks();
        QCOMPARE(fresh->chainHeight, fixture.view->chainHeight);
        fresh->render();
        const QImage expected = fresh->render();
        const QRect whole(QPoint(0, 0), expected.size());
        // A scroll moves the rows as they are: only a zoom's first frame shows them stretched.
        if (!gesture.contains(QStringLiteral("scroll")))
            QVERIFY2(largestDifference(firstFrame, expected, whole) > 40,
                     "the first frame shows the stretched picture");
        const int difference = largestDifference(zoomed, expected, whole);
        QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));
    }

    // The frame clock draws when what a frame shows changes, and a stopped song costs a
    // frame every few seconds: ticks counted on a clock the test runs itself, the song's
    // position moved as the engine moves it.
    void idleViewDrawsOnlyWhatChanged()
    {
        ViewFixture fixture;
        Track* track = fixture.model.addChain("Drums")->track;
        Loop* loop = ModelFixture::addRampLoop(track, "verse", 1.0, 3.0);
        QVERIFY(fixture.show());
        Song& song = fixture.model.song;
        const int64_t period = int64_t(fixture.view->framePeriodMs() * 1e6);
        int64_t now = 0;
        // Ticks of the frame clock; a frame asked for is drawn before the next tick. While
        // the song runs, its position advances by the time of a tick at its tempo.
        const auto run = [&](int ticks) {
            int frames = 0;
            for (int i = 0; i < ticks; ++i, now += period) {
                if (song.running)
                    song.tick += song.currentTempo / 60.0 * double(period) / 1e9;
                if (fixture.view->frameTick(now)) {
                    ++frames;
                    fixture.frame();
                }
            }
            return frames;
        };
        const int perSecond = int(std::lround(1e9 / double(period)));
        run(1);
        // Twenty stopped seconds: a refresh each time the idle period has passed since the
        // last frame.
        const int refreshTicks = int((FramePacer::idleRefreshNs + period - 1) / period);
        QCOMPARE(run(20 * perSecond), 20 * perSecond / refreshTicks);
        QVERIFY(20 * perSecond / refreshTicks <= 4);
        // An edit through the model's writers, the view's own selection, a frame asked for.
        loop->setOffsetBar(0.5);
        QCOMPARE(run(3), 1);
        fixture.view->selectOnlyLoop(loop);
        QCOMPARE(run(3), 1);
        fixture.view->repaintRequested = true;
        QCOMPARE(run(3), 1);
        fixture.model.context.requestViewRepaint();
        QCOMPARE(run(3), 1);
        // Playing at 120 BPM and 80 px per bar the play head moves 40 px a second: about a
        // frame per pixel it moves (the jitter filter halves steps of up to 4 px), far
        // fewer than the clock's ticks.
        song.running = true;
        const int playing = run(perSecond);
        QVERIFY2(playing >= 20 && playing <= 45, qPrintable(QString::number(playing)));
        song.running = false;
        run(3);
        // A pending jam state blinks its caption: a frame for the change, then one at each
        // half-second phase change.
        loop->nextCycleState = Loop::Lock;
        loop->noteChange();
        const int blinking = run(perSecond);
        QVERIFY2(blinking >= 2 && blinking <= 4, qPrintable(QString::number(blinking)));
    }

    // Hidden, the view's frame clock stops: it neither ticks nor reads the song.
    void hiddenViewStopsItsFrameClock()
    {
        ViewFixture fixture;
        fixture.model.addChain("Drums");
        QVERIFY(fixture.show());
        QVERIFY(fixture.view->frameClockRunning());
        fixture.view->hide();
        QTRY_VERIFY(!fixture.view->frameClockRunning());
        fixture.model.context.requestViewRepaint();
        QVERIFY(!fixture.view->frameTick(0));
        fixture.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
        QTRY_VERIFY(fixture.view->frameClockRunning());
    }

    // Held, the frame clock stands although the view is on screen, and neither input nor
    // an exposure nor a new frame rate starts it; let go, it ticks again at once.
    void aHeldFrameClockStandsUntilLetGo()
    {
        ViewFixture fixture;
        fixture.model.addChain("Drums");
        QVERIFY(fixture.show());
        MyQOpenGLWidget& view = *fixture.view;
        QVERIFY(view.frameClockRunning());
        view.holdFrameClock(true);
        QVERIFY(!view.frameClockRunning());
        QMouseEvent move(QEvent::MouseMove, QPointF(300, 100), QPointF(300, 100), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        QExposeEvent exposure(QRegion(QRect(QPoint(), view.size())));
        QCoreApplication::sendEvent(&view, &exposure);
        view.setFrameRateDivider(30.0);
        fixture.model.song.running = true;
        view.frameTick(view.frameTimer.nsecsElapsed());
        QCOMPARE(view.framePace(), MyQOpenGLWidget::FramePace::standing);
        view.holdFrameClock(false);
        QCOMPARE(view.framePace(), MyQOpenGLWidget::FramePace::lively);
        fixture.model.song.running = false;
    }

    // The clock ticks at the frame rate while the picture moves and for half a second
    // after a frame or input; then it rests, looking for changes every 50 ms; it stands
    // while the view is not exposed.
    void theFrameClockRestsWhileNothingHappens()
    {
        using Pace = MyQOpenGLWidget::FramePace;
        ViewFixture fixture;
        fixture.model.addChain("Drums");
        MyQOpenGLWidget& view = *fixture.view;
        QCOMPARE(view.framePace(), Pace::lively); // started by the constructor
        view.frameTick(view.frameTimer.nsecsElapsed());
        QCOMPARE(view.framePace(), Pace::standing); // not shown yet
        QVERIFY(fixture.show());
        QCOMPARE(view.framePace(), Pace::lively); // exposed
        int64_t now = view.frameTimer.nsecsElapsed();
        if (view.frameTick(now)) // what the showing changed
            fixture.frame();
        now += MyQOpenGLWidget::livelyNs;
        QVERIFY(!view.frameTick(now));
        QCOMPARE(view.framePace(), Pace::resting);
        now += FramePacer::idleRefreshNs;
        QVERIFY(view.frameTick(now)); // the idle refresh draws, and the clock rests on
        QCOMPARE(view.framePace(), Pace::resting);

        QMouseEvent move(QEvent::MouseMove, QPointF(300, 100), QPointF(300, 100), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        QCOMPARE(view.framePace(), Pace::lively);
        now = view.frameTimer.nsecsElapsed();
        if (view.frameTick(now)) // what the pointer changed
            fixture.frame();
        now += MyQOpenGLWidget::livelyNs;
        QVERIFY(!view.frameTick(now));
        QCOMPARE(view.framePace(), Pace::resting);
        fixture.model.song.running = true;
        view.frameTick(now + FramePacer::idleRefreshNs);
        QCOMPARE(view.framePace(), Pace::lively); // playing: every frame
        fixture.model.song.running = false;

        view.hide();
        QTRY_COMPARE(view.framePace(), Pace::standing);
        view.frameTick(view.frameTimer.nsecsElapsed());
        QCOMPARE(view.framePace(), Pace::standing);
    }

    void keepCursorInViewScrollsTheDrag()
    {
        ViewFixture fixture;
        fixture.model.addChain("Drums");
        QVERIFY(fixture.show());
        fixture.model.song.horizontalScrollOffset = 100.0;
        fixture.view->dragOriginStart = 2.0;
        fixture.view->pressX = 300.0;
        fixture.view->keepCursorInView(QPoint(150, 100));
        // 40 px left of the timeline: the view and the drag move 40 px (half a bar).
        QCOMPARE(fixture.model.song.horizontalScrollOffset, 60.0);
        QCOMPARE(fixture.view->dragOriginStart, 1.5);
        QCOMPARE(fixture.view->pressX, 340.0);
        fixture.view->keepCursorInView(QPoint(0, 100));
        QCOMPARE(fixture.model.song.horizontalScrollOffset, 0.0);
        QCOMPARE(fixture.view->pressX, 400.0); // only the 60 px the view could move
    }
};

CADENZIO_TEST_MAIN(TestMyQOpenGLWidget)
#include "tst_myqopenglwidget.moc"
