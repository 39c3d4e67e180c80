#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "files/waveio.h"
#include "mainwindow/windowtarno2.h"
#include "model/audiobuffer.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/songpaths.h"
#include "model/track.h"

#include "briefhold.h"
#include "jackpeer.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int period = 96;             // a 500 Hz sine at 48 kHz
constexpr int32_t loopFrames = 192000; // one bar at 60 BPM in 4/4: four seconds
constexpr int32_t edge = 512;          // beyond the de-click ramp at the loop's start

QMessageBox::StandardButton answerYes(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons)
{
    return QMessageBox::Yes;
}

// The first channel of a WAV file, loopFrames long; empty when it cannot be read.
std::vector<float> wavChannel(const QString& path)
{
    AudioBuffer file;
    std::vector<float> samples;
    if (allocateStereoBuffer(file, loopFrames) && WaveIO(file).loadWave(path.toStdString()).ok())
        samples.assign(file.channels[0], file.channels[0] + loopFrames);
    freeStereoBuffer(file);
    return samples;
}

// Where the take in samples ends: from edge on the sine of its phase up to the returned
// frame, silence after it (the rest of the loop not recorded yet); nothing when the
// samples are not such a take.
std::optional<int32_t> takeEnd(const std::vector<float>& samples, int phase)
{
    int32_t end = edge;
    while (end < int32_t(samples.size()) && samples[size_t(end)] == sineSample(end + phase, period))
        ++end;
    for (int32_t k = end; k < int32_t(samples.size()); ++k) {
        if (samples[size_t(k)] != 0.0f)
            return std::nullopt;
    }
    return end;
}

} // namespace

// A take is safe while it is recorded, live on the JACK dummy server that scripts/test
// starts: a peer plays a sine into the program, the autosave comes while the take runs,
// and the backup holds the take as far as it had come, sample by sample, without a long
// hold of the engine's lock and without a gap in the take; a start after the program was
// killed offers that backup.
class TestJackTakeBackup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;

    Song& song() { return window->songInfo; }
    QByteArray channelName(int bufferIndex) const { return QByteArray(asioDriverState.channelInfos[bufferIndex].name); }
    int64_t samplePosition()
    {
        const QMutexLocker locker(&engineMutex);
        return song().samplePosition;
    }

    // One take with an autosave half way; false when it has to be taken again (the
    // server or the engine ran late).
    bool recordWithBackup(Loop* loop, std::vector<float>& backup, std::vector<float>& take)
    {
        window->rewind(true, false);
        if (!window->startTransport(true))
            return false;
        if (!QTest::qWaitFor([&] { return samplePosition() > loopFrames / 4; }, 20000))
            return false;
        {
            LockHoldProbe probe(engineMutex);
            window->autoSave();
            if (!briefHold(probe.longestHold()))
                QTest::qFail(qPrintable("the autosave held the engine's lock long: " + longestHoldReport(probe)),
                             __FILE__, __LINE__);
        }
        const bool recordedOn = QTest::qWaitFor([&] { return samplePosition() > loopFrames * 3 / 4; }, 20000);
        window->requestTransportStop(true, true, -1.0);
        if (!QTest::qWaitFor([&] { return !song().running; }, 10000) || !recordedOn)
            return false;
        const QString backupSong = window->backupFileName(window->projectFilePath);
        backup = wavChannel(withoutExtension(backupSong) + "/Records/" + loop->loopID + ".wav");
        take.assign(loop->bufs.channels[0], loop->bufs.channels[0] + loopFrames);
        return !backup.empty();
    }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        QVERIFY2(window->asioDeviceManager.selectDriver("JACK"), "the JACK server of the test run must be up");
        window->updateAllChainsAudioSetup(false);
    }

    void cleanup()
    {
        window->songInfo.setModified(false);
        fixture.reset();
    }

    void aTakeReachesTheBackupWhileItIsRecorded()
    {
        FxChain* chain = addMonitoredChain(window);
        song().setTempo(60.0);
        song().nbMetronomeTickBeforeStartRecording = song().nbMetronomeTickBeforeStartPlaying = 0;
        Loop* loop =
            chain->track->addLoop("Take", "take", 1.0, 2.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
        QCOMPARE(loop->totalBufferSize, loopFrames);
        QDir(fixture->folder.path()).mkpath("Songs");
        QVERIFY(window->saveSong(fixture->filePath("Songs/Live.xml"), true, true, false));
        JackPeer peer(0.0f);
        QVERIFY(peer.isOpen());
        peer.sinePeriod = period;
        QVERIFY(peer.connectTo(channelName(0).constData()));
        // Listening too, the peer shows that it runs.
        QVERIFY(peer.listenTo(channelName(2).constData()));
        QTRY_VERIFY_WITH_TIMEOUT(peer.recorded.load() > 4096, 20000);
        std::vector<float> backup;
        std::vector<float> take;
        retryLateRuns(peer.xruns, window->asioDeviceManager.engineLockMisses, 5,
                      "the take and its backup do not hold the sine in one piece", [&] {
                          if (!recordWithBackup(loop, backup, take))
                              return false;
                          // The whole take is the sine without a gap, the backup the same
                          // take as far as it had come when the autosave copied it.
                          const std::optional<int> phase = sinePhase(take.data(), edge, loopFrames / 2, period);
                          const std::optional<int32_t> taken = phase ? takeEnd(take, *phase) : std::nullopt;
                          const std::optional<int32_t> backedUp = phase ? takeEnd(backup, *phase) : std::nullopt;
                          if (!taken || !backedUp)
                              return false;
                          qInfo("the backup holds %d of the take's %d samples", *backedUp, *taken);
                          return *backedUp >= loopFrames / 4 && *backedUp < *taken;
                      });
        if (QTest::currentTestFailed())
            return;

        // Killed now (nothing of the close runs), the next start offers the backup, and
        // opening it brings the take back as far as the backup had it.
        const QString backupSong = QFileInfo(window->backupFileName(window->projectFilePath)).absoluteFilePath();
        QFile note(fixture->filePath(unsavedWorkNote));
        QVERIFY(note.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(note.readAll()).trimmed(), backupSong);
        note.close();
        window->stopTransportAndWait();
        // As a kill: the window goes without backing the song up again.
        window->songInfo.setModified(false);
        window = fixture->reopen();
        QVERIFY(window->asioDeviceManager.selectDriver("JACK"));
        window->updateAllChainsAudioSetup(false);
        const auto keptQuestion = WindowTarno2::songQuestion;
        WindowTarno2::songQuestion = &answerYes;
        const bool offered = window->offerNotedUnsavedWork();
        WindowTarno2::songQuestion = keptQuestion;
        QVERIFY(offered);
        FxChain* reopened = window->songChains.empty() ? nullptr : window->songChains.front();
        QVERIFY(reopened && !reopened->track->loops.empty());
        const Loop* back = reopened->track->loops.front();
        QCOMPARE(back->bufs.numSamples, loopFrames);
        const auto differs = std::mismatch(backup.begin(), backup.end(), back->bufs.channels[0]);
        QVERIFY2(differs.first == backup.end(),
                 qPrintable(QString("sample %1 of the reopened take is %2, the backup's %3 (loop %4 of %5 chains)")
                                .arg(differs.first - backup.begin())
                                .arg(*differs.second)
                                .arg(*differs.first)
                                .arg(back->loopName)
                                .arg(window->songChains.size())));
    }
};

CADENZIO_TEST_MAIN(TestJackTakeBackup)
#include "tst_jack_takebackup.moc"
