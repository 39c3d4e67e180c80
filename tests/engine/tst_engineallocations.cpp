#include "app/midistatus.h"
#include "app/timebase.h"
#include "engine/audioclient.h"
#include "engine/chainpasses.h"
#include "engine/engineblockstate.h"
#include "engine/fxchain.h"
#include "engine/fxchainmidi.h"
#include "engine/mastertape.h"
#include "engine/midiconsolefeed.h"
#include "engine/midipanic.h"
#include "engine/outputstage.h"
#include "engine/pluginfx.h"
#include "engine/recorderfeed.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicemappings.h"
#include "midi/midiinputlog.h"
#include "midi/midioutput.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/longholds.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"
#include "model/vectorroom.h"
#include "platform/winmm/mmsystem.h"

#include "allocationcounter.h"
#include "briefhold.h"
#include "enginegraphfixture.h"
#include "recorderfeedfixture.h"
#include "testmain.h"
#include "virtualmidideliveries.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr int32_t frames = 64;

using Kind = FxChain::Kind;

constexpr uint64_t keyboard = 7;

// A note of a loop's MIDI: a note-on at the bar and its note-off half a beat later.
void addNote(Loop* loop, int note, float bar, float velocityFactor = 1.0f)
{
    auto* on = new MidiEvent;
    on->status = MidiStatus::noteOn;
    on->note = note;
    on->velocity = 100.0f;
    on->velocityFactor = velocityFactor;
    on->bar = on->quantizedBar = bar;
    on->beat = on->quantizedBeat = (bar - 1.0f) * 4.0f;
    auto* off = new MidiEvent(*on);
    off->status = MidiStatus::noteOff;
    off->bar = off->quantizedBar = bar + 0.125f;
    off->beat = off->quantizedBeat = (off->bar - 1.0f) * 4.0f;
    on->partner = off;
    off->partner = on;
    on->noteLengthBar = 0.125f;
    off->noteLengthBar = -0.125f;
    QMutexLocker locker(&engineMutex);
    loop->appendMidiEvent(on);
    loop->appendMidiEvent(off);
}

bool hasNote(const Loop* loop, int note)
{
    return std::any_of(loop->midiEvents.begin(), loop->midiEvents.end(),
                       [note](const MidiEvent* event) { return event->note == note; });
}

AutomationTarget chainVolume(const QString& chain)
{
    AutomationTarget target;
    target.type = AutomationTarget::chain;
    target.generalId = AutomationTarget::volume;
    target.trackId = chain;
    return target;
}

AutomationTarget gainParameter(const QString& chain)
{
    AutomationTarget target;
    target.type = AutomationTarget::pluginParameter;
    target.trackId = chain;
    target.pluginId = "Test Gain";
    target.pluginParamId = 0;
    return target;
}

} // namespace

