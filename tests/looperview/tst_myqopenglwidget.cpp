#include "looperview/myqopenglwidget.h"

#include "model/automationloop.h"
#include "model/eventmarker.h"
#include "model/modelfixture.h"
#include "preferences/colorpalette.h"

#include "testmain.h"

#include <QImage>

#include <memory>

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

#define QVERIFY_COLOR(actual, expected) QVERIFY2(near(actual, expected), qPrintable(describe(actual, expected)))

} // namespace

class TestMyQOpenGLWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void constructionAsksForItsSurface()
    {
        MyQOpenGLWidget view(nullptr, 2);
        QCOMPARE(view.swapInterval, 2);
        QCOMPARE(view.format().samples(), 4);
        QCOMPARE(view.format().swapInterval(), 2);
        QCOMPARE(view.format().profile(), QSurfaceFormat::CoreProfile);
        QCOMPARE(view.format().majorVersion(), 3);
        QCOMPARE(view.format().minorVersion(), 3);
        QCOMPARE(view.format().alphaBufferSize(), 8);
        QCOMPARE(QSurfaceFormat::defaultFormat().samples(), 4);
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
