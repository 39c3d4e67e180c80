/*
 * Drives the transport of an engine context through Qt Test cases, with audio blocks run by hand
 * instead of by a device. Each case starts the transport, sends it requests, runs blocks where
 * they are needed, and then reads the flags and position of the shared song. A stop or pause is
 * only recorded when asked for and takes effect in the next block, so most cases run one before
 * they check. When the transport itself waits for the engine, the context's hook runs that block
 * on the same thread. The two-step free-tempo recording, the count-in and the master tape are
 * checked the same way.
 */
#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/track.h"

#include "briefhold.h"
#include "enginegraphfixture.h"
#include "testmain.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr int32_t frames = 64;

// The engine context of the transport tests: the waits of the transport run one engine
// block, and what it asks of the program is counted.
class TransportContext : public EngineTestContext {
public:
    // Nothing else runs blocks while a case waits, so the wait has to run one itself or the
    // transport would see no progress. With an empty hook the wait is counted and nothing moves.
    void waitForEngineBlock() override
    {
        ++waits;
        if (runBlock)
            runBlock();
    }
    // Forwards to the base after counting, so the recording really ends and a case can check both
    // the call and its effect.
    void freeTempoStopPressed() override
    {
        ++stopPresses;
        EngineTestContext::freeTempoStopPressed();
    }
    // Counts without forwarding; the cases only need to know whether a stop was sent.
    void sendMidiStopAndSongPosition(float bar, int32_t numerator) override { ++midiStops; }

    std::function<void()> runBlock;
    int waits = 0;
    int stopPresses = 0;
    int midiStops = 0;
};

// Starting points of the table rows; armed means that a free-tempo recording has been asked for
// once and does not run yet.
enum class State { stopped, playing, recording, paused, armed };
enum class Event { play, record, pause, stop, rewind };

} // namespace

// QTest columns and QFETCH need the enums as metatypes. The macro specialises a Qt template, so it
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Event)

class TestTransport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TransportContext> context;
    // Built on the context and declared after it, so that it is also destroyed before it.
    std::unique_ptr<TestDriver> driver;

    Song& song() { return context->songInfo; }

    // Start and end are bars counted from 1: with four beats to a bar, 1.0 to 3.0 becomes beats 0
    // to 8. Each loop gets a fresh id, so several can share the name.
    Loop* addRecordLoop(FxChain* chain, double start, double end)
    {
        return chain->track->addLoop("Rec", QString::fromStdString(makeUniqueId()), start, end, Loop::recordLoop,
                                     {.sort = true, .lockEngine = true});
    }

    // A song with one chain holding a record loop over bars 1 to 3 (beats 0 to 8).
    Loop* freeTempoSong()
    {
        FxChain* chain = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "Out1");
        Loop* loop = addRecordLoop(chain, 1.0, 3.0);
        // With this set, the first record start only arms and a second one runs; the limit below
        // is the tempo used until the recording has given one.
        song().computeTempoFromFirstRecordLoop = true;
        song().freeTempoLowerLimit = 80.0f;
        return loop;
    }

    // Expects the fresh transport that init() leaves. The paused state needs a block after the
    // request, since the request alone leaves the transport running.
    void reach(State state)
    {
        switch (state) {
        case State::stopped:
            break;
        case State::playing:
            context->startTransport(false);
            break;
        case State::recording:
            context->startTransport(true);
            break;
        case State::paused:
            context->startTransport(false);
            context->requestTransportStop(true, false, -1.0);
            driver->runBlock();
            break;
        case State::armed:
            freeTempoSong();
            context->startTransport(true);
            break;
        }
    }

    // Play, record and rewind act within the call, while stop and pause need the block that
    // follows. Those two share one request and differ only in its second argument, true for a full
    // stop.
    void apply(Event event)
    {
        switch (event) {
        case Event::play:
            context->startTransport(false);
            break;
        case Event::record:
            context->startTransport(true);
            break;
        case Event::pause:
        case Event::stop:
            context->requestTransportStop(true, event == Event::stop, -1.0);
            driver->runBlock();
            break;
        case Event::rewind:
            context->rewind(true, true);
            break;
        }
    }

