/*
 * Checks what the looper view decides and computes before it paints a loop: the pen and whose
 * content to show, the peak of a waveform column, captions, the label suffix, the MIDI line width
 * and the thinning of a long curve. Nothing here needs a window; just the curve test paints, into
 * two images it compares. Slots ending in _data supply the rows that the slot of the same name
 * runs through, once a row. Tests that need a song build their own fixture, so they share no state
 * and can run in any order.
 */
#include "looperview/loopdrawing.h"

#include "model/automationloop.h"
#include "model/eventmarker.h"
#include "model/modelfixture.h"

#include "testmain.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <random>

// QTest carries column values in QVariant, so a type used in addColumn and QFETCH has to be a
// declared metatype. The macro specialises a Qt template and must stand at global scope.
Q_DECLARE_METATYPE(LoopPen)

namespace {

// The defaults describe an idle, unlocked record loop, so a row names only what it changes.
// Designated initialisers must follow the order of these fields.
struct PenCase {
    int type = Loop::recordLoop;
    // Goes into LockedState: 1 gives the audio locked pen, 2 the MIDI locked pen, 3 the fully
    // locked one.
    int locks = 0;
    int cycleState = Loop::Idle;
    bool muteWhileRecording = false;
    bool muteButNotPlaying = false;
    bool automationActive = true;
    // Not a state of the loop: it is passed to chooseLoopPen as its second argument.
    bool editingBlink = false;
};

} // namespace

// Placed after the unnamed namespace closes, since the macro cannot be used inside it.
Q_DECLARE_METATYPE(PenCase)

