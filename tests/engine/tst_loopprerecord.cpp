#include "app/midistatus.h"
#include "app/timebase.h"
#include "engine/fxchain.h"
#include "midi/midiinput.h"
#include "midi/midiinputlog.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <memory>

namespace {

// At 120 BPM in 4/4 the pre-record window of an eighth of a bar is 4 x 0.125 x 60000 / 120
// = 250 ms.
constexpr int32_t now = 10000;
constexpr uint64_t keyboard = 7;
constexpr uint64_t otherDevice = 8;

uint32_t shortMessage(int status, int data1, int data2)
{
    return uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16;
}

void logAt(int slot, uint64_t device, uint32_t message, int32_t ms, double beat)
{
    MidiInputLogEntry& entry = midiInputLog[size_t(slot)];
    entry.deviceHandle = device;
    entry.shortMessage = message;
    entry.msSinceStart = ms;
    entry.songPositionBeats = beat;
}

} // namespace

// The MIDI played just before a loop starts recording: what arrived from the chain's
// inputs within the pre-record window is taken in at the loop's start.
class TestLoopPreRecord : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    FxChain* chain = nullptr;
    Loop* loop = nullptr;

    Song& song() { return context->songInfo; }

    void capture()
    {
        QMutexLocker locker(&engineMutex);
        loop->capturePreRecordedMidi(now);
    }

