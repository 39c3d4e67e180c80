/*
 * Checks how the song context chooses, finds, locks and relinks loops across its chains. The tests
 * put loops on chains in a known order, call one query or update, and compare both its result and
 * the state it leaves, such as firstRecordLoop or the saved lock state. Two tests guard cost
 * rather than outcome: one measures how long relinking holds engineMutex, and one checks that an
 * unchanged row count does not raise the song's changeCount. Loops added outside the mutex ask
 * addLoop to lock it; the one bulk insertion runs under a lock the test takes itself.
 */
#include "briefhold.h"
#include "modelfixture.h"
#include "testmain.h"

#include "model/enginelocks.h"
#include "model/eventmarker.h"

#include <QMutexLocker>

#include <algorithm>

// The song's loop queries: the first record loop, the chain look-up, and locking or
// unlocking every loop.
class TestLoopQueries : public QObject {
    Q_OBJECT

private:
    // Every loop gets a fresh id, so loops of one name stay distinct. lockEngine is set because
    // the callers do not hold engineMutex.
    static Loop* recordLoop(FxChain* chain, const QString& name, double start, double end)
    {
        return chain->track->addLoop(name, QString::fromStdString(makeUniqueId()), start, end, Loop::recordLoop,
                                     {.lockEngine = true});
    }

private Q_SLOTS:
    // Two loops from bar 1: the shorter one comes first whatever the scan order, unless
    // the longer one lies on the selected track.
    void theFirstRecordLoopPrefersTheShorterOrTheSelected_data()
    {
        QTest::addColumn<bool>("longerFirst");
        QTest::addColumn<bool>("longerSelected");
        QTest::addColumn<bool>("expectLonger");
        QTest::newRow("longer scanned first") << true << false << false;
        QTest::newRow("shorter scanned first") << false << false << false;
        QTest::newRow("longer selected, scanned first") << true << true << true;
        QTest::newRow("longer selected, scanned last") << false << true << true;
    }

    void theFirstRecordLoopPrefersTheShorterOrTheSelected()
    {
        QFETCH(bool, longerFirst);
        QFETCH(bool, longerSelected);
        QFETCH(bool, expectLonger);
        ModelFixture fixture;
        FxChain* a = fixture.addChain("A");
        FxChain* b = fixture.addChain("B");
        // Chain A was added first and is scanned first, so the choice of chain decides which loop
        // the search meets first.
        Loop* longer = recordLoop(longerFirst ? a : b, "Long", 1.0, 3.0);
        Loop* shorter = recordLoop(longerFirst ? b : a, "Short", 1.0, 2.0);
        (longerFirst ? a : b)->selected = longerSelected;
        QCOMPARE(fixture.context.findFirstRecordLoop(), expectLonger ? longer : shorter);
        // The search also stores its result, which other code reads without searching again.
        QCOMPARE(fixture.context.firstRecordLoop, expectLonger ? longer : shorter);
    }

    void aLaterLoopOnTheSelectedTrackNeverWins()
    {
        ModelFixture fixture;
        FxChain* a = fixture.addChain("A");
        FxChain* b = fixture.addChain("B");
        Loop* early = recordLoop(a, "Early", 1.0, 2.0);
        recordLoop(b, "Late", 2.0, 3.0);
        // Selection only decides between loops that start at the same bar; a loop at bar 2 still
        // loses to one at bar 1.
        b->selected = true;
        QCOMPARE(fixture.context.findFirstRecordLoop(), early);
    }

    void masterTapeInactiveAndLockedLoopsAreNeverFirst()
    {
        ModelFixture fixture;
        FxChain* tape = fixture.addChain("Tape", FxChain::Kind::masterTapeChain);
        recordLoop(tape, "T", 1.0, 2.0);
        FxChain* off = fixture.addChain("Off");
        recordLoop(off, "O", 1.0, 2.0);
        off->Active = false;
        FxChain* locked = fixture.addChain("Locked");
        recordLoop(locked, "L", 1.0, 2.0)->LockedState = Loop::fullyLocked;
        // Starts from a stale pointer, so that the check below proves the failed search resets it
        // to null.
        fixture.context.firstRecordLoop = locked->track->loops.front();
        QCOMPARE(fixture.context.findFirstRecordLoop(), nullptr);
        QCOMPARE(fixture.context.firstRecordLoop, nullptr);
    }

