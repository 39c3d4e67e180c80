// What the master tape holds: the final stereo output as the driver plays it (after the
// main volume), a sample that is no number as silence, and, across its growth on the GUI
// side in chunks that never move, every sample of the take in order.
#include "engine/mastertape.h"
#include "model/chunkedaudio.h"
#include "model/loop.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int32_t defaultFrames = 1024;

} // namespace

class TestMasterTape : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    std::vector<float> heardLeft; // the driver's outputs, block after block
    std::vector<float> heardRight;
    int64_t fed = 0; // input frames given so far
    int32_t frames = defaultFrames;
    bool keepHeard = true; // what the driver played is kept (a long run only checks sums)
    std::array<double, 2> heardSums{}; // each channel's magnitudes, frame after frame

    Loop* tape() const { return context->masterTapeLoop; }

    // A sample of the tape, from its chunks once it has them.
    float tapeSample(int channel, int64_t frame) const
    {
        const Loop* loop = tape();
        const ChunkedAudio* chunks = chunkedAudioOf(*loop);
        return chunks ? chunks->sample(channel, frame) : loop->bufs.channels[channel][frame];
    }

    // An engine with a driver of this block size and rate, one chain from the inputs to
    // the outputs and the tape recording from its start.
    void startTake(int32_t blockFrames, double rate)
    {
        driver.reset();
        context.reset();
        frames = blockFrames;
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames, ASIOSTFloat32LSB, rate);
        context->songInfo.setTempo(120.0);
        addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "Out1");
        FxChain* tapeChain = addChain(*context, FxChain::Kind::masterTapeChain, "", "", "", "");
        tapeChain->Name = FxChain::masterTapeName;
        Loop* loop = tapeChain->track->addLoop("Tape", "tape", 1, 2, Loop::recordLoop, {.lockEngine = true});
        QMutexLocker locker(&engineMutex);
        context->masterTapeChain = tapeChain;
        context->masterTapeLoop = loop;
        context->masterTapePosition = 0;
        context->songInfo.running = context->songInfo.recording = true;
    }

    // One block whose input counts the frames (each sample differs from every other),
    // keeping what the driver played.
    void runCountingBlock()
    {
        for (int32_t i = 0; i < frames; ++i) {
            driver->input(0)[i] = float((fed + i) % 90000) / 100000.0f + 0.01f;
            driver->input(1)[i] = -driver->input(0)[i];
        }
        fed += frames;
        driver->runBlock();
        for (int c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < frames; ++i)
                heardSums[size_t(c)] += std::fabs(double(driver->output(c)[i]));
        }
        if (!keepHeard)
            return;
        heardLeft.insert(heardLeft.end(), driver->output(0), driver->output(0) + frames);
        heardRight.insert(heardRight.end(), driver->output(1), driver->output(1) + frames);
    }

    // A channel's magnitudes over the first count frames of the tape, walking its chunks
    // (summed in the order heardSums are, so equal audio gives equal sums).
    double tapeSum(int channel, int64_t count) const
    {
        double sum = 0.0;
        chunkedAudioOf(*tape())->forEachRun(channel, 0, count, [&sum](const float* samples, int64_t run, int64_t) {
            for (int64_t i = 0; i < run; ++i)
                sum += std::fabs(double(samples[i]));
        });
        return sum;
    }

    // The first sample where the tape differs from what the driver played, or -1.
    int64_t firstDifference() const
    {
        for (size_t i = 0; i < heardLeft.size(); ++i) {
            if (tapeSample(0, int64_t(i)) != heardLeft[i] || tapeSample(1, int64_t(i)) != heardRight[i])
                return int64_t(i);
        }
        return -1;
    }

