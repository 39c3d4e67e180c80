#include "looperview/mousemodes.h"
#include "looperview/myqopenglwidget.h"

#include "files/midifile.h"
#include "files/mp3io.h"
#include "files/waveio.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/eventmarker.h"
#include "model/modelfixture.h"

#include "testmain.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <memory>

namespace {

// A looper view on a fixture song in a 1000 x 400 window (under Xvfb: the OpenGL window
// needs a display), its drawing never asked for. The header column ends at x 190, where
// bar 1 begins, at 80 pixels per bar; snapping is to the beat (a quarter bar). Track
// "Drums" holds record loops "A" (bars 3..5) and "B" (bars 7..8).
struct GestureFixture {
    ModelFixture model;
    std::unique_ptr<MyQOpenGLWidget> view = std::make_unique<MyQOpenGLWidget>(nullptr, 1);
    QLabel label;
    FxChain* drums = model.addChain("Drums");
    Loop* a = ModelFixture::addRampLoop(drums->track, "A", 3.0, 5.0);
    Loop* b = ModelFixture::addRampLoop(drums->track, "B", 7.0, 8.0);

    GestureFixture()
    {
        view->song = &model.song;
        view->chains = &model.context.songChains;
        view->typedTextLabel = &label;
        view->resize(1000, 400);
    }

    bool show()
    {
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return false;
        view->applyTextSizes(MyQOpenGLWidget::TextSizes{}, model.context.songChains);
        view->updateGridVisibility();
        view->setSnappingResolution(3);
        view->relayoutTracks();
        return view->headerWidth + view->margin == 190 && view->pixelsPerBar() == 80.0;
    }

    static double x(double bar) { return 190.0 + (bar - 1.0) * 80.0; }
    // The middle of a lane of a track row (rows counted from the first).
    double laneY(int row = 0) const
    {
        return view->rulerHeight + view->markerAreaHeight + view->chainHeight * (row + 0.5);
    }
    // Inside a loop's top band, where the fade and properties handles sit.
    double loopTopY() const { return view->rulerHeight + view->markerAreaHeight + view->laneGap + 3; }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, modifiers);
        view->event(&event);
    }
    void hover(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, modifiers);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        hover(at, modifiers);
        mouse(QEvent::MouseButtonPress, at, button, button, modifiers);
    }
    void move(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, at, Qt::NoButton, button, modifiers);
    }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
    }
    void drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(from, button, modifiers);
        move(to, button, modifiers);
        release(to, button, modifiers);
    }
    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(at, Qt::LeftButton, modifiers);
        release(at, Qt::LeftButton, modifiers);
    }
    Loop* loopNamedOtherThan(std::initializer_list<const Loop*> known) const
    {
        for (Loop* loop : drums->track->loops) {
            if (std::find(known.begin(), known.end(), loop) == known.end())
                return loop;
        }
        return nullptr;
    }
};

// A stereo WAV of frames at rate whose left channel counts the frames up (i / 1000000)
// and whose right counts them down.
QString writeRampWav(const QString& path, int rate, int frames)
{
    AudioBuffer buffer;
    allocateStereoBuffer(buffer, frames);
    for (int i = 0; i < frames; ++i) {
        buffer.channels[0][i] = float(i) / 1000000.0f;
        buffer.channels[1][i] = -float(i) / 1000000.0f;
    }
    WaveIO(buffer).saveWave32BitFloat(path.toStdString(), rate, 32);
    freeStereoBuffer(buffer);
    return path;
}

QMimeData* fileDrag(const QString& path)
{
    auto* data = new QMimeData;
    data->setText(QUrl::fromLocalFile(path).toString());
    return data;
}

} // namespace

