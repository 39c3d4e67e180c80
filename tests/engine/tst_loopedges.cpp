#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Blocks of 64 frames: at the rates and tempos of these tests a bar lasts a fractional
// number of samples, so loop edges fall between samples and inside blocks.
constexpr int32_t frames = 64;
constexpr double rates[] = {44100.0, 48000.0, 96000.0};

// The value of the c-th sample fed to the inputs since the song started (1-based, so no
// sample is 0), and back; exact for the millions of samples a test runs.
float counted(int64_t c)
{
    return std::ldexp(float(c + 1), -22);
}

int64_t countOf(float value)
{
    return int64_t(std::ldexp(double(value), 22)) - 1;
}

// A float as a double, for QCOMPARE: it tells floats apart by a relative 1e-5 (and takes
// any value below 1e-5 for 0), doubles by 1e-12, far less than a float's step.
double exactly(float value)
{
    return double(value);
}

// Where a 1-based bar starts, in samples from the song's start, exactly.
long double barPosition(double rate, double tempo, double bar)
{
    return (bar - 1.0) * 4.0L * 60.0L * rate / tempo;
}

// The song sample that holds a position: the one the position falls in.
int64_t sampleHolding(long double position)
{
    return int64_t(std::floor(position));
}

} // namespace

// A loop's de-click fade, sample by sample: rising from silence, falling while less than
// a ramp of material is left (the loop's own buffer, or its record loop's, which starts
// over), held at its bounds.
class EdgeFade {
public:
    EdgeFade(const Song& song, int64_t length, int64_t sourceLength)
        : ramp(song.rampSamples)
        , step(float(song.rampStep))
        , length(length)
        , sourceLength(sourceLength)
    {
    }

    // The gain at the loop's sample rp, the samples before it stepped.
    float next(int64_t rp)
    {
        const int64_t left = std::min(length - rp, sourceLength - rp % sourceLength);
        gain = std::clamp(gain + (left < ramp ? -step : step), 0.0f, 1.0f);
        return gain;
    }

private:
    const int64_t ramp;
    const float step;
    const int64_t length;
    const int64_t sourceLength;
    float gain = 0.0f;
};

// A loop's volume with its fades at fraction f of its length (full volume 1, fading
// from and to silence).
float loopGain(float f, float fadeIn, float fadeOut)
{
    float gain = 1.0f;
    if (fadeIn != 0.0f && f < fadeIn)
        gain = std::min(f / fadeIn, 1.0f);
    if (fadeOut != 1.0f && f > fadeOut)
        gain = 1.0f - std::min((f - fadeOut) / (1.0f - fadeOut), 1.0f);
    return std::max(gain, 0.0f);
}

// The source sample a play loop reads at its sample rp: forwards from the offset, or
// backwards from just before it, at its speed, brought into the source.
int64_t sourceSample(int64_t rp, double speed, int64_t offset, int64_t length)
{
    const double rate = std::fabs(speed);
    const int64_t k = speed > 0.0 ? int64_t(rate * double(rp) + double(offset))
                                  : offset + length - int64_t(rate * double(rp)) % length - 1;
    return (k % length + length) % length;
}