private Q_SLOTS:
    // Qt Test calls this before every data row too, so no row sees the song state of another.
    void init()
    {
        context = std::make_unique<TransportContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames);
        // Looks the driver up at each call, so the hook is valid only while the driver exists.
        context->runBlock = [this] { driver->runBlock(); };
        messageLog().takeAll();
    }

    void cleanup()
    {
        // The driver goes first because it was built on the context, which has to outlive it.
        driver.reset();
        context.reset();
    }

    void theTransportFollowsItsTransitionTable_data()
    {
        QTest::addColumn<State>("from");
        QTest::addColumn<Event>("event");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("armed");
        QTest::newRow("stopped, play") << State::stopped << Event::play << true << false << false << false;
        QTest::newRow("stopped, record") << State::stopped << Event::record << true << true << false << false;
        QTest::newRow("stopped, stop") << State::stopped << Event::stop << false << false << false << false;
        QTest::newRow("stopped, pause") << State::stopped << Event::pause << false << false << false << false;
        QTest::newRow("playing, stop") << State::playing << Event::stop << false << false << false << false;
        QTest::newRow("playing, pause") << State::playing << Event::pause << false << false << true << false;
        QTest::newRow("recording, stop") << State::recording << Event::stop << false << false << false << false;
        // Pausing a recording clears the recording flag as well; resuming with play then gives
        // plain playback, and recording again takes a new record start.
        QTest::newRow("recording, pause") << State::recording << Event::pause << false << false << true << false;
        QTest::newRow("paused, play") << State::paused << Event::play << true << false << false << false;
        QTest::newRow("paused, record") << State::paused << Event::record << true << true << false << false;
        QTest::newRow("paused, stop") << State::paused << Event::stop << false << false << false << false;
        QTest::newRow("paused, rewind") << State::paused << Event::rewind << false << false << false << false;
        // The record start happens while the armed state is reached. The pause that follows finds
        // nothing running or paused and changes nothing, so the row sees the flags that the first
        // record start left.
        QTest::newRow("stopped, free-tempo record") << State::armed << Event::pause << false << false << false << true;
        QTest::newRow("armed, record") << State::armed << Event::record << true << true << false << false;
    }

    void theTransportFollowsItsTransitionTable()
    {
        QFETCH(State, from);
        QFETCH(Event, event);
        QFETCH(bool, running);
        QFETCH(bool, recording);
        QFETCH(bool, paused);
        QFETCH(bool, armed);
        reach(from);
        apply(event);
        QCOMPARE(song().running, running);
        QCOMPARE(song().recording, recording);
        QCOMPARE(song().paused, paused);
        QCOMPARE(song().freeTempoRecordArmed, armed);
    }

    // A stop asked for while nothing runs or pauses leaves no request and sends no MIDI.
    void aStopWhileStoppedDoesNothing()
    {
        context->requestTransportStop(true, true, 3.0);
        QVERIFY(!song().stopRequested && !song().pauseRequested);
        QCOMPARE(context->midiStops, 0);
        context->startTransport(false);
        context->requestTransportStop(true, true, 3.0);
        QVERIFY(song().stopRequested);
        // The MIDI stop goes out with the request itself, before any block has run.
        QCOMPARE(context->midiStops, 1);
        QVERIFY(song().running); // carried out by the block, not by the request
        driver->runBlock();
        QVERIFY(!song().running);
        // The position ends exactly on the 3.0 handed in with the request, not where the block had
        // moved it.
        QCOMPARE(song().tick, 3.0);
    }

    void onlyAFullStopRemovesTheTemporaryMarkers_data()
    {
        QTest::addColumn<bool>("fullStop");
        QTest::newRow("stop") << true;
        QTest::newRow("pause") << false;
    }

    void onlyAFullStopRemovesTheTemporaryMarkers()
    {
        QFETCH(bool, fullStop);
        // One permanent marker and three temporary ones: a full stop leaves 1 of 4, a pause leaves
        // all 4.
        EventMarker* kept = song().addMarker("Stop", EventMarker::stopMarker, 40.0, true);
        song().addMarker("Goto", EventMarker::temporaryGotoMarker, 30.0, true);
        song().addMarker("Pause", EventMarker::temporaryPauseMarker, 31.0, true);
        song().addMarker("Script", EventMarker::temporaryFunctionMarker, 32.0, true);
        context->startTransport(false);
        context->requestTransportStop(true, fullStop, -1.0);
        driver->runBlock();
        QCOMPARE(song().markers.size(), size_t(fullStop ? 1 : 4));
        QVERIFY(std::find(song().markers.begin(), song().markers.end(), kept) != song().markers.end());
        // The stop only takes the markers out of the song and retires them; this later call frees
        // them and returns how many there were, 3 after a full stop.
        QCOMPARE(context->deleteRetiredMarkers(), fullStop ? 3 : 0);
        QCOMPARE(context->retiredMarkerCount, 0);
    }

    // The count-in starts a whole number of bars (and its length) before the start; an
    // origin on a bar line is the numerator, not 0.
    void theCountInOriginLiesOnTheBeatGrid_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("before");
        QTest::addColumn<double>("origin");
        QTest::newRow("one bar before bar 3") << 8.0 << 4 << 4.0;
        QTest::newRow("bar 3 without count-in") << 8.0 << 0 << 4.0;
        // Position 5 less a count-in of 4 beats gives 1. Position 8 without a count-in lies on a
        // bar line and gives 4. The starts at 0 and 2 have less than 4 beats before them and keep
        // their own position as origin.
        QTest::newRow("inside a bar") << 5.0 << 4 << 1.0;
        QTest::newRow("song start") << 0.0 << 4 << 0.0;
        QTest::newRow("before the start") << 2.0 << 4 << 2.0;
    }

    void theCountInOriginLiesOnTheBeatGrid()
    {
        QFETCH(double, position);
        QFETCH(int, before);
        QFETCH(double, origin);
        song().nbMetronomeTickBeforeStartPlaying = before;
        song().setPosition(position);
        context->startTransport(false);
        QCOMPARE(song().countInStartTick, origin);
        // The origin is in beats; dividing by beats per sample gives samples, and the cast drops
        // the fraction.
        QCOMPARE(song().countInSamples, int32_t(origin / song().beatsPerSample));
    }

    void aResumeKeepsTheCountInOriginAndTheLoops()
    {
        song().nbMetronomeTickBeforeStartPlaying = 4;
        context->startTransport(false);
        apply(Event::pause);
        // A value no fresh start would compute: if it survives the second start, the resume has
        // left the origin alone.
        song().countInStartTick = -7.0;
        context->startTransport(false);
        QCOMPARE(song().countInStartTick, -7.0);
        QVERIFY(song().running);
    }

    void theMasterTapeLoopIsCreatedOnce()
    {
        FxChain* tape = addChain(*context, FxChain::Kind::masterTapeChain, "", "", "Out0", "Out1");
        context->startTransport(false);
        QCOMPARE(tape->track->loops.size(), size_t(1));
        Loop* loop = tape->track->loops.front();
        QCOMPARE(loop->loopName, QString("__MasterTape__"));
        QCOMPARE(loop->loopStart, 1.0);
        QCOMPARE(loop->loopEnd, 2.0);
        QCOMPARE(context->masterTapeLoop, loop);
        QCOMPARE(context->masterTapeChain, tape);
        // A full stop makes the next start a fresh one, not a resume, so the start has to find the
        // existing loop and reuse it.
        apply(Event::stop);
        context->startTransport(true);
        QCOMPARE(tape->track->loops.size(), size_t(1));
        QCOMPARE(context->masterTapeLoop, loop);
    }

    // The tape's loop and its first bar of buffer are made before the hold that hands
    // them to its track: at a slow tempo that bar takes megabytes, all silent.
    void aFreshStartMakesTheMasterTapeInShortHolds()
    {
        FxChain* tape = addChain(*context, FxChain::Kind::masterTapeChain, "", "", "Out0", "Out1");
        // A beat lasts 60 / 20 = 3 s, so the bar takes 12 s. At 48 kHz that would be 576000
        // frames, or about 4.6 MB for two channels of floats.
        song().setTempo(20.0);
        {
            // The probe watches the mutex only around the start, so the holds of the set-up above
            // do not count.
            const LockHoldProbe probe(engineMutex);
            context->startTransport(true);
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        QCOMPARE(tape->track->loops.size(), size_t(1));
        const Loop* loop = context->masterTapeLoop;
        QCOMPARE(loop, tape->track->loops.front());
        QCOMPARE(loop->LockedState, int(Loop::fullyLocked));
        // Four beats of 3 s.
        const auto barFrames = int32_t(std::lround(12.0 * asioDriverState.sampleRate));
        QVERIFY2(std::abs(loop->totalBufferSize - barFrames) <= 1, qPrintable(QString::number(loop->totalBufferSize)));
        // The buffer may be larger than the part in use, but not smaller. A failed QVERIFY leaves
        // the function, so the loop below reads within the buffer.
        QVERIFY(isStereoBuffer(loop->bufs) && loop->bufs.numSamples >= loop->totalBufferSize);
        for (int c = 0; c < 2; ++c) {
            const float* samples = loop->bufs.channels[c];
            QVERIFY(std::all_of(samples, samples + loop->totalBufferSize, [](float sample) { return sample == 0.0f; }));
        }
    }

    void aFreeTempoRecordingArmsThenStarts()
    {
        Loop* first = freeTempoSong();
        // The first record start picks the loop and lowers the tempo to 80 without running; the
        // second one below starts the recording.
        context->startTransport(true);
        QVERIFY(song().freeTempoPending && song().freeTempoRecordArmed);
        QVERIFY(!song().running);
        QCOMPARE(context->firstRecordLoop, first);
        QCOMPARE(song().currentTempo, 80.0); // it runs at the lower limit
        QCOMPARE(song().tempo, 80.0);
        context->startTransport(true);
        QVERIFY(song().running && song().recording && !song().freeTempoRecordArmed);
    }

    // The tempo follows from how much of the first record loop the recording covered: the
    // tempo in force divided by that fraction, capped, and applied only when it is higher.
    void theFreeTempoRecordingDerivesTheTempo_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("tempo");
        // From 80 BPM, half the loop gives 80 / 0.5 = 160. A fraction of 0.05 would give 1600 and
        // is capped at 1015, while 1.25 would give 64, lower than the tempo in force, so 80 stays.
        QTest::newRow("half the loop") << 0.5 << 160.0;
        QTest::newRow("capped") << 0.05 << 1015.0;
        QTest::newRow("under 1 % keeps it") << 0.005 << 80.0;
        QTest::newRow("past the end keeps it") << 1.25 << 80.0;
    }

    void theFreeTempoRecordingDerivesTheTempo()
    {
        QFETCH(double, fraction);
        QFETCH(double, tempo);
        Loop* first = freeTempoSong();
        context->startTransport(true);
        context->startTransport(true);
        // Where the recording stands when the engine block ends it: the block itself
        // moves on by one block first.
        const double ended = first->startBeat + fraction * first->lengthBeats;
        {
            const QMutexLocker locker(&engineMutex);
            song().samplePosition = int64_t(ended / song().beatsPerSample) - frames;
        }
        // Read before the recording ends, because the new tempo changes the beats per sample and
        // the expected value depends on the old one.
        const double beatsPerSample = song().beatsPerSample;
        const double endBeat = first->endBeat;
        context->finishFreeTempoRecording(true);
        // Repeats the cut to whole samples, so the expected tempo matches to 1e-9. Dividing by the
        // end beat gives the fraction because this loop starts at beat 0: at half the loop, 4 / 8.
        const double covered = double(int64_t(ended / beatsPerSample)) * beatsPerSample / endBeat;
        QVERIFY(!song().freeTempoPending && !song().freeTempoEndRequested);
        QCOMPARE(context->waits, 1);
        // The capped and kept tempos are exact values; only the derived one carries the sample
        // rounding.
        if (tempo == 1015.0 || tempo == 80.0)
            QCOMPARE(song().currentTempo, tempo);
        else
            QVERIFY(std::fabs(song().currentTempo - 80.0 / covered) < 1e-9);
        QCOMPARE(song().tick, first->endBeat);
        QVERIFY(song().running);
    }

    // Ending it while no engine block runs does not hang: the request is withdrawn.
    void theFreeTempoEndWaitIsBounded()
    {
        freeTempoSong();
        context->startTransport(true);
        context->startTransport(true);
        // Without the hook each wait passes with no block run, so the call has to give up after
        // its fixed number of steps.
        context->runBlock = nullptr;
        context->finishFreeTempoRecording(true);
        QCOMPARE(context->waits, EngineContext::freeTempoEndWaitSteps);
        QVERIFY(!song().freeTempoEndRequested && !song().freeTempoPending);
    }

    // A stop or pause marker during a free-tempo first recording asks from the engine
    // block, which cannot wait for the block that ends the recording: it only leaves the
    // request for the GUI timer. A stop from the GUI ends the recording at once.
    void aStopDuringAFreeTempoRecordingEndsIt()
    {
        freeTempoSong();
        context->startTransport(true);
        context->startTransport(true);
        {
            // Stands in for the engine block, which asks while holding the engine mutex; the first
            // argument is false here, and true in the calls made without the lock.
            const QMutexLocker locker(&engineMutex);
            context->requestTransportStop(false, true, 2.0);
        }
        QVERIFY(context->freeTempoFinishRequested);
        QCOMPARE(context->stopPresses, 0);
        QVERIFY(!song().stopRequested);
        QVERIFY(song().freeTempoPending);
        // Plays the part of the GUI timer: only now is the stop press made, and the wait it causes
        // can run its block.
        context->serveTransportRequests();
        QCOMPARE(context->stopPresses, 1);
        QVERIFY(!song().freeTempoPending && !context->freeTempoFinishRequested);
        QVERIFY(song().running);
    }

    // A learned pause or an MMC message asks on the MIDI input thread, which runs no GUI
    // code: the end of the free-tempo recording is left for the GUI timer too.
    void aStopFromAnotherThreadDuringAFreeTempoRecordingWaitsForTheGuiThread()
    {
        freeTempoSong();
        context->startTransport(true);
        context->startTransport(true);
        std::thread midi([this] { context->requestTransportStop(true, false, -1.0); });
        // Joined before the checks, so the flags are read only after the other thread has finished
        // with them.
        midi.join();
        QVERIFY(context->freeTempoFinishRequested);
        QCOMPARE(context->stopPresses, 0);
        QVERIFY(song().freeTempoPending);
        context->serveTransportRequests();
        QCOMPARE(context->stopPresses, 1);
        QVERIFY(!song().freeTempoPending);
    }

    void aDriverResetStopsEverything()
    {
        context->startTransport(true);
        // No block runs after this, so the pause request is still open when the reset comes. The
        // armed flag is set by hand for the same reason: the reset must have each of them to
        // clear.
        context->requestTransportStop(true, false, -1.0);
        song().freeTempoRecordArmed = true;
        driverResetPending = true;
        context->handleDriverReset();
        QVERIFY(!song().running && !song().recording && !song().paused && !song().pausedWhileRecording);
        QVERIFY(!song().stopRequested && !song().pauseRequested && !song().freeTempoRecordArmed);
        QVERIFY(!driverResetPending);
    }

    void aRewindGoesBackToTheStartPosition()
    {
        song().setPosition(12.0);
        song().startTick = 4.0;
        song().metronomeMode = 0;
        // The two chain flags start out the wrong way round, and the metronome mode at 0, so the
        // checks below can only pass if the rewind sets them itself.
        context->songChainsActive = false;
        context->persistentChainsActive = true;
        context->rewind(true, true);
        QCOMPARE(song().tick, 4.0);
        QCOMPARE(song().metronomeMode, 1);
        QVERIFY(song().stopKind);
        QVERIFY(context->songChainsActive && !context->persistentChainsActive);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included here, after the class.
CADENZIO_TEST_MAIN(TestTransport)
#include "tst_transport.moc"
