#include "dialogs/dialogrecorder.h"
#include "dialogs/showrecorddatawidget.h"
#include "dialogs/tickprogressbar.h"
#include "engine/asiodriverstate.h"
#include "files/waveio.h"
#include "model/audiobuffer.h"
#include "model/loop.h"
#include "model/song.h"

#include "allocationcounter.h"
#include "engine/enginegraphfixture.h"
#include "messageboxes.h"
#include "testmain.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

constexpr int32_t frames = 256;
constexpr double shortMinutes = 0.02;        // 0.6 bars at 120 BPM in 4/4
constexpr int32_t shortBufferFrames = 57600; // 1.2 s at 48 kHz

// A stereo test signal without a short period, exact in float: sample n of each side.
float leftSignal(int64_t n)
{
    return float(int((n * 7919) % 2001) - 1000) / 1024.0f;
}

float rightSignal(int64_t n)
{
    return float(int((n * 104729) % 1999) - 999) / -2048.0f;
}

// The engine context of the recorder's tests: an audio export may be said to run.
class RecorderTestContext : public EngineTestContext {
public:
    bool audioExportRunning() const override { return exporting; }
    bool exporting = false;
};

// A linear ramp's gain at frame i of a block: rising in a run's first block, falling in
// its last.
float rampGain(int32_t i, bool first, bool last)
{
    if (first)
        return float(i + 1) / float(frames);
    if (last)
        return float(frames - i) / float(frames);
    return 1.0f;
}

} // namespace