// Loop edges off the sample grid, through the engine block: a loop's start falls between
// two samples inside a block, and wherever it falls, a record loop records every input
// sample once and in order, and a play loop plays every buffer sample once per pass,
// on the first pass and on every pass a goto marker starts again. And what a loop plays
// and overdubs, sample by sample, at any speed, offset and fade, as the block works it out
// per run of samples.
class TestLoopEdges : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    FxChain* chain = nullptr;
    double rate = 0.0;
    double tempo = 0.0;
    std::vector<float> outLeft; // the driver's outputs by the count of samples fed
    std::vector<float> outRight;

    Song& song() { return context->songInfo; }

    Loop* addLoop(const QString& name, double start, double end, int type)
    {
        return chain->track->addLoop(name, name, start, end, type, {.sort = true, .lockEngine = true});
    }

    void addGoto(const QString& name, double at, double destination)
    {
        QMutexLocker locker(&engineMutex);
        song().addMarker(name, EventMarker::gotoMarker, at, false)->setDestinationBar(destination);
    }

    // Left: (k + 1) / 2^22 at sample k; right: 1, so that the right output is the gain
    // the sample was played at and left / right tells the sample played.
    static void fillWithIndices(Loop* loop)
    {
        for (int32_t k = 0; k < loop->bufs.numSamples; ++k) {
            loop->bufs.channels[0][k] = counted(k);
            loop->bufs.channels[1][k] = 1.0f;
        }
        loop->hasAudio = true;
    }

    // The buffer sample output c played, or -1 where it was silent.
    int64_t playedAt(int64_t c) const
    {
        const float gain = outRight[size_t(c)];
        if (gain == 0.0f)
            return -1;
        return std::llround(std::ldexp(double(outLeft[size_t(c)]) / double(gain), 22)) - 1;
    }

    // Runs the song from its start for count samples or a little more (whole blocks),
    // keeping the outputs; while it records, the counted signal goes to both inputs (else
    // they are silent). Returns the samples run.
    int64_t runFromStart(int64_t count, bool recording)
    {
        startSong(count, recording);
        for (int64_t c0 = 0; c0 < count; c0 += frames) {
            for (int32_t i = 0; i < frames; ++i)
                driver->input(0)[i] = driver->input(1)[i] = recording ? counted(c0 + i) : 0.0f;
            driver->runBlock();
            keepOutputs(c0, driver->output(0), driver->output(1));
        }
        return (count + frames - 1) / frames * frames;
    }

    // The same through the offline renderer, whose blocks hear no input.
    void renderFromStart(int64_t count)
    {
        startSong(count, false);
        AsioDeviceManager& renderer = context->asioDeviceManager;
        renderer.startOfflineRender(100.0, rate, frames); // bars, more than the samples rendered
        for (int64_t c0 = 0; c0 < count; c0 += frames) {
            renderer.offlineTick();
            keepOutputs(c0, driverOutputBuffers[0], driverOutputBuffers[1]);
        }
        renderer.endOfflineRender();
    }

    void startSong(int64_t count, bool recording)
    {
        song().recording = recording;
        song().running = true;
        song().setPosition(0.0);
        outLeft.assign(size_t(count + frames), 0.0f);
        outRight.assign(size_t(count + frames), 0.0f);
    }

    void keepOutputs(int64_t c0, const float* left, const float* right)
    {
        std::copy_n(left, frames, outLeft.begin() + c0);
        std::copy_n(right, frames, outRight.begin() + c0);
    }

    // An engine at the row's rate with one chain, and the song at the row's tempo.
    void setUp()
    {
        QFETCH(double, rate);
        QFETCH(double, tempo);
        this->rate = rate;
        this->tempo = tempo;
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames, ASIOSTFloat32LSB, rate);
        chain = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "Out1");
        chain->Name = "Track";
        song().setTempo(tempo);
        QCOMPARE(song().beatsPerSample, tempo / (rate * 60.0));
    }

    // The song sample a bar's start falls in.
    int64_t sampleOfBar(double bar) const { return sampleHolding(barPosition(rate, tempo, bar)); }

    template <typename... Values>
    static void newRowAtEveryRate(const char* name, Values... values)
    {
        for (double rate : rates)
            ((QTest::newRow(qPrintable(QStringLiteral("%1 Hz, %2").arg(rate).arg(QLatin1String(name)))) << rate)
             << ... << values);
    }

