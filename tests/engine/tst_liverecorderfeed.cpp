#include "engine/asiodriverstate.h"
#include "engine/recorderfeed.h"
#include "model/modelfixture.h"

#include "recorderfeedfixture.h"
#include "testmain.h"

namespace {

constexpr int block = driverOutputFrames;

// Driver outputs 0 and 1 (the recorder's default sources) hold 1 and 2 in every sample.
constexpr float leftLevel = 1.0f;
constexpr float rightLevel = 2.0f;

} // namespace

// The live recorder's two steps of the engine block, one block at a time: what the take
// holds after each recorded block, what the outputs hold after each played one, and how
// the shared state moves (the GUI's part is played by hand).
class TestLiveRecorderFeed : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ModelFixture> fixture;
    std::unique_ptr<DriverOutputs> outputs;
    std::unique_ptr<RecorderFeedFixture> recorder;

    void makeRecorder(int32_t frames)
    {
        recorder = std::make_unique<RecorderFeedFixture>(&fixture->song, frames);
        fixture->context.liveRecorder = recorder.get();
    }

    void startRecording()
    {
        recorder->loop->readPosition = 0;
        recorder->startPending = true;
        recorder->recording = true;
    }

    void startPlaying(int32_t head)
    {
        recorder->loop->readPosition = head;
        recorder->startPending = true;
        recorder->playing = true;
    }

    void recordBlocks(int count)
    {
        for (int i = 0; i < count; ++i) {
            outputs->refill();
            recordLiveRecorderRt(fixture->context);
        }
    }

    void playBlock()
    {
        for (auto& output : outputs->buffers)
            std::fill(output.begin(), output.end(), 0.0f);
        playLiveRecorderRt(fixture->context);
    }

    float left(int32_t frame) const { return recorder->loop->bufs.channels[0][frame]; }
    float right(int32_t frame) const { return recorder->loop->bufs.channels[1][frame]; }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<ModelFixture>();
        outputs = std::make_unique<DriverOutputs>();
        engineMutex.lock(); // the block holds it
    }

    void cleanup()
    {
        engineMutex.unlock();
        fixture->context.liveRecorder = nullptr;
        recorder.reset();
        outputs.reset();
        fixture.reset();
    }

    void aRecordingRisesInItsFirstBlockAndFallsInItsLast()
    {
        makeRecorder(10000);
        startRecording();
        recordBlocks(1);
        QCOMPARE(left(0), leftLevel / 256.0f);
        QCOMPARE(right(0), rightLevel / 256.0f);
        QCOMPARE(left(255), leftLevel);
        QVERIFY(!recorder->startPending);
        QVERIFY(recorder->needsRefresh.exchange(false));
        QCOMPARE(recorder->recordedLength.load(), block);
        QCOMPARE(recorder->recordPosition.load(), block);
        QCOMPARE(recorder->leftPeak, leftLevel);
        QCOMPARE(recorder->rightPeak, rightLevel);
        recordBlocks(1);
        QCOMPARE(left(256), leftLevel);
        QCOMPARE(right(511), rightLevel);
        QVERIFY(!recorder->needsRefresh);
        recorder->stopRequested = true;
        recordBlocks(1);
        QCOMPARE(left(512), leftLevel);
        QCOMPARE(right(767), rightLevel / 256.0f);
        QVERIFY(!recorder->recording);
        QVERIFY(!recorder->stopRequested);
        QVERIFY(recorder->needsRefresh);
        QCOMPARE(recorder->recordedLength.load(), 3 * block);
        QCOMPARE(recorder->recordedEnd.load(), 3 * block);
        // The next block records nothing more.
        recordBlocks(1);
        QCOMPARE(left(768), 0.0f);
        QCOMPARE(recorder->loop->readPosition, 3 * block);
    }

    // Without cycling the recording ends with a full buffer; its length stays below the
    // buffer's size.
    void aFullBufferEndsTheRecordingWithoutCycling()
    {
        makeRecorder(1000);
        startRecording();
        recordBlocks(3);
        QVERIFY(recorder->recording);
        recordBlocks(1);
        QVERIFY(!recorder->recording);
        QVERIFY(!recorder->wrapped);
        QCOMPARE(recorder->loop->readPosition, 1000);
        QCOMPARE(recorder->recordedLength.load(), 999);
        QCOMPARE(recorder->recordedEnd.load(), 1000);
        QCOMPARE(left(999), leftLevel);
    }

    // With cycling the head goes round: the take wraps, begins at the head, and the
    // recording goes on over its oldest frames.
    void cyclingWrapsTheTakeAndGoesOn()
    {
        makeRecorder(1000);
        recorder->cycling = true;
        startRecording();
        recordBlocks(3);
        std::fill_n(recorder->loop->bufs.channels[0], 24, -7.0f); // the oldest frames, overwritten next
        recordBlocks(1);
        QVERIFY(recorder->recording);
        QVERIFY(recorder->wrapped);
        QCOMPARE(recorder->loop->readPosition, 24);
        QCOMPARE(recorder->cycleStart.load(), 24);
        QCOMPARE(left(0), leftLevel);
        QCOMPARE(left(23), leftLevel);
        QCOMPARE(left(24), leftLevel * 25.0f / 256.0f); // the first pass's first block, risen
        recordBlocks(4);
        QVERIFY(recorder->recording);
        QCOMPARE(recorder->cycleStart.load(), (24 + 4 * block) % 1000);
        // A stop fades the last block out, wherever it lies.
        recorder->stopRequested = true;
        recordBlocks(1);
        const int32_t end = recorder->loop->readPosition;
        QCOMPARE(left(end - 1), leftLevel / 256.0f);
        QVERIFY(!recorder->recording);
        QCOMPARE(recorder->cycleStart.load(), end);
    }

    // The take's left channel goes to the first listed output, its right one to the
    // second; the first block rises, the block that reaches the take's end falls and ends
    // the playback.
    void playbackGoesIntoTheChosenChannels()
    {
        makeRecorder(1000);
        std::fill_n(recorder->loop->bufs.channels[0], 1000, 0.5f);
        std::fill_n(recorder->loop->bufs.channels[1], 1000, -0.25f);
        recorder->recordedLength = 600;
        recorder->recordedEnd = 600;
        recorder->source.resolvedChannels = {3, 2};
        startPlaying(0);
        playBlock();
        QCOMPARE(outputs->buffers[3][0], 0.5f / 256.0f);
        QCOMPARE(outputs->buffers[3][255], 0.5f);
        QCOMPARE(outputs->buffers[2][255], -0.25f);
        QCOMPARE(outputs->buffers[0][255], 0.0f);
        QVERIFY(recorder->playing);
        QCOMPARE(recorder->headPosition.load(), block);
        playBlock();
        QCOMPARE(outputs->buffers[3][0], 0.5f);
        QVERIFY(recorder->playing);
        playBlock(); // frames 512 to 600 of the take, falling
        QCOMPARE(outputs->buffers[3][0], 0.5f);
        QCOMPARE(outputs->buffers[3][87], 0.5f / 88.0f);
        QCOMPARE(outputs->buffers[3][88], 0.0f);
        QVERIFY(!recorder->playing);
        QVERIFY(recorder->needsRefresh);
        QCOMPARE(recorder->loop->readPosition, 600);
    }

    // With cycling an unwrapped take plays round at its recorded length; a wrapped take
    // plays round the whole buffer without cycling; both until stopped.
    void aCyclingOrWrappedTakePlaysUntilStopped_data()
    {
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<bool>("cycling");
        QTest::addColumn<int32_t>("takeEnd");
        QTest::newRow("cycling") << false << true << 600;
        QTest::newRow("wrapped") << true << false << 1000;
    }

    void aCyclingOrWrappedTakePlaysUntilStopped()
    {
        QFETCH(bool, wrapped);
        QFETCH(bool, cycling);
        QFETCH(int32_t, takeEnd);
        makeRecorder(1000);
        std::fill_n(recorder->loop->bufs.channels[0], 1000, 0.5f);
        recorder->recordedLength = 600;
        recorder->wrapped = wrapped;
        recorder->cycling = cycling;
        startPlaying(0);
        int32_t expected = 0;
        for (int i = 0; i < 20; ++i) {
            playBlock();
            expected = (expected + block) % takeEnd;
            QCOMPARE(recorder->loop->readPosition, expected);
            QVERIFY(recorder->playing);
            QCOMPARE(outputs->buffers[0][255], 0.5f);
        }
        recorder->stopRequested = true;
        playBlock();
        QVERIFY(!recorder->playing);
        QCOMPARE(outputs->buffers[0][255], 0.5f / 256.0f);
    }

    void anEmptyTakePlaysNothing_data()
    {
        QTest::addColumn<bool>("cycling");
        QTest::newRow("cycling off") << false;
        QTest::newRow("cycling on") << true;
    }

    void anEmptyTakePlaysNothing()
    {
        QFETCH(bool, cycling);
        makeRecorder(1000);
        std::fill_n(recorder->loop->bufs.channels[0], 1000, 0.5f);
        recorder->cycling = cycling;
        startPlaying(0);
        playBlock();
        QVERIFY(!recorder->playing);
        QCOMPARE(outputs->buffers[0][0], 0.0f);
        QCOMPARE(recorder->loop->readPosition, 0);
    }

    // A recorder whose buffer is gone (or has no frames) ends any run at the next block
    // without touching anything.
    void aRunWithoutBufferEndsAtOnce()
    {
        makeRecorder(1000);
        recorder->dropBuffer();
        startRecording();
        recordBlocks(1);
        QVERIFY(!recorder->recording);
        QVERIFY(recorder->needsRefresh.exchange(false));
        QCOMPARE(recorder->peakBlocks, 0);
        startPlaying(0);
        playBlock();
        QVERIFY(!recorder->playing);
        QVERIFY(recorder->needsRefresh);
    }
};

CADENZIO_TEST_MAIN(TestLiveRecorderFeed)
#include "tst_liverecorderfeed.moc"