class TestLooperViewGestures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row per gesture on loops: mode, button, modifiers, where the press lands (a bar,
    // in a lane's middle or in the loop's top band), the bar the pointer moves to; then
    // loop A's bounds and fade-in afterwards, the track's loop count, the selection, the
    // kind and name of a drawn loop, the scroll offset and the mode after the release.
    // Every row also checks that one undo step restores A and B.
    void loopGestures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("bSelectedBefore");
        QTest::addColumn<double>("pressBar");
        QTest::addColumn<bool>("inTopBand");
        QTest::addColumn<double>("moveBar");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("fadeIn");
        QTest::addColumn<double>("bStart");
        QTest::addColumn<int>("loops");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("drawnType");
        QTest::addColumn<QString>("drawnName");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("modeAfter");

        const int left = Qt::LeftButton;
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        // name: mode, button, modifiers, B selected, press bar, top band, move bar,
        //       A start, A end, fade-in, B start, loops, selected, drawn type, drawn name, offset, mode after
        QTest::newRow("body moves") << int(selectMode) << left << none << false << 4.0 << false << 5.0 << 4.0 << 6.0
                                    << 0.0 << 7.0 << 2 << 1 << 0 << QString() << 0.0 << int(selectMode);
        QTest::newRow("end edge resizes") << int(selectMode) << left << none << false << 4.875 << false << 5.875 << 3.0
                                          << 6.0 << 0.0 << 7.0 << 2 << 1 << 0 << QString() << 0.0 << int(selectMode);
        QTest::newRow("start edge resizes")
            << int(selectMode) << left << none << false << 3.125 << false << 2.125 << 2.0 << 5.0 << 0.0 << 7.0 << 2 << 1
            << 0 << QString() << 0.0 << int(selectMode);
        QTest::newRow("inside the quarter but beyond 40 px moves")
            << int(selectMode) << left << none << false << 3.75 << false << 4.75 << 4.0 << 6.0 << 0.0 << 7.0 << 2 << 1
            << 0 << QString() << 0.0 << int(selectMode);
        QTest::newRow("stops at bar 1") << int(selectMode) << left << none << false << 4.0 << false << 1.5 << 1.0 << 3.0
                                        << 0.0 << 7.0 << 2 << 1 << 0 << QString() << 0.0 << int(selectMode);
        QTest::newRow("end dragged past the start stays")
            << int(selectMode) << left << none << false << 4.875 << false << 2.875 << 3.0 << 5.0 << 0.0 << 7.0 << 2 << 1
            << 0 << QString() << 0.0 << int(selectMode);
        QTest::newRow("fade-in handle") << int(selectMode) << left << none << false << 3.05 << true << 4.0 << 3.0 << 5.0
                                        << 0.5 << 7.0 << 2 << 1 << 0 << QString() << 0.0 << int(selectMode);
        QTest::newRow("Shift joins the selection")
            << int(selectMode) << left << shift << true << 4.0 << false << 5.0 << 4.0 << 6.0 << 0.0 << 8.0 << 2 << 2
            << 0 << QString() << 0.0 << int(selectMode);
        QTest::newRow("plain drag replaces the selection")
            << int(selectMode) << left << none << true << 4.0 << false << 5.0 << 4.0 << 6.0 << 0.0 << 7.0 << 2 << 1 << 0
            << QString() << 0.0 << int(selectMode);
        QTest::newRow("Record mode moves loops too")
            << int(recordMode) << left << none << false << 4.0 << false << 5.0 << 4.0 << 6.0 << 0.0 << 7.0 << 2 << 1
            << 0 << QString() << 0.0 << int(recordMode);
        QTest::newRow("Record draws a record loop")
            << int(recordMode) << left << none << false << 9.0 << false << 10.5 << 3.0 << 5.0 << 0.0 << 7.0 << 3 << 0
            << int(Loop::recordLoop) << QStringLiteral("Record 0") << 0.0 << int(recordMode);
        QTest::newRow("Record draws nothing leftwards")
            << int(recordMode) << left << none << false << 10.5 << false << 9.0 << 3.0 << 5.0 << 0.0 << 7.0 << 2 << 0
            << 0 << QString() << 0.0 << int(recordMode);
        QTest::newRow("Play draws a play loop of the nearest record loop")
            << int(playMode) << left << none << false << 9.0 << false << 10.5 << 3.0 << 5.0 << 0.0 << 7.0 << 3 << 0
            << int(Loop::playLoop) << QStringLiteral("B") << 0.0 << int(playMode);
        QTest::newRow("Automation draws an automation loop")
            << int(automationMode) << left << none << false << 9.0 << false << 10.5 << 3.0 << 5.0 << 0.0 << 7.0 << 3
            << 0 << int(Loop::automationLoop) << QStringLiteral("Automation loop") << 0.0 << int(automationMode);
        QTest::newRow("Hand pans") << int(handMode) << left << none << false << 6.0 << false << 5.0 << 3.0 << 5.0 << 0.0
                                   << 7.0 << 2 << 0 << 0 << QString() << 80.0 << int(handMode);
        QTest::newRow("middle drag pans in Record mode, then Select")
            << int(recordMode) << int(Qt::MiddleButton) << none << false << 6.0 << false << 5.0 << 3.0 << 5.0 << 0.0
            << 7.0 << 2 << 0 << 0 << QString() << 80.0 << int(selectMode);
    }
    void loopGestures()
    {
        QFETCH(int, mode);
        QFETCH(int, button);
        QFETCH(int, modifiers);
        QFETCH(bool, bSelectedBefore);
        QFETCH(double, pressBar);
        QFETCH(bool, inTopBand);
        QFETCH(double, moveBar);
        GestureFixture fixture;
        QVERIFY(fixture.show());
        fixture.view->MouseMode(mode);
        if (bSelectedBefore)
            fixture.view->selectOnlyLoop(fixture.b);
        const double y = inTopBand ? fixture.loopTopY() : fixture.laneY();
        const auto mouseButton = Qt::MouseButton(button);
        const auto keys = Qt::KeyboardModifiers(modifiers);
        fixture.drag(QPointF(GestureFixture::x(pressBar), y), QPointF(GestureFixture::x(moveBar), y), mouseButton,
                     keys);

        QTEST(fixture.a->loopStart, "start");
        QTEST(fixture.a->loopEnd, "end");
        QTEST(double(fixture.a->loopFadeIn), "fadeIn");
        QTEST(fixture.b->loopStart, "bStart");
        QTEST(int(fixture.drums->track->loops.size()), "loops");
        QTEST(int(fixture.view->selectedLoops.size()), "selected");
        QTEST(fixture.view->displayOffsetX(), "offset");
        QTEST(fixture.view->mouseMode, "modeAfter");
        QCOMPARE(fixture.view->pressX, -1.0);
        QVERIFY(!fixture.view->dragStarted);
        QCOMPARE(fixture.view->loopBeingDrawn, nullptr);
        QFETCH(int, drawnType);
        QFETCH(QString, drawnName);
        Loop* drawn = fixture.loopNamedOtherThan({fixture.a, fixture.b});
        if (drawnType == 0) {
            QCOMPARE(drawn, nullptr);
        } else {
            QVERIFY(drawn);
            QCOMPARE(drawn->loopType, drawnType);
            QCOMPARE(drawn->loopName, drawnName);
            QCOMPARE(drawn->loopStart, 9.0);
            QCOMPARE(drawn->loopEnd, 10.5);
            if (drawnType == Loop::playLoop)
                QCOMPARE(drawn->recordLink, fixture.b);
        }

        fixture.model.song.undoList.undo({.noTimeChain = true});
        QCOMPARE(fixture.a->loopStart, 3.0);
        QCOMPARE(fixture.a->loopEnd, 5.0);
        QCOMPARE(fixture.b->loopStart, 7.0);
        QCOMPARE(fixture.b->loopEnd, 8.0);
        QCOMPARE(int(fixture.drums->track->loops.size()), 2);
    }

    // The hover's zones: the outer quarter of a loop, at most 40 pixels, resizes; the
    // handles sit in the top band.
    void hoverZones_data()
    {
        QTest::addColumn<double>("bar");
        QTest::addColumn<bool>("inTopBand");
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("cursor");
        QTest::newRow("start edge") << 3.25 << false << int(startEdgeZone) << int(Qt::SizeHorCursor);
        QTest::newRow("a quarter but 40 px in") << 3.5 << false << int(bodyZone) << int(Qt::SizeAllCursor);
        QTest::newRow("body") << 4.0 << false << int(bodyZone) << int(Qt::SizeAllCursor);
        QTest::newRow("end edge") << 4.9 << false << int(endEdgeZone) << int(Qt::SizeHorCursor);
        QTest::newRow("fade-in handle") << 3.05 << true << int(fadeInZone) << int(Qt::CrossCursor);
        QTest::newRow("fade-out handle") << 4.95 << true << int(fadeOutZone) << int(Qt::CrossCursor);
        QTest::newRow("properties handle") << 4.0 << true << int(propertiesZone) << int(Qt::PointingHandCursor);
    }
    void hoverZones()
    {
        QFETCH(double, bar);
        QFETCH(bool, inTopBand);
        GestureFixture fixture;
        QVERIFY(fixture.show());
        fixture.hover(QPointF(GestureFixture::x(bar), inTopBand ? fixture.loopTopY() : fixture.laneY()));
        QCOMPARE(fixture.view->hoveredLoop, fixture.a);
        QTEST(fixture.view->hoverZone, "zone");
        QTEST(int(fixture.view->cursor().shape()), "cursor");
    }

    // The hovered track is marked for the monitoring mode that follows the pointer; leaving
    // its row clears the mark.
    void hoverMarksTheTrack()
    {
        GestureFixture fixture;
        QVERIFY(fixture.show());
        fixture.hover(QPointF(GestureFixture::x(4.0), fixture.laneY()));
        QVERIFY(fixture.drums->hoveredInView.load());
        fixture.drums->monitorModePause = FxChain::whileMouseOver;
        QVERIFY(!fixture.drums->isSilentWhenStopped());
        fixture.hover(QPointF(GestureFixture::x(4.0), 2.0));
        QVERIFY(!fixture.drums->hoveredInView.load());
        QVERIFY(fixture.drums->isSilentWhenStopped());
    }

    // No loop may become shorter than 0.05 bar, and nothing moves before bar 1.
    void moveSelectionLimits()
    {
        GestureFixture fixture;
        QVERIFY(fixture.show());
        fixture.view->selectOnlyLoop(fixture.a);
        fixture.view->moveSelection(0.0, -1.97, false, false);
        QCOMPARE(fixture.a->loopEnd, 5.0);
        fixture.view->moveSelection(0.0, -1.9, false, false);
        QCOMPARE(fixture.a->loopEnd, 3.1);
        fixture.view->selectedLoops.push_back(fixture.b);
        fixture.view->moveSelection(-5.0, 0.0, false, true);
        QCOMPARE(fixture.a->loopStart, 1.0);
        QCOMPARE(fixture.b->loopStart, 5.0);
    }

    // A click on empty track space: stopped, the play head goes to the snapped bar; playing,
    // only the start tick. A rubber band under 10 pixels and 250 ms is such a click.
    void clicksAndRubberBand_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<double>("dragPixels");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<double>("tick");
        QTest::addColumn<double>("startTick");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("gridTick");
        QTest::addColumn<double>("pendingJump");
        const QString bar6 = QStringLiteral("6.000");
        QTest::newRow("stopped click seeks") << false << 0.0 << 0 << 20.0 << 20.0 << bar6 << 20.0 << 0.0;
        QTest::newRow("playing click sets the start") << true << 0.0 << 0 << 0.0 << 20.0 << bar6 << 20.0 << 3.0;
        QTest::newRow("small quick band is a click") << false << 8.0 << 200 << 20.0 << 20.0 << bar6 << 20.0 << 0.0;
        QTest::newRow("small slow band selects") << false << 8.0 << 300 << 0.0 << 0.0 << QString() << -1.0 << 3.0;
        QTest::newRow("large band selects") << false << 50.0 << 0 << 0.0 << 0.0 << QString() << -1.0 << 3.0;
    }
    void clicksAndRubberBand()
    {
        QFETCH(bool, running);
        QFETCH(double, dragPixels);
        QFETCH(int, heldMs);
        GestureFixture fixture;
        QVERIFY(fixture.show());
        fixture.view->selectOnlyLoop(fixture.a);
        fixture.model.song.running = running;
        // Markers of what a seek rewrites: the start tick's sample-grid copy and the jump
        // the views show (a seek while stopped drops it).
        fixture.model.song.startTickOnSampleGrid = -1.0;
        fixture.model.song.pendingJumpViewPosition = 3.0;
        const QPointF at(GestureFixture::x(6.0), fixture.laneY());
        fixture.press(at);
        fixture.view->pressTimeMs -= heldMs;
        if (dragPixels > 0.0) {
            fixture.move(at + QPointF(dragPixels, 0.0));
            QVERIFY(fixture.view->rubberBandActive);
        }
        fixture.release(at + QPointF(dragPixels, 0.0));
        QTEST(fixture.model.song.tick, "tick");
        QTEST(fixture.model.song.startTick, "startTick");
        QTEST(fixture.label.text(), "label");
        QTEST(fixture.model.song.startTickOnSampleGrid, "gridTick");
        QTEST(fixture.model.song.pendingJumpViewPosition, "pendingJump");
        // A click on empty space drops the selection; a band selects what it covers, here
        // nothing.
        QVERIFY(fixture.view->selectedLoops.empty());
        QVERIFY(!fixture.a->selected);
    }

    // A rubber band selects the loops lying wholly inside it; Shift adds them to the
    // selection, and a loop only partly inside stays out.
    void rubberBandSelects_data()
    {
        QTest::addColumn<double>("toBar");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("bSelected");
        QTest::newRow("over B") << 8.5 << int(Qt::NoModifier) << 1 << true;
        QTest::newRow("over B with Shift") << 8.5 << int(Qt::ShiftModifier) << 2 << true;
        QTest::newRow("over half of B") << 7.5 << int(Qt::NoModifier) << 0 << false;
    }
    void rubberBandSelects()
    {
        QFETCH(double, toBar);
        QFETCH(int, modifiers);
        GestureFixture fixture;
        QVERIFY(fixture.show());
        fixture.view->selectOnlyLoop(fixture.a);
        const double rowTop = fixture.view->rulerHeight + fixture.view->markerAreaHeight;
        const auto keys = Qt::KeyboardModifiers(modifiers);
        fixture.drag(QPointF(GestureFixture::x(6.5), rowTop + 2.0),
                     QPointF(GestureFixture::x(toBar), rowTop + fixture.view->chainHeight + 5.0), Qt::LeftButton, keys);
        QTEST(int(fixture.view->selectedLoops.size()), "selected");
        QTEST(fixture.b->selected, "bSelected");
    }

    // Marker area: Shift+click adds an active "Stop" marker at once; a marker drag moves it
    // in one undo step; a goto destination drag moves the destination (with Shift the bar).
    void markerGestures()
    {
        GestureFixture fixture;
        QVERIFY(fixture.show());
        Song& song = fixture.model.song;
        const double markerY = 5.0; // inside the one marker row
        fixture.click(QPointF(GestureFixture::x(6.0), markerY), Qt::ShiftModifier);
        QCOMPARE(int(song.markers.size()), 1);
        EventMarker* stop = song.markers.front();
        QCOMPARE(stop->markerName, QStringLiteral("Stop"));
        QCOMPARE(stop->markerType, int(EventMarker::stopMarker));
        QCOMPARE(stop->markerBar, 6.0);
        QVERIFY(stop->active);

        fixture.drag(QPointF(GestureFixture::x(6.0), markerY), QPointF(GestureFixture::x(10.0), markerY));
        QCOMPARE(stop->markerBar, 10.0);
        QVERIFY(stop->selected);
        song.undoList.undo({.noTimeChain = true});
        QCOMPARE(stop->markerBar, 6.0);
        fixture.view->clearMarkerSelection();
        song.removeMarker(stop, true);

        EventMarker* jump = song.addMarker(QStringLiteral("Jump"), EventMarker::gotoMarker, 2.0, true);
        jump->setDestinationBar(4.0);
        fixture.drag(QPointF(GestureFixture::x(4.0), markerY), QPointF(GestureFixture::x(5.0), markerY));
        QCOMPARE(jump->value1, 5.0);
        QCOMPARE(jump->markerBar, 2.0);
        fixture.drag(QPointF(GestureFixture::x(5.0), markerY), QPointF(GestureFixture::x(5.5), markerY), Qt::LeftButton,
                     Qt::ShiftModifier);
        QCOMPARE(jump->value1, 5.5);
        QCOMPARE(jump->markerBar, 2.5);
    }

    // A header dragged below the next track's middle moves the track one place down.
    void headerDragReorders()
    {
        GestureFixture fixture;
        FxChain* bass = fixture.model.addChain("Bass");
        QVERIFY(fixture.show());
        fixture.drag(QPointF(60.0, fixture.laneY(0)), QPointF(60.0, fixture.laneY(1) + 5.0));
        QCOMPARE(fixture.model.context.songChains.front(), bass);
        QCOMPARE(fixture.model.context.songChains.back(), fixture.drums);
        QVERIFY(fixture.model.song.modified);
    }

    // A double click on a track fills the height with it; the second restores the height.
    void doubleClickZoomsOneTrack()
    {
        GestureFixture fixture;
        fixture.model.addChain("Bass");
        QVERIFY(fixture.show());
        const int before = fixture.view->chainHeight;
        const QPointF at(GestureFixture::x(6.0), fixture.laneY(0));
        fixture.click(at);
        fixture.mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        const MyQOpenGLWidget& view = *fixture.view;
        QCOMPARE(view.chainHeight, 400 - 2 * 15 - view.rulerHeight - view.markerAreaHeight);
        fixture.click(at);
        fixture.mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(fixture.view->chainHeight, before);
        QCOMPARE(fixture.view->savedChainHeight, -1);
    }

    // Editing a curve directly: a click adds a point at the snapped bar, a click beside
    // the points first clears a point selection; a stroke writes a point at each beat it
    // crosses, replacing the points it passes over; one undo step takes the stroke back.
    void automationEditing()
    {
        GestureFixture fixture;
        Loop* loop = fixture.drums->track->addLoop("Curves", "curves", 9.0, 11.0, Loop::automationLoop, addedByTheView);
        auto* automation = static_cast<AutomationLoop*>(loop);
        AutomationCurve* curve =
            automation->addCurve(QStringLiteral("Volume"), ModelFixture::chainTarget(QStringLiteral("Drums"), 0));
        curve->setPoint(0.0, 0.5);
        curve->setPoint(1.0, 0.5);
        QVERIFY(fixture.show());
        fixture.view->editingLoopID = loop->loopID;
        fixture.view->editingCurveID = curve->curveId;
        QCOMPARE(fixture.view->getEditingCurve(), curve);

        fixture.click(QPointF(GestureFixture::x(10.0) + 3.0, fixture.laneY()));
        QCOMPARE(int(curve->points().size()), 3);
        QCOMPARE(curve->points()[1].x, 0.5);
        QVERIFY(std::abs(curve->points()[1].y - fixture.view->hoverYFraction) < 0.05);

        fixture.click(QPointF(GestureFixture::x(10.0), fixture.laneY()));
        QVERIFY(curve->points()[1].removeMark);
        fixture.click(QPointF(GestureFixture::x(9.5), fixture.laneY()));
        QVERIFY(!curve->points()[1].removeMark);
        QCOMPARE(int(curve->points().size()), 3);

        const int undoBefore = fixture.model.song.undoList.size();
        const double top = fixture.view->hoveredLoopRect.top() + fixture.view->curveMargin;
        fixture.press(QPointF(GestureFixture::x(9.1), top));
        for (double bar : {9.2, 9.3, 9.45, 9.55, 9.7, 9.8, 9.95, 10.05, 10.2, 10.3})
            fixture.move(QPointF(GestureFixture::x(bar), top));
        fixture.release(QPointF(GestureFixture::x(10.3), top));
        std::vector<double> xs;
        for (const AutomationPoint& point : curve->points())
            xs.push_back(point.x);
        QCOMPARE(xs, (std::vector<double>{0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 1.0}));
        QCOMPARE(curve->points()[1].y, 1.0);
        QVERIFY(fixture.model.song.undoList.size() > undoBefore);
        fixture.model.song.undoList.undo({.noTimeChain = true});
        QCOMPARE(int(static_cast<AutomationLoop*>(loop)->curves.front()->points().size()), 3);

        QVERIFY(fixture.view->tryExitAutomationMode());
        QCOMPARE(fixture.view->getEditingCurve(), nullptr);
    }

    // Escape ends the direct editing of a curve (and drops the selected track).
    void escapeLeavesAutomationEditing()
    {
        GestureFixture fixture;
        Loop* loop = fixture.drums->track->addLoop("Curves", "curves", 9.0, 11.0, Loop::automationLoop, addedByTheView);
        fixture.view->editingLoopID = loop->loopID;
        fixture.view->editingCurveID = QStringLiteral("curve");
        fixture.view->selectChain(fixture.drums);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        fixture.view->event(&escape);
        QVERIFY(fixture.view->editingLoopID.isEmpty());
        QVERIFY(fixture.view->editingCurveID.isEmpty());
        QVERIFY(!fixture.view->getSelectedChain());
    }

    // "Align Points to Snap" resamples the curve on the grid step from its own shape.
    void alignPointsToSnap()
    {
        GestureFixture fixture;
        Loop* loop = fixture.drums->track->addLoop("Curves", "curves", 9.0, 11.0, Loop::automationLoop, addedByTheView);
        AutomationCurve* curve = static_cast<AutomationLoop*>(loop)->addCurve(
            QStringLiteral("Volume"), ModelFixture::chainTarget(QStringLiteral("Drums"), 0));
        curve->setPoint(0.0, 0.0);
        curve->setPoint(1.0, 1.0);
        QVERIFY(fixture.show());
        fixture.view->editingLoopID = loop->loopID;
        fixture.view->editingCurveID = curve->curveId;
        fixture.view->alignAutomationPointsToSnap(loop);
        const double step = fixture.view->gridStepBars() / 2.0;
        QCOMPARE(int(curve->points().size()), int(std::round(1.0 / step)) + 1);
        for (const AutomationPoint& point : curve->points())
            QCOMPARE(point.y, point.x);
    }

    // Return applies the typed number of bars to the selection; with Shift, automation
    // loops ask Hold (points keep their bars), Stretch (curves follow) or Repeat.
    void typedLength_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("answer");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("secondPointX");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("remaining");
        const int stretch = int(MyQOpenGLWidget::AutomationResize::stretch);
        QTest::newRow("plain resize stretches") << "4" << int(Qt::NoModifier) << stretch << 13.0 << 0.5 << ""
                                                << "";
        QTest::newRow("Hold keeps the bars")
            << "4" << int(Qt::ShiftModifier) << int(MyQOpenGLWidget::AutomationResize::hold) << 13.0 << 0.25 << ""
            << "";
        QTest::newRow("Cancel keeps all")
            << "4" << int(Qt::ShiftModifier) << int(MyQOpenGLWidget::AutomationResize::cancel) << 11.0 << 0.5
            << "Wrong nb of bars"
            << "4";
        QTest::newRow("beyond 200 bars") << "300" << int(Qt::NoModifier) << stretch << 11.0 << 0.5 << "Wrong nb of bars"
                                         << "";
    }
    void typedLength()
    {
        QFETCH(QString, typed);
        QFETCH(int, modifiers);
        QFETCH(int, answer);
        GestureFixture fixture;
        Loop* loop = fixture.drums->track->addLoop("Curves", "curves", 9.0, 11.0, Loop::automationLoop, addedByTheView);
        AutomationCurve* curve = static_cast<AutomationLoop*>(loop)->addCurve(
            QStringLiteral("Volume"), ModelFixture::chainTarget(QStringLiteral("Drums"), 0));
        curve->setPoint(0.0, 0.0);
        curve->setPoint(0.5, 1.0);
        curve->setPoint(1.0, 0.0);
        static int chosen = 0;
        chosen = answer;
        MyQOpenGLWidget::automationResizeQuestion = [] { return MyQOpenGLWidget::AutomationResize(chosen); };
        fixture.view->selectOnlyLoop(loop);
        for (QChar c : typed) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            fixture.view->event(&key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QVERIFY(fixture.view->event(&enter));
        QTEST(loop->loopEnd, "end");
        QTEST(curve->points()[1].x, "secondPointX");
        QTEST(fixture.label.text(), "label");
        QTEST(fixture.view->typedText, "remaining");
    }

    // A 2-second WAV at 44.1 kHz on a 120 BPM 4/4 song becomes a one-bar, audio-locked loop
    // of 96000 frames at 48 kHz, each frame the nearest source frame.
    void wavDropMakesOneBarLoop()
    {
        GestureFixture fixture;
        QTemporaryDir folder;
        const QString path = writeRampWav(folder.filePath("two seconds.wav"), 44100, 88200);
        QVERIFY(fixture.show());
        QVERIFY(fixture.view->insertWavFileLoop(0, 10.6f, path));
        Loop* loop = fixture.loopNamedOtherThan({fixture.a, fixture.b});
        QVERIFY(loop);
        QCOMPARE(loop->loopName, QStringLiteral("Record 0"));
        QCOMPARE(loop->loopStart, double(10.6f));
        QCOMPARE(loop->lengthBars, 1.0);
        QCOMPARE(loop->bufs.numSamples, 96000);
        QCOMPARE(loop->LockedState, int(Loop::audioLocked));
        for (int i : {0, 1, 47999, 95999}) {
            const int source = int(int64_t(i) * 88200 / 96000);
            QCOMPARE(loop->bufs.channels[0][i], float(source) / 1000000.0f);
            QCOMPARE(loop->bufs.channels[1][i], -float(source) / 1000000.0f);
        }
    }

    // Audio starts at bar 1 at the earliest; a MIDI file keeps its bar positions.
    void dropBeforeBarOne()
    {
        GestureFixture fixture;
        QTemporaryDir folder;
        const QString wav = writeRampWav(folder.filePath("short.wav"), 48000, 4800);
        std::vector<MidiEvent*> events{ModelFixture::noteEvent(MidiStatus::noteOn, 60, 0.6f),
                                       ModelFixture::noteEvent(MidiStatus::noteOff, 60, 2.2f)};
        double offset = 0.0;
        const QString mid = folder.filePath("notes.mid");
        QVERIFY(MidiFile(events).write(mid.toStdString(), 0.6, offset, 120.0, 4, 4, false));
        qDeleteAll(events);
        QVERIFY(fixture.show());
        QVERIFY(fixture.view->insertWavFileLoop(0, 0.6f, wav));
        QCOMPARE(fixture.drums->track->loops.front()->loopStart, 1.0);
        FxChain* keys = fixture.model.addChain("Keys");
        QVERIFY(fixture.view->insertMidiFileLoop(1, 0.6f, mid));
        Loop* loop = keys->track->loops.front();
        QCOMPARE(loop->loopStart, double(0.6f));
        QCOMPARE(loop->loopEnd, 3.0);
        QCOMPARE(loop->LockedState, int(Loop::midiLocked));
        QCOMPARE(int(loop->midiEvents.size()), 2);
        QVERIFY(std::abs(loop->midiEvents.front()->bar - 0.6f) < 1e-3f);
    }

    // An MP3 drop takes the stream's duration.
    void mp3Drop()
    {
        GestureFixture fixture;
        QTemporaryDir folder;
        AudioBuffer buffer;
        allocateStereoBuffer(buffer, 96000);
        WaveIO wave(buffer);
        const QString path = folder.filePath("bar.mp3");
        QVERIFY(writeMp3File(wave, path.toStdString(), 48000, 128));
        freeStereoBuffer(buffer);
        QVERIFY(fixture.show());
        QVERIFY(fixture.view->insertMp3FileLoop(0, 9.0f, path));
        Loop* loop = fixture.loopNamedOtherThan({fixture.a, fixture.b});
        QVERIFY(loop);
        QCOMPARE(loop->loopStart, 9.0);
        QVERIFY(std::abs(loop->lengthBars - 1.0) < 1e-4);
        QCOMPARE(loop->LockedState, int(Loop::audioLocked));
    }

    // A WAV header without channels would divide by zero, and one claiming more data than
    // the file holds would allocate for it: the first is refused, the second clamped.
    void damagedWavHeaders()
    {
        GestureFixture fixture;
        QTemporaryDir folder;
        const QString noChannels = writeRampWav(folder.filePath("none.wav"), 48000, 4800);
        const QString oversized = writeRampWav(folder.filePath("huge.wav"), 48000, 4800);
        QByteArray bytes;
        {
            QFile file(noChannels);
            QVERIFY(file.open(QIODevice::ReadWrite));
            bytes = file.readAll();
            const int fmt = int(bytes.indexOf("fmt "));
            QVERIFY(fmt > 0);
            file.seek(fmt + 10);
            file.write(QByteArray(2, '\0'));
        }
        {
            QFile file(oversized);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const int data = int(file.readAll().indexOf("data"));
            QVERIFY(data > 0);
            file.seek(data + 4);
            file.write(QByteArray("\xff\xff\xff\x7f", 4));
        }
        QVERIFY(fixture.show());
        QVERIFY(!fixture.view->insertWavFileLoop(0, 9.0f, noChannels));
        QCOMPARE(int(fixture.drums->track->loops.size()), 2);
        QVERIFY(fixture.model.logReader.take().join(QLatin1Char('\n')).contains(QStringLiteral("none.wav")));
        fixture.view->insertWavFileLoop(0, 9.0f, oversized);
        // Loaded as far as the file goes, or refused: never sized by the header's claim.
        if (Loop* loop = fixture.loopNamedOtherThan({fixture.a, fixture.b}))
            QVERIFY(loop->lengthBars < 0.1);
    }

    // Holding Control switches Record to Play until it is released; pressed over the
    // automation loop edited directly it switches nothing, nor does its release.
    void controlKeyHoldsTheOtherMode()
    {
        GestureFixture fixture;
        QVERIFY(fixture.show());
        fixture.view->MouseMode(recordMode);
        fixture.view->controlKeyChanged(true);
        fixture.view->controlKeyChanged(true);
        QCOMPARE(fixture.view->mouseMode, int(playMode));
        fixture.view->controlKeyChanged(false);
        QCOMPARE(fixture.view->mouseMode, int(recordMode));
        fixture.view->editingLoopID = fixture.a->loopID;
        fixture.hover(QPointF(GestureFixture::x(4.0), fixture.laneY()));
        fixture.view->controlKeyChanged(true);
        QCOMPARE(fixture.view->mouseMode, int(recordMode));
        fixture.view->controlKeyChanged(false);
        QCOMPARE(fixture.view->mouseMode, int(recordMode));
    }

    // Audio files may be dragged anywhere, MIDI files only over a track; an unrelated
    // file is refused; a second drop at once is ignored.
    void dragAcceptance_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("overTrack");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("WAV over the ruler") << "a.WAV" << false << true;
        QTest::newRow("MP3 over the ruler") << "a.mp3" << false << true;
        QTest::newRow("MIDI over the ruler") << "a.mid" << false << false;
        QTest::newRow("MIDI over a track") << "a.mid" << true << true;
        QTest::newRow("text file") << "a.txt" << true << false;
    }
    void dragAcceptance()
    {
        QFETCH(QString, file);
        QFETCH(bool, overTrack);
        GestureFixture fixture;
        QVERIFY(fixture.show());
        std::unique_ptr<QMimeData> data(fileDrag(QStringLiteral("/tmp/") + file));
        const QPointF at(GestureFixture::x(6.0), overTrack ? fixture.laneY() : 5.0);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        move.setAccepted(false);
        fixture.view->event(&move);
        QTEST(move.isAccepted(), "accepted");
    }

    void secondDropAtOnceIsIgnored()
    {
        GestureFixture fixture;
        QTemporaryDir folder;
        const QString path = writeRampWav(folder.filePath("short.wav"), 48000, 4800);
        QVERIFY(fixture.show());
        std::unique_ptr<QMimeData> data(fileDrag(path));
        for (int i = 0; i < 2; ++i) {
            QDropEvent drop(QPointF(GestureFixture::x(6.0), fixture.laneY()), Qt::CopyAction, data.get(),
                            Qt::LeftButton, Qt::NoModifier);
            fixture.view->event(&drop);
        }
        QCOMPARE(int(fixture.drums->track->loops.size()), 3);
    }
};

CADENZIO_TEST_MAIN(TestLooperViewGestures)
#include "tst_looperviewgestures.moc"