    // The first chain in rack order that the text names in any way wins.
    void chainsAreFoundByNameIdOrNumberInRackOrder()
    {
        ModelFixture fixture;
        FxChain* first = fixture.addChain("Keys");
        FxChain* second = fixture.addChain("Bass");
        FxChain* third = fixture.addChain("2");
        QCOMPARE(fixture.context.findChainByName("1"), first);
        QCOMPARE(fixture.context.findChainByName("2"), second); // number 2 comes before the chain named "2"
        QCOMPARE(fixture.context.findChainByName("Bass"), second);
        // A track id is matched as well as a name or a number.
        QCOMPARE(fixture.context.findChainByName(third->track->trackId), third);
        QCOMPARE(fixture.context.findChainByName("3"), third);
        QCOMPARE(fixture.context.findChainByName("4"), nullptr);
        // Names are compared with their case.
        QCOMPARE(fixture.context.findChainByName("keys"), nullptr);
        FxChain* named1 = fixture.addChain("1");
        // Moves the new chain to the front of the rack. Numbers follow the position, so it now
        // answers to "1" by number as well as by name, ahead of Keys.
        std::swap(fixture.context.songChains[0], fixture.context.songChains[3]);
        QCOMPARE(fixture.context.findChainByName("1"), named1);
    }

    void unlockingAllLoopsKeepsOrDropsIndividualLocks_data()
    {
        QTest::addColumn<bool>("keepIndividual");
        QTest::newRow("yes: unlock them too") << false;
        QTest::newRow("no: keep them") << true;
    }

    void unlockingAllLoopsKeepsOrDropsIndividualLocks()
    {
        QFETCH(bool, keepIndividual);
        ModelFixture fixture;
        FxChain* chain = fixture.addChain("A");
        Loop* byHand = recordLoop(chain, "Hand", 1.0, 2.0);
        Loop* other = recordLoop(chain, "Other", 2.0, 3.0);
        // alsoSaved records the lock in savedLockedState too. That marks it as set on this loop
        // alone, and it is what a later unlock can return to.
        byHand->setLockedState(Loop::audioLocked, {.alsoSaved = true});
        QVERIFY(fixture.context.hasIndividuallyLockedLoops());
        // Locking everything must leave the saved state alone, or the lock set by hand would be
        // lost. With all loops fully locked there is no first record loop either.
        fixture.context.lockAllRecordLoops();
        QCOMPARE(byHand->LockedState, int(Loop::fullyLocked));
        QCOMPARE(other->LockedState, int(Loop::fullyLocked));
        QCOMPARE(byHand->savedLockedState, int(Loop::audioLocked));
        QCOMPARE(fixture.context.firstRecordLoop, nullptr);
        fixture.context.unlockAllRecordLoops(keepIndividual);
        // Keeping individual locks restores the saved state; otherwise the loop is opened
        // completely. The other loop had no saved lock and ends at 0 in both rows.
        QCOMPARE(byHand->LockedState, keepIndividual ? int(Loop::audioLocked) : 0);
        QCOMPARE(other->LockedState, 0);
        QCOMPARE(fixture.context.firstRecordLoop, byHand); // locked for audio only, it still records MIDI
    }

    void theSongEndCountsInactiveMarkers()
    {
        ModelFixture fixture;
        FxChain* chain = fixture.addChain("A");
        recordLoop(chain, "R", 1.0, 5.0);
        EventMarker* marker = fixture.song.addMarker("Far", EventMarker::stopMarker, 9.0, true);
        marker->active = false;
        fixture.context.computeSongEnd();
        // The loop ends at bar 5, so only the inactive marker at bar 9 can give this length.
        QCOMPARE(fixture.song.songLength, 9.0);
    }

    void anInstrumentChainSkipsMidiLockedLoopsAtABar()
    {
        ModelFixture fixture;
        FxChain* chain = fixture.addChain("Synth");
        Loop* loop = recordLoop(chain, "R", 3.0, 4.0);
        loop->LockedState = Loop::midiLocked;
        // The same locked loop is found on an ordinary chain and passed over once the chain is an
        // instrument.
        QCOMPARE(fixture.context.findLoopStartingAt(Loop::recordLoop, 3.0, false), loop);
        chain->isInstrument = true;
        QCOMPARE(fixture.context.findLoopStartingAt(Loop::recordLoop, 3.0, false), nullptr);
    }

