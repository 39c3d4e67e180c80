#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// 48 kHz in blocks of 256 frames: at the tempos of these tests a bar lasts a fractional
// number of samples, so loop edges fall between samples and inside blocks.
constexpr int32_t frames = 256;
constexpr double rate = 48000.0;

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

// Where a 1-based bar starts, in samples from the song's start, exactly.
long double barPosition(double tempo, double bar)
{
    return (bar - 1.0) * 4.0L * 60.0L * rate / tempo;
}

// The song sample that holds a position: the one the position falls in.
int64_t sampleHolding(long double position)
{
    return int64_t(std::floor(position));
}

} // namespace

// Loop edges off the sample grid, through the engine block: a loop's start falls between
// two samples inside a block, and wherever it falls, a record loop records every input
// sample once and in order, and a play loop plays every buffer sample once per pass,
// on the first pass and on every pass a goto marker starts again.
class TestLoopEdges : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    FxChain* chain = nullptr;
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
        song().recording = recording;
        song().running = true;
        song().setPosition(0.0);
        outLeft.assign(size_t(count + frames), 0.0f);
        outRight.assign(size_t(count + frames), 0.0f);
        for (int64_t c0 = 0; c0 < count; c0 += frames) {
            for (int32_t i = 0; i < frames; ++i)
                driver->input(0)[i] = driver->input(1)[i] = recording ? counted(c0 + i) : 0.0f;
            driver->runBlock();
            for (int32_t i = 0; i < frames; ++i) {
                outLeft[size_t(c0 + i)] = driver->output(0)[i];
                outRight[size_t(c0 + i)] = driver->output(1)[i];
            }
        }
        return (count + frames - 1) / frames * frames;
    }

    void setUpSong(double tempo)
    {
        song().setTempo(tempo);
        QCOMPARE(song().beatsPerSample, tempo / (rate * 60.0));
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames, ASIOSTFloat32LSB, rate);
        chain = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "Out1");
        chain->Name = "Track";
    }

    void cleanup()
    {
        driver.reset();
        context.reset();
    }

    void aRecordLoopRecordsEveryInputSampleOnce_data()
    {
        QTest::addColumn<double>("tempo");
        QTest::addColumn<double>("startBar");
        QTest::addColumn<double>("endBar");
        QTest::newRow("97 BPM, bars 2 to 3") << 97.0 << 2.0 << 3.0;
        QTest::newRow("133.7 BPM, bars 2 to 3") << 133.7 << 2.0 << 3.0;
        QTest::newRow("61.3 BPM, bars 2 to 3") << 61.3 << 2.0 << 3.0;
        QTest::newRow("97 BPM, bars 2.3 to 3.9") << 97.0 << 2.3 << 3.9;
        QTest::newRow("133.7 BPM, bars 3.1 to 4.45") << 133.7 << 3.1 << 4.45;
        QTest::newRow("120 BPM, on the grid") << 120.0 << 2.0 << 3.0;
    }

    // The buffer holds the input from the sample its start falls in, one sample after the
    // other, to its last sample: none lost at a block's edge, none written twice.
    void aRecordLoopRecordsEveryInputSampleOnce()
    {
        QFETCH(double, tempo);
        QFETCH(double, startBar);
        QFETCH(double, endBar);
        setUpSong(tempo);
        Loop* loop = addLoop("Rec", startBar, endBar, Loop::recordLoop);
        const int64_t first = sampleHolding(barPosition(tempo, startBar));
        QVERIFY(first % frames != 0 || tempo == 120.0);
        runFromStart(sampleHolding(barPosition(tempo, endBar)) + 2 * frames, true);
        for (int32_t k = 0; k < loop->totalBufferSize; ++k) {
            QCOMPARE(countOf(loop->bufs.channels[0][k]), first + k);
            QCOMPARE(countOf(loop->bufs.channels[1][k]), first + k);
        }
    }

    void aGotoStartsARecordingPassOverEverySample_data()
    {
        QTest::addColumn<double>("tempo");
        QTest::newRow("97 BPM") << 97.0;
        QTest::newRow("133.7 BPM") << 133.7;
        QTest::newRow("61.3 BPM") << 61.3;
    }

    // A record loop from bar 2 to bar 3 and a goto at bar 3 back to bar 2 that keeps the
    // loop recording: the pass the jump starts records the input from the landing on,
    // sample after sample, the first samples in the jump's own block; the third pass has
    // begun to replace the front.
    void aGotoStartsARecordingPassOverEverySample()
    {
        QFETCH(double, tempo);
        setUpSong(tempo);
        Loop* loop = addLoop("Rec", 2.0, 3.0, Loop::recordLoop);
        addGoto("GoToOnce", 3.0, 2.0); // the loop is not cleared for the next pass
        const int64_t jump = sampleHolding(barPosition(tempo, 3.0));
        const int64_t pass = jump - sampleHolding(barPosition(tempo, 2.0));
        QVERIFY(jump % frames != 0);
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
        QTest::addColumn<double>("tempo");
        QTest::addColumn<bool>("ownBuffer"); // a record loop playing, or a play loop of it
        QTest::newRow("97 BPM, play loop") << 97.0 << false;
        QTest::newRow("133.7 BPM, play loop") << 133.7 << false;
        QTest::newRow("61.3 BPM, play loop") << 61.3 << false;
        QTest::newRow("97 BPM, record loop") << 97.0 << true;
        QTest::newRow("133.7 BPM, record loop") << 133.7 << true;
        QTest::newRow("61.3 BPM, record loop") << 61.3 << true;
    }

    // A loop from bar 2 to bar 3 and a goto at bar 3 back to bar 2, three passes: in each
    // pass the loop's sample k is heard at the k-th sample from the pass's first, the
    // sample bar 2's start falls in, from the first block to the last. Only the de-click
    // fades at the seam may be silent.
    void aPlayLoopPlaysEveryBufferSampleOncePerPass()
    {
        QFETCH(double, tempo);
        QFETCH(bool, ownBuffer);
        setUpSong(tempo);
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
        const int64_t first = sampleHolding(barPosition(tempo, 2.0));
        const int64_t jump = sampleHolding(barPosition(tempo, 3.0));
        const int64_t pass = jump - first;
        const int64_t length = played->totalBufferSize;
        QVERIFY(first % frames != 0);
        QVERIFY(length == pass || length == pass - 1); // a pass may hold one sample more
        runFromStart(first + 3 * pass, false);
        for (int64_t c = 0; c < first; ++c)
            QCOMPARE(playedAt(c), int64_t(-1));
        int silent = 0;
        for (int64_t c = first; c < first + 3 * pass; ++c) {
            const int64_t k = (c - first) % pass;
            const int64_t heard = playedAt(c);
            if (heard == -1 && (k == 0 || k >= length - 2)) {
                ++silent; // the seam's fade
                continue;
            }
            QCOMPARE(heard, k);
        }
        QVERIFY(silent <= 3 * 4);
    }
};

CADENZIO_TEST_MAIN(TestLoopEdges)
#include "tst_loopedges.moc"
