// What the master tape holds: the final stereo output as the driver plays it (after the
// main volume), a sample that is no number as silence, and, across its growth on the GUI
// side, every sample of the take in order. The tape grows inside an address range
// reserved for it: its channels stay where they are, the hold that extends it is brief
// however long the tape, and whatever takes its buffer away frees the reservation.
#include "engine/mastertape.h"
#include "files/waveio.h"
#include "model/audiobuffer.h"
#include "model/loop.h"
#include "model/undoaction.h"
#include "model/undolist.h"

#include "briefhold.h"
#include "enginegraphfixture.h"
#include "testmain.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int32_t frames = 1024;
constexpr int32_t rate = 48000;      // the test driver's
constexpr int32_t framesPerBar = 96000; // 4/4 at 120 BPM

// What becomes of a grown tape's loop in aReservedTapeGoesWithItsBuffer.
enum class TapeEnd { cut, cutUndone, audioSwapped, cleared, songClosed };

} // namespace

class TestMasterTape : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    std::vector<float> heardLeft; // the driver's outputs, block after block
    std::vector<float> heardRight;
    int64_t fed = 0; // input frames given so far
    int64_t ran = 0; // of those, the frames of blocks the engine ran
    int reservationsWithoutTape = 0; // the reserved buffers before init made the tape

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
        const int missesBefore = context->asioDeviceManager.engineLockMisses.load();
        driver->runBlock();
        // A thread that lost the processor while it held the engine lock makes the block
        // play silence on a busy machine: the engine never had those frames.
        if (context->asioDeviceManager.engineLockMisses.load() != missesBefore)
            return;
        ran += frames;
        heardLeft.insert(heardLeft.end(), driver->output(0), driver->output(0) + frames);
        heardRight.insert(heardRight.end(), driver->output(1), driver->output(1) + frames);
    }

    // The first sample where the loop (the tape by default) differs from what the driver
    // played from sample first on, over the loop's length or all that was heard; -1 when
    // none does.
    int64_t firstDifference(const Loop* loop = nullptr, size_t first = 0) const
    {
        loop = loop ? loop : tape();
        const size_t count = std::min(heardLeft.size() - first, size_t(loop->bufs.numSamples));
        for (size_t i = 0; i < count; ++i) {
            if (loop->bufs.channels[0][i] != heardLeft[first + i] || loop->bufs.channels[1][i] != heardRight[first + i])
                return int64_t(i);
        }
        return -1;
    }

    // Blocks of the take with the tape grown before each as the window's timer grows it.
    void recordGrowing(int blocks)
    {
        for (int block = 0; block < blocks; ++block) {
            context->prepareMasterTapeRoom();
            runCountingBlock();
        }
    }

    // Blocks of the take on their own thread, at full speed, up to blocks of them or until
    // the tape has grown once on this thread; the longest hold of engineMutex the growth took.
    std::chrono::nanoseconds growWhileBlocksRun(int blocks)
    {
        heardLeft.reserve(heardLeft.size() + size_t(blocks * frames));
        heardRight.reserve(heardRight.size() + size_t(blocks * frames));
        std::atomic<bool> grown{false};
        std::thread audio([&] {
            for (int block = 0; block < blocks && !grown.load(); ++block)
                runCountingBlock();
        });
        std::chrono::nanoseconds held{0};
        {
            const LockHoldProbe probe(engineMutex);
            context->prepareMasterTapeRoom();
            held = probe.longestHold();
        }
        grown = true;
        audio.join();
        return held;
    }

