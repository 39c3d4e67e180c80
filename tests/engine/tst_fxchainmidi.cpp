/*
 * Sends MIDI events into chains and checks where they end up: as plug-in events or parameter
 * points, as messages on the chain's outputs, as notes in a record loop, or as commands queued for
 * later. Messages and recorded notes can be read straight after receive, but a plug-in's probe
 * shows what arrived only after driver->runBlock. What the GUI side has to do is left in queues
 * that the tests empty themselves. State shared with the engine is mostly set and read under
 * engineMutex, and tests let go of it before calling receive, which takes it itself.
 */
#include "app/callerpermission.h"
#include "app/myvolumeslider.h"
#include "engine/audioclient.h"
#include "engine/fxchain.h"
#include "engine/fxchainmidi.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <memory>

using namespace VST3;

namespace {

constexpr int32_t frames = 64;
// The source device that receive hands over with each event. Assignments that compare the device
// have to carry the same value to match.
constexpr uint64_t keys = 0x10001;
constexpr ParamID toneVolume = 1;
// Used twice: as the target an assignment names and as the id looked up among the points the
// processor saw.
constexpr ParamID toneCutoff = 3;

using Kind = FxChain::Kind;

// Each bit of channels is one output channel, so 0x0005 plays on channels 0 and 2. With all bits
// set an event is not multiplied by sixteen: the transposition test gets one message for each
// event it sends.
MidiDeviceMapping output(const std::string& name, uint16_t channels = 0xFFFF)
{
    MidiDeviceMapping mapping;
    mapping.deviceMappedName = name;
    mapping.outputHandle = 0x20001;
    mapping.channel = channels;
    return mapping;
}

// The last value the processor saw for a parameter; -1 when none.
double lastPoint(const TestPlugins::ProbeRecord* probe, ParamID id)
{
    // Parameter values in VST3 are normalized to 0..1, so -1 cannot be mistaken for a value the
    // processor was given. Later points overwrite earlier ones, so the last one in the queue
    // counts.
    double value = -1.0;
    for (int32_t i = 0; i < probe->pointCount; ++i) {
        if (probe->points[i].id == id)
            value = probe->points[i].value;
    }
    return value;
}

} // namespace

// Delivery into a chain: its learned assignments, its plug-ins and outputs, recording
// into its MIDI record loops and the input monitoring.
class TestFxChainMidi : public QObject {
    Q_OBJECT

private:
    // Declared before the driver, which holds on to it, so that the driver is also the first to go
    // when the members are destroyed.
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;

    FxChain* chain(const QString& name)
    {
        FxChain* made = addChain(*context, Kind::standardChain, "", "", "Out0", "", &context->catalogue);
        made->Name = name;
        // Every chain gets a MIDI output, also one called Synth. Without a plug-in its events go
        // out there and show in sentMidi; once it has a plug-in, they go into the plug-in and the
        // output stays quiet.
        made->midiDevicesOut = {output(name.toStdString())};
        return made;
    }

    void receive(FxChain* to, int status, int channel, int data1, float value, int64_t timestamp = 0)
    {
        // Delivery touches state the audio block uses as well, so it runs with the engine lock
        // held. Callers release their own locker first.
        QMutexLocker locker(&engineMutex);
        FxChain::receiveMidiEvent(to, keys, 963, status, channel, data1, value, timestamp, 1, true, 0);
    }

