#include "engine/asiodriverstate.h"
#include "engine/audioexport.h"
#include "engine/fxchain.h"
#include "engine/outputsourceselection.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include "enginegraphfixture.h"
#include "exacttiming.h"
#include "testmain.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Loop sample k: every sample its own exact value, never silent.
float kept(int64_t k)
{
    return std::ldexp(float(k), -18) + 0.5f;
}

// The loop's de-click gain at the transport's start, played sample i.
float startRampOf(int64_t i)
{
    return i < ramp ? float(i + 1) / float(ramp) : 1.0f;
}

// The export's edge fades: the first block rises over its frames, the last falls.
float fadeOf(int64_t i, int64_t tapeFrames)
{
    if (i < frames)
        return float(i + 1) / float(frames);
    const int64_t lastBlock = (tapeFrames - 1) / frames * frames;
    if (i >= lastBlock && lastBlock >= tapeFrames - frames) {
        const int64_t count = tapeFrames - lastBlock;
        return float(count - (i - lastBlock)) / float(count);
    }
    return 1.0f;
}

OutputSourceSelection sourcesOf(int mode)
{
    OutputSourceSelection sources;
    sources.mode = mode;
    sources.physicalLeft = {0};
    sources.physicalRight = {1};
    sources.trackNames = {"Keys"};
    sources.mappedLeft = {"Out0"};
    sources.mappedRight = {"Out1"};
    return sources;
}

} // namespace