    void playLoopsAreRelinkedByName()
    {
        ModelFixture fixture;
        FxChain* chain = fixture.addChain("A");
        Loop* record = recordLoop(chain, "Verse", 1.0, 2.0);
        Loop* play = chain->track->addLoop("Verse", "P1", 3.0, 4.0, Loop::playLoop, {.lockEngine = true});
        play->loopName = "Verse";
        QCOMPARE(fixture.context.getLinkedRecordLoop(play), nullptr);
        // A matching name alone makes no link, as the check above shows. Relinking looks for a
        // record loop of that name and connects the play loop to it.
        fixture.context.relinkPlayLoops(false, true);
        QCOMPARE(fixture.context.getLinkedRecordLoop(play), record);
    }

    // A song of 40 000 play loops whose record loops are gone: relinking reads the track
    // once (a look-up a loop would read it 40 000 times, for seconds under the lock), and
    // the engine's lock is only taken for short steps.
    void manyPlayLoopsWithoutRecordLoopsRelinkInShortSteps()
    {
        ModelFixture fixture;
        FxChain* chain = fixture.addChain("A");
        Loop* record = recordLoop(chain, "Verse", 1.0, 2.0);
        constexpr int orphans = 40000;
        {
            // One lock covers the whole insertion, so addLoop is not asked to lock. The scope ends
            // before the next addLoop, which takes the mutex itself.
            const QMutexLocker locker(&engineMutex);
            for (int i = 0; i < orphans; ++i)
                chain->track->addLoop(QStringLiteral("Gone %1").arg(i), QString::fromStdString(makeUniqueId()), 3.0,
                                      4.0, Loop::playLoop, {.oneOfMany = true});
        }
        Loop* play = chain->track->addLoop("Verse", "P1", 3.0, 4.0, Loop::playLoop, {.lockEngine = true});
        play->loopName = "Verse";
        play->offsetBar = 2.5;
        // Created after the setup, so the long hold of the insertion above is not measured.
        LockHoldProbe probe(engineMutex);
        fixture.context.relinkPlayLoopsInSteps(false, false);
        QCOMPARE(fixture.context.getLinkedRecordLoop(play), record);
        // The record loop is one bar long, so the offset of 2.5 is brought into its length and
        // becomes 0.5.
        QCOMPARE(play->offsetBar, 0.5);
        // More than 40 separate holds prove that the work was split and not done under one lock.
        QVERIFY(probe.holdCount() > orphans / 1000);
        // A step of a thousand loops; a sanitizer build runs it many times slower.
        const auto stepLimit = std::max<std::chrono::microseconds>(std::chrono::milliseconds(5), briefEngineHold);
        QVERIFY2(briefHold(probe.longestHold(), stepLimit), qPrintable(longestHoldReport(probe)));
    }

    // Asking for every track's rows again (each vertical zoom does) tells the view of a
    // change only when a track's count of rows changed.
    void rowsAskedForAgainChangeTheViewOnlyWhenTheirCountChanges()
    {
        ModelFixture fixture;
        FxChain* chain = fixture.addChain("A");
        // Two loops over the same bars on one track, so the rows have something to separate.
        Loop* first = recordLoop(chain, "One", 1.0, 2.0);
        recordLoop(chain, "Two", 1.0, 2.0);
        fixture.context.computeAllverticalSlots();
        const int rows = chain->track->rowCount;
        // Taken after the first computation, which may itself count as a change.
        const uint64_t changes = fixture.song.changeCount;
        fixture.context.computeAllverticalSlots();
        QCOMPARE(fixture.song.changeCount, changes);
        // A loop placed one row further down makes the track need rows + 1 rows, and that has to
        // reach the view.
        first->displayRow = rows + 1;
        fixture.context.computeAllverticalSlots();
        QCOMPARE(chain->track->rowCount, rows + 1);
        QVERIFY(fixture.song.changeCount > changes);
    }
};

CADENZIO_TEST_MAIN(TestLoopQueries)
#include "tst_loopqueries.moc"
