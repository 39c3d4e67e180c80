/*
 * Checks what stretching, pitch shifting, resampling and tempo detection do to a record loop's
 * audio. Test signals are written straight into the loop's buffers and hasAudio is set by hand,
 * then the processing call runs and the result is judged by length, zero-crossing frequency,
 * loudness near the end or single sample values. Loops added to a fixture track get buffers sized
 * by their bars and the tempo; ramp loops get a fixed frame count and belong to the test.
 */
#include "app/messagelog.h"
#include "model/modelfixture.h"

#include "testmain.h"

#include <numbers>

namespace {

// The generators and frequencyOf share this rate, and the expected lengths rest on it: one 4/4 bar
// at 120 BPM lasts 2 s, so 96000 frames.
constexpr double rate = 48000.0;

void fillSine(Loop* loop, double frequency)
{
    for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
        // An amplitude of 0.5 gives an RMS of about 0.35, so the 0.2 limit in the tests fails on a
        // faded or silent stretch but tolerates small losses.
        const float value = float(0.5 * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
        loop->bufs.channels[0][i] = value;
        loop->bufs.channels[1][i] = value;
    }
    loop->hasAudio = true;
}

// The frequency of a channel's middle half from its upward zero crossings.
double frequencyOf(const Loop* loop, int channel)
{
    const float* samples = loop->bufs.channels[channel];
    const int32_t first = loop->bufs.numSamples / 4;
    const int32_t last = 3 * loop->bufs.numSamples / 4;
    int crossings = 0;
    int32_t firstCrossing = -1;
    int32_t lastCrossing = -1;
    for (int32_t i = first + 1; i < last; ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (firstCrossing < 0)
                firstCrossing = i;
            lastCrossing = i;
            ++crossings;
        }
    }
    // n crossings enclose n - 1 periods: 101 crossings spread over 10909 frames give 100 * 48000 /
    // 10909 = 440 Hz. Fewer than two give 0 instead of a division by zero.
    return crossings > 1 ? (crossings - 1) * rate / double(lastCrossing - firstCrossing) : 0.0;
}

double rmsOf(const Loop* loop, int32_t first, int32_t count)
{
    double sum = 0.0;
    for (int32_t i = first; i < first + count; ++i)
        sum += double(loop->bufs.channels[0][i]) * loop->bufs.channels[0][i];
    return std::sqrt(sum / count);
}

// A stand-alone record loop holding frames samples: left = index, right = -index.
Loop* rampLoop(Song* song, int32_t frames)
{
    // No track owns this loop, so the caller must delete it; the tests hold it in a unique_ptr.
    auto* loop = new Loop(song, nullptr);
    loop->loopType = Loop::recordLoop;
    allocateStereoBuffer(loop->bufs, frames);
    for (int32_t i = 0; i < frames; ++i) {
        loop->bufs.channels[0][i] = float(i);
        loop->bufs.channels[1][i] = -float(i);
    }
    loop->hasAudio = true;
    return loop;
}

} // namespace