// The export's render over the offline renderer: what lands on the tape, block by block,
// from each kind of source, and what it tells its caller meanwhile.
class TestAudioExport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    std::unique_ptr<Loop> tape;
    FxChain* chain = nullptr;

    Song& song() { return context->songInfo; }

    // A song whose chain plays a record loop over bars 1 to 9 (the "Test Gain" plug-in at
    // unity on the way), and a tape for bars first to last.
    void buildSong(double first, double last)
    {
        chain = addChain(*context, FxChain::Kind::standardChain, "", "", "Out0", "Out1", &context->catalogue);
        chain->Name = "Keys";
        chain->addPlugin("Test Gain", false, true);
        Loop* loop = chain->track->addLoop("Take", "Take", 1.0, 9.0, Loop::recordLoop, {.lockEngine = true});
        for (int32_t k = 0; k < loop->bufs.numSamples; ++k) {
            loop->bufs.channels[0][k] = kept(k);
            loop->bufs.channels[1][k] = -kept(k);
        }
        loop->hasAudio = true;
        loop->LockedState = Loop::fullyLocked;
        tape = std::make_unique<Loop>(&song(), nullptr);
        tape->loopType = Loop::recordLoop;
        tape->setStartEnd(first, last, {.resize = true, .outsideSong = true});
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        context->bufferTransitionWidth = float(ramp / rate);
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames, ASIOSTFloat32LSB, rate);
        song().setTempo(120.0);
    }

    void cleanup()
    {
        tape.reset();
        driver.reset();
        context.reset();
    }

    // The range's samples of what the chain played (the loop starting with its de-click
    // ramp, as the transport starts there), from each kind of source, the first block
    // rising from silence and the last falling to it.
    void theTapeHoldsTheRangeWithItsFades_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        QTest::newRow("driver outputs") << int(OutputSourceSelection::physicalOutputs) << 3.0 << 5.0;
        QTest::newRow("tracks") << int(OutputSourceSelection::trackOutputs) << 3.0 << 5.0;
        QTest::newRow("output ports") << int(OutputSourceSelection::mappedOutputs) << 3.0 << 5.0;
        // A range that ends inside a block: its last, short block falls over its frames.
        QTest::newRow("a part of a block") << int(OutputSourceSelection::physicalOutputs) << 2.0 << 2.5 + 10.0 / bar;
    }
    void theTapeHoldsTheRangeWithItsFades()
    {
        QFETCH(int, mode);
        QFETCH(double, first);
        QFETCH(double, last);
        buildSong(first, last);
        const auto tapeFrames = int64_t(std::llround((last - first) * bar));
        QCOMPARE(int64_t(tape->totalBufferSize), tapeFrames);
        std::atomic<bool> running{true};
        QVERIFY(renderAudioExport(*context, *tape, sourcesOf(mode), running, {}));
        QVERIFY(!running);
        const auto offset = int64_t(std::llround((first - 1.0) * bar));
        for (int64_t i = 0; i < tapeFrames; ++i) {
            const float expected = kept(offset + i) * startRampOf(i) * fadeOf(i, tapeFrames);
            if (tape->bufs.channels[0][i] != expected || tape->bufs.channels[1][i] != -expected)
                QFAIL(qPrintable(QString("sample %1: %2 %3, not %4")
                                     .arg(i)
                                     .arg(tape->bufs.channels[0][i])
                                     .arg(tape->bufs.channels[1][i])
                                     .arg(expected)));
        }
        // The transport stopped, the offline mode left, the driver's block size back.
        QVERIFY(!song().running);
        QVERIFY(!context->asioDeviceManager.offlineMode);
        QCOMPARE(asioDriverState.blockSize, frames);
    }

    // The play head is where the musician left it after the export, not at the range's
    // end (the next Play would start there).
    void thePlayheadStaysWhereItWas()
    {
        buildSong(3.0, 5.0);
        context->setTickAtBar(7.0f);
        const double before = song().tick;
        QCOMPARE(before, 24.0);
        std::atomic<bool> running{true};
        QVERIFY(renderAudioExport(*context, *tape, sourcesOf(0), running, {}));
        QVERIFY(!song().running);
        QCOMPARE(song().tick, before);
    }

    // The tape is no part of the song: its range leaves the song's length and modified
    // flag as they were, and an export neither.
    void theTapeLeavesTheSongAlone()
    {
        buildSong(3.0, 5.0);
        song().setModified(false);
        const double length = song().songLength;
        tape->setStartEnd(3.0, 600.0, {.resize = true, .outsideSong = true});
        QCOMPARE(song().songLength, length);
        tape->setStartEnd(3.0, 5.0, {.resize = true, .outsideSong = true});
        std::atomic<bool> running{true};
        QVERIFY(renderAudioExport(*context, *tape, sourcesOf(0), running, {}));
        QCOMPARE(song().songLength, length);
        QVERIFY(!song().modified);
    }

    // The progress comes after every block, where the caller may run its events; a stop
    // there ends the render early, incomplete, without the progress of 100.
    void aStopDuringTheProgressEndsTheRender()
    {
        buildSong(1.0, 9.0); // 65536 frames: 1024 blocks
        std::atomic<bool> running{true};
        std::vector<int> percents;
        const AudioExportObserver observer{.progressChanged = [&](int percent) {
            percents.push_back(percent);
            if (percents.size() == 200)
                running = false;
        }};
        QVERIFY(!renderAudioExport(*context, *tape, sourcesOf(0), running, observer));
        QCOMPARE(percents.size(), size_t(200));
        QCOMPARE(percents.front(), 0);
        QCOMPARE(percents.back(), 19); // 200 blocks of 64 frames in 65536
        QVERIFY(!song().running);
        QVERIFY(!context->asioDeviceManager.offlineMode);
    }

    void progressIsSixtyFourBitArithmetic_data()
    {
        QTest::addColumn<qint64>("blocks");
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<qint64>("tapeFrames");
        QTest::addColumn<int>("percent");
        QTest::newRow("start") << qint64(0) << 512 << qint64(1000) << 0;
        QTest::newRow("half") << qint64(1) << 512 << qint64(1024) << 50;
        // 20 minutes at 48 kHz: 57.6 million frames; the product passes 2^31 after 8 minutes.
        QTest::newRow("20 minutes, 9 in") << qint64(50625) << 512 << qint64(57600000) << 45;
        QTest::newRow("20 minutes, at the end") << qint64(112500) << 512 << qint64(57600000) << 100;
        QTest::newRow("one block past the end") << qint64(101) << 1024 << qint64(102400) << 101;
        QTest::newRow("no tape") << qint64(3) << 512 << qint64(0) << 100;
    }
    void progressIsSixtyFourBitArithmetic()
    {
        QFETCH(qint64, blocks);
        QFETCH(int, blockSize);
        QFETCH(qint64, tapeFrames);
        QFETCH(int, percent);
        QCOMPARE(exportProgressPercent(blocks, blockSize, tapeFrames), percent);
    }

    // A 20-minute export at 48 kHz in blocks of 512: the progress rises steadily from the
    // first block to the end, where it is 100.
    void theProgressOfATwentyMinuteExport()
    {
        driver.reset();
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, 512, ASIOSTFloat32LSB, 48000.0);
        song().setTempo(120.0);
        tape = std::make_unique<Loop>(&song(), nullptr);
        tape->loopType = Loop::recordLoop;
        tape->setStartEnd(1.0, 601.0, {.resize = true, .outsideSong = true}); // 600 bars of 2 s
        QCOMPARE(tape->totalBufferSize, 57600000);
        std::atomic<bool> running{true};
        std::vector<int> percents;
        percents.reserve(120000);
        const AudioExportObserver observer{.progressChanged = [&](int percent) { percents.push_back(percent); }};
        QVERIFY(renderAudioExport(*context, *tape, sourcesOf(0), running, observer));
        QCOMPARE(percents.back(), 100);
        QCOMPARE(percents.front(), 0);
        for (size_t i = 1; i < percents.size(); ++i) {
            if (percents[i] < percents[i - 1] || percents[i] > 100)
                QFAIL(qPrintable(QString("block %1: %2 after %3").arg(i).arg(percents[i]).arg(percents[i - 1])));
        }
        QCOMPARE(percents[percents.size() / 2], 50);
    }
};

CADENZIO_TEST_MAIN(TestAudioExport)
#include "tst_audioexport.moc"