// The whole engine with everything it connects, block after block: nothing in it may
// take or give back memory (counted at the C allocator, so Qt's strings and containers
// count too).
class TestEngineAllocations : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    std::unique_ptr<RecorderFeedFixture> recorder;
    FxChain* keys = nullptr;
    PluginFx* echo = nullptr;

    FxChain* chain(Kind kind, const QString& name, const QString& inL, const QString& inR, const QString& outL,
                   const QString& outR)
    {
        FxChain* made = addChain(*context, kind, inL, inR, outL, outR, &context->catalogue);
        made->Name = name;
        return made;
    }

    // Input bus, a sending chain with MIDI to another chain and to devices, tracks with two
    // plug-ins each, an output bus with a tap, a master bus, both metronome chains with a
    // merged output, automation of a volume and a plug-in parameter, the master tape and
    // the live recorder, on a song that records.
    void buildGraph()
    {
        driver = std::make_unique<TestDriver>(*context, 2, 4, frames);
        AsioDeviceManager& devices = context->asioDeviceManager;
        devices.addPort(new AudioPortMapping("Test", 0, "BusL", AudioPortMapping::output), true);
        devices.addPort(new AudioPortMapping("Test", 1, "BusR", AudioPortMapping::output), true);
        devices.addPort(new AudioPortMapping("Test", 2, "Tap", AudioPortMapping::output), true);
        chain(Kind::inputBus, "Input", "In0", "In1", "", "")->addPlugin("Test Gain", false, true);
        keys = chain(Kind::outputToOtherChain, "Keys", "In0", "", "", "");
        echo = keys->addPlugin("Test MIDI Echo", false, true);
        keys->midiDevicesOut.push_back({"Device", "Device", 0b11, 0, 0});
        for (const char* name : {"Synth", "Bass"}) {
            FxChain* track = chain(Kind::standardChain, name, "In0", "In1", "BusL", "BusR");
            track->addPlugin("Test Gain", false, true);
            track->addPlugin(QString(name) == "Synth" ? "Test Tone" : "Test Gain", false, true);
            track->midiDevicesOut.push_back({"Device", "Device", 0b11, 0, 0});
            QMutexLocker locker(&engineMutex);
            keys->setOutputToChain(track, 0.5f);
        }
        chain(Kind::standardChain, "Tapped", "In1", "", "Tap", "");
        FxChain* bus = chain(Kind::outputBus, "Bus", "", "", "BusL", "BusR");
        bus->taps.push_back({nullptr, "Tap", true, true});
        bus->addPlugin("Test Gain", false, true);
        PluginFx* sidechained = bus->addPlugin("Test Gain Aux", false, true);
        sidechained->sidechainState = 2;
        sidechained->sidechainChains = {keys};
        bus->allocateBuffers(frames, 4);
        chain(Kind::masterBus, "Master", "", "", "Out0", "Out1")->addPlugin("Test Gain", false, true);
        addMetronome(FxChain::metronomePlayName);
        addMetronome(FxChain::metronomeRecordName);
        addMasterTape();
        addAutomation();
        addRecorder();
        {
            QMutexLocker locker(&engineMutex);
            context->rebindAudioPorts(false);
            context->songInfo.metronomeMergedOutput = {driver->port("BusL", AudioPortMapping::output)};
        }
        Song& song = context->songInfo;
        song.running = song.recording = true;
        song.recordMetronomeAlwaysOn = true;
        context->cpuAnalysisEnabled = true;
        context->sentMidi.reserve(1 << 20);
    }

    void addMetronome(const char* name)
    {
        auto* metronome = new FxChain(context.get(), &context->catalogue);
        metronome->Name = name;
        metronome->chainType = Kind::metronomeChain;
        metronome->Input0 = "In0";
        metronome->Output0 = "Out2";
        metronome->Output1 = "Out3";
        metronome->numOutputs = 2;
        metronome->addPlugin("Test Gain", false, true);
        context->metronomeChains.push_back(metronome);
    }

    void addMasterTape()
    {
        FxChain* tape = chain(Kind::masterTapeChain, FxChain::masterTapeName, "", "", "", "");
        Loop* loop = tape->track->addLoop("Tape", "tape", 1, 2, Loop::recordLoop, {.lockEngine = true});
        context->masterTapeChain = tape;
        context->masterTapeLoop = loop;
        context->masterTapePosition = 0;
    }

    void addAutomation()
    {
        FxChain* synth = context->findChainByName("Synth");
        auto* loop = static_cast<AutomationLoop*>(
            synth->track->addLoop("Auto", "auto", 1, 100, Loop::automationLoop, {.lockEngine = true}));
        AutomationCurve* volume = loop->addCurve("Volume", chainVolume("Bass"));
        volume->setPoint(0.0, 0.2);
        volume->setPoint(1.0, 0.9);
        AutomationCurve* parameter = loop->addCurve("Gain", gainParameter("Synth"));
        parameter->setPoint(0.0, 0.1);
        parameter->setPoint(1.0, 0.6);
    }

    void addRecorder()
    {
        recorder = std::make_unique<RecorderFeedFixture>(&context->songInfo, 10 * frames + 7);
        recorder->source.physicalLeft = {0};
        recorder->source.physicalRight = {1};
        recorder->recordedLength = 10 * frames;
        recorder->playing = recorder->recording = true;
        recorder->cycling = recorder->wrapped = true;
        context->liveRecorder = recorder.get();
    }

    // A note for the chain's first plug-in between blocks, as the MIDI thread would give it.
    void playNote(int block)
    {
        QMutexLocker locker(&engineMutex);
        bool delivered = false;
        const int status = block % 2 ? MidiStatus::noteOff : MidiStatus::noteOn;
        FxChain::deliverMidiEvent(keys, echo, nullptr, 0, status, 1, 60 + block % 12, 127.0f, 0, delivered, false, 0);
    }

    long countWhile(const std::function<void()>& work)
    {
        allocations = 0;
        deallocations = 0;
        countAllocations = true;
        work();
        countAllocations = false;
        return allocations.load() + deallocations.load();
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        buildGraph();
    }

    void cleanup()
    {
        context->liveRecorder = nullptr;
        recorder.reset();
        driver.reset();
        context.reset();
    }

    // The counter sees what Qt allocates through malloc, every form of new, and what is
    // given back; allocations of other threads are theirs.
    void theCounterSeesEveryAllocator_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<long>("expected");
        QTest::newRow("Qt string") << 0 << 2L;
        QTest::newRow("nothrow new") << 1 << 2L;
        QTest::newRow("aligned new") << 2 << 2L;
        QTest::newRow("another thread") << 3 << 0L;
    }

    void theCounterSeesEveryAllocator()
    {
        QFETCH(int, kind);
        QFETCH(long, expected);
        if (kind == 0 && !CADENZIO_COUNT_C_ALLOCATOR)
            QSKIP("the sanitizer owns the C allocator: only new and delete are counted");
        struct alignas(64) Wide {
            char bytes[64];
        };
        std::atomic<int> step{0}; // another thread allocates while this one counts
        std::thread other([&] {
            while (step.load() == 0)
                std::this_thread::yield();
            int* volatile kept = new int(7);
            delete kept;
            step = 2;
        });
        const long counted = countWhile([&] {
            if (kind == 0) {
                QString text(448, QLatin1Char('x'));
                text.squeeze();
            } else if (kind == 1) {
                int* volatile kept = new (std::nothrow) int(7); // volatile: not elided
                delete kept;
            } else if (kind == 2) {
                Wide* volatile kept = new Wide{};
                delete kept;
            } else {
                step = 1;
                while (step.load() != 2)
                    std::this_thread::yield();
            }
        });
        step = 1;
        other.join();
        QVERIFY(kind == 3 ? counted == expected : counted >= expected);
    }

    void aThousandBlocksOfTheWholeGraphAllocateNothing()
    {
        context->prepareMasterTapeRoom();
        playNote(0);
        driver->fillInput(0, 0.25f);
        driver->fillInput(1, -0.125f);
        driver->runBlock(); // the first touch of every buffer outside the count
        long counted = 0;
        for (int block = 1; block <= 1000; ++block) {
            playNote(block);
            counted += countWhile([&] { driver->runBlock(block & 1); });
        }
        QCOMPARE(counted, 0L);
        QCOMPARE(context->asioDeviceManager.engineBlocksRun.load(), int64_t(1001));
        QCOMPARE(context->masterTapePosition, int64_t(1001 * frames));
        QVERIFY(!context->sentMidi.empty());
        QCOMPARE(recorder->peakBlocks, 2 * 1001);                  // the recorder played and recorded every block
        QVERIFY(context->findChainByName("Bass")->Volume != 1.0f); // automation ran
    }

    // Loop playback applies the learned global assignments and gives plug-ins program
    // changes: the block hands that work on without allocating, and the commands run
    // once the window's timer serves them.
    void loopMidiHandsLearnedWorkOnWithoutAllocating()
    {
        FxChain* synth = context->findChainByName("Synth");
        PluginFx* tone = synth->plugins[1];
        QVERIFY(tone->programChangeParamId >= 0);
        MidiAssignment learned; // note 60 on channel 2 runs command 12
        learned.mode = MidiAssignment::Control;
        learned.status = MidiStatus::noteOn;
        learned.channel = 1;
        learned.data1 = 60;
        learned.eventId = 1012;
        {
            QMutexLocker locker(&engineMutex);
            context->midiAssignments = {learned};
        }
        long counted = 0;
        for (int pass = 0; pass < 3; ++pass) {
            const AudioBlockScope audioBlock; // what follows is the block's own work
            QMutexLocker locker(&engineMutex);
            counted += countWhile([&] {
                bool delivered = false;
                FxChain::deliverMidiEvent(synth, nullptr, nullptr, 0, MidiStatus::noteOn, 1, 60, 100.0f, 0, delivered,
                                          true, 0);
                delivered = false;
                FxChain::deliverMidiEvent(synth, tone, nullptr, 0, MidiStatus::programChange, 1, 5, 0.0f, 0, delivered,
                                          false, 0);
            });
        }
        QCOMPARE(counted, 0L);
        {
            QMutexLocker locker(&engineMutex);
            QCOMPARE(tone->pendingLearnEvents.size(), size_t(3));
        }
        QVERIFY(context->learnedCommands.empty());
        context->serveBlockLearnedCommands();
        QCOMPARE(context->learnedCommands, std::vector<int32_t>(3, 1012));
    }

    // With the MIDI console shown, the block's share of its traffic (a chain association
    // that fired, what goes out to a device) is queued for it without allocating.
    void theMidiConsoleTakesTheBlocksTrafficWithoutAllocating()
    {
        FxChain* synth = context->findChainByName("Synth");
        MidiAssignment volume; // controller 7 on channel 1 moves the chain's volume
        volume.name = "Synth volume";
        volume.mode = MidiAssignment::Control;
        volume.status = MidiStatus::controller;
        volume.channel = 0;
        volume.data1 = 7;
        volume.eventId = chainVolumeTarget;
        volume.scope = MidiAssignment::generalScope;
        {
            QMutexLocker locker(&engineMutex);
            synth->midiAssignments = {volume};
            synth->midiAssignedActive = true;
        }
        MidiConsoleFeed& console = midiConsoleFeed();
        console.takeBatch().clear();
        console.visible = true;
        constexpr uint64_t noDevice = 0x3F000; // a stale handle: the driver refuses it
        const uint8_t sysEx[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
        midiOutShortMsg(noDevice, 0x90); // the driver sets itself up at its first call
        long counted = 0;
        for (int pass = 0; pass < 3; ++pass) {
            const AudioBlockScope audioBlock; // what follows is the block's own work
            QMutexLocker locker(&engineMutex);
            counted += countWhile([&] {
                bool delivered = false;
                FxChain::deliverMidiEvent(synth, nullptr, nullptr, 0, MidiStatus::controller, 0, 7, 64.0f, 0, delivered,
                                          false, 0);
                sendMidiShortMessage(noDevice, MidiStatus::noteOn, 0, 60, 100.0f);
                sendMidiLongMessage(noDevice, sysEx, int(std::size(sysEx)));
            });
        }
        console.visible = false;
        QCOMPARE(counted, 0L);
        MidiConsoleBatch& batch = console.takeBatch();
        QCOMPARE(batch.triggeredCount, size_t(3));
        QCOMPARE(batch.triggered[2].name, QByteArray("Synth volume"));
        QCOMPARE(batch.triggered[2].scope, int(MidiAssignment::chainScope));
        QCOMPARE(batch.triggered[2].value, 64.0f);
        QCOMPARE(batch.messageCount, size_t(6));
        QCOMPARE(batch.messageBytes(batch.messages[0]), (std::vector<int>{0x90, 60, 100}));
        QCOMPARE(batch.messages[0].outHandle, noDevice);
        QCOMPARE(batch.messageBytes(batch.messages[1]), std::vector<int>(std::begin(sysEx), std::end(sysEx)));
        batch.clear();
    }

    // What the block sends to a virtual device (a note, an MMC play command) takes and
    // gives back no memory, and runs no part of the input path on the block's thread: a
    // chain listening to the device hears the note, and the command is queued, on the MIDI
    // input thread.
    void aSendToAVirtualDeviceFromTheBlockAllocatesNothing()
    {
        const uint64_t loopBack = addVirtualMidiDevice("Loop");
        FxChain* listener = chain(Kind::standardChain, "Listener", "", "", "", "");
        MidiDeviceMapping input;
        input.deviceMappedName = "Loop";
        input.inputHandle = loopBack;
        MidiDeviceMapping output;
        output.deviceMappedName = "Heard";
        output.channel = 0b1;
        listener->midiDevicesIn.push_back(input);
        listener->midiDevicesOut.push_back(output);
        const uint8_t mmcPlay[] = {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7};
        long counted = 0;
        {
            const AudioBlockScope audioBlock; // what follows is the block's own work
            QMutexLocker locker(&engineMutex);
            counted = countWhile([&] {
                sendMidiShortMessage(loopBack, MidiStatus::noteOn, 0, 60, 100.0f);
                sendMidiLongMessage(loopBack, mmcPlay, int(std::size(mmcPlay)));
            });
        }
        QCOMPARE(counted, 0L);
        QVERIFY(virtualMidiDeliveriesEnded());
        {
            QMutexLocker locker(&engineMutex);
            QCOMPARE(context->sentMidi.size(), size_t(1));
            QCOMPARE(context->sentMidi[0], (EngineTestContext::SentMessage{"Heard", MidiStatus::noteOn, 0, 60, 100}));
            QVERIFY(context->midiSendThread != std::this_thread::get_id());
        }
        QCOMPARE(context->learnedCommands, std::vector<int32_t>{3}); // play/pause
        QVERIFY(context->learnedCommandThread != std::this_thread::get_id());
        midiInputDevices.clear();
        midiOutputDevices.clear();
    }

    // Each stage the block calls, on its own, under the lock as the block holds it.
    void everyStageAllocatesNothing_data()
    {
        QTest::addColumn<int>("stage");
        const char* names[] = {"automation",         "midi panic",    "passes",
                               "recorder playback",  "output stage",  "tape advance",
                               "recorder recording", "transport stop"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }

    void everyStageAllocatesNothing()
    {
        QFETCH(int, stage);
        context->prepareMasterTapeRoom();
        playNote(0);
        driver->runBlock(); // the first touch of every buffer outside the count
        ASIOTime time{};
        EngineBlock block;
        block.frames = frames;
        block.time = &time;
        const AudioBlockScope audioBlock; // what follows is the block's own work
        QMutexLocker locker(&engineMutex);
        AutomationValues& values = context->automationValues;
        const std::function<void()> stages[] = {
            [&] {
                values.clear();
                for (FxChain* chain : context->songChains)
                    chain->tickAutomationLoops(values, context->viewEditedCurveId);
                for (const AutomationValue& entry : values)
                    context->setParameterFromAutomationRt(*entry.target, entry.state, entry.value + 0.01);
            },
            [&] { sendMidiPanicStep(context->songChains, 127, 3); },
            [&] { runChainPassesRt(*context, block); },
            [&] { playLiveRecorderRt(*context); },
            [&] { runOutputStageRt(*context, block); },
            [&] { advanceMasterTapeRt(*context, frames); },
            [&] { recordLiveRecorderRt(*context); },
            [&] { context->executeTransportStop(true); },
        };
        QCOMPARE(countWhile(stages[stage]), 0L);
        QVERIFY(stage != 0 || values.size() == 2);
    }

    // A stop in the block with more temporary markers than the parking room takes them
    // out of play without freeing any (those left over wait in the song, inactive); the
    // GUI side frees them all.
    void aStopWithManyTemporaryMarkersFreesNothingInTheBlock()
    {
        constexpr int markers = EngineContext::retiredMarkerRoom + 44;
        for (int i = 0; i < markers; ++i)
            context->songInfo.addMarker("Temporary", EventMarker::temporaryGotoMarker, 50.0 + i * 0.01, true);
        driver->runBlock(); // the first touch of every buffer outside the count
        const long counted = countWhile([&] {
            const AudioBlockScope block; // the stop a block carries out
            QMutexLocker locker(&engineMutex);
            context->executeTransportStop(true);
        });
        QCOMPARE(counted, 0L);
        const auto temporary = [&] {
            return std::count_if(
                context->songInfo.markers.begin(), context->songInfo.markers.end(),
                [](const EventMarker* marker) { return marker->markerType == EventMarker::temporaryGotoMarker; });
        };
        QCOMPARE(temporary(), std::ptrdiff_t(markers - EngineContext::retiredMarkerRoom));
        QCOMPARE(context->deleteRetiredMarkers(), markers);
        QCOMPARE(temporary(), std::ptrdiff_t(0));
    }

    // A jam on a MIDI record loop of the whole graph: the pass ends at the jam's goto, the
    // loop starts its next pass (its MIDI cleared and what the keyboard played just before
    // taken in again), an overdubbing loop fades its MIDI, a loop that ends closes its
    // open note, and the Jam marker where the jump lands lays the next goto. None of it
    // takes memory in the block: events come from the song's spares, markers leave for
    // the GUI timer to free and the jam's goto is one made ready beforehand.
    void aJamPassWithMidiLoopsAllocatesNothing()
    {
        resetMidiInputLog();
        FxChain* synth = context->findChainByName("Synth");
        FxChain* bass = context->findChainByName("Bass");
        MidiDeviceMapping input;
        input.channel = 0xFFFF;
        input.inputHandle = keyboard;
        synth->midiDevicesIn.push_back(input);
        Loop* jamLoop =
            synth->track->addLoop("Jam", "jam", 1.0, 2.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
        Loop* overdub =
            bass->track->addLoop("Over", "over", 1.0, 2.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
        Loop* ending =
            synth->track->addLoop("End", "end", 1.5, 1.9, Loop::recordLoop, {.sort = true, .lockEngine = true});
        for (int i = 0; i < 40; ++i)
            addNote(jamLoop, 40 + i, 1.0f + float(i) / 50.0f);
        addNote(overdub, 30, 1.25f, 0.15f); // faded below a tenth by the next overdub pass
        addNote(overdub, 31, 1.5f);
        {
            // A note still sounding when its loop ends: no note-off yet.
            auto* open = new MidiEvent;
            open->status = MidiStatus::noteOn;
            open->note = 90;
            open->velocity = 100.0f;
            open->bar = open->quantizedBar = 1.6f;
            open->beat = open->quantizedBeat = 2.4f;
            QMutexLocker locker(&engineMutex);
            ending->appendMidiEvent(open);
            overdub->cycleState = overdub->nextCycleState = Loop::Overdub;
            overdub->loopOverdubRatio = 0.5f;
        }
        QVERIFY(context->startJamOnLoop(jamLoop, false));
        EventMarker* jam = nullptr;
        {
            QMutexLocker locker(&engineMutex);
            jam = context->songInfo.addMarker("Jam", EventMarker::jamMarker, 1.0, false);
            jam->trackName = "Synth";
        }
        context->resolveJamMarkerTrack(jam);
        context->replenishEngineSpares(); // as the GUI timer has done by the time it jams
        Song& song = context->songInfo;
        context->prepareMasterTapeRoom();
        {
            QMutexLocker locker(&engineMutex);
            song.setMidiPreRecordBars(0.125);
            song.setPosition(song.barToBeat(1.8));
        }
        driver->runBlock(); // the first touch of every buffer outside the count
        long counted = 0;
        bool jumped = false;
        for (int block = 0; block < 400 && !jumped; ++block) {
            // Played on the keyboard just now, for the jam loop's next pass to take in.
            MidiInputLogEntry& entry = midiInputLog[size_t(block % (midiInputLogSize - 1))];
            entry.deviceHandle = keyboard;
            entry.shortMessage = MidiStatus::noteOn | 100u << 8 | 90u << 16;
            entry.msSinceStart = clockMsSinceStart();
            entry.songPositionBeats = song.tick;
            midiInputLogIndex = midiInputLogSize - 1;
            const int64_t before = song.samplePosition;
            counted += countWhile([&] { driver->runBlock(); });
            jumped = song.samplePosition < before;
        }
        counted += countWhile([&] { driver->runBlock(); }); // the Jam marker at the landing bar
        QCOMPARE(counted, 0L);
        QVERIFY(jumped);
        QCOMPARE(song.midiEventPool.shortages.load(), 0u);
        // The jam loop's old notes are gone; the note just played is taken in at its start.
        QVERIFY(!hasNote(jamLoop, 40));
        QVERIFY(hasNote(jamLoop, 100));
        QVERIFY(!hasNote(overdub, 30));
        QVERIFY(hasNote(overdub, 31));
        QCOMPARE(int(ending->midiEvents.size()), 2);
        QCOMPARE(ending->midiEvents[1]->status, MidiStatus::noteOff);
        QVERIFY(song.jamGotoMarker);
        QCOMPARE(song.jamGotoMarker->markerBar, 2.0);
        QCOMPARE(song.jamGotoMarker->destinationBar, 1.0);
        QCOMPARE(context->deleteRetiredMarkers(), 1); // the goto that fired
        resetMidiInputLog();
    }

    // Audio loops off the sample grid at every kind of speed (whole, fractional, backwards,
    // with an offset and fades) playing, and a loop overdubbing, through a goto's jump and
    // into the next pass: the block works them out in runs, on the stack only.
    void audioLoopsAtAnySpeedAllocateNothing()
    {
        Song& song = context->songInfo;
        song.setTempo(133.7);
        FxChain* synth = context->findChainByName("Synth");
        FxChain* bass = context->findChainByName("Bass");
        const LoopAddOptions options{.sort = true, .lockEngine = true};
        Loop* source = synth->track->addLoop("Source", "source", 1.0, 2.0, Loop::recordLoop, options);
        Loop* overdub = bass->track->addLoop("Over", "over", 1.0, 2.0, Loop::recordLoop, options);
        for (Loop* loop : {source, overdub}) {
            std::fill_n(loop->bufs.channels[0], loop->bufs.numSamples, 0.5f);
            std::fill_n(loop->bufs.channels[1], loop->bufs.numSamples, -0.5f);
            loop->hasAudio = true;
        }
        const double speeds[] = {1.0, -1.0, 2.0, 1.37, -0.73, 0.5};
        std::vector<Loop*> played;
        for (size_t i = 0; i < std::size(speeds); ++i)
            played.push_back(bass->track->addLoop("Play", QString(), 1.0, 2.0, Loop::playLoop, options));
        {
            QMutexLocker locker(&engineMutex);
            source->LockedState = Loop::fullyLocked; // it plays what it holds
            overdub->cycleState = overdub->nextCycleState = Loop::Overdub;
            overdub->loopOverdubRatio = 0.5f;
            for (size_t i = 0; i < std::size(speeds); ++i) {
                Loop* loop = played[i];
                const double speed = speeds[i];
                loop->setRecordLink(source);
                loop->playbackSpeed = speed;
                loop->setOffsetBar(0.3);
                loop->updatePlayOffsetSamples();
                loop->loopFadeIn = 0.1f;
                loop->loopFadeOut = 0.9f;
            }
            song.addMarker("Back", EventMarker::gotoMarker, 2.0, false)->setDestinationBar(1.0);
            song.setPosition(song.barToBeat(1.95));
        }
        context->prepareMasterTapeRoom();
        driver->fillInput(0, 0.25f);
        driver->fillInput(1, -0.125f);
        driver->runBlock(); // the first touch of every buffer outside the count
        long counted = 0;
        int afterJump = -1;
        for (int block = 0; block < 2000 && afterJump < 100; ++block) {
            const int64_t before = song.samplePosition;
            counted += countWhile([&] { driver->runBlock(block & 1); });
            if (afterJump >= 0 || song.samplePosition < before)
                ++afterJump;
        }
        QCOMPARE(counted, 0L);
        QCOMPARE(afterJump, 100);
        // Every loop started over at the jump and played on into the new pass.
        for (const Loop* loop : played)
            QVERIFY(loop->readPosition > 99 * frames && loop->readPosition <= 101 * frames);
        QVERIFY(overdub->readPosition > 99 * frames && overdub->readPosition <= 101 * frames);
        QVERIFY(overdub->bufs.channels[0][0] != 0.5f); // the landing's input went in
    }

    // The lists the block appends to get their room back in short holds however long they
    // are (a list's fresh memory is touched aside, the hold only copies the entries over),
    // and every entry is still there afterwards, in its place.
    void spareRoomComesBackInShortHolds()
    {
        constexpr int entries = 200000;
        Song& song = context->songInfo;
        Loop* loop = context->findChainByName("Bass")->track->addLoop("Rec", "rec", 1.0, 2.0, Loop::recordLoop,
                                                                      {.lockEngine = true});
        context->replenishEngineSpares(); // the event pool and the jam's markers, before the probe
        // Full lists without spare room (a copy's capacity is its size), made aside and
        // swapped in: the fixture's own holds stay short too.
        std::vector<MidiEvent*> events;
        std::vector<EventMarker*> markers = song.markers;
        for (int i = 0; i < entries; ++i) {
            events.push_back(new MidiEvent);
            markers.push_back(new EventMarker(&song, "Spare", EventMarker::gotoMarker, 3.0 + i * 0.0001));
        }
        std::vector<MidiEvent*> fullEvents(events);
        std::vector<EventMarker*> fullMarkers(markers);
        {
            QMutexLocker locker(&engineMutex);
            loop->midiEvents.swap(fullEvents);
            song.markers.swap(fullMarkers);
        }
        {
            const LockHoldProbe probe(engineMutex);
            context->replenishEngineSpares();
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        // What the lists hold now, copied in a hold into room made before it, its pages
        // touched: a first touch of fresh memory under the lock is slow on a busy machine.
        std::vector<MidiEvent*> eventsNow(events.size() + Loop::midiRoom);
        std::vector<EventMarker*> markersNow(markers.size() + EngineContext::markerListRoom);
        eventsNow.clear();
        markersNow.clear();
        bool roomForEvents = false;
        bool roomForMarkers = false;
        {
            QMutexLocker locker(&engineMutex);
            eventsNow.assign(loop->midiEvents.begin(), loop->midiEvents.end());
            markersNow.assign(song.markers.begin(), song.markers.end());
            roomForEvents = !lacksRoom(loop->midiEvents, Loop::midiRoom);
            roomForMarkers = !lacksRoom(song.markers, EngineContext::markerListRoom);
        }
        QVERIFY(eventsNow == events);
        QVERIFY(markersNow == markers);
        QVERIFY(roomForEvents);
        QVERIFY(roomForMarkers);
    }
};

CADENZIO_TEST_MAIN(TestEngineAllocations)
#include "tst_engineallocations.moc"