private Q_SLOTS:
    void cleanup()
    {
        driver.reset();
        context.reset();
    }

    void aRecordLoopRecordsEveryInputSampleOnce_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("tempo");
        QTest::addColumn<double>("startBar");
        QTest::addColumn<double>("endBar");
        newRowAtEveryRate("97 BPM, bars 2 to 3", 97.0, 2.0, 3.0);
        newRowAtEveryRate("133.7 BPM, bars 2 to 3", 133.7, 2.0, 3.0);
        newRowAtEveryRate("61.3 BPM, bars 2 to 3", 61.3, 2.0, 3.0);
        newRowAtEveryRate("97 BPM, bars 2.3 to 3.9", 97.0, 2.3, 3.9);
        newRowAtEveryRate("133.7 BPM, bars 3.1 to 4.45", 133.7, 3.1, 4.45);
        newRowAtEveryRate("120 BPM, on the grid", 120.0, 2.0, 3.0);
    }

    // The buffer holds the input from the sample its start falls in, one sample after the
    // other, to its last sample: none lost at a block's edge, none written twice.
    void aRecordLoopRecordsEveryInputSampleOnce()
    {
        QFETCH(double, startBar);
        QFETCH(double, endBar);
        setUp();
        Loop* loop = addLoop("Rec", startBar, endBar, Loop::recordLoop);
        const int64_t first = sampleOfBar(startBar);
        QVERIFY(first % frames != 0 || tempo == 120.0);
        runFromStart(sampleOfBar(endBar) + 2 * frames, true);
        QCOMPARE(int64_t(loop->totalBufferSize), sampleOfBar(endBar) - first);
        for (int32_t k = 0; k < loop->totalBufferSize; ++k) {
            QCOMPARE(countOf(loop->bufs.channels[0][k]), first + k);
            QCOMPARE(countOf(loop->bufs.channels[1][k]), first + k);
        }
    }

    void backToBackLoopsMeetWithoutAGap_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("tempo");
        QTest::addColumn<double>("startBar");
        QTest::addColumn<double>("seamBar");
        QTest::addColumn<double>("endBar");
        newRowAtEveryRate("97 BPM, bars 2 to 4 to 5", 97.0, 2.0, 4.0, 5.0);
        newRowAtEveryRate("133.7 BPM, bars 2.3 to 3.9 to 4.45", 133.7, 2.3, 3.9, 4.45);
        newRowAtEveryRate("61.3 BPM, bars 2 to 3 to 4", 61.3, 2.0, 3.0, 4.0);
        newRowAtEveryRate("120 BPM, on the grid", 120.0, 2.0, 3.0, 4.0);
    }

    // Two record loops on one track, the second starting where the first ends: every input
    // sample from the first's start to the second's end is recorded by exactly one of them,
    // in order, the seam's sample by the second.
    void backToBackLoopsMeetWithoutAGap()
    {
        QFETCH(double, startBar);
        QFETCH(double, seamBar);
        QFETCH(double, endBar);
        setUp();
        Loop* front = addLoop("Front", startBar, seamBar, Loop::recordLoop);
        Loop* back = addLoop("Back", seamBar, endBar, Loop::recordLoop);
        const int64_t first = sampleOfBar(startBar);
        const int64_t seam = sampleOfBar(seamBar);
        const int64_t end = sampleOfBar(endBar);
        runFromStart(end + 2 * frames, true);
        QCOMPARE(int64_t(front->totalBufferSize), seam - first);
        QCOMPARE(int64_t(back->totalBufferSize), end - seam);
        for (int64_t k = 0; k < front->totalBufferSize; ++k)
            QCOMPARE(countOf(front->bufs.channels[0][k]), first + k);
        for (int64_t k = 0; k < back->totalBufferSize; ++k)
            QCOMPARE(countOf(back->bufs.channels[0][k]), seam + k);
    }

    void backToBackLoopsPlayWithoutASilentSample_data() { backToBackLoopsMeetWithoutAGap_data(); }

    // The same two loops playing what they hold: from the first's start to the second's end
    // every song sample plays a sample of one of them (the de-click fades scale it, never
    // to silence), the first's to its last sample, then the second's from its first.
    void backToBackLoopsPlayWithoutASilentSample()
    {
        QFETCH(double, startBar);
        QFETCH(double, seamBar);
        QFETCH(double, endBar);
        setUp();
        Loop* front = addLoop("Front", startBar, seamBar, Loop::recordLoop);
        Loop* back = addLoop("Back", seamBar, endBar, Loop::recordLoop);
        fillWithIndices(front);
        fillWithIndices(back);
        constexpr int64_t backMark = 1 << 20; // tells the second loop's samples apart
        for (int32_t k = 0; k < back->bufs.numSamples; ++k)
            back->bufs.channels[0][k] = counted(backMark + k);
        const int64_t first = sampleOfBar(startBar);
        const int64_t seam = sampleOfBar(seamBar);
        const int64_t end = sampleOfBar(endBar);
        runFromStart(end + 2 * frames, false);
        for (int64_t c = first; c < end; ++c)
            QCOMPARE(playedAt(c), c < seam ? c - first : backMark + c - seam);
        QCOMPARE(playedAt(end), int64_t(-1));
    }

    void aGotoStartsARecordingPassOverEverySample_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("tempo");
        newRowAtEveryRate("97 BPM", 97.0);
        newRowAtEveryRate("133.7 BPM", 133.7);
        newRowAtEveryRate("61.3 BPM", 61.3);
        newRowAtEveryRate("120 BPM", 120.0);
    }

    // A record loop from bar 2 to bar 3 and a goto at bar 3 back to bar 2 that keeps the
    // loop recording: the pass the jump starts records the input from the landing on,
    // sample after sample, the first samples in the jump's own block; the third pass has
    // begun to replace the front.
    void aGotoStartsARecordingPassOverEverySample()
    {
        setUp();
        Loop* loop = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        addGoto("GoToOnce", 3.0, 2.0); // the loop is not cleared for the next pass
        const int64_t jump = sampleOfBar(3.0);
        const int64_t pass = jump - sampleOfBar(2.0);
        QVERIFY(jump % frames != 0 || tempo == 120.0);
        const int64_t run = runFromStart(jump + pass + 3 * frames, true);
        const int64_t thirdPass = run - (jump + pass); // samples of it recorded
        for (int64_t k = 0; k < loop->totalBufferSize; ++k) {
            const int64_t expected = k < thirdPass ? jump + pass + k : jump + k;
            QCOMPARE(countOf(loop->bufs.channels[0][k]), expected);
            QCOMPARE(countOf(loop->bufs.channels[1][k]), expected);
        }
    }

    void aPlayLoopPlaysEveryBufferSampleOncePerPass_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("tempo");
        QTest::addColumn<bool>("ownBuffer"); // a record loop playing, or a play loop of it
        QTest::addColumn<bool>("offline");   // rendered by the offline renderer
        newRowAtEveryRate("97 BPM, play loop", 97.0, false, false);
        newRowAtEveryRate("133.7 BPM, play loop", 133.7, false, false);
        newRowAtEveryRate("61.3 BPM, play loop", 61.3, false, false);
        newRowAtEveryRate("97 BPM, record loop", 97.0, true, false);
        newRowAtEveryRate("133.7 BPM, record loop", 133.7, true, false);
        newRowAtEveryRate("61.3 BPM, record loop", 61.3, true, false);
        newRowAtEveryRate("133.7 BPM, play loop, offline", 133.7, false, true);
        newRowAtEveryRate("61.3 BPM, record loop, offline", 61.3, true, true);
        newRowAtEveryRate("120 BPM, play loop", 120.0, false, false);
        newRowAtEveryRate("120 BPM, record loop", 120.0, true, false);
    }

    // A loop from bar 2 to bar 3 and a goto at bar 3 back to bar 2, three passes: in each
    // pass the loop's sample k is heard at the k-th sample from the pass's first, the
    // sample bar 2's start falls in, from the first block to the last. Only the landing of
    // each jump is silent: the de-click fade falls to nothing on it and rises after it.
    void aPlayLoopPlaysEveryBufferSampleOncePerPass()
    {
        QFETCH(bool, ownBuffer);
        QFETCH(bool, offline);
        setUp();
        Loop* played = nullptr;
        if (ownBuffer) {
            played = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
            fillWithIndices(played);
        } else {
            Loop* source = addLoop("Rec", 30.0, 31.0, Loop::recordLoop);
            fillWithIndices(source);
            played = addLoop("Play", 2.0, 3.0, Loop::playLoop);
            QMutexLocker locker(&engineMutex);
            played->setRecordLink(source);
        }
        addGoto("Back", 3.0, 2.0);
        const int64_t first = sampleOfBar(2.0);
        const int64_t jump = sampleOfBar(3.0);
        const int64_t pass = jump - first;
        const int64_t length = played->totalBufferSize;
        QVERIFY(first % frames != 0 || tempo == 120.0);
        QCOMPARE(length, pass);
        if (offline)
            renderFromStart(first + 3 * pass);
        else
            runFromStart(first + 3 * pass, false);
        for (int64_t c = 0; c < first; ++c)
            QCOMPARE(playedAt(c), int64_t(-1));
        for (int64_t c = first; c < first + 3 * pass; ++c) {
            const int64_t k = (c - first) % pass;
            const bool landing = k == 0 && c != first; // the bottom of the jump's fade
            QCOMPARE(playedAt(c), landing ? -1 : k);
        }
    }

    void aPlayLoopFollowsItsSourceSampleBySample_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("tempo");
        QTest::addColumn<bool>("ownBuffer"); // a record loop playing itself
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("offsetBar");
        QTest::addColumn<double>("startBar");
        QTest::addColumn<double>("endBar");
        QTest::addColumn<float>("fadeIn");
        QTest::addColumn<float>("fadeOut");
        newRowAtEveryRate("97 BPM, speed 1", 97.0, false, 1.0, 0.0, 2.0, 3.0, 0.0f, 1.0f);
        newRowAtEveryRate("133.7 BPM, speed -1, offset", 133.7, false, -1.0, 0.3, 2.0, 3.37, 0.0f, 1.0f);
        newRowAtEveryRate("61.3 BPM, speed 0.5", 61.3, false, 0.5, 0.0, 2.1, 2.9, 0.0f, 1.0f);
        newRowAtEveryRate("97 BPM, speed 1.37, offset, fades", 97.0, false, 1.37, 0.3, 2.0, 4.0, 0.1f, 0.8f);
        newRowAtEveryRate("133.7 BPM, speed -0.73, fades", 133.7, false, -0.73, 0.0, 2.2, 3.6, 0.3f, 0.5f);
        newRowAtEveryRate("61.3 BPM, speed 2", 61.3, false, 2.0, 0.0, 2.0, 3.5, 0.0f, 1.0f);
        newRowAtEveryRate("97 BPM, speed -2.5, offset", 97.0, false, -2.5, 0.6, 2.05, 3.0, 0.0f, 1.0f);
        newRowAtEveryRate("120 BPM, speed 1, on the grid", 120.0, false, 1.0, 0.0, 2.0, 3.0, 0.0f, 1.0f);
        newRowAtEveryRate("97 BPM, own buffer, fades", 97.0, true, 1.0, 0.0, 2.3, 3.9, 0.2f, 0.7f);
        newRowAtEveryRate("61.3 BPM, own buffer", 61.3, true, 1.0, 0.0, 2.0, 3.0, 0.0f, 1.0f);
    }

    // From the sample the loop's start falls in to the one before its end's: the source
    // sample its speed and offset give, at the loop's volume of the block (its fades) times
    // the de-click fade of the sample; silence around it.
    void aPlayLoopFollowsItsSourceSampleBySample()
    {
        QFETCH(bool, ownBuffer);
        QFETCH(double, speed);
        QFETCH(double, offsetBar);
        QFETCH(double, startBar);
        QFETCH(double, endBar);
        QFETCH(float, fadeIn);
        QFETCH(float, fadeOut);
        setUp();
        Loop* source = addLoop("Rec", ownBuffer ? startBar : 30.0, ownBuffer ? endBar : 31.0, Loop::recordLoop);
        fillWithIndices(source);
        Loop* played = source;
        if (!ownBuffer) {
            played = addLoop("Play", startBar, endBar, Loop::playLoop);
            QMutexLocker locker(&engineMutex);
            played->setRecordLink(source);
            played->playbackSpeed = speed;
            played->setOffsetBar(offsetBar);
            played->updatePlayOffsetSamples();
        }
        played->loopFadeIn = fadeIn;
        played->loopFadeOut = fadeOut;
        const int64_t first = sampleOfBar(startBar);
        const int64_t length = played->totalBufferSize;
        const int64_t sourceLength = source->totalBufferSize;
        const int64_t end = sampleOfBar(endBar);
        QCOMPARE(length, end - first);
        runFromStart(end + 2 * frames, false);
        EdgeFade edge(song(), length, ownBuffer ? length : sourceLength);
        for (int64_t c = 0; c < int64_t(outRight.size()); ++c) {
            if (c < first || c >= end) {
                QCOMPARE(exactly(outRight[size_t(c)]), 0.0);
                QCOMPARE(exactly(outLeft[size_t(c)]), 0.0);
                continue;
            }
            const int64_t rp = c - first;
            const int64_t blockRp = std::max<int64_t>(c - c % frames - first, 0);
            const float gain = loopGain(float(blockRp) / float(length), fadeIn, fadeOut) * edge.next(rp);
            QCOMPARE(exactly(outRight[size_t(c)]), exactly(gain));
            const int64_t k = ownBuffer ? rp : sourceSample(rp, speed, played->playOffsetSamples, sourceLength);
            QCOMPARE(exactly(outLeft[size_t(c)]), exactly(counted(k) * gain));
        }
    }

    void anOverdubFollowsTheBufferSampleBySample_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("tempo");
        QTest::addColumn<double>("startBar");
        QTest::addColumn<double>("endBar");
        QTest::addColumn<float>("fadeIn");
        newRowAtEveryRate("97 BPM", 97.0, 2.0, 3.0, 0.0f);
        newRowAtEveryRate("133.7 BPM, fading in", 133.7, 2.3, 3.1, 0.25f);
        newRowAtEveryRate("61.3 BPM", 61.3, 2.1, 2.6, 0.0f);
    }

    // Overdub at ratio 0.5: every sample of the buffer is heard at half the loop's volume
    // times the de-click fade, and then holds the input of its song sample plus half the
    // old one.
    void anOverdubFollowsTheBufferSampleBySample()
    {
        QFETCH(double, startBar);
        QFETCH(double, endBar);
        QFETCH(float, fadeIn);
        setUp();
        Loop* loop = addLoop("Rec", startBar, endBar, Loop::recordLoop);
        fillWithIndices(loop);
        loop->loopFadeIn = fadeIn;
        loop->loopOverdubRatio = 0.5f;
        loop->cycleState = loop->nextCycleState = Loop::Overdub;
        chain->monitorModePlayRec = FxChain::monitorAlwaysOff; // only the loop is heard
        chain->monitorGain = 0.0f;
        const int64_t first = sampleOfBar(startBar);
        const int64_t length = loop->totalBufferSize;
        runFromStart(first + length + 2 * frames, true);
        EdgeFade edge(song(), length, length);
        for (int64_t rp = 0; rp < length; ++rp) {
            const int64_t c = first + rp;
            const int64_t blockRp = std::max<int64_t>(c - c % frames - first, 0);
            const float heard = 0.5f * loopGain(float(blockRp) / float(length), fadeIn, 1.0f) * edge.next(rp);
            QCOMPARE(exactly(outRight[size_t(c)]), exactly(heard));
            QCOMPARE(exactly(outLeft[size_t(c)]), exactly(counted(rp) * heard));
            QCOMPARE(exactly(loop->bufs.channels[0][rp]), exactly(counted(c) + 0.5f * counted(rp)));
            QCOMPARE(exactly(loop->bufs.channels[1][rp]), exactly(counted(c) + 0.5f));
        }
    }
};

CADENZIO_TEST_MAIN(TestLoopEdges)
#include "tst_loopedges.moc"
