/*
 * Drives an AudioClient against small test plug-ins and checks what the plug-in receives and what
 * audio comes back. A test loads a plug-in, creates a client on its component, gives it a sample
 * rate and block size, queues notes, controllers or parameter edits, and then calls process() on
 * buffers it owns. The plug-in side records set-ups, events, parameter points and contexts in a
 * probe, and the assertions compare that record with the client's own state. Order matters:
 * processing is refused until a set-up has been applied, and queued input reaches the plug-in only
 * with the next processed block.
 */
#include "engine/audioclient.h"

#include "pluginfixtures.h"
#include "testmain.h"

#include <cmath>
#include <thread>

using namespace VST3;
using MidiClientEvent = VST3::Hosting::MidiClientEvent;

namespace {

// Both the length of the test buffers and the maximum block announced to the plug-in, so a block
// of this size is the largest one process() accepts here.
constexpr int32_t blockSize = 256;
constexpr double sampleRate = 48000.0;

// Block buffers of the engine's shape: inputs, then outputs, one block each.
struct BlockBuffers {
    // The sized vectors start at 0.0f, so a fresh block is silent until a test writes to it. Zero
    // inputs are allowed, as the tone tests use; the input pointer list is then empty.
    BlockBuffers(int inputs, int outputs)
        : input(inputs, std::vector<float>(blockSize))
        , output(outputs, std::vector<float>(blockSize))
    {
        // The channel vectors have their final size here. Resizing one later could move its
        // samples and leave the stored pointer dangling.
        for (auto& channel : input)
            inputPointers.push_back(channel.data());
        for (auto& channel : output)
            outputPointers.push_back(channel.data());
        // Filled in last, because push_back may reallocate the pointer lists and their data() is
        // final only after both loops.
        buffers = {inputPointers.data(), inputs, outputPointers.data(), outputs, blockSize};
    }
    // A 1 kHz sine in the two main input channels.
    void fillSine()
    {
        // Needs at least two input channels. At 48000 Hz a 1 kHz period is 48 samples, so a block
        // of 256 holds a little over five periods.
        for (int i = 0; i < blockSize; ++i)
            input[0][i] = input[1][i] = static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / sampleRate));
    }

    std::vector<std::vector<float>> input;
    std::vector<std::vector<float>> output;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    // Refers to the memory of the vectors above, so it is usable only as long as this object
    // lives, and a copied BlockBuffers would still point at the original's samples. Tests change
    // numSamples here without touching the real buffer length.
    AudioClient::Buffers buffers;
};

// Returns a client whose set-up has already run once: the rate alone triggers nothing, the block
// size completes the pair. Tests using this helper therefore start counting at setupCalls 1. The
// client gets raw pointers into the plug-in, so callers declare the LoadedPlugin first, which
// makes it outlive the client.
std::shared_ptr<AudioClient> readyClient(LoadedPlugin& plugin)
{
    auto client = AudioClient::create("client", plugin.component.get(), plugin.midiMapping.get());
    client->setSamplerate(sampleRate);
    client->setBlockSize(blockSize);
    return client;
}

// The channel travels in its own field, so type is the bare status such as 0x90, with the low four
// bits zero. The tests find the timestamp again as the sample offset within the block.
MidiClientEvent midi(uint8_t type, uint8_t channel, uint8_t data0, uint8_t data1, int64_t timestamp = 0)
{
    return {type, channel, data0, data1, timestamp};
}

} // namespace

