/*
 * Sends one jam request at a time to an EngineTestContext and compares the loop's current state,
 * its queued next state, its lock, the song's jam loop and the temporary markers with expected
 * values. A fresh context, track and loop are built before each test and each data row, so no row
 * sees what another left behind. The table-driven test puts the loop into the row's start state,
 * hands the request to makeRequest and reads the results; two more tests cover several loops under
 * the play head and a transport stop. The song inside the context is the state they share.
 */
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <memory>

namespace {

// Which jam-cycle request a row makes.
enum Request { cycle, cycleForced, cycleStartInOverdub, toRecord, toOverdub, toLock, toResume, outNow, reset };

// The temporary marker a request leaves in the song.
enum LaidMarker {
    // Stands for a request that lays nothing and selects the other branch of the marker check; the
    // song may still hold the goto laid when the jam began.
    noMarker = 0,
    gotoMarker = EventMarker::temporaryGotoMarker,
    endResume = EventMarker::temporaryEndResumeMarker
};

} // namespace

// addColumn and QFETCH carry the request in Qt's meta-type system, which has to know the enum; the
// macro must stand at global scope, so it follows the unnamed namespace.
Q_DECLARE_METATYPE(Request)

// The jam cycle's requests, offline: a record loop of the selected track under the play
// head, in a given jam state, recording or not, locked or not, receives one request; the
// test reads the states it takes, the jam loop the song keeps and the temporary marker it
// finds.
class TestJamCycle : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    // chain and loop are non-owning: init sets them and nothing here deletes them, so they may be
    // used only while context lives.
    FxChain* chain = nullptr;
    Loop* loop = nullptr;

    Song& song() { return context->songInfo; }

    // Lists both temporary kinds in the song's marker order and keeps duplicates, so comparing
    // with a one-element vector also proves that no second marker was laid.
    std::vector<int> temporaryMarkerTypes()
    {
        std::vector<int> types;
        for (const EventMarker* marker : song().markers) {
            if (marker->markerType == EventMarker::temporaryGotoMarker
                || marker->markerType == EventMarker::temporaryEndResumeMarker)
                types.push_back(marker->markerType);
        }
        return types;
    }

    // Turns a row's request into the engine call. In the three cycle calls the first flag marks
    // the forced variant and the third the start in overdub, while the second stays true. Their
    // return value is dropped here; theFirstLoopDecidesForAllUnderThePlayHead checks it.
    void makeRequest(Request kind)
    {
        switch (kind) {
        case cycle:
            context->cycleRepeatReserveResume(false, true, false);
            break;
        case cycleForced:
            context->cycleRepeatReserveResume(true, true, false);
            break;
        case cycleStartInOverdub:
            context->cycleRepeatReserveResume(false, true, true);
            break;
        case toRecord:
            context->setNextStateToRecord();
            break;
        case toOverdub:
            context->setNextStateToOverdub();
            break;
        case toLock:
            context->setNextStateToLock();
            break;
        case toResume:
            context->setNextStateToResume();
            break;
        case outNow:
            context->jamOutNow();
            break;
        case reset:
            context->resetCycleRepeatReserveResumeState(true, true);
            break;
        }
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        song().setTempo(120.0);
        chain = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "Out1");
        chain->Name = "Track";
        chain->selected = true;
        // Bars 2 to 4 (beats 4 to 12); the play head at beat 6, well inside.
        loop = chain->track->addLoop("Jam", "Jam", 2.0, 4.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
        song().tick = 6.0;
        // A block of 0.125 beats from beat 6 stays far from the loop's end at beat 12, so the
        // request alone accounts for the states the test reads.
        song().beatsPerBlock = 0.125;
        // The transport runs in every row: the rows named "stopped" only turn recording off.
        song().running = true;
    }

    // Drops the borrowed pointers before the context they came from. Qt Test calls this after a
    // failed row as well.
    void cleanup()
    {
        loop = nullptr;
        chain = nullptr;
        context.reset();
    }

    // The values of a row must follow the order of these columns. The first seven describe the
    // start and the request, the last five the outcome.
    void requestMovesTheLoopThroughTheCycle_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("state");
        // The queued state. A pair such as rec, dub means the loop still records and has overdub
        // waiting; equal values mean that no change is waiting.
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("locked");
        QTest::addColumn<bool>("jamming");         // the loop is already the song's jam loop
        QTest::addColumn<bool>("resumeAfterLock"); // the window's option
        QTest::addColumn<int>("expectedState");
        QTest::addColumn<int>("expectedNext");
        QTest::addColumn<int>("expectedLocked");
        // Whether the song's jam loop is this loop after the request. It is also true where the
        // request itself made it so, as in the cycle rows that start with jamming false.
        QTest::addColumn<bool>("staysJamLoop");
        QTest::addColumn<int>("marker");

        // Plain int copies, because the columns are int and Qt Test checks the type of each value
        // streamed into a row; an enum value would not match. The markers are cast for the same
        // reason.
        const int idle = Loop::Idle, rec = Loop::Record, dub = Loop::Overdub, done = Loop::Done, fin = Loop::Finished,
                  lck = Loop::Lock, res = Loop::Resume;
        const int full = Loop::fullyLocked, audio = Loop::audioLocked;
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        // The jam button, first press and on.
        row("cycle idle -> record") << cycle << idle << idle << true << 0 << false << false << rec << rec << 0 << true
                                    << int(gotoMarker);
        row("cycle idle, start in overdub") << cycleStartInOverdub << idle << idle << true << 0 << false << false << dub
                                            << dub << 0 << true << int(gotoMarker);
        row("cycle finished, start in overdub") << cycleStartInOverdub << fin << fin << true << 0 << false << false
                                                << dub << dub << 0 << true << int(gotoMarker);
        // The overdub flag counts only when the jam begins: with the loop already the jam loop,
        // the same idle start gives Record.
        row("cycle start in overdub while jamming") << cycleStartInOverdub << idle << idle << true << 0 << true << false
                                                    << rec << rec << 0 << true << int(gotoMarker);
        // A full lock keeps the loop out of Record, yet the request still makes it the jam loop
        // and lays the goto. The audio lock in the next row does not hold Record back.
        row("cycle idle fully locked -> idle") << cycle << idle << idle << true << full << false << false << idle
                                               << idle << full << true << int(gotoMarker);
        row("cycle idle audio locked -> record") << cycle << idle << idle << true << audio << false << false << rec
                                                 << rec << audio << true << int(gotoMarker);
        // Done with Idle queued is left as it is by a plain press; only the forced request in the
        // next row breaks out of it, and then at once.
        row("cycle held, next idle -> idle")
            << cycle << done << idle << true << 0 << false << false << done << idle << 0 << true << int(gotoMarker);
        row("cycle held, next idle, forced -> record")
            << cycleForced << done << idle << true << 0 << false << false << rec << rec << 0 << true << int(gotoMarker);
        row("cycle record -> overdub") << cycle << rec << rec << true << 0 << true << false << rec << dub << 0 << true
                                       << int(gotoMarker);
        // Lock is taken at once, current and next together, whereas the steps from Record, Lock
        // and Done around this row only change the queued state.
        row("cycle overdub -> lock") << cycle << dub << dub << true << 0 << true << false << lck << lck << 0 << true
                                     << int(gotoMarker);
        row("cycle lock -> record") << cycle << lck << lck << true << 0 << true << false << lck << rec << 0 << true
                                    << int(gotoMarker);
        row("cycle done -> record") << cycle << done << done << true << 0 << true << false << done << rec << 0 << true
                                    << int(gotoMarker);
        // With resumeAfterLock on, Resume is queued in place of Record. The single marker expected
        // is the end-resume one, so the jam's own goto has to be gone.
        row("cycle lock -> resume") << cycle << lck << lck << true << 0 << true << true << lck << res << 0 << true
                                    << int(endResume);
        row("cycle done -> resume") << cycle << done << done << true << 0 << true << true << done << res << 0 << true
                                    << int(endResume);
        row("cycle resume -> record") << cycle << lck << res << true << 0 << true << false << lck << rec << 0 << true
                                      << int(gotoMarker);
        row("cycle finished -> idle") << cycle << fin << fin << true << 0 << false << false << fin << idle << 0 << true
                                      << int(gotoMarker);
        // Same outcome as the first row although recording is off; the direct commands below do
        // depend on that flag.
        row("cycle while stopped") << cycle << idle << idle << false << 0 << false << false << rec << rec << 0 << true
                                   << int(gotoMarker);

        // The direct commands while recording.
        row("record") << toRecord << dub << dub << true << 0 << true << false << dub << rec << 0 << true
                      << int(noMarker);
        row("overdub") << toOverdub << rec << rec << true << 0 << true << false << rec << dub << 0 << true
                       << int(noMarker);
        // The direct command only queues Lock and leaves the loop in Overdub, unlike the cycle
        // step from Overdub, which locks at once.
        row("lock") << toLock << dub << dub << true << 0 << true << false << dub << lck << 0 << true << int(noMarker);
        // Lock is queued even for a loop that is not the jam loop, and the request does not make
        // it one.
        row("lock, not the jam loop") << toLock << idle << idle << true << 0 << false << false << idle << lck << 0
                                      << false << int(noMarker);
        // The full lock refuses the command: both states stay at Lock and the lock itself remains.
        // The audio lock in the next row lets Overdub through.
        row("record fully locked") << toRecord << lck << lck << true << full << true << false << lck << lck << full
                                   << true << int(noMarker);
        row("overdub audio locked") << toOverdub << rec << rec << true << audio << true << false << rec << dub << audio
                                    << true << int(noMarker);
        // ... and while not recording: the loop leaves the cycle and is unlocked at once.
        row("record, stopped") << toRecord << dub << dub << false << full << true << false << idle << idle << 0 << true
                               << int(noMarker);
        // Even the lock command ends in Idle and removes the lock when recording is off; only the
        // jam loop survives.
        row("lock, stopped") << toLock << rec << lck << false << audio << true << false << idle << idle << 0 << true
                             << int(noMarker);

        // Resume, jam out and reset.
        row("resume") << toResume << dub << dub << true << 0 << true << false << dub << res << 0 << false
                      << int(endResume);
        // Resume and jam out act through the song's jam loop; without one, the states stay as they
        // were and no marker appears.
        row("resume without jam loop") << toResume << dub << dub << true << 0 << false << false << dub << dub << 0
                                       << false << int(noMarker);
        row("jam out") << outNow << rec << rec << true << 0 << true << false << rec << done << 0 << false
                       << int(noMarker);
        row("jam out without jam loop") << outNow << rec << rec << true << 0 << false << false << rec << rec << 0
                                        << false << int(noMarker);
        // Reset clears both states and the jam loop but keeps the audio lock, unlike the direct
        // commands with recording off.
        row("reset") << reset << lck << res << true << audio << true << false << idle << idle << audio << false
                     << int(noMarker);
    }

    void requestMovesTheLoopThroughTheCycle()
    {
        QFETCH(Request, request);
        QFETCH(int, state);
        QFETCH(int, next);
        QFETCH(bool, recording);
        QFETCH(int, locked);
        QFETCH(bool, jamming);
        QFETCH(bool, resumeAfterLock);
        QFETCH(int, expectedState);
        QFETCH(int, expectedNext);
        QFETCH(int, expectedLocked);
        QFETCH(bool, staysJamLoop);
        QFETCH(int, marker);

        loop->cycleState = state;
        loop->nextCycleState = next;
        loop->setLockedState(locked, {.alsoSaved = true});
        song().recording = recording;
        context->resumeAfterLock = resumeAfterLock;
        // Makes the loop the song's jam loop and lays the goto that the marker checks below count
        // on.
        if (jamming)
            context->startJamOnLoop(loop, state == Loop::Overdub);
        // Set a second time so that the row's start holds whatever startJamOnLoop did to the two
        // states.
        loop->cycleState = state;
        loop->nextCycleState = next;
        // Start without temporary markers unless the jam laid its own goto.
        if (!jamming) {
            context->deleteMarkersOfType(EventMarker::temporaryGotoMarker, true);
        }

        makeRequest(request);

        QCOMPARE(loop->cycleState, expectedState);
        QCOMPARE(loop->nextCycleState, expectedNext);
        QCOMPARE(loop->LockedState, expectedLocked);
        QCOMPARE(song().loopUsedForJam == loop, staysJamLoop);
        const std::vector<int> laid = temporaryMarkerTypes();
        if (marker == noMarker) {
            // The requests that lay nothing leave the jam's own goto (if any) as it was,
            // except resume and reset, which clear it; jamming out lets it fire once more.
            const bool keepsGoto = jamming && request != reset && request != toResume;
            // For example, "lock" starts jamming and must still find one goto, "lock, not the jam
            // loop" must find none, and "reset" must have removed the one it started with.
            QCOMPARE(laid, keepsGoto ? std::vector<int>{gotoMarker} : std::vector<int>{});
        } else {
            QCOMPARE(laid, std::vector<int>{marker});
            // The marker stands at the loop's end; a goto sends the play head to its start.
            const EventMarker* laidMarker = nullptr;
            // The comparison above returns from the test unless exactly one marker of this type
            // exists, so the search finds it and laidMarker is not null when it is read.
            for (const EventMarker* m : song().markers) {
                if (m->markerType == marker)
                    laidMarker = m;
            }
            QCOMPARE(laidMarker->markerBar, 4.0);
            if (marker == gotoMarker)
                QCOMPARE(laidMarker->destinationBar, 2.0);
        }
    }

    // Every loop under the play head on the selected track takes the first one's step;
    // loops elsewhere and on other tracks keep their states.
    void theFirstLoopDecidesForAllUnderThePlayHead()
    {
        // Bars 1 to 3 are beats 0 to 8, so the play head at beat 6 lies in this loop as well as in
        // the one from init.
        Loop* second =
            chain->track->addLoop("Second", "Second", 1.0, 3.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
        // Bars 4 to 5 are beats 12 to 16, which the play head has not reached.
        Loop* later =
            chain->track->addLoop("Later", "Later", 4.0, 5.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
        second->cycleState = second->nextCycleState = Loop::Lock;
        song().recording = true;

        QVERIFY(context->cycleRepeatReserveResume(false, true, false));
        // The track's loops are sorted by start: "Second" (bar 1) comes first and decides.
        QCOMPARE(second->nextCycleState, int(Loop::Record));
        QCOMPARE(loop->nextCycleState, int(Loop::Record));
        // On its own an idle loop would go to Record at once. Staying Idle with Record queued
        // shows that it took the step "Second" makes from Lock.
        QCOMPARE(loop->cycleState, int(Loop::Idle));
        QCOMPARE(later->nextCycleState, int(Loop::Idle));
        QCOMPARE(song().loopUsedForJam, second);

        // Nothing under the play head: nothing changes, nothing is laid.
        song().tick = 40.0;
        // The first request laid a goto; it is removed so that an empty list below proves the
        // second request laid nothing.
        context->deleteMarkersOfType(EventMarker::temporaryGotoMarker, true);
        QVERIFY(!context->cycleRepeatReserveResume(false, true, false));
        QVERIFY(temporaryMarkerTypes().empty());
    }

    // The stop carried out by the engine resets the jam cycle and removes its markers.
    void aStopResetsTheJamCycle()
    {
        song().recording = true;
        context->startJamOnLoop(loop, true);
        // The goto has to be there before the stop, or the empty list at the end would prove
        // nothing.
        QCOMPARE(temporaryMarkerTypes(), std::vector<int>{int(gotoMarker)});
        {
            // The stop runs under engineMutex, as in the engine; the inner scope releases it
            // before the results are read.
            QMutexLocker locker(&engineMutex);
            context->executeTransportStop(true);
        }
        QCOMPARE(loop->cycleState, int(Loop::Idle));
        QCOMPARE(loop->nextCycleState, int(Loop::Idle));
        QVERIFY(!song().loopUsedForJam);
        // The song keeps its own pointer to the goto, which must be cleared along with the marker,
        // or it would refer to one no longer in the list.
        QVERIFY(!song().jamGotoMarker);
        QVERIFY(temporaryMarkerTypes().empty());
    }
};

CADENZIO_TEST_MAIN(TestJamCycle)
#include "tst_jamcycle.moc"