class TestLoopDrawing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loopPens_data()
    {
        QTest::addColumn<PenCase>("loopCase");
        QTest::addColumn<LoopPen>("pen");
        QTest::addColumn<bool>("ownContent");
        QTest::newRow("record loop") << PenCase{} << LoopPen::record << true;
        // Resume alone gives the temporary pen in the next row, so this row pins the precedence:
        // both locks win over the cycle state.
        QTest::newRow("fully locked before all")
            << PenCase{.locks = 3, .cycleState = Loop::Resume} << LoopPen::locked << true;
        QTest::newRow("resume is temporary locked")
            << PenCase{.cycleState = Loop::Resume} << LoopPen::temporaryLocked << true;
        QTest::newRow("lock is temporary locked")
            << PenCase{.cycleState = Loop::Lock} << LoopPen::temporaryLocked << true;
        QTest::newRow("done is temporary locked")
            << PenCase{.cycleState = Loop::Done} << LoopPen::temporaryLocked << true;
        QTest::newRow("audio locked") << PenCase{.locks = 1} << LoopPen::audioLocked << true;
        QTest::newRow("MIDI locked") << PenCase{.locks = 2} << LoopPen::midiLocked << true;
        QTest::newRow("overdub record loop") << PenCase{.cycleState = Loop::Overdub} << LoopPen::overdub << true;
        // Both the overdub and the mute pen would apply here; the mute pen has to win.
        QTest::newRow("overdub keeps the mute pen") << PenCase{.cycleState = Loop::Overdub, .muteWhileRecording = true}
                                                    << LoopPen::muteWhileRecordAndPlay << true;
        // Overdub leaves the play pen as it is but turns ownContent to true; the same loop when
        // idle expects false.
        QTest::newRow("overdub play loop shows its own content")
            << PenCase{.type = Loop::playLoop, .cycleState = Loop::Overdub} << LoopPen::play << true;
        QTest::newRow("mute while recording")
            << PenCase{.muteWhileRecording = true} << LoopPen::muteWhileRecordAndPlay << true;
        QTest::newRow("mute while recording, not playing")
            << PenCase{.muteButNotPlaying = true} << LoopPen::muteWhileRecord << true;
        QTest::newRow("play loop shows its record loop") << PenCase{.type = Loop::playLoop} << LoopPen::play << false;
        // The drawn types are expected to give the same pen and content as the idle loop types
        // they correspond to.
        QTest::newRow("drawn record loop") << PenCase{.type = drawnRecordLoop} << LoopPen::record << true;
        QTest::newRow("drawn play loop") << PenCase{.type = drawnPlayLoop} << LoopPen::play << false;
        QTest::newRow("drawn automation loop")
            << PenCase{.type = drawnAutomationLoop} << LoopPen::automationActive << false;
        QTest::newRow("active automation loop")
            << PenCase{.type = Loop::automationLoop} << LoopPen::automationActive << false;
        QTest::newRow("inactive automation loop")
            << PenCase{.type = Loop::automationLoop, .automationActive = false} << LoopPen::automationInactive << false;
        QTest::newRow("edited automation loop in its blink")
            << PenCase{.type = Loop::automationLoop, .editingBlink = true} << LoopPen::automationEditing << false;
        // A type that matches none of the known ones must yield no pen instead of falling back to
        // the record pen.
        QTest::newRow("unknown type is not drawn") << PenCase{.type = 7} << LoopPen::none << false;
    }
    void loopPens()
    {
        QFETCH(PenCase, loopCase);
        QFETCH(LoopPen, pen);
        QFETCH(bool, ownContent);
        ModelFixture fixture;
        // Declared after the fixture, so the loop is destroyed before the song it points to.
        AutomationLoop loop(&fixture.song, nullptr); // an automation loop can pose as any type
        loop.loopType = loopCase.type;
        loop.LockedState = loopCase.locks;
        loop.cycleState = loopCase.cycleState;
        loop.muteWhileRecording = loopCase.muteWhileRecording;
        loop.muteWhileRecordingButNotPlaying = loopCase.muteButNotPlaying;
        loop.active = loopCase.automationActive;
        const LoopPenChoice choice = chooseLoopPen(&loop, loopCase.editingBlink);
        QCOMPARE(choice.pen, pen);
        QCOMPARE(choice.ownContent, ownContent);
    }

    void peaksComeFromTheCacheAndStaleEntriesAreFilled()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Guitar")->track;
        Loop* loop = ModelFixture::addRampLoop(track, "ramp", 1.0, 2.0); // sample i is i, -i on the right
        // Held to the end of the test, over the peak calls as well as the direct reads and writes
        // of the cache.
        LockIf bufferLock(loopBufferMutex, true);
        std::vector<float>& cache = loop->peakCaches[0];
        QVERIFY(cache.size() >= 10);
        // -1 marks an entry not computed yet; a peak is a magnitude, so no real one can be
        // negative.
        QCOMPARE(cache[1], -1.0f);
        // 10 .. 209: a partial block, blocks 1 and 2 whole, a partial block.
        QCOMPARE(waveformColumnPeak(loop, 0, 10, 200, 200.0, 64), 209.0f);
        // Block 1 is samples 64 to 127 and block 2 is 128 to 191, so on the ramp each entry is its
        // block's last sample.
        QCOMPARE(cache[1], 127.0f);
        QCOMPARE(cache[2], 191.0f);
        QCOMPARE(cache[0], -1.0f); // only partly inside: scanned, not stored
        // A valid entry is used as it is, not read again from the samples.
        cache[2] = 5000.0f;
        // Samples 64 to 255 are blocks 1 to 3, whose true peak is 255. Only the planted entry can
        // give 5000.
        QCOMPARE(waveformColumnPeak(loop, 0, 64, 192, 200.0, 64), 5000.0f);
        // The right channel has its own cache.
        QCOMPARE(waveformColumnPeak(loop, 1, 0, 128, 200.0, 64), 127.0f);
        // The left cache holds 127 for this block too, so the returned peak alone would not show
        // which cache was used; this entry does.
        QCOMPARE(loop->peakCaches[1][1], 127.0f);
    }

    void zoomedInPeaksReadEverySubSamplingSample()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Guitar")->track;
        Loop* loop = ModelFixture::addRampLoop(track, "ramp", 1.0, 2.0);
        LockIf bufferLock(loopBufferMutex, true);
        // 0, 16, 32, 48 are read: the right channel's minimum -48 is the peak.
        QCOMPARE(waveformColumnPeak(loop, 1, 0, 64, 64.0, 16), 48.0f);
        QCOMPARE(waveformColumnPeak(loop, 0, 0, 64, 64.0, 1), 63.0f);
        // Block 0 was covered whole, yet its entry is still unset: the zoom decides whether the
        // cache is used, not the coverage.
        QCOMPARE(loop->peakCaches[0][0], -1.0f); // the cache is not touched at this zoom
        // A range past the buffer's end is cut at the end.
        QCOMPARE(waveformColumnPeak(loop, 0, loop->bufs.numSamples - 10, 100, 64.0, 1),
                 float(loop->bufs.numSamples - 1));
    }

    void captions()
    {
        ModelFixture fixture;
        EventMarker tempo(&fixture.song, "Faster", EventMarker::changeTempoMarker, 3.0);
        tempo.value2 = 120.0;
        tempo.showMarkerName = true;
        // The marker's name is shown, but a tempo marker's caption is its tempo, without decimals
        // when it is whole.
        QCOMPARE(markerCaption(&tempo), QString("120 BPM"));
        tempo.value2 = 97.25;
        QCOMPARE(markerCaption(&tempo), QString("97.25 BPM"));
        EventMarker stop(&fixture.song, "End", EventMarker::stopMarker, 9.0);
        stop.showMarkerName = false;
        QCOMPARE(markerCaption(&stop), QString());
        stop.showMarkerName = true;
        QCOMPARE(markerCaption(&stop), QString("End"));

        QCOMPARE(pendingJamCaption(Loop::Idle), QString("Off"));
        QCOMPARE(pendingJamCaption(Loop::Record), QString("Record"));
        QCOMPARE(pendingJamCaption(Loop::Overdub), QString("Overdub"));
        QCOMPARE(pendingJamCaption(Loop::Finished), QString("Unlock"));
        QCOMPARE(pendingJamCaption(Loop::Lock), QString("Lock"));
        QCOMPARE(pendingJamCaption(Loop::Resume), QString("Resume"));
        QCOMPARE(pendingJamCaption(Loop::Done), QString());
    }

    void labelSuffix()
    {
        ModelFixture fixture;
        Loop loop(&fixture.song, nullptr);
        // Values at their defaults are left out, and with none left the brackets go too.
        QCOMPARE(loopLabelSuffix(&loop), QString());
        loop.playbackSpeed = 2.0;
        loop.midiNoteTranspose = -3;
        QCOMPARE(loopLabelSuffix(&loop), QString(" [speed:2, tr:-3]"));
        loop.offsetBar = 0.5;
        loop.playbackSpeed = 1.0 / 3.0;
        // The order is fixed as delay, speed, transpose, whichever was set first. The speed is cut
        // to six digits.
        QCOMPARE(loopLabelSuffix(&loop), QString(" [delay:0.5, speed:0.333333, tr:-3]"));
    }

    void midiLineWidths_data()
    {
        QTest::addColumn<float>("innerHeight");
        QTest::addColumn<int>("noteMin");
        QTest::addColumn<int>("noteMax");
        QTest::addColumn<int>("width");
        QTest::newRow("one note: 70 x 0.6 / 2 -> 13 at most") << 70.0f << 60 << 60 << 13;
        QTest::newRow("six semitones: 42 / 6 = 7") << 70.0f << 60 << 65 << 7;
        // 60 to 72 are 13 semitones: 42 / 13 is about 3, raised to 5.
        QTest::newRow("an octave: 5 at least") << 70.0f << 60 << 72 << 5;
        // The range is inverted while a track has no notes; it must give the widest line, not a
        // negative width clamped to 5.
        QTest::newRow("no note yet") << 70.0f << 127 << -1 << 13;
    }
    void midiLineWidths()
    {
        QFETCH(float, innerHeight);
        QFETCH(int, noteMin);
        QFETCH(int, noteMax);
        QFETCH(int, width);
        QCOMPARE(midiLineWidth(innerHeight, noteMin, noteMax), width);
    }

    // A curve of far more points than pixels: the reduced polyline keeps at most four points
    // a pixel column, its first and last point, and strokes the picture the whole curve
    // does but for its fringe.
    void reducedCurveStrokesLikeTheWholeCurve()
    {
        std::mt19937 random(7);
        std::normal_distribution<double> step(0.0, 1.5);
        QPolygonF curve;
        double y = 50.0;
        for (int i = 0; i < 20000; ++i) {
            // The clamp keeps the stroke, 3 pixels wide, inside the image's 100 rows.
            y = std::clamp(y + step(random), 5.0, 95.0);
            // x runs from 10 to 390, which touches 381 pixel columns with about 53 points in each.
            curve.append(QPointF(10.0 + 380.0 * i / 19999.0, y));
        }
        const QPolygonF reduced = columnReducedPolyline(curve);
        QVERIFY(reduced.size() <= 4 * 381);
        QCOMPARE(reduced.first(), curve.first());
        QCOMPARE(reduced.last(), curve.last());
        const auto stroked = [](const QPolygonF& line) {
            QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::white, 3));
            painter.drawPolyline(line);
            return image;
        };
        const QImage whole = stroked(curve);
        const QImage fewer = stroked(reduced);
        // Positions outside the image count as unlit, so the neighbour search below may run over
        // the border.
        const auto lit = [](const QImage& image, int px, int py) {
            return px >= 0 && py >= 0 && px < image.width() && py < image.height() && qGray(image.pixel(px, py)) > 128;
        };
        // The two strokes differ only along their edges: within two pixels of every pixel lit
        // in one and not the other, a pixel lit in both (a column's points lie within its
        // pixel, and the whole curve's zigzags there widen its stroke by a pixel at most).
        int litInBoth = 0;
        int apartFromTheEdges = 0;
        for (int py = 0; py < whole.height(); ++py) {
            for (int px = 0; px < whole.width(); ++px) {
                litInBoth += lit(whole, px, py) && lit(fewer, px, py) ? 1 : 0;
                if (lit(whole, px, py) == lit(fewer, px, py))
                    continue;
                bool nextToBoth = false;
                for (int dy = -2; dy <= 2; ++dy) {
                    for (int dx = -2; dx <= 2; ++dx)
                        nextToBoth = nextToBoth || (lit(whole, px + dx, py + dy) && lit(fewer, px + dx, py + dy));
                }
                apartFromTheEdges += nextToBoth ? 0 : 1;
            }
        }
        // Two blank images would also differ nowhere; this makes sure a curve was painted in both.
        QVERIFY(litInBoth > 5000);
        QCOMPARE(apartFromTheEdges, 0);
    }
};

CADENZIO_TEST_MAIN(TestLoopDrawing)
#include "tst_loopdrawing.moc"