// Qt Test runs the private slots as separate tests, and a slot ending in _data supplies the rows
// for the slot of the same name. Each test loads its own plug-in, so probe counters start afresh
// and accumulate over the blocks of that test only.
class TestAudioClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appliesTheSetupOnceRateAndBlockSizeAreKnown()
    {
        LoadedPlugin gain("CadenzioGain", "Test Gain");
        auto client = AudioClient::create("Test Gain", gain.component.get(), nullptr);
        QVERIFY(client->setSamplerate(sampleRate));
        // The rate is accepted and remembered, but with no block size yet there is nothing
        // complete to send.
        QCOMPARE(gain.probe->setupCalls, 0);
        QVERIFY(client->setBlockSize(blockSize));
        QCOMPARE(gain.probe->setupCalls, 1);
        QCOMPARE(gain.probe->lastSetup.processMode, int32_t(kRealtime));
        QCOMPARE(gain.probe->lastSetup.symbolicSampleSize, int32_t(kSample32));
        QCOMPARE(gain.probe->lastSetup.maxSamplesPerBlock, blockSize);
        QCOMPARE(gain.probe->lastSetup.sampleRate, sampleRate);
        QVERIFY(gain.probe->active && gain.probe->processing && client->isProcessing);
        // Repeating the current values succeeds without another set-up, whichever setter is used;
        // the count stays at 1. This spares the plug-in a needless stop and restart.
        QVERIFY(client->setSamplerate(sampleRate));
        QVERIFY(client->setBlockSize(blockSize));
        QVERIFY(client->setProcessSetup(blockSize, sampleRate));
        QCOMPARE(gain.probe->setupCalls, 1);
        // Changing both values in one call costs a single set-up, where two separate setters could
        // run it twice.
        QVERIFY(client->setProcessSetup(512, 44100.0));
        QCOMPARE(gain.probe->setupCalls, 2);
        QCOMPARE(gain.probe->lastSetup.maxSamplesPerBlock, 512);
        // One switch-off in total: the first set-up found the plug-in inactive, and only the
        // second had to stop and deactivate it before changing the values.
        QCOMPARE(gain.probe->activeOff, 1);
        QCOMPARE(gain.probe->processingOff, 1);
        // Dropping the client must stop and deactivate the plug-in. The probe can still be read
        // because the plug-in belongs to gain, not to the client.
        client.reset();
        QVERIFY(!gain.probe->active && !gain.probe->processing);
    }

    // Without a driver the rate and block size read zero: the plug-in keeps the set-up it
    // can process with, and never hears of a zero one.
    void aZeroSetupIsNeverApplied_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("rate");
        QTest::newRow("no driver") << 0 << 0.0;
        QTest::newRow("no block size") << 0 << 48000.0;
        // The valid block size of 128 differs from the applied 256, so this row would reveal a
        // refused call that had stored half of its values.
        QTest::newRow("no rate") << 128 << 0.0;
    }

    void aZeroSetupIsNeverApplied()
    {
        QFETCH(int, frames);
        QFETCH(double, rate);
        LoadedPlugin gain("CadenzioGain", "Test Gain");
        auto client = AudioClient::create("Test Gain", gain.component.get(), nullptr);
        // A valid set-up comes first, so that there is something for the refused calls to damage.
        QVERIFY(client->setProcessSetup(blockSize, sampleRate));
        QVERIFY(!client->setProcessSetup(frames, rate));
        // The single setters are tried only with the value that is invalid in this row; the "no
        // rate" row skips this one and goes on to setSamplerate(0.0).
        if (frames < 1)
            QVERIFY(!client->setBlockSize(frames));
        if (rate <= 0.0)
            QVERIFY(!client->setSamplerate(rate));
        QCOMPARE(gain.probe->setupCalls, 1);
        QCOMPARE(gain.probe->lastSetup.maxSamplesPerBlock, blockSize);
        // The client's own value must survive too, not just the plug-in's: after a refusal both
        // still say 256 and processing goes on.
        QCOMPARE(client->blockSize, blockSize);
        QVERIFY(client->isProcessing);
    }

    // Switching between offline and real-time processing runs the whole set-up again.
    void switchingOfflineRunsTheSetupAgain()
    {
        LoadedPlugin gain("CadenzioGain", "Test Gain");
        auto client = readyClient(gain);
        QVERIFY(client->setOffline(true));
        // One set-up from readyClient and one from the mode change. The plug-in is switched off
        // once in between and on for the second time afterwards.
        QCOMPARE(gain.probe->setupCalls, 2);
        QCOMPARE(gain.probe->lastSetup.processMode, int32_t(kOffline));
        QCOMPARE(gain.probe->activeOff, 1);
        QCOMPARE(gain.probe->activeOn, 2);
        BlockBuffers block(2, 2);
        QVERIFY(client->process(block.buffers, 0));
        // The mode is passed along with every block as well as in the set-up, and the two have to
        // agree.
        QCOMPARE(gain.probe->lastProcessMode, int32_t(kOffline));
        // Asking for the mode already in force is a successful no-op, so the count remains 2.
        QVERIFY(client->setOffline(true));
        QCOMPARE(gain.probe->setupCalls, 2);
        QVERIFY(client->setOffline(false));
        QCOMPARE(gain.probe->lastSetup.processMode, int32_t(kRealtime));
        QVERIFY(client->process(block.buffers, 0));
        QCOMPARE(gain.probe->lastProcessMode, int32_t(kRealtime));
    }

    void gainProcessesASine()
    {
        LoadedPlugin gain("CadenzioGain", "Test Gain");
        auto client = readyClient(gain);
        BlockBuffers block(2, 2);
        block.fillSine();
        QVERIFY(client->process(block.buffers, 0));
        QCOMPARE(block.output[0], block.input[0]); // the default gain is 1
        QCOMPARE(block.output[1], block.input[1]);

        // The arguments are parameter id, normalized value and sample offset. The plug-in's gain
        // is twice the normalized value: 0.25 gives 0.5 and 1.0 gives 2.
        client->setParameter(0, 0.25, 0);  // gain 0.5 from the start of the block
        client->setParameter(0, 1.0, 100); // gain 2 from sample 100
        QVERIFY(client->process(block.buffers, blockSize));
        // The change is a step, not a ramp: sample 99 still has gain 0.5 and sample 100 already
        // has 2.
        for (int i = 0; i < blockSize; ++i)
            QCOMPARE(block.output[0][i], block.input[0][i] * (i < 100 ? 0.5f : 2.0f));
        // The points went to the plug-in once; the next block keeps the last gain.
        QVERIFY(client->process(block.buffers, 2 * blockSize));
        QCOMPARE(block.output[1][3], block.input[1][3] * 2.0f);
        // The probe counts points over the whole test, so 2 after two further blocks shows that
        // the second of them received none again.
        QCOMPARE(gain.probe->pointCount, 2);
    }

    // Without sidechain channels the plug-in still finds buffers there, silent ones.
    void sidechainChannelsFollowTheMainOnes()
    {
        LoadedPlugin gain("CadenzioGain", "Test Gain");
        auto client = readyClient(gain);
        BlockBuffers stereo(2, 2);
        stereo.fillSine();
        QVERIFY(client->process(stereo.buffers, 0));
        QCOMPARE(gain.probe->sidechainPeak, 0.0f);
        // Channels 0 and 1 are the main input, 2 and 3 the sidechain. Only channel 3 is filled, so
        // the peak of 0.25 also proves that the last channel arrives in its place.
        BlockBuffers withSidechain(4, 2);
        std::fill(withSidechain.input[3].begin(), withSidechain.input[3].end(), 0.25f);
        QVERIFY(client->process(withSidechain.buffers, 0));
        QCOMPARE(gain.probe->sidechainPeak, 0.25f);
        // Going back to two channels must bring back silence; sidechain pointers left over from
        // the previous block would show up as 0.25 again.
        QVERIFY(client->process(stereo.buffers, 0));
        QCOMPARE(gain.probe->sidechainPeak, 0.0f);
        QCOMPARE(gain.probe->missingChannels, 0);
    }

    void refusesWhatItCannotProcess()
    {
        LoadedPlugin gain("CadenzioGain", "Test Gain");
        auto unset = AudioClient::create("Test Gain", gain.component.get(), nullptr);
        BlockBuffers block(2, 2);
        QVERIFY(!unset->process(block.buffers, 0)); // no set-up yet
        auto client = readyClient(gain);
        // One sample above the announced maximum. The buffers hold only 256 samples, so the
        // refusal has to come before any sample is touched.
        block.buffers.numSamples = blockSize + 1;
        QVERIFY(!client->process(block.buffers, 0));
        auto without = AudioClient::create("none", nullptr, nullptr);
        QVERIFY(!without->setBlockSize(blockSize));
        // Back to a valid length, so that the size cannot be the reason for the next refusal.
        block.buffers.numSamples = blockSize;
        QVERIFY(!without->process(block.buffers, 0));
    }

    void deliversNotesAsEvents_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("data1");
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("value");
        QTest::newRow("note on") << 0x90 << 100 << int(Event::kNoteOnEvent) << 100 / 127.0f;
        // A note-on with velocity 0 stays a note-on with velocity 0.0; the client does not turn it
        // into a note-off, although MIDI treats the two alike.
        QTest::newRow("note on, velocity 0") << 0x90 << 0 << int(Event::kNoteOnEvent) << 0.0f;
        QTest::newRow("note off") << 0x80 << 64 << int(Event::kNoteOffEvent) << 64 / 127.0f;
        QTest::newRow("polyphonic pressure") << 0xA0 << 90 << int(Event::kPolyPressureEvent) << 90 / 127.0f;
    }
    void deliversNotesAsEvents()
    {
        QFETCH(int, status);
        QFETCH(int, data1);
        QFETCH(int, type);
        QFETCH(float, value);
        LoadedPlugin tone("CadenzioTone", "Test Tone");
        auto client = readyClient(tone);
        // Channel 2, key 60, offset 10, on event bus 0. Seven-bit values are divided by 127, so a
        // velocity of 100 arrives as about 0.787.
        QVERIFY(client->onEvent(midi(uint8_t(status), 2, 60, uint8_t(data1), 10), 0));
        BlockBuffers block(0, 2);
        QVERIFY(client->process(block.buffers, 0));
        QCOMPARE(tone.probe->eventCount, 1);
        const Event& event = tone.probe->events[0];
        QCOMPARE(int(event.type), type);
        QCOMPARE(event.busIndex, 0);
        QCOMPARE(event.sampleOffset, 10);
        // The event's payload is a union, so only the member that matches the type may be read.
        if (type == Event::kNoteOnEvent) {
            QCOMPARE(event.noteOn.channel, int16_t(2));
            QCOMPARE(event.noteOn.pitch, int16_t(60));
            QCOMPARE(event.noteOn.velocity, value);
            QCOMPARE(event.noteOn.tuning, 0.0f);
            QCOMPARE(event.noteOn.length, 0);
            // An id of -1 tells the plug-in that the host assigns no note ids; notes are then
            // matched by channel and pitch.
            QCOMPARE(event.noteOn.noteId, -1);
        } else if (type == Event::kNoteOffEvent) {
            QCOMPARE(event.noteOff.channel, int16_t(2));
            QCOMPARE(event.noteOff.pitch, int16_t(60));
            QCOMPARE(event.noteOff.velocity, value);
            QCOMPARE(event.noteOff.noteId, -1);
            QCOMPARE(event.noteOff.tuning, 0.0f);
        } else {
            QCOMPARE(event.polyPressure.channel, int16_t(2));
            QCOMPARE(event.polyPressure.pitch, int16_t(60));
            QCOMPARE(event.polyPressure.pressure, value);
        }
        // Delivered once: the list is empty for the next block.
        QVERIFY(client->process(block.buffers, blockSize));
        QCOMPARE(tone.probe->eventCount, 1);
    }

    void deliversMappedControllersAsParameterPoints_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("data0");
        QTest::addColumn<int>("data1");
        QTest::addColumn<int>("parameter");
        QTest::addColumn<double>("value");
        QTest::newRow("controller 74") << 0xB0 << 74 << 64 << 3 << 64 / 127.0;
        QTest::newRow("controller 7") << 0xB0 << 7 << 127 << 1 << 1.0;
        // Pitch bend is 14 bits with the low seven in the first byte: 0x00 and 0x40 give 64 * 128
        // = 8192, just above one half when divided by 16383. Both bytes at 0x7F give 16383,
        // exactly 1.0.
        QTest::newRow("pitch bend") << 0xE0 << 0x00 << 0x40 << 4 << 8192 / 16383.0;
        QTest::newRow("pitch bend, both bytes") << 0xE0 << 0x7F << 0x7F << 4 << 1.0;
        // Channel pressure carries its value in the first data byte; the second is unused and left
        // at 0.
        QTest::newRow("channel pressure") << 0xD0 << 100 << 0 << 5 << 100 / 127.0;
    }
    void deliversMappedControllersAsParameterPoints()
    {
        QFETCH(int, status);
        QFETCH(int, data0);
        QFETCH(int, data1);
        QFETCH(int, parameter);
        QFETCH(double, value);
        LoadedPlugin tone("CadenzioTone", "Test Tone");
        auto client = readyClient(tone);
        QVERIFY(client->onEvent(midi(uint8_t(status), 9, uint8_t(data0), uint8_t(data1), 5), 0));
        BlockBuffers block(0, 2);
        QVERIFY(client->process(block.buffers, 0));
        // A mapped controller takes the parameter path only. If it also appeared as an event, the
        // plug-in would act on it twice.
        QCOMPARE(tone.probe->eventCount, 0);
        QCOMPARE(tone.probe->pointCount, 1);
        QCOMPARE(int(tone.probe->points[0].id), parameter);
        QCOMPARE(tone.probe->points[0].sampleOffset, 5);
        QCOMPARE(tone.probe->points[0].value, value);
    }

    // Only a real program change becomes the legacy program-change event; what the
    // plug-in maps to no parameter, and every other kind, is dropped.
    void deliversProgramChangesAndDropsTheRest()
    {
        LoadedPlugin tone("CadenzioTone", "Test Tone");
        auto client = readyClient(tone);
        QVERIFY(client->onEvent(midi(0xC0, 3, 5, 0, 7), 0));
        QVERIFY(!client->onEvent(midi(0xB0, 0, 1, 100), 0));  // controller 1 is not mapped
        // Controller 74 is mapped on bus 0, so the bus index is the only thing that can cause this
        // refusal.
        QVERIFY(!client->onEvent(midi(0xB0, 0, 74, 100), 1)); // no second event bus
        QVERIFY(!client->onEvent(midi(0xF0, 0, 1, 2), 0));    // not a channel message
        BlockBuffers block(0, 2);
        QVERIFY(client->process(block.buffers, 0));
        // The three refused messages left no trace, neither as points nor as events.
        QCOMPARE(tone.probe->pointCount, 0);
        QCOMPARE(tone.probe->eventCount, 1);
        const Event& event = tone.probe->events[0];
        QCOMPARE(event.type, uint16_t(Event::kLegacyMIDICCOutEvent));
        QCOMPARE(event.busIndex, 0);
        QCOMPARE(event.sampleOffset, 7);
        QCOMPARE(event.midiCCOut.controlNumber, uint8_t(kCtrlProgramChange));
        QCOMPARE(event.midiCCOut.channel, int8_t(3));
        // The program number is the first data byte, 5, and goes into value; value2 has nothing to
        // carry.
        QCOMPARE(event.midiCCOut.value, int8_t(5));
        QCOMPARE(event.midiCCOut.value2, int8_t(0));
    }

    // A note that finds the event list full is dropped and counted, not sent as anything else.
    void fullEventListDropsAndCountsNotes()
    {
        LoadedPlugin tone("CadenzioTone", "Test Tone");
        auto client = readyClient(tone);
        for (int i = 0; i < AudioClient::eventListSize; ++i)
            QVERIFY(client->onEvent(midi(0x90, 0, uint8_t(i), 100), 0));
        // The list now holds exactly eventListSize notes. A program change needs a slot in the
        // same list, so it is refused like the note and brings the dropped count to 2.
        QVERIFY(!client->onEvent(midi(0x90, 0, 74, 100), 0));
        QVERIFY(!client->onEvent(midi(0xC0, 0, 1, 0), 0));
        QCOMPARE(client->droppedEventCount(), 2u);
        // Controllers become parameter points, so a full event list must not hold them back.
        QVERIFY(client->onEvent(midi(0xB0, 0, 74, 100), 0)); // controllers do not need the list
        BlockBuffers block(0, 2);
        QVERIFY(client->process(block.buffers, 0));
        QCOMPARE(tone.probe->eventCount, AudioClient::eventListSize);
        QCOMPARE(tone.probe->pointCount, 1);
        QVERIFY(client->onEvent(midi(0x90, 0, 74, 100), 0)); // room again after the block
    }

    void toneGeneratorSounds()
    {
        LoadedPlugin tone("CadenzioTone", "Test Tone");
        auto client = readyClient(tone);
        BlockBuffers block(0, 2);
        QVERIFY(client->process(block.buffers, 0));
        // No note has been sent yet, so the generator has to be silent.
        QCOMPARE(*std::max_element(block.output[0].begin(), block.output[0].end()), 0.0f);
        client->onEvent(midi(0x90, 0, 69, 127), 0);
        QVERIFY(client->process(block.buffers, blockSize));
        // 440 Hz at velocity 1 and volume 0.8, a quarter of full scale: peak 0.2.
        const float peak = *std::max_element(block.output[0].begin(), block.output[0].end());
        // A period of 440 Hz is about 109 samples, so the block contains at least two full ones
        // and reaches the crest. The lower bound leaves room for samples that fall just beside it.
        QVERIFY(peak > 0.19f && peak <= 0.2f);
        QCOMPARE(block.output[1], block.output[0]);
    }

    void tellsTempoSignatureAndTransport()
    {
        LoadedPlugin tone("CadenzioTone", "Test Tone");
        auto client = readyClient(tone);
        const uint32_t jumpFlags = ProcessContext::kContTimeValid | ProcessContext::kCycleValid
                                   | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid
                                   | ProcessContext::kSystemTimeValid;

        // Before any tempo: a hair above 120 beats per minute.
        int64_t systemTime = client->updateTransport(4.0, nullptr, true, true);
        // Four quarter notes at just over 120 beats per minute come to slightly less than 96000
        // samples, and the conversion to an integer cuts that to 95999.
        QCOMPARE(client->processContext.projectTimeSamples, int64_t(60.0 / 120.0000001 * 4.0 * sampleRate));
        QCOMPARE(client->processContext.projectTimeSamples, int64_t(95999));
        // The returned system time is the truncated sample position in nanoseconds: 95999 / 48000
        // s is 1999979166 ns.
        QCOMPARE(systemTime, int64_t(95999 / sampleRate * 1e9));
        // Masked, because other state bits may be set as well; only these five are required here.
        QCOMPARE(client->processContext.state & jumpFlags, jumpFlags);

        client->setTempo(0.5, 7, 8); // refused
        // A refused tempo takes its time signature with it: the 7/8 is not stored either.
        QCOMPARE(client->timeSigNumerator, 0);
        client->setTempo(90.0, 3, 4);
        QCOMPARE(client->processContext.tempo, 90.0);
        QCOMPARE(client->processContext.timeSigNumerator, 3);
        QCOMPARE(client->processContext.timeSigDenominator, 4);
        QVERIFY(client->processContext.state & ProcessContext::kTimeSigValid);

        client->updateTransport(8.0, nullptr, true, true);
        // 60 / 90 seconds per beat times 8 beats times 48000 samples is 256000.
        QCOMPARE(client->processContext.projectTimeSamples, int64_t(256000));
        QCOMPARE(client->processContext.projectTimeMusic, 8.0);
        client->updateTransport(8.5, nullptr, true, false); // no jump: one block further
        // The position of 8.5 would convert to 272000 samples. Without a jump the sample clock
        // runs on by one block instead, to 256256, so it stays continuous for the plug-in.
        QCOMPARE(client->processContext.projectTimeSamples, int64_t(256000 + blockSize));
        QCOMPARE(client->previousProcessContext.projectTimeSamples, int64_t(256000));
        client->updateTransport(2.0, nullptr, true, false); // moved back: jumps anyway
        QCOMPARE(client->processContext.projectTimeSamples, int64_t(64000));
        QCOMPARE(client->processContext.projectTimeMusic, 2.0);
        client->updateTransport(5.0, nullptr, false, true); // count-in
        // During the count-in the given position of 5.0 is replaced by a tiny positive one, which
        // the plug-in also sees in the block processed below.
        QCOMPARE(client->processContext.projectTimeMusic, 0.001);

        client->isPlaying = true;
        client->isRecording = true;
        BlockBuffers block(0, 2);
        QVERIFY(client->process(block.buffers, 12345));
        // A reference into the probe, so the comparisons through it have to come before the next
        // process() call overwrites the context.
        const ProcessContext& seen = tone.probe->lastContext;
        QCOMPARE(seen.tempo, 90.0);
        QCOMPARE(seen.timeSigNumerator, 3);
        QCOMPARE(seen.projectTimeMusic, 0.001);
        // The second argument of process() ends up as the continuous sample time, independent of
        // the project position.
        QCOMPARE(seen.continousTimeSamples, int64_t(12345));
        QCOMPARE(seen.sampleRate, sampleRate);
        QCOMPARE(seen.state & (ProcessContext::kPlaying | ProcessContext::kRecording),
                 uint32_t(ProcessContext::kPlaying | ProcessContext::kRecording));
        client->isPlaying = false;
        QVERIFY(client->process(block.buffers, 0));
        // isRecording is still true here, yet both flags are clear: recording is reported only
        // while the transport is playing.
        QCOMPARE(tone.probe->lastContext.state & (ProcessContext::kPlaying | ProcessContext::kRecording), 0u);
        client->isPlaying = true;
        client->isRecording = false;
        QVERIFY(client->process(block.buffers, 0));
        QCOMPARE(tone.probe->lastContext.state & (ProcessContext::kPlaying | ProcessContext::kRecording),
                 uint32_t(ProcessContext::kPlaying));
    }

    void cycleSwitchesRunTheSetup()
    {
        LoadedPlugin tone("CadenzioTone", "Test Tone");
        auto client = readyClient(tone);
        QVERIFY(client->setCycleActive(true));
        // readyClient accounts for the first set-up; each change of the cycle state adds one more.
        QCOMPARE(tone.probe->setupCalls, 2);
        QCOMPARE(client->processContext.cycleEndMusic, 100000000.0);
        QVERIFY(client->processContext.state & ProcessContext::kCycleActive);
        QVERIFY(client->setCycleActive(false));
        QCOMPARE(tone.probe->setupCalls, 3);
        QVERIFY(!(client->processContext.state & ProcessContext::kCycleActive));
    }

    // Edits from several threads while the audio thread processes: each one arrives once,
    // those of one writer in order, spread over blocks when one block cannot take them all.
    void passesEditsFromManyThreads()
    {
        LoadedPlugin tone("CadenzioTone", "Test Tone");
        auto client = readyClient(tone);
        constexpr int writers = 4;
        constexpr int perWriter = 200;
        std::atomic<int> running{writers};
        std::vector<std::thread> threads;
        for (int t = 0; t < writers; ++t) {
            // t is captured by value because the loop goes on changing it; the rest is shared by
            // reference and outlives the threads, which are joined below.
            threads.emplace_back([&, t] {
                // Id and value encode writer and sequence: writer 2, edit 37 sends id 2037 with
                // value 0.037. The ids are distinct, so no edit can hide another, and perWriter
                // must not exceed 1000 or the ranges would overlap.
                for (int i = 0; i < perWriter; ++i)
                    client->setParameter(ParamID(1000 * t + i), i / 1000.0, 0);
                --running;
            });
        }
        BlockBuffers block(0, 2);
        int blocks = 0;
        // The writers may be descheduled for a while on a loaded machine: the audio side
        // yields between blocks, and only a runaway loop hits the bound.
        while (running > 0 || tone.probe->pointCount < writers * perWriter) {
            QVERIFY(client->process(block.buffers, 0));
            QVERIFY(++blocks < 10000000);
            std::this_thread::yield();
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(tone.probe->pointCount, writers * perWriter);
        std::vector<int> next(writers, 0);
        for (int p = 0; p < tone.probe->pointCount; ++p) {
            const auto& point = tone.probe->points[p];
            const int writer = int(point.id / 1000);
            // Each writer's points must arrive as 0, 1, 2 and so on without a gap or repeat.
            // Points of different writers may interleave, hence one counter per writer.
            QCOMPARE(int(point.id % 1000), next[writer]);
            QCOMPARE(point.value, next[writer] / 1000.0);
            ++next[writer];
        }
        // A block takes at most parametersPerBlock edits, so this many blocks is the least that
        // can deliver them all.
        QVERIFY(blocks >= writers * perWriter / AudioClient::parametersPerBlock);
    }

    void primesWithSilenceInRealTime()
    {
        LoadedPlugin tone("CadenzioTone", "Test Tone");
        auto client = readyClient(tone);
        client->setTempo(120.0, 4, 4);
        client->setOffline(true);
        client->onEvent(midi(0x90, 0, 69, 127), 0);
        BlockBuffers block(2, 2);
        std::fill(block.output[0].begin(), block.output[0].end(), 1.0f);
        // Read after the switch to offline, so the two set-ups counted below belong to the priming
        // alone.
        const int setups = tone.probe->setupCalls;
        QVERIFY(client->primeWithSilence(block.buffers));
        // Priming leaves the client in real-time mode, even though it was offline before.
        QVERIFY(!client->offline);
        QCOMPARE(tone.probe->setupCalls, setups + 2);
        QCOMPARE(tone.probe->lastSetup.processMode, int32_t(kRealtime));
        // No other block was processed in this test, so the 16 calls all come from the priming.
        QCOMPARE(tone.probe->processCalls, 16);
        const ProcessContext& first = tone.probe->contexts[0];
        QCOMPARE(first.projectTimeSamples, int64_t(blockSize));
        QCOMPARE(first.systemTime, int64_t(0));
        // At 120 beats per minute a quarter note lasts 24000 samples, so the first block is at 256
        // / 24000, about 0.0107. The clock is advanced before the block, which is why it starts at
        // 256 and not 0.
        QCOMPARE(first.projectTimeMusic, blockSize / (sampleRate * 60.0 / 120.0));
        QCOMPARE(first.barPositionMusic, first.projectTimeMusic);
        // Compared as a whole, not masked: the playing flag in particular must be absent while
        // priming.
        QCOMPARE(first.state, uint32_t(ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid
                                       | ProcessContext::kSystemTimeValid));
        QCOMPARE(tone.probe->lastContext.projectTimeSamples, int64_t(16 * blockSize));
        QCOMPARE(block.input[0][5], 0.0f);
    }

    // A plug-in that throws while processing is stopped and the fault logged once, from
    // the GUI side: the audio thread only keeps it.
    void stopsAPluginThatThrowsWhileProcessing()
    {
        Session session;
        LoadedPlugin thrower("CadenzioThrower", "Test Thrower");
        auto client = readyClient(thrower);
        BlockBuffers block(2, 2);
        QVERIFY(!client->process(block.buffers, 0));
        QVERIFY(!client->isProcessing);
        // With processing stopped the client refuses the block itself. The call count of 1 shows
        // that the plug-in is not entered again after its exception.
        QVERIFY(!client->process(block.buffers, 0));
        QCOMPARE(thrower.probe->processCalls, 1);
        // Nothing may be logged from within process(); the fault waits until reportProcessFault()
        // is called.
        QVERIFY(session.log().isEmpty());
        QVERIFY(client->reportProcessFault());
        // The first report consumes the stored fault, so calling this repeatedly yields one log
        // line per fault.
        QVERIFY(!client->reportProcessFault());
        const QStringList log = session.log();
        QCOMPARE(log.size(), 1);
        // Only the two ends of the line are compared, and the text between them is left open. The
        // wording has to match the logged message letter for letter.
        QVERIFY(log.first().startsWith("ERROR: Catched exception at "));
        QVERIFY(log.first().endsWith(" audioclient"));
    }
};

// The class is defined in a source file and uses Q_OBJECT, so the generated moc code has to be
// included here, after the class definition.
CADENZIO_TEST_MAIN(TestAudioClient)
#include "tst_audioclient.moc"
