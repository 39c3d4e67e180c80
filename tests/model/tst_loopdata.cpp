#include "app/messagelog.h"
#include "files/midifile.h"
#include "files/waveio.h"
#include "model/modelfixture.h"

#include "testmain.h"

#include <QFile>

namespace {

// Writes frames of a ramp (left i, right -i) as a 32-bit float WAV file at the rate.
void writeRamp(const QString& path, int32_t frames, int rate)
{
    AudioBuffer buffer;
    QVERIFY(allocateStereoBuffer(buffer, frames));
    for (int32_t i = 0; i < frames; ++i) {
        buffer.channels[0][i] = float(i);
        buffer.channels[1][i] = -float(i);
    }
    QVERIFY(WaveIO(buffer).saveWave(path.toStdString(), rate, 32, WaveIO::formatFloat));
    freeStereoBuffer(buffer);
}

// The sample rate field of a WAV file written by writeRamp.
void patchSampleRate(const QString& path, uint32_t rate)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.seek(24);
    file.write(reinterpret_cast<const char*>(&rate), 4);
}

void writeNote(const QString& path, float on, float off)
{
    std::vector<MidiEvent*> events{ModelFixture::noteEvent(144, 62, on), ModelFixture::noteEvent(128, 62, off)};
    double offset = 0.0;
    QVERIFY(MidiFile(events).write(path.toStdString(), 1.0, offset, 120.0, 4, 4, false));
    for (MidiEvent* event : events)
        delete event;
}

} // namespace

class TestLoopData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bestTakeIsLoadedFromItsFolder()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("Song/Best_Take");
        fixture.context.projectFilePath = folder.filePath("Song.xml");
        Track* track = fixture.addChain("Keys")->track;
        Loop* record = track->addLoop("Riff", "riff-id", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        writeRamp(folder.filePath("Song/Best_Take/riff-id.wav"), 96000, 48000);
        writeNote(folder.filePath("Song/Best_Take/riff-id.mid"), 1.25f, 1.5f);
        record->makeBestTake(true);
        Loop* take = record->bestTake;
        QVERIFY(take);
        QVERIFY(take->useBestTake && take->hasAudio);
        QCOMPARE(take->loopID, QString("riff-id"));
        QCOMPARE(take->bufs.channels[0][1234], 1234.0f);
        QCOMPARE(take->midiEvents.size(), size_t(2));
        QCOMPARE(take->midiEvents[0]->partner, take->midiEvents[1]);
        QVERIFY(!record->hasAudio);
        Loop* play = track->addLoop("", "p", 3.0, 4.0, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        play->useBestTake = true;
        QCOMPARE(play->linkedRecordLoop(), take);
    }

    void audioOfAnotherRateIsResampled()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("Song/Records");
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "riff-id", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        writeRamp(folder.filePath("Song/Records/riff-id.wav"), 88200, 44100);
        loop->loadData(folder.filePath("Song.xml"), "Records", {.lockEngine = true, .reportErrors = true});
        QVERIFY(loop->hasAudio);
        QCOMPARE(loop->bufs.numSamples, int32_t(96000));
        QCOMPARE(loop->bufs.channels[0][480], 480.0f * 44100.0f / 48000.0f);
    }

    // A damaged header's rate must not reach the resampling (nor a huge buffer).
    void wavWithADamagedRateIsRefused_data()
    {
        QTest::addColumn<uint32_t>("rate");
        QTest::newRow("zero") << 0u;
        QTest::newRow("absurd") << 4000000000u;
    }
    void wavWithADamagedRateIsRefused()
    {
        QFETCH(uint32_t, rate);
        ModelFixture fixture;
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("Song/Records");
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "riff-id", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        const QString path = folder.filePath("Song/Records/riff-id.wav");
        writeRamp(path, 1000, 48000);
        patchSampleRate(path, rate);
        messageLog().takeAll();
        loop->loadData(folder.filePath("Song.xml"), "Records", {.lockEngine = true, .reportErrors = true});
        QVERIFY(!loop->hasAudio);
        QCOMPARE(loop->bufs.numSamples, int32_t(96000));
        QCOMPARE(messageLog().takeAll().filter("was not loaded").size(), 1);
    }

    void missingDataIsReported()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "riff-id", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        messageLog().takeAll();
        loop->loadData(folder.filePath("Song.xml"), "Records", {.lockEngine = true, .reportErrors = true});
        QCOMPARE(messageLog().takeAll(),
                 QStringList{"ERROR: Unable to load audio or MIDI data for loop \"Riff\" on track \"Keys\""});
    }

    void stretchTakesACachedRendering()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "riff-id", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        const QString rendering = folder.filePath("riff-100.wav");
        writeRamp(rendering, 115200, 48000);
        loop->stretchCache.emplace_back(100.0f, rendering);
        fixture.song.setTempo(100.0);
        loop->timeStretch(120.0f, 100.0f, true);
        QVERIFY(loop->hasAudio);
        QCOMPARE(loop->bufs.numSamples, int32_t(115200));
        QVERIFY(std::fabs(loop->loopEnd - 2.0) < 1e-6);
        QCOMPARE(loop->bufs.channels[1][115199], -115199.0f);
        QCOMPARE(loop->lastStretchTempo, -1.0f);
    }
};

CADENZIO_TEST_MAIN(TestLoopData)
#include "tst_loopdata.moc"
