#include "engine/engineblockstate.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include "model/modelfixture.h"
#include "testmain.h"

#include <QMutexLocker>

#include <algorithm>

// Where a block stands relative to a loop, what the loop makes of it, and what the
// track makes of its loops. The fixture's song: 120 BPM in 4/4, 48000 Hz, blocks of 256
// samples; the loop spans bars 2 to 3 (beats 4 to 8), the pre-record window is 0.5 beat.
class TestLoopBlockState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blockFlags_data()
    {
        QTest::addColumn<double>("blockStart");
        QTest::addColumn<int>("expected");
        QTest::newRow("far before") << 2.0 << 0;
        QTest::newRow("in the pre-record window") << 3.6 << int(Loop::preRoll);
        QTest::newRow("across the start") << 3.995 << int(Loop::preRoll | Loop::startInBlock);
        QTest::newRow("at the start") << 4.0 << int(Loop::inside);
        QTest::newRow("inside") << 5.0 << int(Loop::inside);
        QTest::newRow("in the end window") << 7.8 << int(Loop::inside | Loop::endWindow);
        QTest::newRow("across the end") << 7.995 << int(Loop::inside | Loop::endWindow | Loop::endInBlock);
        QTest::newRow("after") << 9.0 << 0;
    }

    void blockFlags()
    {
        QFETCH(double, blockStart);
        QFETCH(int, expected);
        ModelFixture fixture;
        fixture.song.running = true;
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Bass")->track, "Riff", 2.0, 3.0);
        QCOMPARE(fixture.song.midiPreRecordWindowBeats, 0.5);
        QCOMPARE(loop->blockStateFlags(float(blockStart), float(fixture.song.beatsPerBlock)), expected);
    }

    // A transport that neither runs, pauses nor is armed gives no flags at all.
    void aStoppedSongGivesNoFlags()
    {
        ModelFixture fixture;
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Bass")->track, "Riff", 2.0, 3.0);
        QCOMPARE(loop->blockStateFlags(5.0f, float(fixture.song.beatsPerBlock)), 0);
        fixture.song.recordArmed = true;
        QCOMPARE(loop->blockStateFlags(5.0f, float(fixture.song.beatsPerBlock)), int(Loop::inside));
    }

    // A loop shorter than a block, whose start and end fall into one block, reports the
    // start only.
    void aLoopInsideOneBlockReportsItsStartOnly()
    {
        ModelFixture fixture;
        fixture.song.running = true;
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Bass")->track, "Blip", 2.0, 2.001);
        const int32_t flags = loop->blockStateFlags(3.999f, float(fixture.song.beatsPerBlock));
        QVERIFY(flags & Loop::startInBlock);
        QVERIFY(!(flags & Loop::endInBlock));
    }

    // A new pre-roll while the loop is inside keeps it inside; the previous flags are kept,
    // a new pass counts, and leaving resets the edge fade.
    void applyingFlags()
    {
        ModelFixture fixture;
        fixture.song.running = true;
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Bass")->track, "Riff", 2.0, 3.0);
        QMutexLocker locker(&engineMutex);
        loop->applyBlockState(Loop::inside, Loop::inside, false, false);
        QCOMPARE(loop->blockState, int(Loop::inside));
        loop->applyBlockState(Loop::preRoll | Loop::startInBlock, 0, true, false);
        QCOMPARE(loop->blockState, int(Loop::inside));
        QCOMPARE(loop->m_cycleID, 1);
        loop->edgeFadeGain = 0.5f;
        loop->applyBlockState(0, 0, false, false);
        QCOMPARE(loop->blockState, 0);
        QCOMPARE(loop->previousBlockState, int(Loop::inside));
        QCOMPARE(loop->edgeFadeGain, 0.0f);
    }

    // The sample window: samples before the start inside this block, samples left until
    // the end (or the buffer's end), within the bounds given.
    void sampleWindow()
    {
        ModelFixture fixture;
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Bass")->track, "Riff", 2.0, 3.0);
        const double s = fixture.song.beatsPerSample;
        QCOMPARE(loop->samplesBeforeStart(4.0 - 100 * s, 0, 256), 100);
        QCOMPARE(loop->samplesBeforeStart(4.0 + 10 * s, 0, 256), 0);
        QCOMPARE(loop->samplesBeforeStart(4.0 - 300 * s, 0, 256), 256);
        loop->readPosition = loop->totalBufferSize - 40;
        QCOMPARE(loop->samplesUntilEnd(8.0 - 40 * s, 0, 256), 40);
        loop->readPosition = loop->totalBufferSize - 10; // the buffer ends first
        QCOMPARE(loop->samplesUntilEnd(8.0 - 40 * s, 0, 256), 10);
        loop->readPosition = 0;
        QCOMPARE(loop->samplesUntilEnd(5.0, 0, 256), 256);
    }

    // The track's state: a loop handing over to the next keeps the track inside; without
    // a loop both the current and the kept state take the word.
    void trackState_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("expected");
        QTest::newRow("play pre-roll while inside a play loop")
            << int(insidePlayLoop) << int(playPreRoll) << int(insidePlayLoop);
        QTest::newRow("record pre-roll while inside a record loop")
            << int(insideRecordLoop) << int(recordPreRoll) << int(insideRecordLoop);
        QTest::newRow("inside a record loop after its pre-roll")
            << int(recordPreRoll) << int(insideRecordLoop) << int(insideRecordLoop);
        QTest::newRow("nothing") << int(insidePlayLoop) << 0 << 0;
    }

    void trackState()
    {
        QFETCH(int, current);
        QFETCH(int, word);
        QFETCH(int, expected);
        ModelFixture fixture;
        Track* track = fixture.addChain("Bass")->track;
        track->blockState = current;
        QMutexLocker locker(&engineMutex);
        track->mergeBlockState(word, nullptr);
        QCOMPARE(track->blockState, expected);
        QCOMPARE(track->keptBlockState, expected);
    }

    // A pre-roll of a loop that does not take part in the pass (a goto at its start
    // skips it) is filtered out of the track's word.
    void aSkippedLoopLosesItsPreRoll()
    {
        ModelFixture fixture;
        fixture.song.running = true;
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Bass")->track, "Riff", 2.0, 3.0);
        QCOMPARE(loopBlockFlagsFilter(0, Loop::preRoll | Loop::inside, loop), int(Loop::preRoll | Loop::inside));
        auto* skip = new EventMarker(&fixture.song, "Skip", EventMarker::gotoMarker, 2.0);
        skip->setDestinationBar(4.0);
        skip->updateTicks();
        skip->active = true;
        fixture.song.markers.push_back(skip);
        QCOMPARE(loopBlockFlagsFilter(0, Loop::preRoll | Loop::inside, loop), int(Loop::inside));
    }
    // The lock ramp: a pending ramp-up holds the input silent until the read position is
    // back within a ramp of the loop's start, then opens it step by step; a ramp-down
    // closes it and only then does the audio lock take effect.
    void theLockRampOpensAndCloses()
    {
        ModelFixture fixture;
        fixture.song.running = true;
        fixture.song.rampSamples = 4;
        fixture.song.rampStep = 0.25;
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Bass")->track, "Riff", 2.0, 3.0);
        loop->lockRampUpPending = loop->lockRampActive = true;
        QList<float> gains(5, -1.0f);
        loop->stepRamps(10, -1, 3, nullptr, gains.data());
        QCOMPARE(gains, (QList<float>{0.0f, 0.0f, 0.0f, -1.0f, -1.0f}));
        QVERIFY(loop->lockRampUpPending);
        loop->stepRamps(2, -1, 5, nullptr, gains.data());
        QCOMPARE(gains, (QList<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));
        QVERIFY(!loop->lockRampActive);
        loop->savedLockedState = Loop::audioLocked;
        loop->lockRampDownPending = true;
        gains.fill(-1.0f);
        loop->stepRamps(20, -1, 3, nullptr, gains.data());
        QCOMPARE(loop->LockedState, 0);
        loop->stepRamps(23, -1, 1, nullptr, gains.data() + 3);
        QCOMPARE(gains, (QList<float>{0.75f, 0.5f, 0.25f, 0.0f, -1.0f}));
        QCOMPARE(loop->LockedState, int(Loop::audioLocked));
    }

    // Stepping the edge fade and the lock ramp over many samples at once gives every
    // sample the gains, and leaves the loop in the state, that stepping them one sample at
    // a time gives: the runs end where a jump comes within a ramp, where the material
    // left falls below a ramp, and where a play loop's record loop starts over.
    void steppingARunMatchesSteppingEachSample_data()
    {
        QTest::addColumn<bool>("playLoop"); // a play loop of a record loop half as long
        QTest::addColumn<int>("fromEnd");   // the first sample, counted back from the buffer's end
        QTest::addColumn<int>("toJump");    // -1: no jump pending
        QTest::addColumn<float>("gain");    // the edge fade's gain before
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("state"); // "", "stopping", "jam", "lock held", "locking"
        QTest::newRow("steady at full volume") << false << 40000 << 5000 << 1.0f << 700 << "";
        QTest::newRow("a play loop steady at full volume") << true << 40000 << -1 << 1.0f << 700 << "";
        QTest::newRow("rising from silence") << false << 40000 << -1 << 0.0f << 700 << "";
        QTest::newRow("silent while the buffer's end is near") << false << 200 << -1 << 0.0f << 150 << "";
        QTest::newRow("falling before the buffer's end") << false << 500 << -1 << 1.0f << 500 << "";
        QTest::newRow("falling before a jump, rising after") << false << 30000 << 300 << 1.0f << 1000 << "";
        QTest::newRow("a jump at the first sample") << false << 30000 << 0 << 0.5f << 400 << "";
        QTest::newRow("the record loop starts over") << true << 48400 << -1 << 1.0f << 1000 << "";
        QTest::newRow("halfway down as the record loop starts over") << true << 48150 << -1 << 0.5f << 500 << "";
        QTest::newRow("stopping") << false << 30000 << -1 << 1.0f << 600 << "stopping";
        QTest::newRow("jam loop while its lock ramps") << false << 30000 << 100 << 0.25f << 600 << "jam";
        QTest::newRow("lock ramp held until the start") << false << 30000 << -1 << 0.5f << 600 << "lock held";
        QTest::newRow("lock ramping down") << false << 30000 << -1 << 1.0f << 600 << "locking";
    }

    void steppingARunMatchesSteppingEachSample()
    {
        QFETCH(bool, playLoop);
        QFETCH(int, fromEnd);
        QFETCH(int, toJump);
        QFETCH(float, gain);
        QFETCH(int, count);
        QFETCH(QString, state);
        ModelFixture fixture;
        fixture.song.running = true;
        QVERIFY(fixture.song.rampSamples > 100);
        Track* track = fixture.addChain("Bass")->track;
        Loop* source = ModelFixture::addRampLoop(track, "Riff", 2.0, 2.5);
        Loop* loop = source;
        if (playLoop) {
            loop = track->addLoop("Play", "p", 4.0, 5.0, Loop::playLoop, addedByTheView);
            loop->setRecordLink(source);
        }
        QMutexLocker locker(&engineMutex);
        loop->edgeFadeGain = gain;
        loop->lockRampActive = state == "jam";
        fixture.song.loopUsedForJam = state == "jam" ? loop : nullptr;
        fixture.song.stopRequested = state == "stopping";
        loop->lockRampUpPending = state == "lock held";
        loop->lockRampDownPending = state == "locking";
        loop->savedLockedState = Loop::audioLocked;
        const int32_t position = loop->totalBufferSize - fromEnd;
        QVERIFY(position >= 0 && position + count <= loop->totalBufferSize);
        struct State {
            float edge, lock;
            int32_t direction, locked;
            bool active, held, rampingDown;
            bool operator==(const State&) const = default;
        };
        auto stateOf = [loop] {
            return State{loop->edgeFadeGain,   loop->lockRampGain,      loop->edgeFadeDirection, loop->LockedState,
                         loop->lockRampActive, loop->lockRampUpPending, loop->lockRampingDown};
        };
        auto restore = [loop](const State& saved) {
            loop->edgeFadeGain = saved.edge;
            loop->lockRampGain = saved.lock;
            loop->edgeFadeDirection = saved.direction;
            loop->LockedState = saved.locked;
            loop->lockRampActive = saved.active;
            loop->lockRampUpPending = saved.held;
            loop->lockRampingDown = saved.rampingDown;
            loop->lockRampDownPending = false;
        };
        const State before = stateOf();
        QList<float> edge(count), lock(count);
        const bool flat = loop->stepRamps(position, toJump, count, edge.data(), lock.data());
        if (flat) { // the first sample's gains are every sample's
            edge.fill(edge[0]);
            lock.fill(lock[0]);
        }
        const State after = stateOf();
        restore(before);
        loop->lockRampDownPending = state == "locking";
        QList<float> edgeEach(count), lockEach(count);
        for (int32_t i = 0; i < count; ++i) {
            const int64_t jump = toJump < 0 ? -1 : toJump - i;
            loop->stepRamps(position + i, jump, 1, &edgeEach[i], &lockEach[i]);
        }
        QCOMPARE(edge, edgeEach);
        QCOMPARE(lock, lockEach);
        QVERIFY(stateOf() == after);
        // Only where no gain moves are the gains flat, and the run tells.
        const bool allFirst = std::count(edgeEach.begin(), edgeEach.end(), edgeEach[0]) == count
                              && std::count(lockEach.begin(), lockEach.end(), lockEach[0]) == count;
        QCOMPARE(flat, allFirst);
        const QLatin1String tag(QTest::currentDataTag());
        QCOMPARE(flat, tag.endsWith(QLatin1String("steady at full volume")) || tag.startsWith(QLatin1String("silent"))
                           || state == "jam" || state == "lock held");
    }
};

CADENZIO_TEST_MAIN(TestLoopBlockState)
#include "tst_loopblockstate.moc"