private Q_SLOTS:
    void init()
    {
        reservationsWithoutTape = reservedBufferCount();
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
        ran = 0;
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
        QCOMPARE(context->masterTapePosition, ran);
        const int64_t different = firstDifference();
        QVERIFY2(different < 0, qPrintable(QStringLiteral("sample %1: %2 on the tape, %3 heard").arg(different).arg(tape()->bufs.channels[0][std::max<int64_t>(different, 0)]).arg(heardLeft[size_t(std::max<int64_t>(different, 0))])));
        QVERIFY(heardLeft.back() != 0.0f);
    }

    void growthKeepsTheChannelsWhereTheyAre_data()
    {
        QTest::addColumn<double>("reservedSeconds");
        QTest::newRow("inside the reservation") << 3600.0;
        QTest::newRow("beyond short reservations") << 6.0;
    }

    // Growing by a bar at a time, many times over: the channels move only when the tape
    // outgrows its reservation (never, from a new tape's first bar, when the reservation is
    // long), and every sample played is on the tape.
    void growthKeepsTheChannelsWhereTheyAre()
    {
        QFETCH(double, reservedSeconds);
        context->masterTapeGrowth = {.roomAheadSeconds = 0.5, .stepSeconds = 1.0, .reservedSeconds = reservedSeconds};
        // The new tape's buffer, made with this reservation.
        tape()->setStartEnd(1.0, 2.0, {.resize = true, .lockEngine = true});
        QCOMPARE(tape()->bufs.reservedFrames, int64_t(framesPerBar + reservedSeconds * rate));
        int growths = 0;
        int moves = 0;
        for (int block = 0; block < 1500; ++block) {
            const AudioBuffer before = tape()->bufs;
            context->prepareMasterTapeRoom();
            const AudioBuffer& after = tape()->bufs;
            growths += after.numSamples != before.numSamples ? 1 : 0;
            if (after.channels != before.channels || after.channels[0] != before.channels[0]
                || after.channels[1] != before.channels[1]) {
                ++moves;
                QVERIFY2(after.numSamples > before.reservedFrames,
                         qPrintable(QStringLiteral("moved at %1 frames with %2 reserved")
                                        .arg(after.numSamples)
                                        .arg(before.reservedFrames)));
            }
            runCountingBlock();
        }
        QVERIFY2(growths >= 10, qPrintable(QString::number(growths)));
        if (reservedSeconds * rate > double(fed))
            QCOMPARE(moves, 0);
        else
            QVERIFY2(moves >= 3 && moves < growths, qPrintable(QStringLiteral("%1 of %2").arg(moves).arg(growths)));
        QCOMPARE(context->engineFaults.tapeBlocksLost.load(), 0u);
        QCOMPARE(context->masterTapePosition, ran);
        QCOMPARE(firstDifference(), int64_t(-1));
    }

    // A tape of a quarter of an hour grows while the block records at full speed on its
    // own thread: the hold of engineMutex that extends it stays brief (nothing the block
    // wrote meanwhile is copied under it), no block finds the tape without room and every
    // sample of the take is on it.
    void aLongTapeGrowsWithABriefHoldWhileBlocksRun()
    {
        context->masterTapeGrowth = {.roomAheadSeconds = 60.0, .stepSeconds = 15 * 60.0};
        context->prepareMasterTapeRoom();
        const int32_t length = tape()->bufs.numSamples;
        QVERIFY(length >= 15 * 60 * rate);
        // The take is near its end: 59 seconds of room left, and 40 of them are played meanwhile.
        const int64_t start = length - 59 * rate;
        {
            QMutexLocker locker(&engineMutex);
            context->masterTapePosition = start;
        }
        context->masterTapeGrowth.stepSeconds = 60.0;
        const std::chrono::nanoseconds held = growWhileBlocksRun(40 * rate / frames);
        QVERIFY2(briefHold(held), qPrintable(QString::number(held.count() / 1000.0)));
        QVERIFY(tape()->bufs.numSamples >= length + 60 * rate);
        QCOMPARE(context->engineFaults.tapeBlocksLost.load(), 0u);
        QCOMPARE(context->masterTapePosition, start + ran);
        const float* left = tape()->bufs.channels[0] + start;
        const float* right = tape()->bufs.channels[1] + start;
        QVERIFY(std::equal(heardLeft.begin(), heardLeft.end(), left));
        QVERIFY(std::equal(heardRight.begin(), heardRight.end(), right));
    }

    // A tape of three minutes saved and reopened (one buffer as long as its file) records
    // past its end, blocks running at full speed on their own thread meanwhile: its first
    // growth extends it where it is (its channels stay, nothing is copied) in a brief hold,
    // no block finds it without room, and every sample reopened before the take's start
    // and every sample of the take is on it.
    void aReopenedLongTapeGrowsInPlaceWhileBlocksRun()
    {
        const int32_t length = 90 * framesPerBar; // three minutes
        AudioBuffer saved;
        const auto freeSaved = qScopeGuard([&saved] { freeStereoBuffer(saved); });
        QVERIFY(allocateStereoBuffer(saved, length));
        for (int32_t i = 0; i < length; ++i) {
            saved.channels[0][i] = float(i % 99991) / 200000.0f - 0.25f;
            saved.channels[1][i] = float(i % 77773) / 200000.0f + 0.125f;
        }
        const QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("tape.wav"));
        QVERIFY(WaveIO(saved).saveWave(path.toStdString(), rate, 32, WaveIO::formatFloat));
        {
            // The song is opened at rest.
            QMutexLocker locker(&engineMutex);
            context->songInfo.running = context->songInfo.recording = false;
        }
        QVERIFY(tape()->loadWavFile(path, true));
        QCOMPARE(tape()->bufs.numSamples, length);
        const AudioBuffer reopened = tape()->bufs;
        // The take starts 20 seconds before the tape's end and goes on 40 seconds past it.
        const int64_t start = length - 20 * rate;
        {
            QMutexLocker locker(&engineMutex);
            context->masterTapePosition = start;
            context->songInfo.running = context->songInfo.recording = true;
        }
        context->masterTapeGrowth = {.roomAheadSeconds = 30.0, .stepSeconds = 60.0};
        heardLeft.reserve(size_t(60 * rate));
        heardRight.reserve(size_t(60 * rate));
        const std::chrono::nanoseconds held = growWhileBlocksRun(15 * rate / frames);
        QVERIFY2(briefHold(held), qPrintable(QString::number(held.count() / 1000.0)));
        QVERIFY(tape()->bufs.numSamples >= length + 40 * rate);
        QVERIFY(tape()->bufs.channels == reopened.channels);
        QVERIFY(tape()->bufs.channels[0] == reopened.channels[0] && tape()->bufs.channels[1] == reopened.channels[1]);
        while (start + ran < length + 40 * rate)
            runCountingBlock();
        QCOMPARE(context->engineFaults.tapeBlocksLost.load(), 0u);
        QCOMPARE(context->masterTapePosition, start + ran);
        for (int c = 0; c < 2; ++c)
            QVERIFY(std::equal(saved.channels[c], saved.channels[c] + start, tape()->bufs.channels[c]));
        QVERIFY(std::equal(heardLeft.begin(), heardLeft.end(), tape()->bufs.channels[0] + start));
        QVERIFY(std::equal(heardRight.begin(), heardRight.end(), tape()->bufs.channels[1] + start));
    }

    void aReservedTapeGoesWithItsBuffer_data()
    {
        QTest::addColumn<int>("end");
        QTest::newRow("cut") << int(TapeEnd::cut);
        QTest::newRow("cut undone") << int(TapeEnd::cutUndone);
        QTest::newRow("audio swapped") << int(TapeEnd::audioSwapped);
        QTest::newRow("cleared") << int(TapeEnd::cleared);
        QTest::newRow("song closed") << int(TapeEnd::songClosed);
    }

    // Whatever replaces or frees the grown tape's buffer (a cut and its undo, the exchange
    // of an undo of an audio change, a clear, the song's end) releases its reservation,
    // once, and what it keeps of the take is the take; a buffer made on the tape's track in
    // its place (a part of a cut too) has a reservation of its own, and a loop that took the
    // reservation in an exchange releases it when it goes. Run under AddressSanitizer, a
    // reservation freed as a plain buffer or the other way round fails.
    void aReservedTapeGoesWithItsBuffer()
    {
        QFETCH(int, end);
        const int before = reservationsWithoutTape;
        // A short take (the edits of a master tape's loop copy it under the lock).
        context->masterTapeGrowth.roomAheadSeconds = 0.5;
        context->masterTapeGrowth.stepSeconds = 1.0;
        recordGrowing(200); // 4.3 s
        QCOMPARE(reservedBufferCount(), before + 1);
        {
            // The take is over: the edits below copy aside, as they do for any loop at rest.
            QMutexLocker locker(&engineMutex);
            context->songInfo.running = context->songInfo.recording = false;
        }
        Loop* loop = tape();
        Track* track = loop->track;
        UndoList& undo = context->songInfo.undoList;
        switch (TapeEnd(end)) {
        case TapeEnd::cut:
        case TapeEnd::cutUndone: {
            Loop* tail = track->cutLoopAt(loop, 2.0, "Part", true);
            QVERIFY(tail);
            QCOMPARE(loop->bufs.numSamples, framesPerBar);
            QCOMPARE(firstDifference(loop), int64_t(-1));
            QCOMPARE(firstDifference(tail, framesPerBar), int64_t(-1));
            QCOMPARE(reservedBufferCount(), before + 2);
            if (TapeEnd(end) == TapeEnd::cutUndone) {
                undo.pushLoopPairAction(UndoAction::cutLoop, loop, tail, "Part", 1000.0);
                QVERIFY(undo.undo({}));
                QCOMPARE(track->loops.size(), size_t(1));
                QVERIFY(loop->bufs.numSamples >= int32_t(heardLeft.size()));
                QCOMPARE(firstDifference(loop), int64_t(-1));
                QCOMPARE(reservedBufferCount(), before + 1);
            }
            break;
        }
        case TapeEnd::audioSwapped: {
            // Undoing an audio change exchanges the loop's audio with its kept copy's.
            auto kept = std::make_unique<Loop>(&context->songInfo, nullptr);
            QVERIFY(allocateStereoBuffer(kept->bufs, loop->bufs.numSamples));
            kept->bufs.channels[0][10] = 0.5f;
            QVERIFY(loop->swapAudio(kept.get()));
            QCOMPARE(loop->bufs.channels[0][10], 0.5f);
            QCOMPARE(firstDifference(kept.get()), int64_t(-1));
            QCOMPARE(reservedBufferCount(), before + 1);
            kept.reset();
            QCOMPARE(reservedBufferCount(), before);
            break;
        }
        case TapeEnd::cleared:
            loop->setLockedState(0, {}); // the tape is locked against clearing
            loop->clearAudio(true, true);
            QCOMPARE(loop->bufs.channels[0][100], 0.0f);
            QCOMPARE(reservedBufferCount(), before + 1);
            break;
        case TapeEnd::songClosed:
            break;
        }
        cleanup();
        QCOMPARE(reservedBufferCount(), before);
    }
};

CADENZIO_TEST_MAIN(TestMasterTape)
#include "tst_mastertape.moc"