private Q_SLOTS:
    void init()
    {
        resetMidiInputLog();
        context = std::make_unique<EngineTestContext>();
        song().setTempo(120.0);
        chain = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "Out1");
        MidiDeviceMapping input;
        input.deviceMappedName = "Keys";
        input.channel = 0x0001; // channel 1 only
        input.inputHandle = keyboard;
        chain->midiDevicesIn.push_back(input);
        // Bars 2 to 4; recording starts at its start, beat 4.
        loop = chain->track->addLoop("Rec", "Rec", 2.0, 4.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
    }

    void cleanup()
    {
        loop = nullptr;
        context.reset();
        resetMidiInputLog();
    }

    // The ring holds messages in and out of the window, of other channels and devices;
    // only the chain's messages of the last 250 ms are taken, at the loop's start (a
    // note-off paired with its note-on, keeping the note's played length).
    void capturesTheChainsMessagesWithinTheWindow()
    {
        QCOMPARE(song().tempo, 120.0);
        QCOMPARE(song().numerator, 4);
        logAt(0, keyboard, shortMessage(MidiStatus::noteOn, 62, 90), now - 300, 3.4);  // too early
        logAt(1, keyboard, shortMessage(MidiStatus::noteOn, 60, 100), now - 249, 3.5); // just inside
        logAt(2, keyboard, shortMessage(MidiStatus::noteOff, 60, 0), now - 100, 3.8);
        logAt(3, keyboard, shortMessage(MidiStatus::channelPressure, 50, 0), now - 90, 3.8);
        logAt(4, keyboard, shortMessage(MidiStatus::noteOn | 5, 64, 80), now - 80, 3.8); // channel 6
        logAt(5, otherDevice, shortMessage(MidiStatus::controller, 7, 90), now - 70, 3.9);
        logAt(6, keyboard, shortMessage(MidiStatus::controller, 7, 91), now - 60, 3.9);
        // The slot the MIDI thread writes next is not read.
        logAt(7, keyboard, shortMessage(MidiStatus::noteOn, 70, 100), now - 10, 3.99);
        midiInputLogIndex = 7;

        capture();

        QCOMPARE(int(loop->midiEvents.size()), 3);
        const MidiEvent* on = loop->midiEvents[0];
        QCOMPARE(on->status, MidiStatus::noteOn);
        QCOMPARE(on->note, 60);
        QCOMPARE(on->velocity, 100.0f);
        QCOMPARE(on->channel, 0);
        QCOMPARE(on->bar, 2.0f);
        QCOMPARE(on->beat, 4.0f);
        QCOMPARE(on->quantizedBar, 2.0f);
        QCOMPARE(on->timeMs, now - 249);
        QCOMPARE(on->deviceHandle, keyboard);
        // Completed against its note-off, the note lasts as long as it was held: 149 ms,
        // 149 x 120 / (4 x 60000) = 0.0745 bar.
        QCOMPARE(on->noteLengthBar, 0.0745f);
        const MidiEvent* off = loop->midiEvents[1];
        QCOMPARE(off->status, MidiStatus::noteOff);
        // Placed an eighth of a bar after the start, then taken along by its moved note-on.
        QCOMPARE(off->bar, 2.0745f);
        QCOMPARE(off->partner, on);
        const MidiEvent* controller = loop->midiEvents[2];
        QCOMPARE(controller->status, MidiStatus::controller);
        QCOMPARE(controller->velocity, 91.0f);
        QCOMPARE(controller->noteLengthBar, 0.01f);
        QCOMPARE(controller->bar, 2.0f);
        for (const MidiEvent* event : loop->midiEvents)
            QCOMPARE(event->cycleId, loop->m_cycleID);
        QCOMPARE(chain->track->noteMin, 60);
        QCOMPARE(chain->track->noteMax, 60);
    }

    // Notes played through the input callback just before recording starts are taken in,
    // channel pressure not.
    void notesPlayedJustBeforeAreTakenIn()
    {
        midiInCallback(keyboard, MIM_DATA, 0, shortMessage(MidiStatus::noteOn, 60, 100), 5);
        midiInCallback(keyboard, MIM_DATA, 0, shortMessage(MidiStatus::channelPressure, 70, 0), 6);
        midiInCallback(keyboard, MIM_DATA, 0, shortMessage(MidiStatus::noteOff, 60, 0), 7);
        {
            QMutexLocker locker(&engineMutex);
            loop->capturePreRecordedMidi(clockMsSinceStart() + 1);
        }
        QCOMPARE(int(loop->midiEvents.size()), 2);
        QCOMPARE(loop->midiEvents[0]->status, MidiStatus::noteOn);
        QCOMPARE(loop->midiEvents[0]->note, 60);
        QCOMPARE(loop->midiEvents[0]->bar, 2.0f);
        QCOMPARE(loop->midiEvents[1]->status, MidiStatus::noteOff);
        QCOMPARE(loop->midiEvents[1]->partner, loop->midiEvents[0]);
    }

    // A recording that reaches the loop from its pre-roll, or a transport started right
    // inside it, takes in what the keyboard played within the window before; a song that
    // only plays takes in nothing.
    void startingToRecordTakesInTheWindow_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<double>("startBeat");
        QTest::addColumn<int>("taken");
        QTest::newRow("reached from the pre-roll") << true << 3.0 << 1;
        QTest::newRow("started inside") << true << 5.0 << 1;
        QTest::newRow("only playing") << false << 3.0 << 0;
    }

    void startingToRecordTakesInTheWindow()
    {
        QFETCH(bool, recording);
        QFETCH(double, startBeat);
        QFETCH(int, taken);
        TestDriver driver(*context, 2, 2, 64, ASIOSTFloat32LSB, 4096.0);
        song().setTempo(120.0);
        song().setMidiPreRecordBars(0.125); // now that the driver gives the block timing
        QVERIFY(song().midiPreRecordWindowBeats > 0.0);
        {
            QMutexLocker locker(&engineMutex);
            song().setPosition(startBeat);
            song().startTick = startBeat;
            song().running = true;
            song().recording = recording;
        }
        logAt(1, keyboard, shortMessage(MidiStatus::noteOn, 60, 100), clockMsSinceStart() - 10, startBeat);
        midiInputLogIndex = 2;
        while (song().tick < 5.5)
            driver.runBlock();
        QCOMPARE(int(loop->midiEvents.size()), taken);
        if (taken) {
            QCOMPARE(loop->midiEvents[0]->note, 60);
            QCOMPARE(loop->midiEvents[0]->bar, float(std::max(startBeat, 4.0) / 4.0 + 1.0));
        }
    }

    // A loop that is fully locked or held by the jam cycle, or a song without a tempo,
    // captures nothing; a lone note-off has no note-on to close and is dropped.
    void capturesNothingWhenTheLoopCannotRecord_data()
    {
        QTest::addColumn<int>("locked");
        QTest::addColumn<int>("cycleState");
        QTest::addColumn<bool>("loneNoteOff");
        QTest::newRow("fully locked") << int(Loop::fullyLocked) << int(Loop::Idle) << false;
        QTest::newRow("held") << 0 << int(Loop::Lock) << false;
        QTest::newRow("lone note-off") << 0 << int(Loop::Idle) << true;
    }

    void capturesNothingWhenTheLoopCannotRecord()
    {
        QFETCH(int, locked);
        QFETCH(int, cycleState);
        QFETCH(bool, loneNoteOff);
        loop->setLockedState(locked, {.alsoSaved = true});
        loop->cycleState = loop->nextCycleState = cycleState;
        const int status = loneNoteOff ? MidiStatus::noteOff : MidiStatus::noteOn;
        logAt(1, keyboard, shortMessage(status, 60, 100), now - 20, 3.9);
        midiInputLogIndex = 2;

        capture();

        QVERIFY(loop->midiEvents.empty());
    }
};

CADENZIO_TEST_MAIN(TestLoopPreRecord)
#include "tst_loopprerecord.moc"
