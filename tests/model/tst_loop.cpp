/*
 * Exercises a Loop against real fixture songs: how its bounds turn into beats, seconds and buffer
 * frames, how it finds, copies, swaps and clears audio, and how it names, links, locks, draws and
 * destroys itself. Tests build their own ModelFixture or use loops without a song, so no model
 * objects pass from one test to the next. Slots ending in _data fill the rows that the slot of the
 * same name fetches. Process-wide settings, such as the audio threshold, the failing allocation
 * size and the Qt message handler, are put back after use because later tests run in the same
 * process.
 */
#include "model/eventmarker.h"
#include "model/loopmemory.h"
#include "model/midievent.h"
#include "model/modelfixture.h"
#include "preferences/colorpalette.h"
#include "script/myscriptengine.h"

#include "allocationcounter.h"
#include "testmain.h"

#include <QMutexLocker>

#include <limits>
#include <vector>

namespace {

// Kept at file scope because a Qt message handler is a plain function pointer and cannot carry a
// list of its own.
QStringList capturedDebugLines;

// Ignores the message type, so whatever is logged while it is installed lands in the list, not
// debug output alone.
void captureDebugLine(QtMsgType, const QMessageLogContext&, const QString& line)
{
    capturedDebugLines.append(line);
}

// Collects what Loop::dump logs by swapping the message handler for the length of the call. The
// handler is process-wide, so the previous one goes back right after the dump; otherwise later
// test output would vanish into the list.
QStringList dumpLines(const Loop& loop)
{
    // Without this a second call in the same test would still see the lines of the first dump.
    capturedDebugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebugLine);
    loop.dump();
    qInstallMessageHandler(previous);
    return capturedDebugLines;
}

} // namespace