private Q_SLOTS:
    void init()
    {
        startTake(defaultFrames, 48000.0);
        heardLeft.clear();
        heardRight.clear();
        fed = 0;
        keepHeard = true;
        heardSums = {};
    }

    void cleanup()
    {
        driver.reset();
        context.reset();
    }

    // The tape takes the output after the main volume: what the driver plays, at half
    // the level of the input here.
    void theTapeHoldsTheOutputAfterTheMainVolume()
    {
        {
            QMutexLocker locker(&engineMutex);
            context->songInfo.mainVolume = 0.5;
            context->songInfo.outputGains.fill(0.5);
        }
        context->prepareMasterTapeRoom();
        for (int block = 0; block < 8; ++block)
            runCountingBlock();
        QCOMPARE(context->masterTapePosition, int64_t(8 * frames));
        QCOMPARE(firstDifference(), int64_t(-1));
        const float firstInput = 0.01f;
        QCOMPARE(tapeSample(0, 0), 0.5f * firstInput);
        QCOMPARE(tapeSample(1, 0), -0.5f * firstInput);
        QVERIFY(tape()->hasAudio);
    }

    // A sample that is not a number or infinite is recorded as silence and counted; the
    // samples around it are kept.
    void nonFiniteSamplesAreRecordedAsSilence()
    {
        context->prepareMasterTapeRoom();
        driver->fillInput(0, 0.25f);
        driver->fillInput(1, 0.25f);
        driver->input(0)[10] = std::numeric_limits<float>::quiet_NaN();
        driver->input(1)[20] = std::numeric_limits<float>::infinity();
        driver->runBlock();
        QCOMPARE(tapeSample(0, 10), 0.0f);
        QCOMPARE(tapeSample(1, 20), 0.0f);
        QCOMPARE(tapeSample(0, 11), 0.25f);
        QCOMPARE(tapeSample(1, 19), 0.25f);
        QCOMPARE(context->engineFaults.nonFiniteTapeSamples.load(), 2u);
        context->reportEngineFaults();
        QVERIFY(context->logReader.take().join('\n').contains(
            "Erratic value detected: 2 samples of the master tape were not finite"));
    }

    // The tape grows on the GUI side while the take goes on, twice here: every sample the
    // driver played is on it, in order, and no block found the tape without room. Blocks
    // that do not divide a chunk are written across the chunks' boundaries.
    void growingKeepsEverySample_data()
    {
        QTest::addColumn<int>("blockFrames");
        QTest::newRow("blocks dividing a chunk") << 1024;
        QTest::newRow("blocks across chunk boundaries") << 1000;
    }
    void growingKeepsEverySample()
    {
        QFETCH(int, blockFrames);
        startTake(blockFrames, 48000.0);
        int growths = 0;
        int64_t length = storedFrames(*tape());
        for (int block = 0; block < 3400; ++block) {
            context->prepareMasterTapeRoom();
            if (storedFrames(*tape()) != length) {
                length = storedFrames(*tape());
                ++growths;
            }
            runCountingBlock();
        }
        QVERIFY2(growths >= 2, qPrintable(QString::number(growths)));
        QVERIFY(fed > 4 * ChunkedAudio::chunkFrames);
        QCOMPARE(context->engineFaults.tapeBlocksLost.load(), 0u);
        QCOMPARE(context->masterTapePosition, fed);
        const int64_t different = firstDifference();
        QVERIFY2(different < 0, qPrintable(QStringLiteral("sample %1: %2 on the tape, %3 heard").arg(different).arg(tapeSample(0, std::max<int64_t>(different, 0))).arg(heardLeft[size_t(std::max<int64_t>(different, 0))])));
        QVERIFY(heardLeft.back() != 0.0f);
    }

    // Growing appends chunks: what was written stays where it is (its chunks keep their
    // addresses, so nothing was copied), and the tape's buffer of before is gone.
    void growingNeverMovesWhatWasWritten()
    {
        std::vector<const float*> starts;
        int growths = 0;
        for (int block = 0; block < 6000; ++block) {
            context->prepareMasterTapeRoom();
            const ChunkedAudio& chunks = *chunkedAudioOf(*tape());
            if (chunks.chunkCount() != int64_t(starts.size())) {
                for (size_t i = 0; i < starts.size(); ++i)
                    QCOMPARE(chunks.channelStart(int64_t(i), 0), starts[i]);
                QVERIFY(chunks.chunkCount() > int64_t(starts.size()));
                starts.clear();
                for (int64_t i = 0; i < chunks.chunkCount(); ++i)
                    starts.push_back(chunks.channelStart(i, 0));
                ++growths;
            }
            runCountingBlock();
        }
        QVERIFY2(growths >= 3, qPrintable(QString::number(growths)));
        QVERIFY(!isStereoBuffer(tape()->bufs));
        QCOMPARE(firstDifference(), int64_t(-1));
    }

    // Eighty minutes of take (at a low rate, to keep the test's memory small), the GUI side
    // making room as its timer does: no block finds the tape without room, and the tape
    // holds as much sound as the driver played.
    void eightyMinutesLoseNothing()
    {
        constexpr double rate = 4000.0;
        startTake(2000, rate);
        keepHeard = false;
        const int64_t take = int64_t(80 * 60 * rate);
        while (fed < take) {
            context->prepareMasterTapeRoom();
            runCountingBlock();
        }
        QCOMPARE(context->engineFaults.tapeBlocksLost.load(), 0u);
        QCOMPARE(context->masterTapePosition, fed);
        QVERIFY(tape()->totalBufferSize >= fed);
        for (int c = 0; c < 2; ++c) {
            QVERIFY(heardSums[size_t(c)] > 0.0);
            QCOMPARE(tapeSum(c, fed), heardSums[size_t(c)]);
        }
    }
};

CADENZIO_TEST_MAIN(TestMasterTape)
#include "tst_mastertape.moc"