class TestLoopAudioProcessing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stretchKeepsThePitchAndFillsTheNewLength()
    {
        ModelFixture fixture;
        Loop* loop = fixture.addChain("Keys")->track->addLoop("Tone", "t", 1, 3, Loop::recordLoop, addedByTheView);
        fillSine(loop, 440.0);
        fixture.song.setTempo(100.0);
        loop->timeStretch(120.0f, 100.0f, true);
        // Two bars are 192000 frames at 120 BPM, and 192000 * 120 / 100 = 230400. Plain resampling
        // to that length would lower the tone to about 367 Hz.
        QCOMPARE(loop->bufs.numSamples, int32_t(230400));
        QCOMPARE(loop->totalBufferSize, int32_t(230400));
        QCOMPARE(loop->lastStretchTempo, 100.0f);
        const double frequency = frequencyOf(loop, 0);
        QVERIFY2(std::fabs(frequency - 440.0) < 4.0, qPrintable(QString::number(frequency)));
        QVERIFY(rmsOf(loop, 230400 - 4800, 2400) > 0.2);
    }

    void stretchToTheLastTempoDoesNothing()
    {
        ModelFixture fixture;
        Loop* loop = fixture.addChain("Keys")->track->addLoop("Tone", "t", 1, 2, Loop::recordLoop, addedByTheView);
        fillSine(loop, 440.0);
        loop->lastStretchTempo = 90.0f;
        fixture.song.setTempo(90.0);
        // lastStretchTempo already equals the target, so the length stays; a real stretch would
        // give 96000 * 120 / 90 = 128000 frames. The second call has equal source and target
        // tempos.
        loop->timeStretch(120.0f, 90.0f, true);
        QCOMPARE(loop->bufs.numSamples, int32_t(96000));
        loop->timeStretch(120.0f, 120.0f, true);
        QCOMPARE(loop->bufs.numSamples, int32_t(96000));
    }

    // The processor is flushed after the last chunk, so a length of whole chunks is
    // stretched to its very end.
    void lengthOfWholeChunksIsStretchedCompletely()
    {
        ModelFixture fixture;
        fixture.song.setTempo(120.0);
        const double bars = 24.0 * 4096.0 / 96000.0;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Tone", "t", 1, 1 + bars, Loop::recordLoop, addedByTheView);
        QCOMPARE(loop->bufs.numSamples, int32_t(24 * 4096));
        fillSine(loop, 330.0);
        fixture.song.setTempo(110.0);
        loop->timeStretch(120.0f, 110.0f, true);
        const int32_t frames = loop->bufs.numSamples;
        QVERIFY(frames > 24 * 4096);
        // 98304 * 120 / 110 is about 107241 frames. The window stops 200 frames before the end, so
        // a missing last chunk would lower the RMS.
        QVERIFY(rmsOf(loop, frames - 1200, 1000) > 0.2);
    }

    void pitchShiftKeepsTheLength()
    {
        ModelFixture fixture;
        Loop* loop = fixture.addChain("Keys")->track->addLoop("Tone", "t", 1, 3, Loop::recordLoop, addedByTheView);
        fillSine(loop, 440.0);
        // Twelve semitones are one octave, so 440 Hz becomes 880 Hz while the frame count stays.
        loop->pitchShift(12.0f);
        QCOMPARE(loop->bufs.numSamples, int32_t(192000));
        const double frequency = frequencyOf(loop, 1);
        QVERIFY2(std::fabs(frequency - 880.0) < 9.0, qPrintable(QString::number(frequency)));
        QVERIFY(rmsOf(loop, 192000 - 4800, 2400) > 0.2);
    }

    void pitchShiftOfNothingChangesNothing()
    {
        ModelFixture fixture;
        Loop* loop = fixture.addChain("Keys")->track->addLoop("Tone", "t", 1, 2, Loop::recordLoop, addedByTheView);
        fillSine(loop, 440.0);
        const float sample = loop->bufs.channels[0][1000];
        loop->pitchShift(0.0f);
        QCOMPARE(loop->bufs.channels[0][1000], sample);
        loop->hasAudio = false;
        loop->pitchShift(5.0f);
        QCOMPARE(loop->bufs.channels[0][1000], sample);
    }

    void resamplingToTheEngineRate()
    {
        ModelFixture fixture;
        std::unique_ptr<Loop> loop(rampLoop(&fixture.song, 44100));
        QVERIFY(loop->resampleAudio(44100.0, 48000.0, {.lockEngine = true}));
        QCOMPARE(loop->bufs.numSamples, int32_t(48000));
        QCOMPARE(loop->totalBufferSize, int32_t(48000));
        QCOMPARE(loop->bufs.channels[0][0], 0.0f);
        // Output frame 480 lies at source position 480 * 44100 / 48000 = 441, which is also the
        // ramp's value there. Frame 47999 lies at 44099.08, beyond the last source frame, so 44099
        // is expected.
        QCOMPARE(loop->bufs.channels[0][480], 480.0f * 44100.0f / 48000.0f);
        QCOMPARE(loop->bufs.channels[1][47999], -44099.0f);
        QCOMPARE(loop->bufs.channels[0][47998], float(47998.0 * 44100.0 / 48000.0));
    }

    void resamplingKeepsTheBars()
    {
        ModelFixture fixture;
        std::unique_ptr<Loop> loop(rampLoop(&fixture.song, 88200));
        loop->setStartEnd(1.0, 2.0, {});
        // The audio lasts 1 s, or 48000 frames at the new rate, but bars 1 to 2 last 2 s: with
        // keepBounds the bars decide the length.
        QVERIFY(loop->resampleAudio(88200.0, 48000.0, {.keepBounds = true, .lockEngine = true}));
        QCOMPARE(loop->bufs.numSamples, int32_t(96000));
    }

    // A WAV header with a sample rate of 0 (or an absurd one) must not reach the division.
    void damagedSampleRatesAreRefused_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("zero") << 0.0 << 48000.0;
        QTest::newRow("negative") << -44100.0 << 48000.0;
        QTest::newRow("absurdly low") << 3.0 << 48000.0;
        QTest::newRow("absurdly high") << 4.0e9 << 48000.0;
        QTest::newRow("no engine rate") << 44100.0 << 0.0;
        // NaN compares false with both a lower and an upper limit, so it needs a row of its own.
        QTest::newRow("not a number") << std::nan("") << 48000.0;
    }
    void damagedSampleRatesAreRefused()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        ModelFixture fixture;
        std::unique_ptr<Loop> loop(rampLoop(&fixture.song, 1000));
        messageLog().takeAll();
        QVERIFY(!loop->resampleAudio(from, to, {.lockEngine = true}));
        QCOMPARE(loop->bufs.numSamples, int32_t(1000));
        QCOMPARE(loop->bufs.channels[0][999], 999.0f);
        QCOMPARE(messageLog().takeAll().filter("was not resampled").size(), 1);
    }

    void tempoOfAClickTrack()
    {
        ModelFixture fixture;
        Loop* loop = fixture.addChain("Drums")->track->addLoop("Clicks", "c", 1, 6, Loop::recordLoop, addedByTheView);
        const int32_t beat = 24000;
        for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
            const int32_t inBeat = i % beat;
            // A beat of 24000 frames is 0.5 s, hence 120 BPM; each starts with a 10 ms burst of
            // ten whole 1 kHz periods.
            const float click = inBeat < 480 ? float(std::sin(2.0 * std::numbers::pi * 1000.0 * inBeat / rate)) : 0.0f;
            loop->bufs.channels[0][i] = loop->bufs.channels[1][i] = click;
        }
        loop->hasAudio = true;
        const float bpm = loop->detectBpm(100.0f);
        QVERIFY2(std::fabs(bpm - 120.0f) < 2.0f, qPrintable(QString::number(bpm)));
    }

    void tempoDetectionLimits()
    {
        ModelFixture fixture;
        std::unique_ptr<Loop> shortLoop(rampLoop(&fixture.song, 999));
        QCOMPARE(shortLoop->detectBpm(100.0f), 0.0f);
        std::unique_ptr<Loop> silent(rampLoop(&fixture.song, 150000));
        QCOMPARE(silent->detectBpm(0.5f), 0.0f);
        QCOMPARE(silent->detectBpm(101.0f), 0.0f);
        // The ramp counted as audio until here; clearing the flag alone must also give 0, the
        // answer for no tempo.
        silent->hasAudio = false;
        QCOMPARE(silent->detectBpm(50.0f), 0.0f);
    }
};

CADENZIO_TEST_MAIN(TestLoopAudioProcessing)
#include "tst_loopaudioprocessing.moc"
