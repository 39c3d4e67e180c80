#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "engine/audioclient.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "model/longholds.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace VST3;

namespace {

constexpr int32_t frames = 64;

using Kind = FxChain::Kind;
using Sent = EngineTestContext::SentMessage;

} // namespace

class TestChainPlugins : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;

    FxChain* chain(Kind kind, const QString& name, const QString& input = "", const QString& output = "Out0")
    {
        FxChain* made = addChain(*context, kind, input, "", output, "", &context->catalogue);
        made->Name = name;
        return made;
    }

    // Two gains on input 0, fed 0.3: the first halves it, the second doubles it, so that
    // the output tells which of them processed.
    struct Gains {
        FxChain* chain;
        PluginFx* first;
        PluginFx* second;
    };
    Gains halvingThenDoubling()
    {
        FxChain* track = chain(Kind::standardChain, "Gains", "In0");
        const Gains gains{track, track->addPlugin("Test Gain", false, true),
                          track->addPlugin("Test Gain", false, true)};
        gains.first->setParameterNormalized(0, 0.25); // x 0.5
        gains.second->setParameterNormalized(0, 1.0); // x 2
        driver->fillInput(0, 0.3f);
        return gains;
    }

    // A MIDI message to one plug-in of a chain, as the MIDI routing hands it over.
    void deliver(FxChain* to, PluginFx* plugin, int status, int channel, int note, float velocity)
    {
        QMutexLocker locker(&engineMutex);
        bool delivered = false;
        FxChain::deliverMidiEvent(to, plugin, nullptr, 0, status, channel, note, velocity, 0, delivered, false, 0);
        QVERIFY(delivered);
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames);
        messageLog().takeAll();
    }

    void cleanup()
    {
        driver.reset();
        context.reset();
    }

    // Plug-ins process in chain order, each on the previous one's output.
    void plugInsProcessInChainOrder()
    {
        const auto [track, first, second] = halvingThenDoubling();
        driver->runBlock();
        QCOMPARE(probeOf(*first)->processCalls, 1);
        QCOMPARE(probeOf(*second)->processCalls, 1);
        QCOMPARE(driver->output(0)[10], 0.3f);
        second->setParameterNormalized(0, 0.75); // x 1.5
        driver->runBlock();
        QCOMPARE(driver->output(0)[10], 0.3f * 0.5f * 1.5f);
    }

    // What a plug-in gives out reaches the next plug-in of the chain in the same block,
    // and its output list is emptied on the way.
    void midiPassesFromPlugInToPlugIn()
    {
        FxChain* track = chain(Kind::standardChain, "Keys");
        PluginFx* echo = track->addPlugin("Test MIDI Echo", false, true);
        PluginFx* tone = track->addPlugin("Test Tone", false, true);
        deliver(track, echo, MidiStatus::noteOn, 3, 60, 100.0f);
        driver->runBlock();
        const TestPlugins::ProbeRecord* probe = probeOf(*tone);
        QCOMPARE(probe->eventCount, 1);
        QCOMPARE(probe->events[0].type, uint16_t(Event::kNoteOnEvent));
        QCOMPARE(probe->events[0].noteOn.pitch, int16_t(60));
        QCOMPARE(probe->events[0].noteOn.channel, int16_t(3));
        QCOMPARE(echo->audioClient->outputEventList.getEventCount(), 0);
        QVERIFY(driver->output(0)[frames - 1] != 0.0f); // the tone sounds
        driver->runBlock();
        QCOMPARE(probe->eventCount, 1);
    }

    // A chain that sends to others passes its last plug-in's notes to their plug-ins,
    // velocity scaled by its volume and the send's gain (a block later: the notes are
    // those of the plug-in's last block).
    void midiReachesTheChainsItSendsTo()
    {
        FxChain* keys = chain(Kind::outputToOtherChain, "Keys", "", "");
        PluginFx* echo = keys->addPlugin("Test MIDI Echo", false, true);
        FxChain* synth = chain(Kind::standardChain, "Synth");
        PluginFx* tone = synth->addPlugin("Test Tone", false, true);
        keys->Volume = 0.5f;
        {
            QMutexLocker locker(&engineMutex);
            keys->setOutputToChain(synth, 0.5f);
        }
        deliver(keys, echo, MidiStatus::noteOn, 0, 64, 127.0f);
        driver->runBlock();
        QCOMPARE(probeOf(*tone)->eventCount, 0);
        driver->runBlock();
        const TestPlugins::ProbeRecord* probe = probeOf(*tone);
        QCOMPARE(probe->eventCount, 1);
        QCOMPARE(probe->events[0].noteOn.pitch, int16_t(64));
        QCOMPARE(probe->events[0].noteOn.velocity, 32 / 127.0f); // 127 x 0.5 x 0.5 rounded
        QCOMPARE(keys->noteDisplay.load() & 1u, 1u);             // the plug-in gave out MIDI
    }

    // The last plug-in's MIDI goes to the chain's devices: notes on their own channel for
    // a device of every channel, on each channel of another device's mask; controllers
    // on the first channel of the former. Velocities follow the main and chain volume.
    void midiReachesTheChainsDevices()
    {
        FxChain* keys = chain(Kind::standardChain, "Keys");
        PluginFx* echo = keys->addPlugin("Test MIDI Echo", false, true);
        keys->midiDevicesOut.push_back({"Synth A", "A", 0xFFFF, 0, 0});
        keys->midiDevicesOut.push_back({"Synth B", "B", 0b101, 0, 0});
        keys->Volume = 0.5f;
        deliver(keys, echo, MidiStatus::noteOn, 2, 60, 127.0f);
        driver->runBlock();
        const std::vector<Sent> expected{
            {"A", MidiStatus::noteOn, 2, 60, 64},      {"B", MidiStatus::noteOn, 0, 60, 64},
            {"B", MidiStatus::noteOn, 2, 60, 64},      {"A", MidiStatus::controller, 0, 74, 127},
            {"B", MidiStatus::controller, 0, 74, 127}, {"B", MidiStatus::controller, 2, 74, 127}};
        QCOMPARE(context->sentMidi.size(), expected.size());
        QVERIFY(context->sentMidi == expected);
        QCOMPARE(keys->noteDisplay.load(), 1u << 15);
        QCOMPARE(keys->heldNotes[60], uint64_t(1));
        context->sentMidi.clear();
        deliver(keys, echo, MidiStatus::noteOff, 2, 60, 0.0f);
        driver->runBlock();
        QCOMPARE(context->sentMidi.size(), size_t(3));
        QVERIFY(context->sentMidi.front() == (Sent{"A", MidiStatus::noteOff, 2, 60, 0}));
        QCOMPARE(keys->noteDisplay.load(), 0u);
        QCOMPARE(keys->heldNotes[60], uint64_t(0));
    }

    // At full volume a note leaves with the velocity it came in with, although it went
    // through the plug-in's 0..1 scale.
    void fullVolumeKeepsTheVelocity_data()
    {
        QTest::addColumn<int>("velocity");
        QTest::newRow("100") << 100;
        QTest::newRow("1") << 1;
        QTest::newRow("127") << 127;
    }
    void fullVolumeKeepsTheVelocity()
    {
        QFETCH(int, velocity);
        FxChain* keys = chain(Kind::standardChain, "Keys");
        PluginFx* echo = keys->addPlugin("Test MIDI Echo", false, true);
        keys->midiDevicesOut.push_back({"Synth", "S", 0xFFFF, 0, 0});
        deliver(keys, echo, MidiStatus::noteOn, 0, 60, float(velocity));
        driver->runBlock();
        QVERIFY(!context->sentMidi.empty());
        QVERIFY(context->sentMidi.front() == (Sent{"S", MidiStatus::noteOn, 0, 60, velocity}));
    }

    // A loop's closing note-offs reach the instrument of its chain; a chain without
    // plug-ins passes them to its MIDI outputs.
    void loopMidiReachesThePlugIns()
    {
        FxChain* synth = chain(Kind::standardChain, "Synth");
        PluginFx* tone = synth->addPlugin("Test Tone", false, true);
        FxChain* bare = chain(Kind::standardChain, "Bare");
        bare->midiDevicesOut.push_back({"Out", "Out", 0xFFFF, 0, 0});
        Loop* loop = synth->track->addLoop("A", "loopA", 1, 2, Loop::recordLoop, {.lockEngine = true});
        Loop* bareLoop = bare->track->addLoop("B", "loopB", 1, 2, Loop::recordLoop, {.lockEngine = true});
        {
            const AudioBlockScope block; // the block sends a loop's MIDI
            QMutexLocker locker(&engineMutex);
            QVERIFY(loop->sendMidiToChain(MidiStatus::noteOff, 5, 62, 0.0f));
            QVERIFY(loop->sendMidiToChain(MidiStatus::controller, 5, sustainController, 0.0f));
            QVERIFY(bareLoop->sendMidiToChain(MidiStatus::noteOff, 1, 40, 0.0f));
        }
        driver->runBlock();
        const TestPlugins::ProbeRecord* probe = probeOf(*tone);
        QCOMPARE(probe->eventCount, 1); // the tone maps no sustain controller
        QCOMPARE(probe->events[0].type, uint16_t(Event::kNoteOffEvent));
        QCOMPARE(probe->events[0].noteOff.pitch, int16_t(62));
        QVERIFY(context->sentMidi == (std::vector<Sent>{{"Out", MidiStatus::noteOff, 1, 40, 0}}));
    }

    // While stopped, the notes a chain passed on end one note number per block, each as
    // often on each channel as it was started.
    void heldNotesEndWhenStopped()
    {
        FxChain* synth = chain(Kind::standardChain, "Synth");
        PluginFx* tone = synth->addPlugin("Test Tone", false, true);
        incrementNibbleCounter(synth->heldNotes[60], 0);
        incrementNibbleCounter(synth->heldNotes[60], 0);
        incrementNibbleCounter(synth->heldNotes[60], 3);
        incrementNibbleCounter(synth->heldNotes[72], 1);
        synth->hasHeldNotes = true;
        driver->runBlock(); // note 60
        driver->runBlock(); // note 72
        const TestPlugins::ProbeRecord* probe = probeOf(*tone);
        QCOMPARE(probe->eventCount, 4);
        QCOMPARE(probe->events[0].noteOff.pitch, int16_t(60));
        QCOMPARE(probe->events[2].noteOff.channel, int16_t(3));
        QCOMPARE(probe->events[3].noteOff.pitch, int16_t(72));
        QCOMPARE(synth->heldNotes[60], uint64_t(0));
        QVERIFY(synth->hasHeldNotes);
        driver->runBlock();
        QVERIFY(!synth->hasHeldNotes);
    }

    // A plug-in with a MIDI input hears the song's transport: playing (and recording)
    // while live material plays and no stop is near, at the block's beat and the tempo.
    void plugInsHearTheTransport_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("stopRequested");
        QTest::addColumn<bool>("countIn");
        QTest::addColumn<uint32_t>("state");
        QTest::addColumn<double>("beats"); // the project time in beats, of the second block
        const uint32_t playing = ProcessContext::kPlaying;
        const double secondBlock = frames * 90.0 / (48000.0 * 60.0);
        QTest::newRow("playing") << false << false << false << playing << secondBlock;
        QTest::newRow("recording") << true << false << false << (playing | uint32_t(ProcessContext::kRecording))
                                   << secondBlock;
        // Near a stop the project time only runs on from where it was last set.
        QTest::newRow("a stop is near") << false << true << false << 0u << 0.0;
        QTest::newRow("counting in") << false << false << true << 0u << 0.001;
    }

    void plugInsHearTheTransport()
    {
        QFETCH(bool, recording);
        QFETCH(bool, stopRequested);
        QFETCH(bool, countIn);
        QFETCH(uint32_t, state);
        QFETCH(double, beats);
        FxChain* synth = chain(Kind::standardChain, "Synth");
        PluginFx* tone = synth->addPlugin("Test Tone", false, true);
        Song& song = context->songInfo;
        song.setTempo(90.0);
        song.running = true;
        song.recording = recording;
        song.nbMetronomeTickBeforeStartPlaying = song.nbMetronomeTickBeforeStartRecording = countIn ? 8 : 0;
        driver->runBlock();
        song.stopRequested = stopRequested;
        driver->runBlock();
        const ProcessContext& seen = probeOf(*tone)->lastContext;
        QCOMPARE(seen.state & (ProcessContext::kPlaying | ProcessContext::kRecording), state);
        QCOMPARE(seen.tempo, 90.0);
        QCOMPARE(seen.timeSigNumerator, 4);
        QCOMPARE(seen.projectTimeMusic, beats);
        QCOMPARE(tone->transportBlock, int64_t(countIn ? 0 : frames));
    }

    // With CPU analysis on, every process call is measured.
    void processTimesAreMeasuredWhenAsked()
    {
        FxChain* track = chain(Kind::standardChain, "Gain", "In0");
        PluginFx* gain = track->addPlugin("Test Gain", false, true);
        driver->runBlock();
        QCOMPARE(gain->processCallCount.load(), 0);
        context->cpuAnalysisEnabled = true;
        driver->runBlock();
        driver->runBlock();
        QCOMPARE(gain->processCallCount.load(), 2);
    }

    // A plug-in being set up for the engine's format is out of the block's and the MIDI
    // routing's reach: a block that runs meanwhile passes the chain's audio by it as by a
    // bypassed one, and a note for it is not handed over; set up, it processes again.
    void aPlugInBeingSetUpIsPassedOverLikeABypassedOne()
    {
        const Gains gains = halvingThenDoubling();
        std::vector<float> heardMeanwhile;
        bool lockTaken = false;
        bool noteTaken = false;
        // Another thread runs a block and sends a note, as the driver and the MIDI input
        // would; a lock held through the set-up makes it give up on both.
        std::function<void()> meanwhile = [&] {
            std::thread([&] {
                driver->runBlock();
                heardMeanwhile.push_back(driver->output(0)[10]);
                if (!engineMutex.tryLock())
                    return;
                lockTaken = true;
                bool delivered = false;
                FxChain::deliverMidiEvent(gains.chain, gains.first, nullptr, 0, MidiStatus::noteOn, 0, 60, 100.0f, 0,
                                          delivered, false, 0);
                noteTaken = noteTaken || delivered;
                engineMutex.unlock();
            }).join();
        };
        TestPlugins::ProbeRecord* probe = probeOf(*gains.first);
        probe->duringSetup = [](void* action) { (*static_cast<std::function<void()>*>(action))(); };
        probe->duringSetupArgument = &meanwhile;
        context->updateAllChainsAudioSetup(false);
        probe->duringSetup = nullptr;
        QVERIFY(!heardMeanwhile.empty());
        for (float heard : heardMeanwhile)
            QCOMPARE(heard, 0.3f * 2.0f);
        QVERIFY(lockTaken);
        QVERIFY(!noteTaken);
        const int32_t processedBefore = probe->processCalls;
        driver->runBlock();
        QCOMPARE(probe->processCalls, processedBefore + 1);
        QCOMPARE(probe->lastSetup.maxSamplesPerBlock, frames);
        QCOMPARE(probe->eventCount, 0);
        QCOMPARE(driver->output(0)[10], 0.3f);
    }

    // A plug-in that throws in the block is stopped; the fault is told by the GUI side.
    void aPlugInThatThrowsIsStoppedAndToldOnce()
    {
        FxChain* track = chain(Kind::standardChain, "Thrower", "In0");
        PluginFx* thrower = track->addPlugin("Test Thrower", false, true);
        messageLog().takeAll();
        driver->fillInput(0, 0.5f);
        driver->runBlock();
        driver->runBlock();
        QCOMPARE(probeOf(*thrower)->processCalls, 1);
        QVERIFY(messageLog().takeAll().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "std::runtime_error exception in process: process refused");
        context->reportEngineFaults();
        const QStringList log = messageLog().takeAll();
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().startsWith("ERROR: Catched exception at "));
        context->reportEngineFaults();
        QVERIFY(messageLog().takeAll().isEmpty());
        QCOMPARE(driver->output(0)[0], 0.0f);
    }
};

CADENZIO_TEST_MAIN(TestChainPlugins)
#include "tst_chainplugins.moc"