class TestLoop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fixes the arithmetic the other tests lean on. Bar 3 is (3 - 1) * 4 = beat 8, and beat 8
    // falls at 4 seconds, so a beat lasts half a second. The two bars last 4 seconds and hold
    // 192000 frames, which makes one bar 96000 frames at 48 kHz.
    void boundsAndDerivedValues()
    {
        ModelFixture fixture;
        Loop loop(&fixture.song, fixture.addChain("Keys")->track);
        loop.loopType = Loop::recordLoop;
        // Start and end are given the wrong way round on purpose: setStartEnd swaps them instead
        // of refusing or making a negative length.
        loop.setStartEnd(5.0, 3.0, {.resize = true});
        QCOMPARE(loop.loopStart, 3.0);
        QCOMPARE(loop.loopEnd, 5.0);
        QCOMPARE(loop.startBeat, 8.0);
        QCOMPARE(loop.endBeat, 16.0);
        QCOMPARE(loop.startSeconds, 4.0);
        QCOMPARE(loop.endSeconds, 8.0);
        QCOMPARE(loop.lengthBars, 2.0);
        QCOMPARE(loop.lengthBeats, 8.0);
        QCOMPARE(loop.lengthSeconds, 4.0);
        QCOMPARE(loop.lengthBeatsOnGrid, 8.0);
        QCOMPARE(loop.totalBufferSize, int32_t(192000));
        QCOMPARE(loop.bufs.numSamples, int32_t(192000));
        QCOMPARE(loop.bufs.numChannels, 2);
        // The loop ends at bar 5, and the song takes that as its own length.
        QCOMPARE(fixture.song.songLength, 5.0);
        QVERIFY(fixture.song.modified);
    }

    // The limit is on the span and includes its own value: bars 1 to 1025 are exactly 1024 bars
    // and are taken, while 1 to 1026 are refused and leave the earlier end in place.
    void spanAbove1024BarsIsRefused()
    {
        ModelFixture fixture;
        Loop loop(&fixture.song, nullptr);
        loop.setStartEnd(1.0, 1025.0, {});
        QCOMPARE(loop.loopEnd, 1025.0);
        loop.setStartEnd(1.0, 1026.0, {});
        QCOMPARE(loop.loopEnd, 1025.0);
        // Without a song there is no tempo or metre to derive anything from, so the call changes
        // nothing and the end stays at its initial 1.0.
        Loop withoutSong(nullptr, nullptr);
        withoutSong.setStartEnd(2.0, 3.0, {});
        QCOMPARE(withoutSong.loopEnd, 1.0);
    }

    // The length also shrinks: when the loop that ends the song moves its end from bar 9 to bar 4,
    // the song follows it back rather than keeping its longest value.
    void songLengthFollowsTheLoopThatEndsIt()
    {
        ModelFixture fixture;
        Loop loop(&fixture.song, fixture.addChain("Keys")->track);
        loop.setStartEnd(1.0, 9.0, {});
        QCOMPARE(fixture.song.songLength, 9.0);
        loop.setStartEnd(1.0, 4.0, {});
        QCOMPARE(fixture.song.songLength, 4.0);
    }

    // The helper loops of the live recorder and the audio export are no part of the song:
    // their bounds never make it longer or shorter.
    void aLoopOutsideTheSongLeavesItsLengthAlone()
    {
        ModelFixture fixture;
        fixture.song.songLength = 4.0;
        Loop loop(&fixture.song, nullptr);
        loop.loopType = Loop::recordLoop;
        loop.setStartEnd(1.0, 151.0, {.resize = true, .outsideSong = true});
        QCOMPARE(loop.loopEnd, 151.0);
        QCOMPARE(fixture.song.songLength, 4.0);
        fixture.song.songLength = 151.0;
        loop.setStartEnd(1.0, 2.0, {.outsideSong = true});
        QCOMPARE(fixture.song.songLength, 151.0);
    }

    // Start and end are both bar 2, so there are no frames to record into. The loop gives up being
    // a record loop and has no channel array, so code must check bufs.channels before indexing it.
    void emptyRecordLoopBecomesPlayLoop()
    {
        ModelFixture fixture;
        Loop loop(&fixture.song, nullptr);
        loop.loopType = Loop::recordLoop;
        loop.setStartEnd(2.0, 2.0, {.resize = true});
        QCOMPARE(loop.loopType, int(Loop::playLoop));
        QVERIFY(!loop.bufs.channels);
    }

    // The ramp loop holds its frame index in channel 0 and the negated index in channel 1, so a
    // shifted or mixed-up copy shows at once. These values are whole numbers small enough for a
    // float to hold exactly, which is why they can be compared directly.
    void growingKeepsTheFrontAndShrinkingTheStart()
    {
        ModelFixture fixture;
        FxChain* chain = fixture.addChain("Bass");
        Loop* loop = ModelFixture::addRampLoop(chain->track, "Riff", 1.0, 2.0);
        loop->setStartEnd(1.0, 3.0, {.resize = true, .lockEngine = true});
        QCOMPARE(loop->bufs.numSamples, int32_t(192000));
        QCOMPARE(loop->bufs.channels[0][95999], 95999.0f);
        QCOMPARE(loop->bufs.channels[1][95999], -95999.0f);
        // Frame 96000 is the first one added by growing from one bar to two. It has to be silent,
        // not leftover memory.
        QCOMPARE(loop->bufs.channels[0][96000], 0.0f);
        QCOMPARE(loop->bufs.channels[0][191999], 0.0f);
        // Half a bar is 48000 frames; the front of the ramp survives and the tail is dropped.
        loop->setStartEnd(1.0, 1.5, {.resize = true, .lockEngine = true});
        QCOMPARE(loop->bufs.numSamples, int32_t(48000));
        QCOMPARE(loop->bufs.channels[0][47999], 47999.0f);
    }

    // A cache entry covers 64 frames and a last partial group gets its own entry: 100 frames need
    // 2, 64 need 1 and 200 need 4. The value -1 marks an entry that has no valid peak.
    void peakCaches()
    {
        ModelFixture fixture;
        Loop loop(&fixture.song, nullptr);
        // One bar is 96000 frames here, so adding 100 / 96000 of a bar gives a loop of exactly 100
        // frames.
        loop.setStartEnd(1.0, 1.0 + 100.0 / 96000.0, {});
        QCOMPARE(loop.totalBufferSize, int32_t(100));
        QCOMPARE(loop.peakCaches[0].size(), size_t(2));
        loop.peakCaches[0] = {0.5f, 0.7f};
        loop.peakCaches[1] = {0.5f, 0.7f};
        loop.setStartEnd(1.0, 1.0 + 64.0 / 96000.0, {});
        QCOMPARE(loop.peakCaches[0], std::vector<float>{0.5f});
        // Growing drops the kept 0.5 as well: all four entries read -1 afterwards, whereas
        // shrinking to 64 frames kept the first one.
        loop.setStartEnd(1.0, 1.0 + 200.0 / 96000.0, {});
        QCOMPARE(loop.peakCaches[1], std::vector<float>(4, -1.0f));
        loop.peakCaches[0] = {0.1f, 0.2f, 0.3f, 0.4f};
        // Frames 70 to 129 touch the groups 64 to 127 and 128 to 191, so entries 1 and 2 go stale
        // and their neighbours keep their peaks.
        loop.invalidatePeaks(70, 60);
        QCOMPARE(loop.peakCaches[0], (std::vector<float>{0.1f, -1.0f, -1.0f, 0.4f}));
        // The range runs far past the 200 frames and is cut at the end: only entry 3, which holds
        // frame 199, is marked.
        loop.invalidatePeaks(199, 1000);
        QCOMPARE(loop.peakCaches[0][3], -1.0f);
        loop.peakCaches[0] = {0.1f, 0.2f, 0.3f, 0.4f};
        // A negative start, an empty range and a start equal to the frame count are each ignored
        // as a whole. The first is not trimmed to its part inside the buffer, or entry 0 would
        // have become -1.
        loop.invalidatePeaks(-1, 10);
        loop.invalidatePeaks(10, 0);
        loop.invalidatePeaks(200, 10);
        QCOMPARE(loop.peakCaches[0], (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    }

    // At the slowest tempo a song may have, the longest loop holds the most frames a buffer
    // may: the peak caches round that up without overflowing (their size once came out
    // negative and ended the program).
    void peakCachesOfTheLongestFrameCount()
    {
        ModelFixture fixture;
        fixture.song.setTempo(Song::minimumTempo);
        Loop loop(&fixture.song, nullptr);
        loop.setStartEnd(1.0, 1.0 + Loop::maximumSpanBars, {});
        // The frame count is 2^31 - 1. Divided by 64 and rounded up that is 2^25 entries, but
        // adding 63 before the division would already overflow a 32-bit integer.
        QCOMPARE(loop.totalBufferSize, std::numeric_limits<int32_t>::max());
        QCOMPARE(loop.peakCaches[0].size(), size_t(1) << 25);
    }

    // The expected counts are the whole part of the end minus the whole part of the start, which
    // can be one more than the truncated length.
    void bufferLengthCountsFromTheSamplesItsEdgesFallIn_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("tempo");
        QTest::addColumn<double>("startBar");
        QTest::addColumn<double>("endBar");
        QTest::addColumn<int32_t>("frames");
        // start 118762.89, end 356288.66: the fractions add up to more than a sample
        QTest::newRow("48 kHz, 97 BPM, bars 2 to 4") << 48000.0 << 97.0 << 2.0 << 4.0 << 237526;
        // A beat is 44100 * 60 / 133.7 = 19790.576 frames. The start at beat 5.2 is 102910.99 and
        // the end at beat 11.6 is 229570.68, so 229570 - 102910 = 126660, although the plain
        // length is only 126659.69.
        QTest::newRow("44.1 kHz, 133.7 BPM, bars 2.3 to 3.9") << 44100.0 << 133.7 << 2.3 << 3.9 << 126660;
        // Start 789298.53 and end 1296704.73 give 1296704 - 789298 = 507406.
        QTest::newRow("96 kHz, 61.3 BPM, bars 3.1 to 4.45") << 96000.0 << 61.3 << 3.1 << 4.45 << 507406;
        // Both edges fall on whole samples, 96000 and 192000, so no rounding is involved.
        QTest::newRow("48 kHz, 120 BPM, on the grid") << 48000.0 << 120.0 << 2.0 << 3.0 << 96000;
    }

    // A loop's buffer reaches from the song sample its start falls in to the one its end
    // falls in, so that a loop starting at its end takes the next sample.
    void bufferLengthCountsFromTheSamplesItsEdgesFallIn()
    {
        QFETCH(double, rate);
        QFETCH(double, tempo);
        QFETCH(double, startBar);
        QFETCH(double, endBar);
        QFETCH(int32_t, frames);
        // The last argument is the beats that pass per sample: tempo / 60 beats a second, divided
        // by the sample rate. The 4 is the number of beats in a bar.
        QCOMPARE(framesOfBounds(startBar, endBar, 4, tempo / (rate * 60.0)), frames);
    }

    // Fades are given as fractions of the loop: the fade-in ends at fadeIn and the fade-out begins
    // at fadeOut, so 0 and 1 mean no fade. An eighth into a quarter fade-in gives 0.125 / 0.25 =
    // 0.5, and at 0.875 with a fade-out from 0.75 the gain is (1 - 0.875) / (1 - 0.75) = 0.5.
    void readPositionAndGain_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<float>("fadeIn");
        QTest::addColumn<float>("fadeOut");
        QTest::addColumn<float>("expected");
        QTest::newRow("a quarter into a quarter fade-in") << 0.25 << 0.25f << 1.0f << 1.0f;
        QTest::newRow("an eighth into a quarter fade-in") << 0.125 << 0.25f << 1.0f << 0.5f;
        QTest::newRow("start of the fade-in") << 0.0 << 0.25f << 1.0f << 0.0f;
        QTest::newRow("halfway through the fade-out") << 0.875 << 0.0f << 0.75f << 0.5f;
        QTest::newRow("no fades") << 0.5 << 0.0f << 1.0f << 1.0f;
    }
    void readPositionAndGain()
    {
        QFETCH(double, fraction);
        QFETCH(float, fadeIn);
        QFETCH(float, fadeOut);
        QFETCH(float, expected);
        ModelFixture fixture;
        Loop loop(&fixture.song, nullptr);
        loop.setStartEnd(1.0, 3.0, {});
        loop.loopFadeIn = fadeIn;
        loop.loopFadeOut = fadeOut;
        // The loop starts at beat 0 and is 8 beats long, so 8 * fraction is the song beat at that
        // fraction of the loop. The call returns the frame and leaves the gain in currentGain.
        const int32_t position = loop.setReadPosition(8.0 * fraction);
        QCOMPARE(position, int32_t(192000 * fraction));
        QCOMPARE(loop.currentGain, expected);
    }

    // The argument is a beat of the song, not an offset into the loop. This loop covers beats 4 to
    // 8, so beat 0 clamps to frame 0 and beat 100 to 96000, which is the frame count and thus one
    // past the last valid index.
    void readPositionIsClampedAndMutes()
    {
        ModelFixture fixture;
        Loop loop(&fixture.song, nullptr);
        loop.setStartEnd(2.0, 3.0, {});
        QCOMPARE(loop.setReadPosition(0.0), int32_t(0));
        QCOMPARE(loop.setReadPosition(100.0), int32_t(96000));
        loop.muteWhileRecording = true;
        fixture.song.running = true;
        // Beat 5 lies inside the loop, so the zero gain comes from muteWhileRecording with the
        // song running and not from a position outside.
        loop.setReadPosition(5.0);
        QCOMPARE(loop.currentGain, 0.0f);
    }

    // A taken name gets a # added until it is free: Riff and Riff# are in use, so the third loop
    // becomes Riff##.
    void renameKeepsRecordLoopNamesUnique()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // The name is assigned directly after adding, so that exactly Riff, and Riff# on the next
        // line, are taken whatever name addLoop settled on.
        track->addLoop("Riff", "a", 1.0, 2.0, Loop::recordLoop, addedByTheView)->loopName = "Riff";
        track->addLoop("Other", "b", 2.0, 3.0, Loop::recordLoop, addedByTheView)->loopName = "Riff#";
        Loop* loop = track->addLoop("New", "c", 3.0, 4.0, Loop::recordLoop, addedByTheView);
        loop->rename("Riff", true);
        QCOMPARE(loop->loopName, QString("Riff##"));
        Loop* play = track->addLoop("Riff", "d", 4.0, 5.0, Loop::playLoop, addedByTheView);
        play->setRecordLink(loop);
        // A linked play loop goes by the name of its record loop, so the name asked for here has
        // no effect.
        play->rename("Other name", true);
        QCOMPARE(play->loopName, QString("Riff##"));
    }

    // A best take stands in for its record loop only while the play loop asks for it and both have
    // the same length. When the lengths differ the link falls back to the record loop, since
    // offsets worked out for one would not fit the other.
    void playLoopUsesTheBestTakeOnlyWhenAsLong()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* record = track->addLoop("Riff", "r", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        Loop* play = track->addLoop("", "p", 3.0, 4.0, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        QCOMPARE(play->loopName, QString("Riff"));
        // The track ID is stored only for a record loop on another track; empty means the same
        // track.
        QVERIFY(play->recordLoopTrackID.isEmpty());
        record->bestTake = new Loop(&fixture.song, nullptr);
        record->bestTake->loopType = Loop::recordLoop;
        record->bestTake->setStartEnd(1.0, 2.0, {.resize = true});
        QCOMPARE(play->linkedRecordLoop(), record);
        play->useBestTake = true;
        QCOMPARE(play->linkedRecordLoop(), record->bestTake);
        QCOMPARE(fixture.context.getLinkedRecordLoop(play), record->bestTake);
        // Half a bar against the record loop's one bar: useBestTake is still on, yet the record
        // loop is returned again.
        record->bestTake->setStartEnd(1.0, 1.5, {.resize = true});
        QCOMPARE(play->linkedRecordLoop(), record);
    }

    // The record loop has neither audio nor MIDI events, so makeBestTake creates no loop and
    // callers must expect a null bestTake.
    void bestTakeWithoutDataStaysEmpty()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* record = track->addLoop("Riff", "r", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        record->makeBestTake(true);
        QVERIFY(!record->bestTake);
    }

    // Linking across tracks stores the other track's ID next to the link. Resetting drops the link
    // and replaces the name taken from the record loop with the default one.
    void recordLinkOnAnotherTrack()
    {
        ModelFixture fixture;
        Track* drums = fixture.addChain("Drums")->track;
        Track* keys = fixture.addChain("Keys")->track;
        Loop* record = drums->addLoop("Beat", "r", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        Loop* play = keys->addLoop("", "p", 3.0, 4.0, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        QCOMPARE(play->recordLoopTrackID, drums->trackId);
        play->resetPlayLink();
        QCOMPARE(play->loopName, QString("Play loop"));
        QVERIFY(!play->recordLink);
    }

    // With a link the offset is folded into the record loop's two bars: 5.5 leaves 1.5 after two
    // whole passes, and -0.5 wraps to 1.5. Without a link the same -0.5 comes out as 0.5.
    void offsetInsideTheRecordLoop()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* record = track->addLoop("Riff", "r", 1.0, 3.0, Loop::recordLoop, addedByTheView);
        Loop* play = track->addLoop("", "p", 5.0, 7.0, Loop::playLoop, addedByTheView);
        play->setOffsetBar(-0.5);
        QCOMPARE(play->offsetBar, 0.5);
        play->setRecordLink(record);
        play->setOffsetBar(5.5);
        QCOMPARE(play->offsetBar, 1.5);
        play->setOffsetBar(-0.5);
        QCOMPARE(play->offsetBar, 1.5);
        // 1.5 bars * 96000 frames = 144000.
        QCOMPARE(play->updatePlayOffsetSamples(), int32_t(144000));
        play->playbackSpeed = -1.0;
        play->setOffsetBar(1.0);
        QCOMPARE(play->updatePlayOffsetSamples(), int32_t(96000));
    }

    // Swapping exchanges the contents of two buffers of equal size. Loop c is half a bar long
    // against one bar, so the call returns false and b keeps its ramp.
    void swapAudioNeedsTheSameShape()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* a = ModelFixture::addRampLoop(track, "A", 1.0, 2.0);
        Loop* b = track->addLoop("B", "b", 2.0, 3.0, Loop::recordLoop, addedByTheView);
        QVERIFY(a->swapAudio(b));
        QCOMPARE(b->bufs.channels[0][5], 5.0f);
        QCOMPARE(a->bufs.channels[0][5], 0.0f);
        Loop* c = track->addLoop("C", "c", 3.0, 3.5, Loop::recordLoop, addedByTheView);
        QVERIFY(!b->swapAudio(c));
        QCOMPARE(b->bufs.channels[0][5], 5.0f);
    }

    // The rows set several states at once to pin down which one wins. The play row is locked, in a
    // cycle state and muted and still gets the play colour; the fully locked row shows the lock
    // winning over both the cycle state and the mute.
    void displayColour_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("lock");
        QTest::addColumn<int>("cycle");
        QTest::addColumn<bool>("mute");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("record") << 3 << 0 << 1 << false << colorPalette.color("Record Loop");
        QTest::newRow("play") << 4 << 3 << 8 << true << colorPalette.color("Play Loop");
        QTest::newRow("fully locked") << 3 << 3 << 8 << true << colorPalette.color("Locked Loop");
        QTest::newRow("MIDI locked") << 3 << 2 << 1 << false << colorPalette.color("MIDI Locked Loop");
        QTest::newRow("audio locked") << 3 << 1 << 1 << false << colorPalette.color("Audio Locked Loop");
        QTest::newRow("held by the jam cycle") << 3 << 0 << 8 << false << colorPalette.color("Temporary Locked Loop");
        // The overdub colour is a fixed RGB value and not an entry of the palette.
        QTest::newRow("overdub") << 6 << 0 << 6 << false << QColor(216, 162, 0);
        QTest::newRow("muted") << 3 << 0 << 1 << true << colorPalette.color("Mute While Record And Play Loop");
    }
    void displayColour()
    {
        QFETCH(int, type);
        QFETCH(int, lock);
        QFETCH(int, cycle);
        QFETCH(bool, mute);
        QFETCH(QColor, expected);
        Loop loop(nullptr, nullptr);
        loop.loopType = type;
        loop.LockedState = lock;
        loop.cycleState = cycle;
        loop.muteWhileRecording = mute;
        QCOMPARE(loop.displayColor(), expected);
        // The custom colour is applied last, on top of each row, so it must win over every state
        // in the table.
        loop.useCustomColor = true;
        loop.customColor = Qt::blue;
        QCOMPARE(loop.displayColor(), QColor(Qt::blue));
    }

    // The copy has to stand on its own: it gets its own ID, its own samples and its own event
    // objects, while name, track, volume and lock state carry over.
    void copyTakesAudioMidiAndSettings()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* source = ModelFixture::addRampLoop(track, "Riff", 1.0, 2.0);
        source->appendMidiEvent(ModelFixture::noteEvent(144, 60, 1.25f));
        source->appendMidiEvent(ModelFixture::noteEvent(128, 60, 1.5f));
        // Joins the note-on and note-off through their partner pointers, which the copy is checked
        // for below.
        source->rebuildNotePairs();
        source->loopVolume = 0.5f;
        source->LockedState = Loop::midiLocked;
        Loop copy(&fixture.song, nullptr);
        copy.copyFrom(source, {.lock = true, .newId = true, .copyTrack = true, .copyLink = true});
        QVERIFY(copy.loopID != source->loopID);
        QCOMPARE(copy.loopName, QString("Riff"));
        QCOMPARE(copy.track, track);
        QCOMPARE(copy.loopVolume, 0.5f);
        QCOMPARE(copy.LockedState, int(Loop::midiLocked));
        QCOMPARE(copy.bufs.channels[1][1234], -1234.0f);
        QVERIFY(copy.hasAudio);
        QCOMPARE(copy.midiEvents.size(), size_t(2));
        // Partners must point to events of the copy. A partner pointer taken over unchanged would
        // lead into the source's events and dangle once the source is gone.
        QCOMPARE(copy.midiEvents[0]->partner, copy.midiEvents[1]);
        QVERIFY(copy.midiEvents[0] != source->midiEvents[0]);
        // Copying must not redirect the pairs of the source either.
        QCOMPARE(source->midiEvents[0]->partner, source->midiEvents[1]);
    }

    // A copy held by undo or made while cutting must not start the loop's scripts.
    void copiesNeitherAttachNorFireScripts()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* source = track->addLoop("Riff", "r", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        source->enterLoopScriptFilename = "./Scripts/enter.cdzs";
        source->leaveLoopScriptFilename = "./Scripts/leave.cdzs";
        source->blockState = Loop::inside;
        Loop copy(&fixture.song, nullptr);
        copy.copyFrom(source, {.lock = true, .copyTrack = true, .copyLink = true});
        // The script file names are copied as settings, but the script IDs stay empty, so no
        // running script is tied to the copy.
        QCOMPARE(copy.enterLoopScriptFilename, source->enterLoopScriptFilename);
        QVERIFY(copy.enterScriptId.isEmpty());
        QVERIFY(copy.leaveScriptId.isEmpty());
        QCOMPARE(copy.blockState, int(Loop::inside));
        // blockState is copied as inside, while appliedBlockState starts again at 0 instead of
        // following it.
        QCOMPARE(copy.appliedBlockState, 0);
    }

    void destructorStopsTheScriptsItAttached()
    {
        ModelFixture fixture;
        auto* loop = new Loop(&fixture.song, nullptr);
        // The call writes the ID of the loaded script into the loop's field, which is how the loop
        // knows what to stop later.
        scriptEngine.reloadScriptFromFile(loop->enterScriptId, "./Scripts/enter.cdzs", "", {"Loop script"});
        scriptEngine.reloadScriptFromFile(loop->leaveScriptId, "./Scripts/leave.cdzs", "", {"Loop script"});
        // The IDs are copied out because the loop that holds them is deleted before they are
        // looked up again.
        const QString enter = loop->enterScriptId;
        const QString leave = loop->leaveScriptId;
        QVERIFY(scriptEngine.findScript(enter) && scriptEngine.findScript(leave));
        delete loop;
        // Asked to stop and be removed; the next flags pass removes them.
        scriptEngine.processScriptFlags();
        QVERIFY(!scriptEngine.findScript(enter));
        QVERIFY(!scriptEngine.findScript(leave));
    }

    // The context keeps plain pointers to loops, so deleting one has to null each of them. The
    // master tape position goes back to 0 with its loop.
    void destructorClearsTheWindowsReferences()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "r", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        fixture.context.masterTapeLoop = loop;
        fixture.context.masterTapePosition = 42;
        QCOMPARE(fixture.context.lastCreatedLoop, loop);
        QCOMPARE(fixture.context.lastCreatedRecordLoop, loop);
        QCOMPARE(fixture.context.firstRecordLoop, loop);
        track->deleteLoop(loop, true);
        // deleteLoop takes the pointer by reference and nulls the caller's variable as well.
        QVERIFY(!loop);
        QVERIFY(!fixture.context.lastCreatedLoop && !fixture.context.lastCreatedRecordLoop);
        QVERIFY(!fixture.context.masterTapeLoop && !fixture.context.firstRecordLoop);
        QCOMPARE(fixture.context.masterTapePosition, int64_t(0));
    }

    // A lock set while the song plays inside the loop would cut the sound off, so only the saved
    // state changes at once and a ramp is started. LockedState follows later. Outside the loop
    // nothing needs ramping and the lock applies immediately.
    void lockTakesEffectAfterTheRampWhileInside()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "r", 1.0, 3.0, Loop::recordLoop, addedByTheView);
        fixture.song.running = true;
        // The loop covers beats 0 to 8, so beat 4 is inside it and beat 12 below is past its end.
        fixture.song.setPosition(4.0);
        loop->setLockedState(Loop::audioLocked, {.refresh = true, .alsoSaved = true, .allowRamp = true});
        QCOMPARE(loop->LockedState, 0);
        QCOMPARE(loop->savedLockedState, int(Loop::audioLocked));
        QVERIFY(loop->lockRampDownPending && loop->lockRampActive);
        fixture.song.setPosition(12.0);
        loop->savedLockedState = 0;
        loop->setLockedState(Loop::audioLocked, {.refresh = true, .alsoSaved = true, .allowRamp = true});
        QCOMPARE(loop->LockedState, int(Loop::audioLocked));
    }

    // With false as first argument a loop in Overdub keeps its audio; with true it is cleared all
    // the same. The stretched renderings are dropped too, as they were made from the audio that is
    // gone.
    void clearAudio()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = ModelFixture::addRampLoop(track, "Riff", 1.0, 2.0);
        loop->stretchCache.emplace_back(100.0f, "file.wav");
        loop->cycleState = Loop::Overdub;
        loop->clearAudio(false, true);
        QVERIFY(loop->hasAudio);
        const float* before = loop->bufs.channels[0];
        loop->clearAudio(true, true);
        QVERIFY(!loop->hasAudio);
        QVERIFY(loop->bufs.channels[0] != before); // a silent buffer made aside took its place
        QCOMPARE(loop->bufs.numSamples, loop->totalBufferSize);
        QCOMPARE(loop->bufs.channels[0][500], 0.0f);
        QVERIFY(loop->stretchCache.empty());
        QCOMPARE(loop->peakCaches[0].front(), -1.0f);
    }

    // In the block a clear keeps what a jump's block recorded at the loop's start, marks
    // the renderings stale without freeing them and leaves the rest to be silenced a
    // slice at a time.
    void clearingInTheBlockLeavesTheRestForLaterSlices()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = ModelFixture::addRampLoop(track, "Riff", 1.0, 2.0);
        loop->stretchCache.emplace_back(100.0f, "file.wav");
        const int32_t frames = loop->bufs.numSamples;
        const float last = loop->bufs.channels[0][frames - 1];
        // Held for the whole test, over each of the Rt calls. Being declared after the fixture,
        // the locker is destroyed first, so the fixture is torn down with the mutex free.
        QMutexLocker locker(&engineMutex);
        loop->clearDataRt({.keptSamples = 10});
        QVERIFY(loop->hasAudio);
        QVERIFY(loop->stretchCacheStale);
        QCOMPARE(loop->stretchCache.size(), size_t(1));
        QCOMPARE(loop->bufs.channels[0][frames - 1], last);
        // With 96000 frames a slice is 32001. The first one silences frames 10 to 32010 and
        // reports that more is left; three slices are enough for the remaining 95990 frames.
        const int32_t slice = frames / 3 + 1;
        QVERIFY(loop->clearPendingAudioRt(slice));
        QCOMPARE(loop->bufs.channels[0][10 + slice - 1], 0.0f);
        QCOMPARE(loop->bufs.channels[0][frames - 1], last);
        while (loop->clearPendingAudioRt(slice)) {
        }
        QCOMPARE(loop->bufs.channels[0][frames - 1], 0.0f);
        QVERIFY(loop->bufs.channels[0][9] != 0.0f);
        QCOMPARE(loop->bufs.channels[0][10], 0.0f);
        // -1 means that no clear is pending.
        QCOMPARE(loop->pendingClearFrom, -1);
    }

    // Even with force set, a loop marked done and a loop with its audio locked keep their
    // recording.
    void clearAudioKeepsHeldAndLockedLoops()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* held = ModelFixture::addRampLoop(track, "Held", 1.0, 2.0);
        held->markDone();
        held->clearData({.force = true});
        QVERIFY(held->hasAudio);
        Loop* locked = ModelFixture::addRampLoop(track, "Locked", 2.0, 3.0);
        locked->LockedState = Loop::audioLocked;
        locked->clearData({.force = true});
        QVERIFY(locked->hasAudio);
    }

    // The offsets are in bars from the loop's start, taken from the song position when sound
    // arrives. The loop starts at beat 4, so beat 6 gives (6 - 4) / 4 = 0.5 and beat 10 gives 1.5.
    // The first offset stays at the earliest sound and only the last one moves on.
    void soundOffsets()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = ModelFixture::addRampLoop(track, "Riff", 2.0, 4.0);
        fixture.song.setPosition(6.0);
        loop->updateHasAudio(true);
        QCOMPARE(loop->firstSoundOffset, 0.5f);
        QCOMPARE(loop->lastSoundOffset, 0.5f);
        fixture.song.setPosition(10.0);
        loop->updateHasAudio(true);
        QCOMPARE(loop->firstSoundOffset, 0.5f);
        QCOMPARE(loop->lastSoundOffset, 1.5f);
        setAudioThreshold(0.5f);
        loop->readPosition = 1; // the sample before it is silent
        loop->bufs.channels[0][0] = 0.0f;
        // Beat 11 would move the last offset to 1.75, but the sample just before readPosition is
        // below the threshold, so it stays at 1.5.
        fixture.song.setPosition(11.0);
        loop->updateHasAudio(true);
        QCOMPARE(loop->lastSoundOffset, 1.5f);
        // The threshold is not part of the fixture, so it has to be put back for the tests that
        // follow.
        setAudioThreshold(0.0f);
        loop->recordedTempo = 120.0f;
        // Without audio the first offset returns to -1, its value for no sound, and the forget
        // option does the same to the recorded tempo.
        loop->updateHasAudio(false, RecordedTempo::forget);
        QCOMPARE(loop->firstSoundOffset, -1.0f);
        QCOMPARE(loop->recordedTempo, -1.0f);
    }

    void delayUnits_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("index");
        QTest::newRow("bars") << "Bars" << 0;
        QTest::newRow("ticks") << "Ticks" << 1;
        QTest::newRow("seconds") << "sec" << 2;
        QTest::newRow("milliseconds") << "ms" << 3;
        // The units are matched by case: "bars" in lower case is unknown and gives -1, so callers
        // must not use the index unchecked.
        QTest::newRow("other") << "bars" << -1;
    }
    void delayUnits()
    {
        QFETCH(QString, unit);
        QFETCH(int, index);
        Loop loop(nullptr, nullptr);
        loop.delayUnity = unit;
        QCOMPARE(loop.delayUnitIndex(), index);
    }

    // Each loop takes the lowest row that is free over its span. B overlaps A and goes to row 1; C
    // starts exactly where A ends, which is no overlap, and returns to row 0; D overlaps both A
    // and B and needs row 2.
    void overlappingLoopsTakeRows()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* a = track->addLoop("A", "a", 1.0, 5.0, Loop::recordLoop, addedByTheView);
        Loop* b = track->addLoop("B", "b", 3.0, 7.0, Loop::recordLoop, addedByTheView);
        Loop* c = track->addLoop("C", "c", 5.0, 6.0, Loop::playLoop, addedByTheView);
        Loop* d = track->addLoop("D", "d", 4.0, 4.5, Loop::playLoop, addedByTheView);
        QCOMPARE(a->displayRow, 0);
        QCOMPARE(b->displayRow, 1);
        QCOMPARE(c->displayRow, 0);
        QCOMPARE(d->displayRow, 2);
        QVERIFY(track->updateRowCount(false));
        // Rows 0 to 2 are in use and rowCount is 2, so here it equals the highest row index and
        // not the number of rows.
        QCOMPARE(track->rowCount, 2);
    }

    // Two events are listed one by one; with five only their number is printed, which keeps the
    // log of a large loop short.
    void dumpListsEventsOfSmallLoopsOnly()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "r", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, 1.25f));
        loop->appendMidiEvent(ModelFixture::noteEvent(128, 60, 1.5f));
        QStringList lines = dumpLines(*loop);
        QCOMPARE(lines.first(), QString("Loop : [Keys:Riff]"));
        QVERIFY(lines.contains("    bufs.numSamples = 96000"));
        QCOMPARE(lines.filter("        Event : s ").size(), 2);
        for (int i = 0; i < 3; ++i)
            loop->appendMidiEvent(ModelFixture::noteEvent(144, 61 + i, 1.75f));
        lines = dumpLines(*loop);
        QVERIFY(lines.contains("    Number of MIDI events : 5"));
        QVERIFY(lines.filter("        Event : s ").isEmpty());
    }

    // The chord under a bar: a record loop reads the sheet at that bar; a play loop where
    // its record loop (or the best take it uses) played the material, folded into that
    // loop's bounds; both transposed by their own transposition. The sheet names the bar
    // it was asked for, so the text shows the mapping.
    void chordAtBar_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("playStart");
        QTest::addColumn<double>("offsetBar");
        QTest::addColumn<int>("transpose");
        QTest::addColumn<bool>("useBestTake");
        QTest::addColumn<double>("bar");
        QTest::addColumn<QString>("chord");
        const int record = Loop::recordLoop;
        const int play = Loop::playLoop;
        QTest::newRow("record loop") << record << 0.0 << 0.0 << 0 << false << 6.5 << "C@6.5";
        QTest::newRow("record loop transposed") << record << 0.0 << 0.0 << 2 << false << 6.5 << "D@6.5";
        QTest::newRow("play loop first pass") << play << 13.0 << 0.0 << 0 << false << 14.0 << "C@6";
        QTest::newRow("play loop second pass") << play << 13.0 << 0.0 << 0 << false << 18.5 << "C@6.5";
        QTest::newRow("play loop with offset") << play << 13.0 << 1.0 << 0 << false << 14.0 << "C@7";
        // 1 bar in plus an offset of 3.5 is 4.5, which folds to 0.5 and reads bar 5.5.
        QTest::newRow("offset past the end wraps") << play << 13.0 << 3.5 << 0 << false << 14.0 << "C@5.5";
        QTest::newRow("play loop before its record loop") << play << 1.0 << 0.0 << 0 << false << 1.5 << "C@5.5";
        QTest::newRow("far away play loop") << play << 101.0 << 0.0 << 0 << false << 104.5 << "C@8.5";
        QTest::newRow("play loop transposed down") << play << 13.0 << 0.0 << -1 << false << 14.0 << "B@6";
        // The best take starts at bar 21, so one bar in reads bar 22 where the record loop would
        // have given 6.
        QTest::newRow("play loop of the best take") << play << 13.0 << 0.0 << 0 << true << 14.0 << "C@22";
    }
    void chordAtBar()
    {
        QFETCH(int, type);
        QFETCH(double, playStart);
        QFETCH(double, offsetBar);
        QFETCH(int, transpose);
        QFETCH(bool, useBestTake);
        QFETCH(double, bar);
        ModelFixture fixture;
        fixture.context.chordSheet = [](double at) { return QStringLiteral("C@") + QString::number(at); };
        Loop recordLoop(&fixture.song, nullptr);
        recordLoop.loopType = Loop::recordLoop;
        recordLoop.setStartEnd(5.0, 9.0, {.resize = true});
        // Left at 0 for the play rows, so that a transposition in the result can only come from
        // the play loop itself.
        recordLoop.midiNoteTranspose = type == Loop::recordLoop ? transpose : 0;
        // A best take is a copy of the same length kept elsewhere on the timeline here, so
        // that the mapping shows which loop was read.
        auto* bestTake = new Loop(&fixture.song, nullptr);
        bestTake->loopType = Loop::recordLoop;
        bestTake->setStartEnd(21.0, 25.0, {.resize = true});
        recordLoop.bestTake = bestTake;
        // Declared after recordLoop and therefore destroyed before it, so its link does not
        // outlive the loop it points to.
        Loop playLoop(&fixture.song, nullptr);
        playLoop.loopType = Loop::playLoop;
        playLoop.setStartEnd(playStart, playStart + 8.0, {.resize = true});
        playLoop.setRecordLink(&recordLoop);
        playLoop.offsetBar = offsetBar;
        playLoop.midiNoteTranspose = transpose;
        playLoop.useBestTake = useBestTake;
        const Loop& asked = type == Loop::recordLoop ? recordLoop : playLoop;
        QTEST(asked.chordAtBar(bar), "chord");
    }

    // A context without a chord sheet, a sheet with no chord at the bar and a loop without a song
    // each give an empty string. The transposition of 3 shows that an empty chord is passed
    // through and not transposed.
    void chordAtBarWithoutSheetOrChord()
    {
        ModelFixture fixture;
        Loop loop(&fixture.song, nullptr);
        loop.loopType = Loop::recordLoop;
        loop.midiNoteTranspose = 3;
        QCOMPARE(loop.chordAtBar(2.0), QString());
        fixture.context.chordSheet = [](double) { return QString(); };
        QCOMPARE(loop.chordAtBar(2.0), QString());
        Loop orphan(nullptr, nullptr);
        QCOMPARE(orphan.chordAtBar(2.0), QString());
    }

    // A record loop whose longer buffer cannot be allocated stays as it was, bounds and
    // audio, and the log says so (once its bounds grew over audio it did not have).
    void aLoopWhoseNewBufferCannotBeAllocatedStaysAsItWas()
    {
        ModelFixture fixture;
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Keys")->track, "Take", 1.0, 2.0);
        const int32_t frames = loop->bufs.numSamples;
        // Empties the log first, so that the single line counted below can only come from the
        // failed resize.
        fixture.logReader.take();
        // A channel of the three-bar buffer is three times one of the one-bar buffer.
        failingAllocationBytes = size_t(frames) * sizeof(float) * 2;
        loop->setStartEnd(1.0, 4.0, {.resize = true, .lockEngine = true});
        // Zero turns the forced failure off. The same call is repeated below and succeeds, which
        // shows that the refusal left the loop able to grow.
        failingAllocationBytes = 0;
        QCOMPARE(loop->loopEnd, 2.0);
        QVERIFY(loop->isRecordLoop());
        QCOMPARE(loop->bufs.numSamples, frames);
        QCOMPARE(loop->bufs.channels[0][frames - 1], float(frames - 1));
        const QStringList lines = fixture.logReader.take();
        QCOMPARE(lines.filter("could not be given the").filter("it keeps its bounds and audio").size(), 1);
        loop->setStartEnd(1.0, 4.0, {.resize = true, .lockEngine = true});
        QCOMPARE(loop->loopEnd, 4.0);
        QCOMPARE(loop->bufs.numSamples, 3 * frames);
    }

    // A goto counts only when it is active and exactly at the loop's end: 8.999 is already too
    // early. The column intoLoop asks further whether its destination lies inside the loop, bars 1
    // to 9, which bar 5 does and bar 20 does not.
    void aGotoAtTheEndIsFoundAmongManyMarkers_data()
    {
        QTest::addColumn<double>("gotoBar");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("activatedSinceSorting");
        QTest::addColumn<double>("destinationBar");
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<bool>("intoLoop");
        QTest::newRow("active goto at the end") << 9.0 << true << false << 5.0 << true << true;
        QTest::newRow("goto out of the loop") << 9.0 << true << false << 20.0 << true << false;
        QTest::newRow("inactive goto at the end") << 9.0 << false << false << 5.0 << false << false;
        QTest::newRow("goto a little before the end") << 8.999 << true << false << 5.0 << false << false;
        QTest::newRow("goto activated, list not sorted yet") << 9.0 << false << true << 5.0 << true << true;
    }

    // Among thousands of markers of other kinds at every bar (tempo changes, some at the
    // loop's end), the goto at the loop's end decides, as the block and the quantizer see
    // it: also before the block has sorted the list after a goto was switched on.
    void aGotoAtTheEndIsFoundAmongManyMarkers()
    {
        QFETCH(double, gotoBar);
        QFETCH(bool, active);
        QFETCH(bool, activatedSinceSorting);
        QFETCH(double, destinationBar);
        QFETCH(bool, atEnd);
        QFETCH(bool, intoLoop);
        ModelFixture fixture;
        Loop* loop = fixture.addChain("Keys")->track->addLoop("Riff", "r", 1.0, 9.0, Loop::recordLoop, addedByTheView);
        Song& song = fixture.song;
        std::vector<EventMarker*> tempoChanges;
        // The markers stand 0.01 bars apart from bar 1 to nearly bar 31, so number 800 falls on
        // bar 9, the same place as the goto.
        for (int i = 0; i < 3000; ++i)
            tempoChanges.push_back(
                new EventMarker(&song, QStringLiteral("CT %1").arg(i), EventMarker::changeTempoMarker, 1.0 + i * 0.01));
        song.appendMarkers(tempoChanges);
        EventMarker* jump = song.addMarker("Goto", EventMarker::gotoMarker, gotoBar, true);
        // Bars count from 1 and beats from 0: with four beats to the bar, bar 5 becomes beat 16.
        jump->destinationBeat = (destinationBar - 1.0) * song.numerator;
        {
            const QMutexLocker lock(&engineMutex);
            jump->active = active;
            song.markersReordered();
        }
        // Called after the block above has released engineMutex. It brings the sorted list up to
        // date with the goto's state so far.
        QVERIFY(song.sortMarkersAside());
        if (activatedSinceSorting) {
            const QMutexLocker lock(&engineMutex);
            // The goto was inactive when the list was sorted, so the list is now out of date. The
            // checks below have to find it all the same.
            jump->active = true;
            song.markersReordered();
        }
        const QMutexLocker lock(&engineMutex);
        QCOMPARE(loop->gotoMarkerAtEnd(false), atEnd);
        QCOMPARE(loop->gotoMarkerAtEnd(true), intoLoop);
    }

    // At equal starts a record loop comes before a play loop; otherwise the earlier start decides,
    // whatever the type. A null pointer sorts ahead of a loop, so the comparison can be used on
    // lists with empty entries.
    void orderOfLoops()
    {
        Loop record(nullptr, nullptr);
        record.loopType = Loop::recordLoop;
        Loop play(nullptr, nullptr);
        play.loopType = Loop::playLoop;
        QVERIFY(compareLoopsByStart(&record, &play));
        QVERIFY(!compareLoopsByStart(&play, &record));
        play.loopStart = 0.5;
        QVERIFY(compareLoopsByStart(&play, &record));
        QVERIFY(compareLoopsByStart(nullptr, &record));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
CADENZIO_TEST_MAIN(TestLoop)
#include "tst_loop.moc"
