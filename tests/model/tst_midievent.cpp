/*
 * Checks how MidiEvent objects are built, copied and linked as note-on and note-off pairs, and how
 * MidiEventPool keeps its spares. Two events point at each other through partner: a copied
 * note-off gets its note-on's humanize values by that link, and a destroyed event clears the link
 * held by the other. The pool's take and giveBack are called here under engineMutex, while
 * replenish is called without it and makes its own short holds.
 */
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "model/midievent.h"
#include "model/midieventpool.h"

#include "briefhold.h"
#include "testmain.h"

#include <QMutexLocker>

#include <chrono>
#include <vector>

class TestMidiEvent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultsAndRandomHumanize()
    {
        const MidiEvent event;
        QCOMPARE(event.noteLengthBar, -1.0f);
        QCOMPARE(event.quantizedLengthBar, -1.0f);
        QCOMPARE(event.velocityFactor, 1.0f);
        QCOMPARE(event.cycleId, -1);
        QVERIFY(!event.partner);
        bool allEqual = true;
        for (float value : event.humanize) {
            QVERIFY(value >= -1.0f && value <= 1.0f);
            allEqual = allEqual && value == event.humanize[0];
        }
        QVERIFY(!allEqual);
    }

    void offlineModeFixesHumanize()
    {
        // The mode is shared by the program and read while an event is built. It goes back to
        // realTime before the checks, because a failing QCOMPARE returns at once and would leave
        // later tests offline.
        setAudioEngineMode(AudioEngineMode::offline);
        const MidiEvent event;
        setAudioEngineMode(AudioEngineMode::realTime);
        // Offline the values are all the same: -8192.5 / 16383.5, about -0.50005.
        for (float value : event.humanize)
            QCOMPARE(value, float((8191 - 16383.5) / 16383.5));
    }

    void copyTakesTheNoteOnsHumanize()
    {
        MidiEvent on;
        on.status = 144;
        on.note = 60;
        on.text = "learned";
        MidiEvent off;
        off.status = 128;
        on.partner = &off;
        off.partner = &on;

        const MidiEvent offCopy(off);
        QCOMPARE(offCopy.humanize, on.humanize);
        QCOMPARE(offCopy.partner, &on);
        const MidiEvent onCopy(on);
        QCOMPARE(onCopy.humanize, on.humanize);
        QCOMPARE(onCopy.text, QString("learned"));
        QCOMPARE(onCopy.note, 60);
    }

    void destructionUnlinksThePartner()
    {
        MidiEvent on;
        auto* off = new MidiEvent;
        on.partner = off;
        off->partner = &on;
        const MidiEvent copy(*off); // a copy does not own the link back
        delete off;
        QVERIFY(!on.partner);
    }

    // After a song's loops are cleared the block has given back far more events than the
    // pool keeps: replenish keeps spareTarget of them, every one usable, and cuts the rest
    // off with holds that walk neither the surplus nor the spares kept.
    void theSurplusGoesWithOneShortHold()
    {
        MidiEventPool pool;
        constexpr int32_t givenBack = 200000;
        {
            const QMutexLocker locker(&engineMutex);
            for (int32_t i = 0; i < givenBack; ++i)
                pool.giveBack(new MidiEvent);
        }
        // A new pool already holds spareTarget spares, so the events given back come on top of
        // them.
        QCOMPARE(pool.spareCount(), MidiEventPool::spareTarget + givenBack);
        LockHoldProbe probe(engineMutex);
        pool.replenish();
        QCOMPARE(pool.spareCount(), MidiEventPool::spareTarget);
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        std::vector<MidiEvent*> taken;
        const QMutexLocker locker(&engineMutex);
        for (int32_t i = 0; i < MidiEventPool::spareTarget; ++i) {
            taken.push_back(pool.take());
            QVERIFY(taken.back());
        }
        // With its last spare gone, the pool answers null.
        QVERIFY(!pool.take());
        for (MidiEvent* event : taken)
            pool.giveBack(event);
    }
};

CADENZIO_TEST_MAIN(TestMidiEvent)
#include "tst_midievent.moc"
