// What the master tape holds: the final stereo output as the driver plays it (after the
// main volume), a sample that is no number as silence, and, across its growth on the GUI
// side, every sample of the take in order.
#include "engine/mastertape.h"
#include "model/loop.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int32_t frames = 1024;

} // namespace

class TestMasterTape : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    std::vector<float> heardLeft; // the driver's outputs, block after block
    std::vector<float> heardRight;
    int64_t fed = 0; // input frames given so far

    Loop* tape() const { return context->masterTapeLoop; }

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
        heardLeft.insert(heardLeft.end(), driver->output(0), driver->output(0) + frames);
        heardRight.insert(heardRight.end(), driver->output(1), driver->output(1) + frames);
    }

    // The first sample where the tape differs from what the driver played, or -1.
    int64_t firstDifference() const
    {
        const Loop* loop = tape();
        for (size_t i = 0; i < heardLeft.size(); ++i) {
            if (loop->bufs.channels[0][i] != heardLeft[i] || loop->bufs.channels[1][i] != heardRight[i])
                return int64_t(i);
        }
        return -1;
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames);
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
        heardLeft.clear();
        heardRight.clear();
        fed = 0;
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
        QCOMPARE(tape()->bufs.channels[0][0], 0.5f * firstInput);
        QCOMPARE(tape()->bufs.channels[1][0], -0.5f * firstInput);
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
        QCOMPARE(tape()->bufs.channels[0][10], 0.0f);
        QCOMPARE(tape()->bufs.channels[1][20], 0.0f);
        QCOMPARE(tape()->bufs.channels[0][11], 0.25f);
        QCOMPARE(tape()->bufs.channels[1][19], 0.25f);
        QCOMPARE(context->engineFaults.nonFiniteTapeSamples.load(), 2u);
        context->reportEngineFaults();
        QVERIFY(context->logReader.take().join('\n').contains(
            "Erratic value detected: 2 samples of the master tape were not finite"));
    }

    // The tape grows on the GUI side while the take goes on, twice here: every sample the
    // driver played is on it, in order, and no block found the tape without room.
    void growingKeepsEverySample()
    {
        int growths = 0;
        int32_t length = tape()->bufs.numSamples;
        for (int block = 0; block < 3400; ++block) {
            context->prepareMasterTapeRoom();
            if (tape()->bufs.numSamples != length) {
                length = tape()->bufs.numSamples;
                ++growths;
            }
            runCountingBlock();
        }
        QVERIFY2(growths >= 2, qPrintable(QString::number(growths)));
        QCOMPARE(context->engineFaults.tapeBlocksLost.load(), 0u);
        QCOMPARE(context->masterTapePosition, fed);
        const int64_t different = firstDifference();
        QVERIFY2(different < 0, qPrintable(QStringLiteral("sample %1: %2 on the tape, %3 heard").arg(different).arg(tape()->bufs.channels[0][std::max<int64_t>(different, 0)]).arg(heardLeft[size_t(std::max<int64_t>(different, 0))])));
        QVERIFY(heardLeft.back() != 0.0f);
    }
};

CADENZIO_TEST_MAIN(TestMasterTape)
#include "tst_mastertape.moc"