// The live audio recorder on the engine block of a driver of the test's own (two inputs,
// four outputs, 256-frame blocks at 48 kHz), one block at a time on the test's thread: a
// chain "Synth" plays the inputs into outputs 2 and 3.
class TestDialogRecorder : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RecorderTestContext> context;
    std::unique_ptr<TestDriver> driver;
    std::unique_ptr<DialogRecorder> recorder;
    int64_t signalFrame = 0;
    bool inputsSilent = false;
    // What outputs 2 and 3 held at the end of each block run by runBlocks.
    std::vector<std::vector<float>> heardLeft;
    std::vector<std::vector<float>> heardRight;

    void makeRecorder(double tempo = 120.0)
    {
        context->songInfo.setTempo(tempo);
        recorder = std::make_unique<DialogRecorder>(nullptr);
    }

    Loop* take() const { return recorder->takeBuffer(); }
    int32_t head() const { return take()->readPosition; }

    template <typename Widget>
    Widget* widget(const char* name) const
    {
        return recorder->findChild<Widget*>(QLatin1String(name));
    }

    // Blocks of the engine with the test signal (or silence) on the inputs; each block's
    // outputs 2 and 3 are kept.
    void runBlocks(int count)
    {
        for (int b = 0; b < count; ++b) {
            for (int32_t i = 0; i < frames; ++i) {
                driver->input(0)[i] = inputsSilent ? 0.0f : leftSignal(signalFrame + i);
                driver->input(1)[i] = inputsSilent ? 0.0f : rightSignal(signalFrame + i);
            }
            signalFrame += frames;
            driver->runBlock();
            heardLeft.emplace_back(driver->output(2), driver->output(2) + frames);
            heardRight.emplace_back(driver->output(3), driver->output(3) + frames);
        }
    }

    // A take of blocks recorded from outputs 2 and 3, stopped.
    void recordTake(int blocks)
    {
        QVERIFY(recorder->selectOutputs(0, {"2", "3"}));
        QVERIFY(recorder->executeCommand("record", 0.0f));
        runBlocks(blocks - 1);
        QVERIFY(recorder->executeCommand("stop", 0.0f));
        runBlocks(1);
        QVERIFY(!recorder->recording);
    }

    // The take's frames [0, count) of the file.
    static bool fileHolds(const QString& path, const Loop* loop, int32_t count, int32_t start)
    {
        AudioBuffer file;
        if (!allocateStereoBuffer(file, count))
            return false;
        bool same = WaveIO(file).loadWave(path.toStdString()).ok();
        const int32_t size = loop->totalBufferSize;
        for (int32_t k = 0; k < count && same; ++k) {
            const int32_t frame = (start + k) % size;
            same = file.channels[0][k] == loop->bufs.channels[0][frame]
                   && file.channels[1][k] == loop->bufs.channels[1][frame];
        }
        freeStereoBuffer(file);
        return same;
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<RecorderTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 4, frames);
        FxChain* synth = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out2", "Out3");
        synth->Name = "Synth";
        signalFrame = 0;
        inputsSilent = false;
        heardLeft.clear();
        heardRight.clear();
    }

    void cleanup()
    {
        takeMessageBoxes();
        recorder.reset();
        driver.reset();
        context.reset();
    }

    // Each output source takes the chain's stereo signal: the take holds what outputs 2
    // and 3 played, exactly, rising in the first block and falling in the last; between
    // them it is the test signal itself.
    void recordsTheSignalFromEachOutputSource_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("physical outputs") << 0 << QStringList{"2", "3"};
        QTest::newRow("tracks") << 1 << QStringList{"Synth"};
        QTest::newRow("mapped outputs") << 2 << QStringList{"Out2", "Out3"};
    }

    void recordsTheSignalFromEachOutputSource()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, arguments);
        makeRecorder();
        recorder->setDuration(shortMinutes);
        QVERIFY(recorder->selectOutputs(mode, arguments));
        runBlocks(2); // the chain's gains settle; nothing is recorded yet
        QCOMPARE(take()->bufs.channels[0][0], 0.0f);
        heardLeft.clear();
        heardRight.clear();
        const int64_t firstFrame = signalFrame;
        QVERIFY(recorder->executeCommand("record", 0.0f));
        runBlocks(9);
        QVERIFY(recorder->recording);
        QVERIFY(recorder->executeCommand("stop", 0.0f));
        runBlocks(1);
        QVERIFY(!recorder->recording);
        QCOMPARE(recorder->recordedLength.load(), 10 * frames);
        const float* left = take()->bufs.channels[0];
        const float* right = take()->bufs.channels[1];
        for (int b = 0; b < 10; ++b) {
            for (int32_t i = 0; i < frames; ++i) {
                const float gain = rampGain(i, b == 0, b == 9);
                QCOMPARE(left[b * frames + i], heardLeft[size_t(b)][size_t(i)] * gain);
                QCOMPARE(right[b * frames + i], heardRight[size_t(b)][size_t(i)] * gain);
                if (b > 0 && b < 9) {
                    QCOMPARE(left[b * frames + i], leftSignal(firstFrame + b * frames + i));
                    QCOMPARE(right[b * frames + i], rightSignal(firstFrame + b * frames + i));
                }
            }
        }
        QCOMPARE(left[10 * frames], 0.0f);
    }

    // Playback adds the take into the chosen outputs: the take's left channel into the
    // first, its right one into the second, rising in the first block; the block that
    // reaches the take's end falls and ends the playback.
    void playbackGoesIntoTheChosenChannels()
    {
        makeRecorder();
        recorder->setDuration(shortMinutes);
        recordTake(4);
        inputsSilent = true;
        runBlocks(2); // the chain's outputs fall silent
        heardLeft.clear();
        heardRight.clear();
        QVERIFY(recorder->executeCommand("play", 0.0f));
        runBlocks(4);
        QVERIFY(!recorder->playing);
        for (int b = 0; b < 4; ++b) {
            for (int32_t i = 0; i < frames; ++i) {
                const float gain = rampGain(i, b == 0, b == 3);
                QCOMPARE(heardLeft[size_t(b)][size_t(i)], take()->bufs.channels[0][b * frames + i] * gain);
                QCOMPARE(heardRight[size_t(b)][size_t(i)], take()->bufs.channels[1][b * frames + i] * gain);
            }
        }
        QCOMPARE(driver->output(0)[10], 0.0f);
    }

    // Play pauses a playback at a block's end and goes on from there; a right click
    // while idle returns to the start; Play after the take's end starts from the start.
    void pausesResumesAndReturnsToTheStart()
    {
        makeRecorder();
        recorder->setDuration(shortMinutes);
        recordTake(8);
        QVERIFY(!recorder->isPaused());
        QVERIFY(recorder->executeCommand("play", 0.0f));
        QCOMPARE(head(), 0);
        runBlocks(2);
        QVERIFY(recorder->executeCommand("play", 0.0f)); // pause
        QVERIFY(recorder->playing);
        runBlocks(1);
        QVERIFY(!recorder->playing);
        QVERIFY(recorder->isPaused());
        QCOMPARE(head(), 3 * frames);
        QVERIFY(recorder->executeCommand("play", 0.0f)); // resume
        QCOMPARE(head(), 3 * frames);
        runBlocks(1);
        QCOMPARE(head(), 4 * frames);
        QVERIFY(recorder->executeCommand("stop", 0.0f)); // a playback pauses
        runBlocks(1);
        QVERIFY(!recorder->playing);
        QVERIFY(recorder->isPaused());
        recorder->on_pushButtonPlay_customContextMenuRequested(QPoint());
        QCOMPARE(head(), 0);
        QVERIFY(!recorder->isPaused());
        QVERIFY(recorder->executeCommand("play", 0.0f));
        runBlocks(10);
        QVERIFY(!recorder->playing);
        QCOMPARE(head(), 8 * frames);
        QVERIFY(recorder->executeCommand("play", 0.0f));
        QCOMPARE(head(), 0);
        // "stop" while idle does nothing.
        runBlocks(10);
        QVERIFY(recorder->executeCommand("stop", 0.0f));
        QVERIFY(!recorder->stopRequested);
    }

    // "seek" moves the head only outside a recording: while recording the write head
    // goes on; while playing the playback continues from the new place at the next block.
    void seekLeavesARecordingAndMovesAPlayback()
    {
        makeRecorder();
        recorder->setDuration(shortMinutes);
        QVERIFY(recorder->executeCommand("record", 0.0f));
        runBlocks(2);
        QVERIFY(recorder->executeCommand("seek", 0.0f));
        QCOMPARE(head(), 2 * frames);
        runBlocks(1);
        QCOMPARE(head(), 3 * frames);
        QCOMPARE(recorder->recordedLength.load(), 3 * frames);
        runBlocks(36);
        QVERIFY(recorder->executeCommand("stop", 0.0f));
        runBlocks(1); // a take of 40 blocks
        QCOMPARE(recorder->recordedLength.load(), 40 * frames);
        QVERIFY(recorder->executeCommand("play", 0.0f));
        runBlocks(1);
        QCOMPARE(head(), frames);
        // An eighth of the duration: frame 7200 of the 57600, inside the take's 10240.
        QVERIFY(recorder->executeCommand("seek", float(shortMinutes / 8.0)));
        QVERIFY(std::abs(head() - shortBufferFrames / 8) <= 1);
        const int32_t placed = head();
        QVERIFY(recorder->isPaused());
        QVERIFY(recorder->playing);
        runBlocks(1);
        QCOMPARE(head(), placed + frames);
        // The duration itself: the last frame.
        QVERIFY(recorder->executeCommand("stop", 0.0f));
        runBlocks(1);
        QVERIFY(recorder->executeCommand("seek", float(shortMinutes)));
        QCOMPARE(head(), shortBufferFrames - 1);
        QVERIFY(!recorder->executeCommand("rewind", 0.0f));
    }

    // The buffer holds the duration at the song's tempo; a change is refused while a run
    // is in progress and for a span above 1024 bars (the field shows the duration in
    // force again); the recorder's buffer neither lengthens the song nor modifies it.
    void theDurationSizesTheBuffer()
    {
        context->songInfo.songLength = 3.0;
        context->songInfo.setTempo(120.0);
        context->songInfo.setModified(false);
        makeRecorder();
        QVERIFY(!context->songInfo.modified);
        QCOMPARE(take()->totalBufferSize, 5 * 60 * 48000);
        recorder->updateProgress();
        QCOMPARE(widget<QLabel>("labelAvailable")->text(), QStringLiteral("LIM: 05:00"));
        QCOMPARE(context->songInfo.songLength, 3.0);
        recorder->setDuration(shortMinutes);
        QCOMPARE(take()->totalBufferSize, shortBufferFrames);
        QVERIFY(recorder->executeCommand("record", 0.0f));
        runBlocks(1);
        context->logReader.take();
        recorder->setDuration(1.0);
        QCOMPARE(take()->totalBufferSize, shortBufferFrames);
        QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBoxDuration")->value(), shortMinutes);
        QVERIFY(context->logReader.take().join('\n').contains("cannot change while recording or playing"));
        QVERIFY(recorder->executeCommand("stop", 0.0f));
        runBlocks(1);
        context->songInfo.setTempo(240.0);
        context->songInfo.setModified(false);
        recorder->setDuration(20.0); // 1200 bars
        QCOMPARE(take()->totalBufferSize, shortBufferFrames);
        QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBoxDuration")->value(), shortMinutes);
        recorder->setDuration(1.0);
        QCOMPARE(take()->totalBufferSize, 48000 * 60);
        QCOMPARE(context->songInfo.songLength, 3.0);
        QVERIFY(!context->songInfo.modified);
    }

    // A tempo at which the buffer would span more than 1024 bars leaves it without frames:
    // nothing starts, the display shows zeros and nothing divides by its size.
    void aBufferOfNoFramesIsNone()
    {
        makeRecorder(900.0);
        QCOMPARE(take()->totalBufferSize, 0);
        QVERIFY(recorder->executeCommand("record", 0.0f));
        QVERIFY(!recorder->recording);
        QVERIFY(recorder->executeCommand("play", 0.0f));
        QVERIFY(!recorder->playing);
        QVERIFY(recorder->executeCommand("seek", 1.0f));
        recorder->updateProgress();
        runBlocks(1);
        QCOMPARE(widget<QLabel>("labelAvailable")->text(), QStringLiteral("LIM: 00:00"));
        QCOMPARE(widget<QLabel>("labelPos")->text(), QStringLiteral("00:00"));
        QCOMPARE(widget<TickProgressBar>("progressBar")->value(), 0);
    }

    void noRunStartsWhileAnAudioExportRuns()
    {
        makeRecorder();
        recorder->setDuration(shortMinutes);
        context->exporting = true;
        QVERIFY(recorder->executeCommand("record", 0.0f));
        QVERIFY(!recorder->recording);
        QVERIFY(!widget<QPushButton>("pushButtonRecord")->isChecked());
        context->exporting = false;
        recordTake(2);
        context->exporting = true;
        QVERIFY(recorder->executeCommand("play", 0.0f));
        QVERIFY(!recorder->playing);
    }

    // Save proposes "liveAudio_yyyy_MM_dd_HH_mm.wav" in the song's folder and writes the
    // take as 32-bit float samples, exactly; the current folder stays where it was.
    void saveWritesTheTake()
    {
        QTemporaryDir folder;
        context->songInfo.songFilename = folder.filePath("Live.xml");
        makeRecorder();
        recorder->setDuration(shortMinutes);
        recordTake(5);
        const QString current = QDir::currentPath();
        const QString path = folder.filePath("take.wav");
        QString proposed;
        chooseNextFile(path, &proposed);
        widget<QPushButton>("pushButtonSaveFile")->click();
        QCOMPARE(QDir::currentPath(), current);
        QCOMPARE(QFileInfo(proposed).absolutePath(), folder.filePath("Live"));
        QVERIFY(QRegularExpression("^liveAudio_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.wav$")
                    .match(QFileInfo(proposed).fileName())
                    .hasMatch());
        QCOMPARE(recorder->takeFilePath(), path);
        QVERIFY(widget<QPushButton>("pushButtonShowFolder")->isEnabled());
        AudioBuffer none;
        const FileReadResult<WavInfo> header = WaveIO(none).readHeader(path.toStdString());
        QVERIFY(header.ok());
        QCOMPARE(int(header.data.formatTag), WaveIO::formatFloat);
        QCOMPARE(int(header.data.bitsPerSample), 32);
        QCOMPARE(int(header.data.sampleRate), 48000);
        QCOMPARE(int(header.data.numChannels), 2);
        QVERIFY(fileHolds(path, take(), 5 * frames, 0));
        QCOMPARE(QFileInfo(path).size(), qint64(58 + 5 * frames * 8));
    }

    // A take that went round the buffer is saved whole, its oldest frame first.
    void aWrappedTakeIsSavedOldestFirst()
    {
        QTemporaryDir folder;
        makeRecorder();
        recorder->setDuration(shortMinutes);
        QVERIFY(recorder->executeCommand("enableCycling", 0.0f));
        QVERIFY(widget<QPushButton>("pushButtonLoop")->isChecked());
        recordTake(shortBufferFrames / frames + 10);
        QVERIFY(recorder->wrapped);
        const int32_t start = recorder->cycleStart;
        QCOMPARE(start, (shortBufferFrames / frames + 10) * frames - shortBufferFrames);
        const QString path = folder.filePath("wrapped.wav");
        chooseNextFile(path);
        widget<QPushButton>("pushButtonSaveFile")->click();
        QVERIFY(fileHolds(path, take(), shortBufferFrames, start));
        QCOMPARE(QFileInfo(path).size(), qint64(58 + shortBufferFrames * 8));
    }

    // A write that fails is said so, and the take keeps no file.
    void aFailedSaveWarnsAndKeepsNoPath()
    {
        QTemporaryDir folder;
        makeRecorder();
        recorder->setDuration(shortMinutes);
        recordTake(2);
        const QString path = folder.filePath("missing/take.wav");
        chooseNextFile(path);
        widget<QPushButton>("pushButtonSaveFile")->click();
        QVERIFY(recorder->takeFilePath().isEmpty());
        QVERIFY(!widget<QPushButton>("pushButtonShowFolder")->isEnabled());
        QTRY_VERIFY(!visibleMessageBoxes().isEmpty());
        const QStringList boxes = takeMessageBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].contains(QDir::toNativeSeparators(path)));
        QVERIFY(!QFileInfo::exists(path));
    }

    // The drag-out file of an unsaved take is written once, readable by the user alone; a
    // new take and the recorder's end remove it.
    void theDragFileIsPrivateAndGoesWithTheTake()
    {
        makeRecorder();
        recorder->setDuration(shortMinutes);
        recordTake(3);
        const QString first = recorder->dragFile();
        QVERIFY(!first.isEmpty());
        QVERIFY(QFileInfo(first).fileName().startsWith("Cadenzio_Record_"));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(first).permissions() & others, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(first).absolutePath()).permissions() & others, QFileDevice::Permissions());
        QVERIFY(fileHolds(first, take(), 3 * frames, 0));
        QCOMPARE(recorder->dragFile(), first);
        recordTake(2);
        QVERIFY(!QFileInfo::exists(first));
        const QString second = recorder->dragFile();
        QVERIFY(second != first);
        QVERIFY(QFileInfo::exists(second));
        recorder.reset();
        QVERIFY(!QFileInfo::exists(second));
    }

    // The bar and the preview follow a recording: the recording colours, the near-end
    // colour with less than 15 s left, a full flashing chunk once a cycling take wraps,
    // one peak pair per tick; all off after the end.
    void theProgressShowsNearEndAndWrap()
    {
        makeRecorder();
        recorder->setDuration(shortMinutes); // 1.2 s: near the end from the start
        auto* bar = widget<TickProgressBar>("progressBar");
        auto* preview = widget<ShowRecordDataWidget>("widgetShowRecordData");
        QVERIFY(recorder->executeCommand("enableCycling", 0.0f));
        QVERIFY(recorder->selectOutputs(0, {"2", "3"}));
        QVERIFY(recorder->executeCommand("record", 0.0f));
        runBlocks(1);
        recorder->updateProgress();
        QVERIFY(bar->hasRecordingColours());
        QVERIFY(bar->isNearEnd());
        QVERIFY(!bar->isFlashing());
        QCOMPARE(bar->value(), frames * 500 / shortBufferFrames);
        QCOMPARE(preview->shownPeaks().size(), 1);
        float leftPeak = 0.0f;
        for (int32_t i = 0; i < frames; ++i)
            leftPeak = std::max(leftPeak, std::fabs(take()->bufs.channels[0][i]));
        QCOMPARE(preview->shownPeaks()[0].first, std::min(leftPeak, 1.0f));
        recorder->updateProgress();
        QCOMPARE(preview->shownPeaks().size(), 1); // nothing new was handed over
        runBlocks(shortBufferFrames / frames);
        QVERIFY(recorder->wrapped);
        recorder->updateProgress();
        QVERIFY(bar->isRecordingWrapped());
        QVERIFY(bar->isFlashing());
        QVERIFY(!bar->isNearEnd());
        QCOMPARE(bar->value(), 500);
        QVERIFY(recorder->executeCommand("stop", 0.0f));
        runBlocks(1);
        recorder->updateProgress();
        QVERIFY(!bar->isFlashing());
        QVERIFY(!bar->hasRecordingColours());
        QCOMPARE(widget<QLabel>("labelRecorded")->text(), QStringLiteral("REC: 00:00"));
        QCOMPARE(widget<QLabel>("labelAvailable")->text(), QStringLiteral("LIM: 00:01"));
    }

    // The block records and plays the take, going round its buffer, without taking or
    // giving back any memory.
    void theBlockAllocatesNothingForTheRecorder()
    {
        makeRecorder();
        recorder->setDuration(shortMinutes);
        QVERIFY(recorder->selectOutputs(0, {"2", "3"}));
        QVERIFY(recorder->executeCommand("enableCycling", 0.0f));
        const auto countBlocks = [&](int blocks) {
            allocations = 0;
            deallocations = 0;
            countAllocations = true;
            for (int b = 0; b < blocks; ++b)
                driver->runBlock();
            countAllocations = false;
            return allocations.load() + deallocations.load();
        };
        QVERIFY(recorder->executeCommand("record", 0.0f));
        driver->runBlock(); // the first touch of every buffer outside the count
        QCOMPARE(countBlocks(shortBufferFrames / frames + 20), 0L);
        QVERIFY(recorder->wrapped);
        QVERIFY(recorder->executeCommand("stop", 0.0f));
        driver->runBlock();
        QVERIFY(recorder->executeCommand("play", 0.0f));
        QCOMPARE(countBlocks(shortBufferFrames / frames + 20), 0L);
        QVERIFY(recorder->playing);
    }

    // Entering and leaving the compact view keeps the window's bottom-right corner where
    // it was; the compact view is 275 x 180 without a frame and hides the source form.
    // Without a window manager the frame is the window itself.
    void theCompactViewKeepsItsBottomRightCorner()
    {
        makeRecorder();
        recorder->show();
        QVERIFY(QTest::qWaitForWindowExposed(recorder.get()));
        recorder->move(300, 250);
        QTRY_COMPARE(recorder->pos(), QPoint(300, 250));
        const QSize full = recorder->size();
        const QPoint corner = recorder->frameGeometry().bottomRight();
        recorder->setCompactView(2);
        QVERIFY(recorder->isCompactView());
        QCOMPARE(recorder->size(), QSize(275, 180));
        QVERIFY(recorder->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!widget<QWidget>("widgetSourceOutput")->isVisible());
        QTRY_COMPARE(recorder->frameGeometry().bottomRight(), corner);
        recorder->setCompactSize(300, 120);
        QCOMPARE(recorder->size(), QSize(300, 120));
        recorder->setCompactView(2); // no change
        QVERIFY(recorder->isCompactView());
        const QPoint compactCorner = recorder->frameGeometry().bottomRight();
        recorder->setCompactView(1);
        QVERIFY(!recorder->isCompactView());
        QVERIFY(!(recorder->windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(widget<QWidget>("widgetSourceOutput")->isVisible());
        // The full view comes back at its size, or at the size its contents need.
        QTRY_COMPARE(recorder->size(), full.expandedTo(recorder->minimumSize()));
        QTRY_COMPARE(recorder->frameGeometry().bottomRight(), compactCorner);
    }
};

CADENZIO_TEST_MAIN(TestDialogRecorder)
#include "tst_dialogrecorder.moc"
