#include "app/numberfunctions.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include "allocationcounter.h"
#include "enginegraphfixture.h"
#include "exacttiming.h"
#include "model/modelfixture.h"
#include "testmain.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {


// The test signal of song sample g: every sample its own exact value.
float signal(int64_t g)
{
    return std::ldexp(float(g), -16);
}

// A buffer sample that cannot be mistaken for input: k / 2^18 + 0.5.
float kept(int64_t k)
{
    return std::ldexp(float(k), -18) + 0.5f;
}

} // namespace

// Record and play loops inside the engine block: what is recorded from a chain's live
// input and what is played into its outputs, sample by sample, over whole blocks.
class TestLoopRecordPlay : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    FxChain* chain = nullptr;
    std::vector<float> outLeft; // the driver's left output by song sample
    std::vector<float> outRight;

    Song& song() { return context->songInfo; }

    Loop* addLoop(const QString& name, double start, double end, int type)
    {
        return chain->track->addLoop(name, name, start, end, type, {.sort = true, .lockEngine = true});
    }

    void fillLoop(Loop* loop)
    {
        for (int32_t k = 0; k < loop->bufs.numSamples; ++k) {
            loop->bufs.channels[0][k] = kept(k);
            loop->bufs.channels[1][k] = -kept(k);
        }
        loop->hasAudio = true;
    }

    // Runs blocks from song sample first until past last, feeding the test signal to
    // both inputs (right negated, or silence) and keeping the outputs.
    void runSong(int64_t first, int64_t last, bool input)
    {
        song().running = true;
        song().setPosition(double(first) * song().beatsPerSample);
        QCOMPARE(song().samplePosition, first);
        outLeft.assign(size_t(last + frames), 0.0f);
        outRight.assign(size_t(last + frames), 0.0f);
        while (song().samplePosition < last) {
            const int64_t g0 = song().samplePosition;
            for (int32_t i = 0; i < frames; ++i) {
                driver->input(0)[i] = input ? signal(g0 + i) : 0.0f;
                driver->input(1)[i] = input ? -signal(g0 + i) : 0.0f;
            }
            driver->runBlock();
            for (int32_t i = 0; i < frames; ++i) {
                outLeft[size_t(g0 + i)] = driver->output(0)[i];
                outRight[size_t(g0 + i)] = driver->output(1)[i];
            }
        }
    }

    // The de-click gain of played sample k of n: rising over the first samples, falling
    // over the last.
    static float edgeGain(int64_t k, int64_t n)
    {
        float gain = 0.0f;
        for (int64_t j = 0; j <= k; ++j)
            gain = std::clamp(gain + (n - j < ramp ? -0.25f : 0.25f), 0.0f, 1.0f);
        return gain;
    }

    // A note event of the loop at the bar (4/4), recorded in an earlier pass long ago.
    static MidiEvent* addNote(Loop* loop, int status, int note, float bar)
    {
        MidiEvent* event = ModelFixture::noteEvent(status, note, bar);
        event->timeMs = -10000000;
        event->cycleId = -1;
        loop->midiEvents.push_back(event);
        return event;
    }

    using Sent = EngineTestContext::SentMessage;

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        context->bufferTransitionWidth = float(ramp / rate);
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames, ASIOSTFloat32LSB, rate);
        song().setTempo(120.0);
        QCOMPARE(song().beatsPerSample, 1.0 / 2048.0);
        QCOMPARE(song().rampSamples, ramp);
        chain = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "Out1");
        chain->Name = "Track";
    }

    void cleanup()
    {
        driver.reset();
        context.reset();
    }

    // The loop starts 20 samples into a block: its first sample is the input at its
    // start, nothing before it is taken, and one pass fills the whole buffer.
    void aRecordLoopCapturesTheInputFromAStartInsideABlock()
    {
        Loop* loop = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        QCOMPARE(loop->totalBufferSize, int32_t(bar));
        song().recording = true;
        runSong(bar - 2 * frames - 20, 2 * bar + 2 * frames, true);
        for (int64_t k = 0; k < bar; ++k) {
            QCOMPARE(loop->bufs.channels[0][k], signal(bar + k));
            QCOMPARE(loop->bufs.channels[1][k], -signal(bar + k));
        }
        QVERIFY(loop->hasAudio);
        QCOMPARE(loop->blockState, 0); // left behind
    }

    // A buffer shorter than the loop (1000 samples in blocks of 64 from its start): the
    // last block writes up to sample 999 and sets the read position back to 0, and
    // nothing is written round the end.
    void aRecordingStopsAtTheEndOfTheBuffer()
    {
        Loop* loop = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        fillLoop(loop);
        {
            QMutexLocker locker(&engineMutex);
            QVERIFY(loop->resizeBuffer(1000, false));
            loop->totalBufferSize = 1000;
        }
        song().recording = true;
        song().running = true;
        song().setPosition(double(bar) * song().beatsPerSample);
        for (int block = 0; block < 16; ++block) {
            const int64_t g0 = song().samplePosition;
            for (int32_t i = 0; i < frames; ++i)
                driver->input(0)[i] = driver->input(1)[i] = signal(g0 + i);
            driver->runBlock();
        }
        QCOMPARE(loop->readPosition, 0); // 1000 = 15 x 64 + 40: the 16th block ended the buffer
        for (int64_t k = 0; k < 1000; ++k)
            QCOMPARE(loop->bufs.channels[0][k], signal(bar + k));
        driver->runBlock();
        QCOMPARE(loop->bufs.channels[0][0], signal(bar)); // not overwritten by the next block
    }

    // Playing back a record loop: silence before its start and after its end, its
    // samples at loop volume in between, faded in and out over the ramp.
    void aRecordLoopPlaysItsBuffer()
    {
        Loop* loop = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        fillLoop(loop);
        runSong(bar - 2 * frames - 20, 2 * bar + 2 * frames, false);
        for (int64_t g = 0; g < int64_t(outLeft.size()); ++g) {
            const int64_t k = g - bar;
            const float expected = k >= 0 && k < bar ? kept(k) * edgeGain(k, bar) : 0.0f;
            QCOMPARE(outLeft[size_t(g)], expected);
            QCOMPARE(outRight[size_t(g)], -expected);
        }
        QCOMPARE(outLeft[size_t(bar)], kept(0) * 0.25f);
        QCOMPARE(outLeft[size_t(bar + 3)], kept(3));
        QCOMPARE(outLeft[size_t(2 * bar - 1)], kept(bar - 1) * 0.25f);
    }

    // Overdub at ratio 0.5: the kept material is heard at half level during the pass, and
    // afterwards the buffer holds half the old material plus the input.
    void anOverdubKeepsTheOldMaterialAtTheRatio()
    {
        Loop* loop = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        fillLoop(loop);
        loop->loopOverdubRatio = 0.5f;
        loop->cycleState = loop->nextCycleState = Loop::Overdub;
        chain->monitorModePlayRec = FxChain::monitorAlwaysOff; // only the loop is heard
        chain->monitorGain = 0.0f;
        song().recording = true;
        runSong(bar - 2 * frames - 20, 2 * bar + 2 * frames, true);
        for (int64_t k = 0; k < bar; ++k) {
            QCOMPARE(loop->bufs.channels[0][k], signal(bar + k) + 0.5f * kept(k));
            QCOMPARE(loop->bufs.channels[1][k], -signal(bar + k) + 0.5f * -kept(k));
            QCOMPARE(outLeft[size_t(bar + k)], kept(k) * 0.5f * edgeGain(k, bar));
        }
    }

    // A jam loop held at re-record: each pass over it replaces what the loop held with the
    // input of that pass, nothing of the old material kept.
    void aReRecordPassReplacesTheMaterial()
    {
        Loop* loop = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        loop->loopOverdubRatio = 0.5f;
        song().recording = true;
        loop->cycleState = loop->nextCycleState = Loop::Record;
        for (int pass = 0; pass < 2; ++pass) {
            fillLoop(loop); // the material of an earlier pass
            runSong(bar - 2 * frames - 20, 2 * bar + 2 * frames, true);
            for (int64_t k = 0; k < bar; ++k) {
                QCOMPARE(loop->bufs.channels[0][k], signal(bar + k));
                QCOMPARE(loop->bufs.channels[1][k], -signal(bar + k));
            }
        }
    }

    // A play loop two bars after its record loop reads the source sample the speed and
    // offset give: forwards at double speed, backwards from the end at -1.
    void aPlayLoopReadsItsSourceAtItsSpeed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("offsetBar");
        QTest::addColumn<QList<int>>("sources"); // source sample of play samples 0, 1, 2, 5000

        QTest::newRow("speed 2") << 2.0 << 0.0 << QList<int>{0, 2, 4, 10000 % 8192};
        QTest::newRow("speed -1") << -1.0 << 0.0 << QList<int>{8191, 8190, 8189, 3191};
        QTest::newRow("speed 1, offset a quarter bar") << 1.0 << 0.25 << QList<int>{2048, 2049, 2050, 7048};
        QTest::newRow("speed -1, offset a quarter bar") << -1.0 << 0.25 << QList<int>{2047, 2046, 2045, 5239};
    }

    void aPlayLoopReadsItsSourceAtItsSpeed()
    {
        QFETCH(double, speed);
        QFETCH(double, offsetBar);
        QFETCH(QList<int>, sources);
        Loop* source = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        fillLoop(source);
        Loop* play = addLoop("Play", 4.0, 5.0, Loop::playLoop);
        {
            QMutexLocker locker(&engineMutex);
            play->setRecordLink(source);
            play->playbackSpeed = speed;
            play->setOffsetBar(offsetBar);
            play->updatePlayOffsetSamples();
        }
        runSong(3 * bar - 2 * frames - 20, 4 * bar + frames, false);
        const QList<int> played{0, 1, 2, 5000};
        for (qsizetype i = 0; i < played.size(); ++i) {
            const int64_t rp = played[i];
            QCOMPARE(outLeft[size_t(3 * bar + rp)], kept(sources[i]) * edgeGain(rp, bar));
        }
        QCOMPARE(outLeft[size_t(3 * bar - 1)], 0.0f);
        QCOMPARE(outLeft[size_t(4 * bar)], 0.0f);
    }

    // A play loop whose source holds no samples plays nothing (and divides by nothing).
    void aPlayLoopWithoutMaterialIsSkipped()
    {
        Loop* source = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        fillLoop(source);
        Loop* play = addLoop("Play", 4.0, 5.0, Loop::playLoop);
        {
            QMutexLocker locker(&engineMutex);
            play->setRecordLink(source);
            source->totalBufferSize = 0;
        }
        runSong(3 * bar - frames, 3 * bar + 4 * frames, false);
        for (float value : outLeft)
            QCOMPARE(value, 0.0f);
        QVERIFY(play->blockState & Loop::inside);
    }

    // A record loop sends its notes to the chain's MIDI outputs as the song reaches them.
    void aRecordLoopPlaysItsNotes()
    {
        Loop* loop = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        MidiEvent* on = addNote(loop, MidiStatus::noteOn, 60, 2.5f);
        MidiEvent* off = addNote(loop, MidiStatus::noteOff, 60, 2.75f);
        on->partner = off;
        off->partner = on;
        chain->midiDevicesOut.push_back({"Device", "Device", 0b1, 0, 0});
        runSong(bar - 2 * frames - 20, 2 * bar + 2 * frames, false);
        const std::vector<Sent> expected{{"Device", MidiStatus::noteOn, 0, 60, 90},
                                         {"Device", MidiStatus::noteOff, 0, 60, 90}};
        QCOMPARE(context->sentMidi, expected);
        QCOMPARE(loop->heldNotes[60], uint64_t(0));
    }

    // A note recorded in the pass now running was heard when it was played: not again.
    void aNoteOfTheCurrentPassIsNotEchoed()
    {
        Loop* loop = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        addNote(loop, MidiStatus::noteOn, 62, 2.5f)->cycleId = loop->m_cycleID;
        chain->midiDevicesOut.push_back({"Device", "Device", 0b1, 0, 0});
        runSong(bar - frames, 2 * bar - frames, false);
        QVERIFY(context->sentMidi.empty());
    }

    // Leaving a loop while its note still sounds sends one note-off for it, once.
    void leavingALoopEndsItsHeldNotes()
    {
        Loop* loop = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        addNote(loop, MidiStatus::noteOn, 64, 2.9f);
        chain->midiDevicesOut.push_back({"Device", "Device", 0b1, 0, 0});
        runSong(bar - frames, 2 * bar + 4 * frames, false);
        const std::vector<Sent> expected{{"Device", MidiStatus::noteOn, 0, 64, 90},
                                         {"Device", MidiStatus::noteOff, 0, 64, 0}};
        QCOMPARE(context->sentMidi, expected);
        QCOMPARE(loop->heldNotes[64], uint64_t(0));
        QCOMPARE(chain->heldNotes[64], uint64_t(0));
    }

    // A chain that sends to other chains forwards the loop notes its plug-ins leave to
    // the chains it sends to: transposed by the chain, at its volume times the send's
    // gain; leaving the loop ends the note where it was sent, once per target. A target
    // whose track is idle and which does not always monitor takes nothing.
    void aSendingChainForwardsItsLoopNotes_data()
    {
        QTest::addColumn<int>("monitorMode");
        QTest::addColumn<bool>("targetHasLoop");
        QTest::addColumn<bool>("taken");
        QTest::newRow("always monitors") << int(FxChain::monitorAlwaysOn) << true << true;
        QTest::newRow("track without loops") << int(FxChain::onlyInRecordLoops) << false << true;
        QTest::newRow("idle track") << int(FxChain::onlyInRecordLoops) << true << false;
    }

    void aSendingChainForwardsItsLoopNotes()
    {
        QFETCH(int, monitorMode);
        QFETCH(bool, targetHasLoop);
        QFETCH(bool, taken);
        FxChain* keys = addChain(*context, FxChain::Kind::outputToOtherChain, "In0", "", "", "");
        keys->Name = "Keys";
        keys->midiTranspose = 3;
        keys->Volume = 0.5f;
        keys->midiDevicesOut.push_back({"Keys", "Keys", 0b1, 0, 0});
        chain->midiDevicesOut.push_back({"Track", "Track", 0b1, 0, 0});
        chain->monitorModePlayRec = monitorMode;
        if (targetHasLoop)
            addLoop("Elsewhere", 20.0, 21.0, Loop::recordLoop);
        {
            QMutexLocker locker(&engineMutex);
            keys->setOutputToChain(chain, 0.8f);
        }
        Loop* loop = keys->track->addLoop("Rec", "Rec", 2.0, 3.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
        addNote(loop, MidiStatus::noteOn, 60, 2.5f); // still sounding at the loop's end
        runSong(bar - frames, 2 * bar + 4 * frames, false);
        // 90 at volume 0.5 is 45; at the send's gain 0.8, 36.
        std::vector<Sent> expected;
        if (taken)
            expected = {{"Track", MidiStatus::noteOn, 0, 63, 36}, {"Track", MidiStatus::noteOff, 0, 63, 0}};
        QCOMPARE(context->sentMidi, expected);
        QCOMPARE(loop->heldNotes[63], uint64_t(0));
        QCOMPARE(loop->heldNotes[60], uint64_t(0));
        QCOMPARE(chain->heldNotes[63], uint64_t(0));
    }

    void aNoteRecordedDuringAnAsideEditIsKept_data()
    {
        QTest::addColumn<bool>("recordingFirst");
        QTest::newRow("recording when the edit begins") << true;
        QTest::newRow("recording begins during the edit") << false;
    }

    // The song plays inside a record loop while its events are quantized to a new grid
    // (on copies, aside, whether the song records or not), and a note is
    // recorded into the loop before the result goes in: the swap sees the write, so the
    // loop keeps the new note and every event, the new one too, ends where quantizing in
    // place puts it.
    void aNoteRecordedDuringAnAsideEditIsKept()
    {
        QFETCH(bool, recordingFirst);
        Loop* loop = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        chain->track->setQuantizeSettings({.value = 0.25});
        // Notes not yet quantized to the grid: the edit quantizes them.
        MidiEvent* on = addNote(loop, MidiStatus::noteOn, 60, 2.3f);
        MidiEvent* off = addNote(loop, MidiStatus::noteOff, 60, 2.4f);
        loop->rebuildNotePairs();
        runSong(bar + bar / 4, bar + bar / 4 + 4 * frames, false); // inside the loop, playing
        song().recording = recordingFirst;
        Loop::RequantizedMidi aside = loop->requantizeMidiAside(0.0, loop->loopEnd);
        QVERIFY(aside.twin);
        song().recording = true;
        const auto receive = [&](int status, float velocity) {
            QMutexLocker locker(&engineMutex);
            FxChain::receiveMidiEvent(chain, 0x10001, 963, status, 0, 64, velocity, 0, 1, true, 0);
        };
        driver->runBlock();
        receive(MidiStatus::noteOn, 100.0f);
        driver->runBlock();
        receive(MidiStatus::noteOff, 0.0f);
        driver->runBlock();
        {
            QMutexLocker locker(&engineMutex);
            loop->applyRequantizedMidi(aside);
        }
        QCOMPARE(loop->midiEvents.size(), size_t(4));
        QCOMPARE(on->quantizedBar, 2.25f);
        QCOMPARE(off->partner, on);
        const auto recorded = std::find_if(loop->midiEvents.begin(), loop->midiEvents.end(),
                                           [](const MidiEvent* event) { return event->note == 64; });
        QVERIFY(recorded != loop->midiEvents.end());
        QVERIFY((*recorded)->isNoteOn() && (*recorded)->partner);
        std::vector<float> quantized;
        for (const MidiEvent* event : loop->midiEvents)
            quantized.insert(quantized.end(), {event->quantizedBar, event->quantizedLengthBar});
        loop->quantizeAllEvents(true);
        std::vector<float> inPlace;
        for (const MidiEvent* event : loop->midiEvents)
            inPlace.insert(inPlace.end(), {event->quantizedBar, event->quantizedLengthBar});
        QCOMPARE(quantized, inPlace);
    }

    // Recording, overdubbing and playing, audio and MIDI, take no memory in the block.
    void loopsRecordOverdubAndPlayWithoutAllocating_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("cycleState");
        QTest::newRow("record") << true << int(Loop::Idle);
        QTest::newRow("overdub") << true << int(Loop::Overdub);
        QTest::newRow("play") << false << int(Loop::Idle);
    }

    void loopsRecordOverdubAndPlayWithoutAllocating()
    {
        QFETCH(bool, recording);
        QFETCH(int, cycleState);
        Loop* loop = addLoop("Rec", 1.0, 2.0, Loop::recordLoop);
        fillLoop(loop);
        loop->cycleState = loop->nextCycleState = cycleState;
        Loop* play = addLoop("Play", 1.0, 2.0, Loop::playLoop);
        {
            QMutexLocker locker(&engineMutex);
            play->setRecordLink(loop);
            play->playbackSpeed = -1.0;
        }
        song().recording = recording;
        song().running = true;
        song().setPosition(0.0);
        driver->fillInput(0, 0.25f);
        driver->runBlock(); // the first block settles what it may set up once
        {
            // Recorded now, after the start cleared what lay ahead of the play head.
            QMutexLocker locker(&engineMutex);
            addNote(loop, MidiStatus::noteOn, 67, 1.05f); // inside the blocks counted, left sounding
        }
        allocations = 0;
        deallocations = 0;
        countAllocations = true;
        for (int block = 0; block < 40; ++block)
            driver->runBlock();
        countAllocations = false;
        QCOMPARE(allocations.load() + deallocations.load(), 0L);
        QCOMPARE(nibbleCounter(chain->heldNotes[67], 0), 1); // the note was sent
        QVERIFY(loop->blockState & Loop::inside);
        QVERIFY(play->blockState & Loop::inside);
    }
};

CADENZIO_TEST_MAIN(TestLoopRecordPlay)
#include "tst_looprecordplay.moc"