    Loop* recordingLoop(FxChain* on, int32_t flags)
    {
        // The loop is asked to lock the engine itself while it is added, so this comes before the
        // function takes the lock for the state below.
        Loop* loop = on->track->addLoop("A", "loopA", 2, 4, Loop::recordLoop, {.lockEngine = true});
        loop->keepMidiRoom();
        QMutexLocker locker(&engineMutex);
        Song& song = context->songInfo;
        song.running = song.recording = true;
        // The flags that tell where the song stands relative to the loop are put in by hand on
        // both the loop and its track, so an event can be recorded without playing up to the loop
        // first.
        loop->blockState = flags;
        on->track->blockState = flags;
        on->track->currentRecordLoop = loop;
        return loop;
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames);
    }
    void cleanup()
    {
        // The driver was built on the context, so it goes first.
        driver.reset();
        context.reset();
    }

    void notesAreTransposedWithinTheirRange_data()
    {
        QTest::addColumn<int>("transpose");
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("heard");
        // 120 + 12 is 132, which is held at 127, and 5 - 12 is -7, which is held at 0. A note
        // pushed out of range is moved to the edge and not dropped.
        QTest::newRow("up an octave, held at 127") << 12 << 120 << 127;
        QTest::newRow("down an octave") << -12 << 60 << 48;
        QTest::newRow("below 0 held at 0") << -12 << 5 << 0;
    }
    void notesAreTransposedWithinTheirRange()
    {
        FxChain* synth = chain("Synth");
        PluginFx* tone = synth->addPlugin("Test Tone", false, true);
        FxChain* outputs = chain("Outs");
        QFETCH(int, transpose);
        synth->midiTranspose = transpose;
        outputs->midiTranspose = transpose;
        QFETCH(int, note);
        receive(synth, 0x90, 0, note, 100.0f);
        receive(outputs, 0x90, 0, note, 100.0f);
        // The note-off has to be shifted and held exactly as its note-on was. Otherwise it would
        // name another note and the one that sounds would hang.
        receive(outputs, 0x80, 0, note, 0.0f);
        // The note waits for the plug-in until a block is processed, so the probe is read only
        // after this.
        driver->runBlock();
        const TestPlugins::ProbeRecord* probe = probeOf(*tone);
        QCOMPARE(probe->eventCount, 1);
        QFETCH(int, heard);
        QCOMPARE(int(probe->events[0].noteOn.pitch), heard);
        // Both messages come from the chain without a plug-in. The synth chain has an output as
        // well, but its note went into the plug-in only.
        QCOMPARE(context->sentMidi.size(), size_t(2));
        QCOMPARE(context->sentMidi[0].data1, heard);
        QCOMPARE(context->sentMidi[1].data1, heard);
        QVERIFY(!outputs->hasHeldNotes); // the note-off ended the note it counted
    }

    // The program parameter takes data 1 over the list's steps (program 7 of 8 is the
    // last); no event reaches the plug-in, and its controller is left to the GUI thread.
    void aProgramChangeSetsTheProgramParameter()
    {
        FxChain* synth = chain("Synth");
        PluginFx* tone = synth->addPlugin("Test Tone", false, true);
        QVERIFY(tone->findProgramChangeParameter());
        receive(synth, 0xC0, 0, 7, 7.0f);
        driver->runBlock();
        const TestPlugins::ProbeRecord* probe = probeOf(*tone);
        QCOMPARE(probe->eventCount, 0);
        // A list of 8 programs has 7 steps, so program 7 becomes 7 / 7 = 1.0.
        QCOMPARE(lastPoint(probe, ParamID(tone->programChangeParamId)), 1.0);
        QMutexLocker locker(&engineMutex);
        QCOMPARE(tone->pendingLearnEvents.size(), size_t(1));
        // The entry carries the event as it came in, with the raw 7 and not the normalized 1.0,
        // and is copied while the lock is held.
        const MidiAssignment shown = *tone->pendingLearnEvents.pop();
        QCOMPARE(shown.status, 0xC0);
        QCOMPARE(shown.value, 7.0f);
    }

    // A chain for notes 36..60 hears neither note 61 nor controller 64.
    void theNoteRangeDropsEverythingOutside()
    {
        FxChain* outputs = chain("Outs");
        outputs->minMidiNumber = 36;
        outputs->maxMidiNumber = 60;
        receive(outputs, 0x90, 0, 61, 100.0f);
        // The range is held against data 1 whatever the status, so a controller is dropped by its
        // number just as a note is.
        receive(outputs, 0xB0, 0, 64, 127.0f);
        // The upper limit itself still belongs to the range.
        receive(outputs, 0x90, 0, 60, 100.0f);
        QCOMPARE(context->sentMidi.size(), size_t(1));
        QCOMPARE(context->sentMidi[0].data1, 60);
    }

    // With the monitor off a note sent before still ends; a new one does not start.
    void theMonitorOffLetsOnlyEndsOut()
    {
        FxChain* outputs = chain("Outs");
        receive(outputs, 0x90, 0, 60, 100.0f);
        outputs->monitorMuted = true;
        {
            QMutexLocker locker(&engineMutex);
            bool delivered = false;
            // Goes straight to the delivery step, past receive. Note 62 may leave no message, so
            // the total of two below is the first note-on and its note-off.
            FxChain::deliverMidiEvent(outputs, nullptr, nullptr, keys, 0x90, 0, 62, 100.0f, 0, delivered, false, 0);
            // Reset so that the outcome of the first delivery cannot influence the second.
            delivered = false;
            FxChain::deliverMidiEvent(outputs, nullptr, nullptr, keys, 0x80, 0, 60, 0.0f, 0, delivered, false, 0);
        }
        QCOMPARE(context->sentMidi.size(), size_t(2));
        QCOMPARE(context->sentMidi[1].status, 0x80);
        QCOMPARE(context->sentMidi[1].data1, 60);
    }

    // An output of a channel mask plays on each of its channels; velocity follows the
    // chain's volume.
    void outputsPlayOnTheirChannels()
    {
        FxChain* outputs = chain("Outs");
        outputs->midiDevicesOut = {output("Outs", 0x0005)};
        // The velocity is scaled by the chain's gain: 100 × 0.5 is the 50 expected below. The
        // event's own channel 9 is not in the mask and so does not appear.
        outputs->Volume = 0.5f;
        receive(outputs, 0x90, 9, 60, 100.0f);
        QCOMPARE(context->sentMidi.size(), size_t(2));
        QCOMPARE(context->sentMidi[0].channel, 0);
        QCOMPARE(context->sentMidi[1].channel, 2);
        QCOMPARE(context->sentMidi[0].data2, 50);
    }

    // Chains that feed each other in a ring forward an event a bounded number of times,
    // also when each feeds two others (the count would double at every step). The ring's
    // chains have no outputs (a chain that plays an event keeps it); each also feeds a
    // sink that plays what reaches it.
    void aRingOfSendingChainsEnds_data()
    {
        QTest::addColumn<int>("chains");
        QTest::addColumn<int>("sendsEach");
        QTest::newRow("two feeding each other") << 2 << 1;
        QTest::newRow("three each feeding both others") << 3 << 2;
    }
    void aRingOfSendingChainsEnds()
    {
        QFETCH(int, chains);
        QFETCH(int, sendsEach);
        FxChain* sink = chain("Sink");
        std::vector<FxChain*> ring;
        for (int i = 0; i < chains; ++i) {
            ring.push_back(chain(QStringLiteral("Ring %1").arg(i)));
            // A ring chain must pass events on and not play them, so its own output is taken away.
            // Only the sink can then add to sentMidi, and each message there stands for one
            // forwarding into it.
            ring.back()->chainType = Kind::outputToOtherChain;
            ring.back()->midiDevicesOut.clear();
        }
        {
            QMutexLocker locker(&engineMutex);
            for (int i = 0; i < chains; ++i) {
                ring[size_t(i)]->setOutputToChain(sink, 1.0f);
                // The remainder wraps the index round. With three chains, chain 1 feeds 2 and 0,
                // and because sendsEach is smaller than chains no chain is ever set to feed
                // itself.
                for (int k = 1; k <= sendsEach; ++k)
                    ring[size_t(i)]->setOutputToChain(ring[size_t((i + k) % chains)], 1.0f);
            }
        }
        // More messages than chains proves that the event went round again and was not cut off
        // after one lap. The upper bound holds for the total and not for each path, since with two
        // sends each the number of paths doubles at every step.
        receive(ring[0], 0x90, 0, 60, 100.0f);
        // Forwarded round the ring, at most 64 times in all.
        QVERIFY2(context->sentMidi.size() > size_t(chains), qPrintable(QString::number(context->sentMidi.size())));
        QVERIFY2(context->sentMidi.size() <= size_t(64), qPrintable(QString::number(context->sentMidi.size())));
    }

    // A recorded note keeps whether its caller might run privileged commands (an OSC peer
    // without the permission might not), to act with no more when it plays.
    void recordedNotesKeepTheirSendersRestriction()
    {
        FxChain* synth = chain("Synth");
        Loop* loop = recordingLoop(synth, Loop::inside);
        {
            // The permission is the one in force while the event arrives. It ends with this block,
            // so note 62 below is received without the restriction and has to be kept as
            // unrestricted.
            const CallerPermissionScope peer(false);
            receive(synth, 0x90, 0, 61, 100.0f);
            receive(synth, 0x80, 0, 61, 0.0f);
        }
        receive(synth, 0x90, 0, 62, 100.0f);
        QMutexLocker locker(&engineMutex);
        QCOMPARE(loop->midiEvents.size(), size_t(3));
        for (const MidiEvent* event : loop->midiEvents)
            QCOMPARE(event->restrictedSender, event->note == 61);
        // A copied event has to keep the mark as well, or the copy of a restricted note would play
        // with more permission than its sender had.
        MidiEvent copy(*loop->midiEvents[0]);
        QCOMPARE(copy.restrictedSender, loop->midiEvents[0]->restrictedSender);
    }

    // The global assignments loop playback fires reach the controller queue with the
    // permission of whoever played the event.
    void playbackFiresLearnedCommandsWithItsPlayersPermission()
    {
        FxChain* synth = chain("Synth");
        MidiAssignment learned;
        learned.mode = MidiAssignment::AnyEvent;
        // With AnyEvent and none of the three comparisons, every event fires this assignment, also
        // one from playback that names no device.
        learned.sameDevice = learned.sameStatus = learned.sameChannel = false;
        learned.eventId = 1012;
        {
            QMutexLocker locker(&engineMutex);
            context->midiAssignments = {learned};
        }
        for (const bool privileged : {false, true}) {
            const CallerPermissionScope player(privileged);
            QMutexLocker locker(&engineMutex);
            bool delivered = false;
            FxChain::deliverMidiEvent(synth, nullptr, nullptr, 0, MidiStatus::noteOn, 0, 60, 100.0f, 0, delivered,
                                      true, 0);
        }
        // The commands are carried out here, after both permission scopes have ended. The right
        // values can therefore only come from the queue entries, which have to store the
        // permission when the event is delivered, and in the order of delivery.
        context->serveBlockLearnedCommands();
        QCOMPARE(context->learnedCommands, (std::vector<int32_t>{1012, 1012}));
        QCOMPARE(context->learnedCommandsPrivileged, (std::vector<bool>{false, true}));
    }

    void pluginMidiCarriesWhoPlayedIntoThePlugins_data()
    {
        QTest::addColumn<QString>("played"); // p: performer's note-on, r: restricted note-on, o: its note-off
        QTest::addColumn<bool>("restricted");
        QTest::newRow("the performer's") << "p" << false;
        QTest::newRow("a restricted caller's") << "r" << true;
        // The performer's note comes while the restricted one is still held, so the plug-ins sound
        // for both and the lower permission counts.
        QTest::newRow("the performer's while the caller's note holds") << "rp" << true;
        QTest::newRow("the performer's after the caller's note ended") << "rop" << false;
        // Ending the last restricted note is not enough by itself. The mark is lifted by the next
        // note the performer plays, as the row before shows.
        QTest::newRow("ended, but no performer's since") << "ro" << true;
    }

    // What a chain's plug-ins play acts with no more permission than those who played into
    // them: restricted from a restricted caller's event until its notes have ended and the
    // performer plays again.
    void pluginMidiCarriesWhoPlayedIntoThePlugins()
    {
        QFETCH(QString, played);
        QFETCH(bool, restricted);
        FxChain* synth = chain("Synth");
        for (const QChar step : played) {
            // Only the p step runs with full permission, so the note-off counts as the restricted
            // caller's own. All steps use note 60 on channel 0, which is how an o ends the note an
            // r started.
            const CallerPermissionScope player(step == QLatin1Char('p'));
            const bool off = step == QLatin1Char('o');
            takePluginMidiSender(*synth, {keys, 963, off ? 0x80 : 0x90, 0, 60, off ? 0.0f : 100.0f, 0, 0});
        }
        QCOMPARE(synth->pluginMidiRestricted, restricted);
    }

    void chainAssignmentsMoveVolumeAndPan()
    {
        FxChain* outputs = chain("Outs");
        MidiAssignment volume;
        volume.mode = MidiAssignment::Control;
        volume.scope = MidiAssignment::chainScope;
        volume.eventId = chainVolumeTarget;
        volume.device = keys;
        volume.status = 0xB0;
        volume.data1 = 7;
        // A copy of the volume assignment, so the two differ only in their target and controller
        // number. Each event must then move its own value and leave the other alone.
        MidiAssignment pan = volume;
        pan.eventId = chainPanTarget;
        pan.data1 = 10;
        outputs->midiAssignments = {volume, pan};
        receive(outputs, 0xB0, 0, 7, 127.0f);
        receive(outputs, 0xB0, 0, 10, 0.0f);
        // Controller value 127 reaches the top of the volume slider's range and, for the pan, 0
        // reaches the far end at -1.0.
        QCOMPARE(outputs->Volume, MyVolumeSlider::maxGain());
        QCOMPARE(outputs->Pan, -1.0f);
        QVERIFY(outputs->mixerValuesMoved.load());
        // With the chain's assignments switched off the same controller no longer acts. Otherwise
        // the value 0 would have pulled the volume down from its maximum.
        outputs->midiAssignedActive = false;
        receive(outputs, 0xB0, 0, 7, 0.0f);
        QCOMPARE(outputs->Volume, MyVolumeSlider::maxGain());
    }

    void pluginParameterAssignments_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("data1");
        QTest::addColumn<float>("value");
        QTest::addColumn<double>("normalized");
        QTest::newRow("controller 64 of 127") << 0 << 0xB0 << 74 << 64.0f << 64.0 / 127.0;
        // Pitch bend has 14 bits: value holds the upper seven and data 1 the lower. 127 × 128 +
        // 127 = 16383, divided by 129, is exactly 127, so the top reaches 1.0. The middle, 64 ×
        // 128 = 8192, gives about 63.504 and then 0.50003.
        QTest::newRow("pitch bend at the top") << 3 << 0xE0 << 0x7F << 127.0f << 1.0;
        QTest::newRow("pitch bend in the middle") << 3 << 0xE0 << 0 << 64.0f << (64.0 * 128.0 / 129.0) / 127.0;
    }
    void pluginParameterAssignments()
    {
        FxChain* synth = chain("Synth");
        PluginFx* tone = synth->addPlugin("Test Tone", false, true);
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(int, data1);
        MidiAssignment cutoff;
        cutoff.mode = mode;
        cutoff.scope = MidiAssignment::pluginParameterScope;
        cutoff.eventId = 2;
        cutoff.midiLearnId = toneCutoff;
        cutoff.device = keys;
        cutoff.status = status;
        // 99 differs from the data 1 of both pitch bend rows, so the assignment matches only if
        // data 1 is left out of the comparison. For controllers it has to be equal.
        cutoff.data1 = status == 0xE0 ? 99 : data1; // pitch bend ignores data 1
        tone->midiAssignments = {cutoff};
        QFETCH(float, value);
        receive(synth, status, 0, data1, value);
        // The parameter point reaches the processor with the next block, while the entry for the
        // GUI thread is queued separately.
        driver->runBlock();
        QFETCH(double, normalized);
        // The event's value is a float and the expected one a double, so a small difference is
        // allowed.
        QVERIFY(std::abs(lastPoint(probeOf(*tone), toneCutoff) - normalized) < 1e-6);
        QMutexLocker locker(&engineMutex);
        QCOMPARE(tone->pendingLearnEvents.size(), size_t(1)); // the GUI thread sets the controller
        QCOMPARE(tone->pendingLearnEvents.pop()->midiLearnId, uint32_t(toneCutoff));
    }

    // Three plug-ins deliver the event three times, and the chain's Toggle sees each; its
    // debounce keeps it to one flip per event.
    void aToggleOfAChainFlipsOncePerEvent()
    {
        FxChain* synth = chain("Synth");
        // Each added plug-in is one more delivery of the same event, and each delivery offers the
        // event to the chain's assignments again.
        for (int k = 0; k < 3; ++k)
            synth->addPlugin("Test Tone", false, true);
        MidiAssignment toggle;
        toggle.mode = MidiAssignment::Toggle;
        toggle.scope = MidiAssignment::chainScope;
        toggle.eventId = chainVolumeTarget;
        toggle.device = keys;
        toggle.status = 0x90;
        toggle.data1 = 36;
        synth->midiAssignments = {toggle};
        receive(synth, 0x90, 0, 36, 100.0f, 1000);
        QVERIFY(synth->midiAssignments[0].toggleState);
        QCOMPARE(synth->Volume, MyVolumeSlider::maxGain());
        // All deliveries of the first event carry the timestamp 1000. This one comes 500 later, so
        // it counts as a new press and flips the toggle back, which takes the volume from the
        // maximum to 0.
        receive(synth, 0x90, 0, 36, 100.0f, 1500);
        QVERIFY(!synth->midiAssignments[0].toggleState);
        QCOMPARE(synth->Volume, 0.0f);
    }

    void monitoringDecisions_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("hasLoop");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("trackState");
        QTest::addColumn<int>("loopState");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("tried");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("passes");
        // While the song is stopped only the monitor switch decides. Loops and block states play
        // no part until it runs.
        QTest::newRow("stopped") << false << false << true << 0 << 0 << 0 << false << false << false << true;
        QTest::newRow("stopped, monitor off")
            << false << false << true << 0 << 0 << 0 << true << false << false << false;
        // A recorded event passes even with the monitor off, so recorded has to be tested before
        // muted.
        QTest::newRow("recorded always passes") << true << true << true << 1 << 0 << 0 << true << true << true << true;
        QTest::newRow("no loops") << true << false << false << 0 << 0 << 0 << false << false << false << true;
        QTest::newRow("always on") << true << false << true << 2 << 0 << 0 << false << false << false << true;
        // From here on the rows share a running song, a loop and mode 0, and vary only recording,
        // the block states and whether recording was tried. None of them passes, because none was
        // recorded.
        QTest::newRow("outside every loop") << true << false << true << 0 << 0 << 0 << false << false << false << false;
        QTest::newRow("inside a record loop, tried")
            << true << true << true << 0 << 2 << 2 << false << true << false << false;
        QTest::newRow("playing inside, not recording")
            << true << false << true << 0 << 2 << 2 << false << true << false << false;
        QTest::newRow("inside a loop, not tried")
            << true << false << true << 0 << 2 << 0 << false << false << false << false;
    }
    void monitoringDecisions()
    {
        FxChain* synth = chain("Synth");
        QFETCH(bool, running);
        QFETCH(bool, recording);
        QFETCH(bool, hasLoop);
        QFETCH(int, mode);
        QFETCH(int, trackState);
        QFETCH(int, loopState);
        QFETCH(bool, muted);
        // The loop is added before the engine lock is taken below, since addLoop is asked to lock
        // the engine itself.
        Loop* loop =
            hasLoop ? synth->track->addLoop("A", "loopA", 1, 2, Loop::recordLoop, {.lockEngine = true}) : nullptr;
        QMutexLocker locker(&engineMutex);
        context->songInfo.running = running;
        context->songInfo.recording = recording;
        synth->monitorModePlayRec = mode;
        synth->monitorMuted = muted;
        // The decision reads these states directly, so they are set by hand and no block is run.
        synth->track->blockState = trackState;
        if (loop) {
            loop->blockState = loopState;
            synth->track->currentRecordLoop = loop;
        }
        QFETCH(bool, tried);
        QFETCH(bool, recorded);
        // Whether recording was tried and whether it succeeded are handed in as results, so the
        // rows can combine them freely without recording anything.
        QTEST(monitoringPasses(*synth, tried, recorded), "passes");
    }

    // A note played inside a recording loop is kept at the bar it arrived, paired with its
    // end; an end without a start is not kept.
    void notesAreRecordedIntoTheRecordLoop()
    {
        FxChain* synth = chain("Synth");
        Loop* loop = recordingLoop(synth, Loop::inside);
        receive(synth, 0x80, 0, 50, 0.0f); // no note-on before
        receive(synth, 0x90, 0, 60, 100.0f);
        // By the MIDI convention a note-on with velocity 0 ends the note. It has to be stored as
        // an end, or the loop would hold two starts for the same note.
        receive(synth, 0x90, 0, 60, 0.0f); // a note-off
        QMutexLocker locker(&engineMutex);
        // Three events went in and two were kept. The end of note 50 had no start to pair with.
        QCOMPARE(loop->midiEvents.size(), size_t(2));
        QVERIFY(loop->midiEvents[0]->isNoteOn());
        QCOMPARE(loop->midiEvents[0]->note, 60);
        QVERIFY(loop->midiEvents[1]->isNoteOff());
        // The end points back at the very event that started it, so the pair stays together as
        // objects and not merely by note number.
        QCOMPARE(loop->midiEvents[1]->partner, loop->midiEvents[0]);
        QCOMPARE(synth->track->noteMax, 60);
    }

    // What arrives in the loop's pre-roll is placed at its start.
    void thePreRollPlacesEventsAtTheStart()
    {
        FxChain* synth = chain("Synth");
        Loop* loop = recordingLoop(synth, Loop::preRoll);
        receive(synth, 0x90, 0, 62, 90.0f);
        QMutexLocker locker(&engineMutex);
        QCOMPARE(loop->midiEvents.size(), size_t(1));
        // The event came before the loop began, so its own position would lie outside the loop.
        // The start is the nearest place at which it can still play.
        QCOMPARE(double(loop->midiEvents[0]->bar), loop->loopStart);
    }

    // During a count-in of 8 beats, with a pre-record window of 1/8 bar in 4/4, events
    // are dropped until half a beat remains.
    void theCountInDropsEarlyEvents()
    {
        FxChain* synth = chain("Synth");
        Loop* loop = recordingLoop(synth, Loop::preRoll);
        {
            QMutexLocker locker(&engineMutex);
            Song& song = context->songInfo;
            song.numerator = 4;
            // 0.125 bar of 4 beats is half a beat, so with a count-in of 8 the window opens at
            // tick 7.5.
            song.midiPreRecordBar = 0.125;
            song.nbMetronomeTickBeforeStartRecording = 8;
            song.countInStartTick = 0.0;
            // Four beats are still to come, far more than the half beat allowed, so the first note
            // is too early.
            song.countInTick = 4.0;
            song.metronomeCountIn = true;
        }
        receive(synth, 0x90, 0, 62, 90.0f);
        QCOMPARE(loop->midiEvents.size(), size_t(0));
        // A note dropped in the count-in is not heard either: it reaches neither the loop nor the
        // chain's output.
        QVERIFY(context->sentMidi.empty());
        {
            QMutexLocker locker(&engineMutex);
            // Exactly half a beat remains, and the note is kept, so the edge belongs to the
            // window.
            context->songInfo.countInTick = 7.5;
        }
        receive(synth, 0x90, 0, 62, 90.0f);
        QCOMPARE(loop->midiEvents.size(), size_t(1));
    }
};

CADENZIO_TEST_MAIN(TestFxChainMidi)
#include "tst_fxchainmidi.moc"
