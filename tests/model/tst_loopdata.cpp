/*
 * Checks that a loop's audio, MIDI events and automation reach the right files and come back from
 * them, and how damaged, missing or locked data is treated. Tests usually put small generated
 * files under a loop's id in a temporary song folder, or let writeData create them, then call a
 * load and compare buffers, event bars, folder contents and log lines. Ramp files carry their
 * frame number as sample value, which shows where a loaded sample came from. Several tests depend
 * on the global engine sample rate and on the log, and three involve engineMutex directly.
 */
#include "app/messagelog.h"
#include "files/filetestsupport.h"
#include "files/midifile.h"
#include "files/waveio.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/modelfixture.h"

#include "briefhold.h"
#include "datafolder.h"
#include "testmain.h"

#include <QFile>
#include <QMutexLocker>

#include <cmath>
#include <thread>

namespace {

// Writes frames of a ramp (left i, right -i) as a 32-bit float WAV file at the rate.
void writeRamp(const QString& path, int32_t frames, int rate)
{
    // A failed QVERIFY in a helper returns from the helper only: the test is marked as failed, but
    // its caller runs on with the file missing or incomplete.
    AudioBuffer buffer;
    QVERIFY(allocateStereoBuffer(buffer, frames));
    for (int32_t i = 0; i < frames; ++i) {
        buffer.channels[0][i] = float(i);
        buffer.channels[1][i] = -float(i);
    }
    // 32-bit float holds whole numbers exactly up to 2^24, so the frame numbers used here survive
    // the file without rounding and can be compared directly after loading.
    QVERIFY(WaveIO(buffer).saveWave(path.toStdString(), rate, 32, WaveIO::formatFloat));
    freeStereoBuffer(buffer);
}

// The sample rate field of a WAV file written by writeRamp.
void patchSampleRate(const QString& path, uint32_t rate)
{
    QFile file(path);
    // ReadWrite keeps the file's other bytes, where WriteOnly alone would truncate it. Offset 24
    // is the rate field only while the fmt chunk comes first after the 12-byte RIFF header, as in
    // a plain 44-byte header.
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.seek(24);
    file.write(reinterpret_cast<const char*>(&rate), 4);
}

void writeNote(const QString& path, float on, float off)
{
    // Status 144 is a note-on and 128 a note-off on the first MIDI channel; both carry key 62 so
    // that they can be paired after reading. The events stay the helper's own and are deleted
    // after writing.
    std::vector<MidiEvent*> events{ModelFixture::noteEvent(144, 62, on), ModelFixture::noteEvent(128, 62, off)};
    double offset = 0.0;
    QVERIFY(MidiFile(events).write(path.toStdString(), 1.0, offset, 120.0, 4, 4, false));
    for (MidiEvent* event : events)
        delete event;
}

// A 16-bit PCM WAV file with the header fields as given (damaged ones too).
QByteArray pcm16Wav(int channels, uint32_t rate, int bits, const std::vector<int16_t>& samples)
{
    QByteArray data;
    for (int16_t sample : samples)
        data += littleEndian16(sample);
    // The frame size follows the given header fields, not the data, which is 16-bit in any case: 0
    // channels or 0 bits give a frame size of 0, the kind of header a reader must refuse before
    // dividing by it.
    const int frameBytes = channels * bits / 8;
    // The RIFF size counts everything after its own first 8 bytes: the 36 remaining header bytes
    // plus the data.
    return "RIFF" + littleEndian32(uint32_t(36 + data.size())) + "WAVEfmt " + littleEndian32(16) + littleEndian16(1)
           + littleEndian16(channels) + littleEndian32(rate) + littleEndian32(rate * uint32_t(frameBytes))
           + littleEndian16(frameBytes) + littleEndian16(bits) + "data" + littleEndian32(uint32_t(data.size())) + data;
}

// The song document path a save sets, in a folder of the test's own, which is also the
// data folder (bare names and "./Tracks" count from there).
struct SavedSong {
    // folder is declared before dataFolder, so it exists when its path is handed over and is
    // removed only after dataFolder is gone. Swapping the two members would read the path of an
    // unconstructed folder.
    explicit SavedSong(ModelFixture& fixture)
        : dataFolder(folder.path())
    {
        // Only the path is set and no document is written; the loops' files go to the folder of
        // the same name without the suffix, here Song.
        fixture.song.songFilename = folder.filePath("Song.xml");
    }
    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    DataFolder dataFolder;
};

// A record loop "Riff" from bar 1 to 2 whose Records folder holds, under its id, a ramp
// of the frames at 48000 Hz and a note from bar 1.25 to 1.5.
Loop* addLoopWithDataFiles(ModelFixture& fixture, const SavedSong& saved, const QString& id, int32_t frames)
{
    // The folder must exist before the files are written. The returned loop itself is still empty,
    // as nothing reads the files until a test calls loadData.
    QDir().mkpath(saved.path("Song/Records"));
    writeRamp(saved.path("Song/Records/" + id + ".wav"), frames, 48000);
    writeNote(saved.path("Song/Records/" + id + ".mid"), 1.25f, 1.5f);
    return fixture.addChain("Keys")->track->addLoop("Riff", id, 1.0, 2.0, Loop::recordLoop, addedByTheView);
}

// Keeps the list's order instead of sorting, so a comparison checks the sequence of the events
// along with their positions.
QList<float> bars(const std::vector<MidiEvent*>& events)
{
    QList<float> result;
    for (const MidiEvent* event : events)
        result.append(event->bar);
    return result;
}

} // namespace

// Every test builds its own ModelFixture, but the driver state and the message log are global. A
// test that counts messages through messageLog() therefore empties the log just before the call it
// checks.
class TestLoopData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The best take is looked up in the Best_Take folder beside the project file, under the record
    // loop's id. It becomes a loop of its own with that same id, and the record loop stays without
    // audio.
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
        // With useBestTake set, the link to the record loop resolves to its take.
        QCOMPARE(play->linkedRecordLoop(), take);
    }

    // One bar at 120 BPM is two seconds at either rate; the ramp's values are the file's
    // frame numbers, so a frame of the loop shows where it was taken from.
    void audioOfAnotherRateIsResampled_data()
    {
        QTest::addColumn<double>("engineRate");
        QTest::addColumn<int>("fileRate");
        QTest::addColumn<int>("frame");
        // Output frame 480 at 48000 Hz is 10 ms into the file, which is file frame 441 at 44100
        // Hz; the second row is the same moment the other way round.
        QTest::newRow("44100 Hz file, 48000 Hz engine") << 48000.0 << 44100 << 480;
        QTest::newRow("48000 Hz file, 44100 Hz engine") << 44100.0 << 48000 << 441;
    }
    void audioOfAnotherRateIsResampled()
    {
        QFETCH(double, engineRate);
        QFETCH(int, fileRate);
        QFETCH(int, frame);
        ModelFixture fixture;
        // The engine rate is changed before the tempo is set and the loop is added, because the
        // expected length of 2 * engineRate frames depends on both.
        asioDriverState.sampleRate = engineRate;
        fixture.song.setTempo(120.0);
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("Song/Records");
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "riff-id", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        writeRamp(folder.filePath("Song/Records/riff-id.wav"), 2 * fileRate, fileRate);
        loop->loadData(folder.filePath("Song.xml"), "Records", {.lockEngine = true, .reportErrors = true});
        QVERIFY(loop->hasAudio);
        QCOMPARE(loop->bufs.numSamples, int32_t(2 * engineRate));
        QCOMPARE(loop->bufs.channels[0][frame], float(frame * fileRate / engineRate));
        QCOMPARE(loop->bufs.channels[1][frame], -float(frame * fileRate / engineRate));
    }

    // Locked content stays unless the load is forced; a loop that loads nothing at all is
    // reported.
    void lockedContentIsLoadedOnlyWhenForced_data()
    {
        QTest::addColumn<int>("lockBits");
        QTest::addColumn<bool>("force");
        QTest::addColumn<float>("sample");
        QTest::addColumn<QList<float>>("eventBars");
        QTest::addColumn<bool>("reported");
        // The file's and the loop's own events lie at different bars, and the loop's own samples
        // are 0.5 where the ramp holds 100, so each column shows which source won.
        const QList<float> fromFile{1.25f, 1.5f};
        const QList<float> own{1.75f, 1.875f};
        QTest::newRow("unlocked") << 0 << false << 100.0f << fromFile << false;
        QTest::newRow("audio locked") << int(Loop::audioLocked) << false << 0.5f << fromFile << false;
        QTest::newRow("MIDI locked") << int(Loop::midiLocked) << false << 100.0f << own << false;
        // Only here does nothing at all get loaded; with a single lock the other half still comes
        // from the file, so no error is due.
        QTest::newRow("both locked") << int(Loop::audioLocked | Loop::midiLocked) << false << 0.5f << own << true;
        QTest::newRow("audio locked, forced") << int(Loop::audioLocked) << true << 100.0f << fromFile << false;
    }
    void lockedContentIsLoadedOnlyWhenForced()
    {
        QFETCH(int, lockBits);
        QFETCH(bool, force);
        QFETCH(float, sample);
        QFETCH(QList<float>, eventBars);
        QFETCH(bool, reported);
        ModelFixture fixture;
        SavedSong saved(fixture);
        Loop* loop = addLoopWithDataFiles(fixture, saved, "lock01", 96000);
        for (int c = 0; c < 2; ++c)
            std::fill_n(loop->bufs.channels[c], loop->bufs.numSamples, 0.5f);
        loop->hasAudio = true;
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, 1.75f));
        loop->appendMidiEvent(ModelFixture::noteEvent(128, 60, 1.875f));
        loop->setLockedState(lockBits, {});
        loop->loadData(fixture.song.songFilename, "Records",
                       {.lockEngine = true, .force = force, .reportErrors = true});
        QVERIFY(loop->hasAudio);
        QCOMPARE(loop->bufs.channels[0][100], sample);
        QCOMPARE(bars(loop->midiEvents), eventBars);
        QCOMPARE(fixture.logReader.take().filter("Unable to load audio or MIDI data for loop \"Riff\"").size(),
                 reported ? 1 : 0);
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
        // The buffer keeps the size of its one bar: 2 s at 48000 Hz.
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
        // Neither Song/Records nor a file in it exists. Comparing the whole list proves that one
        // problem gives exactly one message.
        loop->loadData(folder.filePath("Song.xml"), "Records", {.lockEngine = true, .reportErrors = true});
        QCOMPARE(messageLog().takeAll(),
                 QStringList{"ERROR: Unable to load audio or MIDI data for loop \"Riff\" on track \"Keys\""});
    }

    void recordLoopDataIsWrittenIntoTheSongFolder()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = ModelFixture::addRampLoop(track, "Riff", 2.0, 3.0);
        // The note starts an eighth of a bar before the loop's start at bar 2. MIDI files hold no
        // negative times, so the lead is kept as midiOffsetBar: 1.875 - 2.0 = -0.125.
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 64, 1.875f));
        loop->appendMidiEvent(ModelFixture::noteEvent(128, 64, 2.5f));
        QVERIFY(loop->writeData("Records", {}));
        QCOMPARE(loop->midiOffsetBar, -0.125);

        AudioBuffer buffer;
        QVERIFY(allocateStereoBuffer(buffer, 96000));
        const FileReadResult<WavInfo> header =
            WaveIO(buffer).readHeader(saved.path("Song/Records/" + loop->loopID + ".wav").toStdString());
        QVERIFY(header.ok());
        // Format tag 3 is IEEE float; 96000 frames of two 4-byte samples are 768000 bytes.
        QCOMPARE(header.data.formatTag, uint16_t(3));
        QCOMPARE(header.data.bitsPerSample, uint16_t(32));
        QCOMPARE(header.data.sampleRate, 48000u);
        QCOMPARE(header.data.dataSize, 96000u * 8u);
        freeStereoBuffer(buffer);

        Loop* copy = track->addLoop("Copy", loop->loopID, 2.0, 3.0, Loop::recordLoop, addedByTheView);
        // The copy is pointed at the same files by id, and it needs the offset as well to put the
        // first event back to 1.875, before its own start.
        copy->loopID = loop->loopID;
        copy->midiOffsetBar = loop->midiOffsetBar;
        copy->loadData(fixture.song.songFilename, "Records", {.lockEngine = true, .reportErrors = true});
        QCOMPARE(copy->bufs.channels[0][95999], 95999.0f);
        QCOMPARE(copy->bufs.channels[1][4321], -4321.0f);
        QCOMPARE(bars(copy->midiEvents), QList<float>({1.875f, 2.5f}));
        QVERIFY(fixture.logReader.take().isEmpty());
    }

    void automationDataIsWrittenBesideTheRecords()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        Track* track = fixture.addChain("Keys")->track;
        // The cast relies on addLoop creating an AutomationLoop for the type automationLoop; with
        // another type it would be undefined behaviour.
        auto* loop = static_cast<AutomationLoop*>(
            track->addLoop("Sweep", "sweep01", 1.0, 2.0, Loop::automationLoop, addedByTheView));
        loop->addCurve("Volume", ModelFixture::chainTarget("DataKeys", 0))->setPoint(0.5, 0.25);
        QVERIFY(loop->writeData("Records", {}));
        // The curves go into an XML file named after the loop's id, and no WAV file appears beside
        // it.
        QVERIFY(QFile::exists(saved.path("Song/Records/sweep01.xml")));
        QVERIFY(!QFile::exists(saved.path("Song/Records/sweep01.wav")));
    }

    // A loop without content leaves no file of an earlier save behind.
    void emptyLoopDeletesItsStaleFiles()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        Loop* loop = addLoopWithDataFiles(fixture, saved, "riff01", 100);
        // Writing a loop without audio and events removes both files, since they would otherwise
        // come back at the next load. The repeated call finds nothing to delete and must still
        // succeed.
        QVERIFY(loop->writeData("Records", {}));
        QVERIFY(!QFile::exists(saved.path("Song/Records/riff01.wav")));
        QVERIFY(!QFile::exists(saved.path("Song/Records/riff01.mid")));
        QVERIFY(loop->writeData("Records", {}));
    }

    void neverSavedSongWritesBareNames()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        // SavedSong has set a path, so it is cleared again; the data folder still points to the
        // temporary directory, and there the bare names end up.
        fixture.song.songFilename.clear();
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Keys")->track, "Riff", 1.0, 2.0);
        QVERIFY(loop->writeData("Records", {}));
        QVERIFY(QFile::exists(saved.path(loop->loopID + ".wav")));
        QVERIFY(!QDir(saved.path("Records")).exists());
    }

    // A chain shared as a track keeps its loops' data beside its own document, under the
    // name it is shared with, for every song that uses it.
    void sharedTrackKeepsItsDataUnderTracks()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        FxChain* chain = fixture.addChain("Bass");
        chain->isShared = chain->sharedAsTrack = true;
        chain->sharedName = "Low End";
        Loop* loop = ModelFixture::addRampLoop(chain->track, "Riff", 1.0, 2.0);
        // The option sends the data to Tracks, under the shared name and not the song's: no Song
        // folder may appear.
        QVERIFY(loop->writeData("Records", {.sharedAsTrack = true}));
        QVERIFY(QFile::exists(saved.path("Tracks/Low End/Records/" + loop->loopID + ".wav")));
        QVERIFY(!QDir(saved.path("Song")).exists());

        Loop* copy = chain->track->addLoop("Copy", "other", 3.0, 4.0, Loop::recordLoop, addedByTheView);
        // The id decides which file is read, so the copy takes the id of the saved loop. Loading
        // goes through the track, whose chain carries the shared name.
        copy->loopID = loop->loopID;
        chain->track->loadLoopData(fixture.song.songFilename, copy, "Records", {.lockEngine = true});
        QVERIFY(copy->hasAudio);
        QCOMPARE(copy->bufs.channels[0][777], 777.0f);
    }

    void sharedNameThatLeavesTracksIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        // The name becomes a folder below Tracks: ".." and "../../Songs" would climb out of it,
        // and an empty one would put Records directly into Tracks.
        QTest::newRow("parent") << "..";
        QTest::newRow("path") << "../../Songs";
        QTest::newRow("empty") << "";
    }
    void sharedNameThatLeavesTracksIsRefused()
    {
        QFETCH(QString, name);
        ModelFixture fixture;
        SavedSong saved(fixture);
        FxChain* chain = fixture.addChain("Bass");
        chain->isShared = chain->sharedAsTrack = true;
        chain->sharedName = name;
        Loop* loop = ModelFixture::addRampLoop(chain->track, "Riff", 1.0, 2.0);
        QVERIFY(!loop->writeData("Records", {.sharedAsTrack = true}));
        QCOMPARE(fixture.logReader.take().filter("cannot name a file").size(), 1);
        // Loading under a refused name must not clear the loop: the ramp is still there
        // afterwards.
        chain->track->loadLoopData(fixture.song.songFilename, loop, "Records", {.lockEngine = true});
        QVERIFY(loop->hasAudio);
        QCOMPARE(loop->bufs.channels[0][10], 10.0f);
    }

    void monoFileFillsBothChannels()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        QDir().mkpath(saved.path("Song/Records"));
        // 16-bit samples are scaled by 1/32768: 16384 becomes 0.5 and -8192 becomes -0.25. Frames
        // beyond the three in the file are silent.
        QVERIFY(writeBytes(saved.path("Song/Records/mono01.wav"), pcm16Wav(1, 48000, 16, {16384, -8192, 32767})));
        Loop* loop =
            fixture.addChain("Keys")->track->addLoop("Mono", "mono01", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        loop->loadData(fixture.song.songFilename, "Records", {.lockEngine = true, .reportErrors = true});
        QVERIFY(loop->hasAudio);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(loop->bufs.channels[1][i], loop->bufs.channels[0][i]);
        QCOMPARE(loop->bufs.channels[0][0], 0.5f);
        QCOMPARE(loop->bufs.channels[1][1], -0.25f);
        QCOMPARE(loop->bufs.channels[0][3], 0.0f);
    }

    // Two seconds at 120 BPM in 4/4 are one bar; the 44100 Hz samples end up at 48000 Hz.
    void loadWavFileTakesTheFilesDuration()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        std::vector<int16_t> samples(2 * 88200, 0);
        // Samples are interleaved, so index 2 * 44100 is the left sample of frame 44100, exactly 1
        // s in. After resampling it has to sit at frame 48000.
        samples[2 * 44100] = 16384;
        QVERIFY(writeBytes(saved.path("two.wav"), pcm16Wav(2, 44100, 16, samples)));
        Loop* loop =
            fixture.addChain("Keys")->track->addLoop("Take", "take01", 1.0, 5.0, Loop::recordLoop, addedByTheView);
        QVERIFY(loop->loadWavFile(saved.path("two.wav"), true));
        QCOMPARE(loop->loopEnd, 2.0);
        QCOMPARE(loop->bufs.numSamples, 96000);
        QVERIFY(loop->hasAudio);
        QCOMPARE(loop->bufs.channels[0][48000], 0.5f);
    }

    // A 444-byte file whose header declares 352 MB of samples: the loop lasts as long as
    // the 100 frames the file holds (once it became a 999-bar loop of 1.5 GB).
    void loadWavFileSizesTheLoopFromTheSamplesTheFileHolds()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        // 200 samples are 100 stereo frames, or 400 bytes after a 44-byte header. Bytes 40 to 43
        // hold the data size, which is overwritten with the false claim.
        QByteArray file = pcm16Wav(2, 44100, 16, std::vector<int16_t>(200, 1000));
        QCOMPARE(file.size(), 444);
        file.replace(40, 4, littleEndian32(352000000));
        QVERIFY(writeBytes(saved.path("claims.wav"), file));
        Loop* loop =
            fixture.addChain("Keys")->track->addLoop("Take", "take01", 1.0, 5.0, Loop::recordLoop, addedByTheView);
        QVERIFY(loop->loadWavFile(saved.path("claims.wav"), true));
        // 100 frames at 44100 Hz, at 120 BPM in 4/4.
        QCOMPARE(float(loop->loopEnd), float(1.0 + 100.0 / 44100.0 * 120.0 / 240.0));
        // 100 frames at 44100 Hz are about 109 at 48000 Hz; the limit of 200 leaves room for
        // rounding yet catches a loop sized from the header.
        QVERIFY2(loop->bufs.numSamples < 200, qPrintable(QString::number(loop->bufs.numSamples)));
        QVERIFY(loop->hasAudio);
    }

    // A file whose samples last longer than a loop may is refused; the loop keeps its
    // bounds (once the refused span went unnoticed and the samples were loaded anyway).
    void loadWavFileRefusesASpanLongerThanALoop()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        // 70 s at 1015 BPM, one beat to the bar: about 1184 bars.
        fixture.song.setNumerator(1);
        fixture.song.setTempo(1015.0);
        // A rate of 1000 Hz makes 70 s out of only 140000 bytes of samples; the rate itself is
        // accepted, as the log names the span.
        QVERIFY(writeBytes(saved.path("long.wav"), pcm16Wav(1, 1000, 16, std::vector<int16_t>(70000, 1000))));
        Loop* loop =
            fixture.addChain("Keys")->track->addLoop("Take", "take01", 1.0, 5.0, Loop::recordLoop, addedByTheView);
        QVERIFY(!loop->loadWavFile(saved.path("long.wav"), true));
        QCOMPARE(loop->loopEnd, 5.0);
        QVERIFY(!loop->hasAudio);
        const QStringList lines = fixture.logReader.take();
        QCOMPARE(lines.filter("more than a loop may").size(), 1);
    }

    void loadWavFileRefusesDamagedHeaders_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<uint32_t>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("fault");
        // Each row spoils one field and names the words the log has to contain, so a refusal for
        // another reason fails the test. Three channels are a valid header, but a loop holds two.
        QTest::newRow("no channels") << 0 << 44100u << 16 << "has 0 channels";
        QTest::newRow("no bits") << 2 << 44100u << 0 << "has 0 bits per sample";
        QTest::newRow("no rate") << 2 << 0u << 16 << "has the sample rate 0 Hz";
        QTest::newRow("three channels") << 3 << 44100u << 16 << "has 3 channels";
    }
    void loadWavFileRefusesDamagedHeaders()
    {
        QFETCH(int, channels);
        QFETCH(uint32_t, rate);
        QFETCH(int, bits);
        QFETCH(QString, fault);
        ModelFixture fixture;
        SavedSong saved(fixture);
        QVERIFY(writeBytes(saved.path("bad.wav"), pcm16Wav(channels, rate, bits, std::vector<int16_t>(600, 1000))));
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Keys")->track, "Take", 1.0, 3.0);
        QVERIFY(!loop->loadWavFile(saved.path("bad.wav"), true));
        QCOMPARE(loop->loopEnd, 3.0);
        // The refused file leaves the loop's audio as it was.
        QVERIFY(loop->hasAudio);
        QCOMPARE(loop->bufs.channels[0][5], 5.0f);
        const QStringList lines = fixture.logReader.take();
        QCOMPARE(lines.filter(fault).size(), 1);
    }

    void aWavWithoutSamplesIsRefusedAndTheLoopKeepsItsAudio_data()
    {
        QTest::addColumn<bool>("fromStretchCache");
        QTest::newRow("loaded (a metronome click)") << false;
        QTest::newRow("a rendering of the stretch cache") << true;
    }

    // A WAV file of no samples would make a loop of no bars, which no song keeps: it is
    // refused and named in the log, and the loop keeps its audio (a stretch then renders
    // it anew instead).
    void aWavWithoutSamplesIsRefusedAndTheLoopKeepsItsAudio()
    {
        QFETCH(bool, fromStretchCache);
        ModelFixture fixture;
        SavedSong saved(fixture);
        const QString empty = saved.path("empty.wav");
        QVERIFY(writeBytes(empty, pcm16Wav(2, 48000, 16, {})));
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Keys")->track, "Click", 1.0, 2.0);
        const int32_t frames = loop->bufs.numSamples;
        if (fromStretchCache) {
            // The cache entry claims a finished rendering for 60 BPM, so timeStretch tries the
            // empty file first, reports it and then renders from the loop's own audio; the loop
            // keeps its bars.
            loop->stretchCache.emplace_back(60.0f, empty);
            loop->timeStretch(120.0f, 60.0f, true);
            QCOMPARE(loop->loopEnd, 2.0);
            QVERIFY(loop->bufs.numSamples > 0);
        } else {
            QVERIFY(!loop->loadWavFile(empty, true));
            QCOMPARE(loop->loopEnd, 2.0);
            QCOMPARE(loop->bufs.numSamples, frames);
            QCOMPARE(loop->bufs.channels[0][frames - 1], float(frames - 1));
        }
        QVERIFY(loop->hasAudio);
        QCOMPARE(fixture.logReader.take().filter("holds no samples and was not loaded").size(), 1);
    }

    // The writer sorts what it writes: a copy, not the list the engine plays from.
    void writingLeavesTheLoopsEventsAsTheyAre()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        Loop* loop =
            fixture.addChain("Keys")->track->addLoop("Riff", "riff01", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        MidiEvent* late = ModelFixture::noteEvent(144, 60, 1.75f);
        MidiEvent* early = ModelFixture::noteEvent(144, 62, 1.25f);
        // Appended out of order on purpose. The comparison below is of pointers, so it notices
        // both a reordered list and replaced events.
        loop->appendMidiEvent(late);
        loop->appendMidiEvent(early);
        QVERIFY(loop->writeData("Records", {}));
        const std::vector<MidiEvent*> unchanged{late, early};
        QCOMPARE(loop->midiEvents, unchanged);
        std::vector<MidiEvent*> read;
        QVERIFY(MidiFile(read).read(saved.path("Song/Records/riff01.mid").toStdString(), 1.0, 4, 4, 0.0, 120.0).ok());
        QCOMPARE(bars(read), QList<float>({1.25f, 1.75f}));
        // read passes the new events to the vector as raw pointers, which the test has to delete.
        for (MidiEvent* event : read)
            delete event;
    }

    // The MIDI thread records into the loop while it is saved: the file holds the events as
    // they were at one moment, in order, however far the recording has gone.
    void savingWhileRecordingWritesOneMomentsEvents()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        Loop* loop =
            fixture.addChain("Keys")->track->addLoop("Riff", "rec01", 1.0, 9.0, Loop::recordLoop, addedByTheView);
        fixture.song.recording = true; // the MIDI thread records only then
        // 125 ticks apart: every position is exact in the file and in single precision.
        const auto barOf = [](int k) { return 1.0f + float(k) / 1024.0f; };
        constexpr int before = 1000;
        constexpr int during = 4000;
        // These events exist before the save begins, which gives the lower bound for the number in
        // the file.
        for (int k = 0; k < before; ++k)
            loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, barOf(k)));
        std::thread recorder([&] {
            for (int k = before; k < before + during; ++k) {
                // The lock is taken anew for each event, so the save on the main thread can slip
                // in between any two of them.
                QMutexLocker lock(&engineMutex);
                loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, barOf(k)));
            }
        });
        const bool written = loop->writeData("Records", {});
        // The thread is joined before the first check: a failed QVERIFY returns, and destroying a
        // joinable std::thread ends the program.
        recorder.join();
        QVERIFY(written);
        QCOMPARE(loop->midiEvents.size(), size_t(before + during));
        std::vector<MidiEvent*> read;
        QVERIFY(MidiFile(read).read(saved.path("Song/Records/rec01.mid").toStdString(), 1.0, 4, 4, 0.0, 120.0).ok());
        const QList<float> readBars = bars(read);
        for (MidiEvent* event : read)
            delete event;
        QVERIFY(readBars.size() >= before && readBars.size() <= before + during);
        // Every event must match its index, so the file holds an unbroken run from the first
        // event; a list changed while it was copied would show a gap, a repeat or a swap here.
        for (int k = 0; k < readBars.size(); ++k)
            QCOMPARE(readBars[k], barOf(k));
    }

    // The many events of a stopped song's loop are copied for its file with no lock held:
    // no hold of engineMutex is long, and the file holds every event in order.
    void manyEventsAreWrittenAfterShortHolds()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        Loop* loop =
            fixture.addChain("Keys")->track->addLoop("Riff", "many01", 1.0, 33.0, Loop::recordLoop, addedByTheView);
        // 30000 events at 1024 to the bar take about 29.3 bars and so end near bar 30.3, inside
        // the loop.
        const auto barOf = [](int k) { return 1.0f + float(k) / 1024.0f; };
        constexpr int count = 30000;
        for (int k = 0; k < count; ++k)
            loop->appendMidiEvent(ModelFixture::noteEvent(144, 60 + k % 12, barOf(k)));
        {
            // The probe has a scope of its own, so it watches engineMutex during the save and not
            // while the file is read back.
            LockHoldProbe probe(engineMutex);
            QVERIFY(loop->writeData("Records", {}));
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        std::vector<MidiEvent*> read;
        QVERIFY(MidiFile(read).read(saved.path("Song/Records/many01.mid").toStdString(), 1.0, 4, 4, 0.0, 120.0).ok());
        const QList<float> readBars = bars(read);
        for (MidiEvent* event : read)
            delete event;
        QCOMPARE(readBars.size(), count);
        for (int k = 0; k < count; ++k)
            QCOMPARE(readBars[k], barOf(k));
    }

    // A loop's file of 20 000 notes is read, paired and quantized with no lock held: no
    // hold of engineMutex is long, and every note comes back paired, on the track's grid.
    void manyNotesAreReadAfterShortHolds()
    {
        constexpr int notes = 20000;
        ModelFixture fixture;
        SavedSong saved(fixture);
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "many02", 1.0, 33.0, Loop::recordLoop, addedByTheView);
        ModelFixture::addShortNotes(loop, notes);
        QVERIFY(loop->writeData("Records", {}));
        // The grid is set after saving, so the file holds the unquantized bars and the load has to
        // quantize them.
        track->setQuantizeSettings({.value = 0.25, .noteOn = true, .strength = 100.0f});
        {
            // The events are deleted under the mutex, and the scope gives it back before loadData,
            // which takes the lock itself with lockEngine.
            const QMutexLocker lock(&engineMutex);
            loop->deleteMidiEvents();
        }
        {
            LockHoldProbe probe(engineMutex);
            loop->loadData(fixture.song.songFilename, "Records", {.lockEngine = true, .reportErrors = true});
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        QCOMPARE(loop->midiEvents.size(), size_t(2 * notes));
        int paired = 0;
        for (const MidiEvent* event : loop->midiEvents) {
            if (!event->isNoteOn())
                continue;
            paired += event->partner && event->partner->partner == event ? 1 : 0;
            // Adding half a grid step before cutting off rounds to the nearest quarter bar: 1.2
            // becomes 1.325 / 0.25 = 5.3, then 5, then 1.25.
            QCOMPARE(event->quantizedBar, std::trunc((event->bar + 0.125f) / 0.25f) * 0.25f);
        }
        QCOMPARE(paired, notes);
    }

    // A file that cannot be written leaves false, a log line and the song still modified;
    // the loop's other file is written all the same.
    void failedWriteIsReported_data()
    {
        QTest::addColumn<int>("loopType");
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("alsoWritten");
        QTest::newRow("audio") << int(Loop::recordLoop) << "riff01.wav"
                               << "riff01.mid";
        QTest::newRow("MIDI") << int(Loop::recordLoop) << "riff01.mid"
                              << "riff01.wav";
        QTest::newRow("automation") << int(Loop::automationLoop) << "riff01.xml" << QString();
    }
    void failedWriteIsReported()
    {
        QFETCH(int, loopType);
        QFETCH(QString, blocked);
        QFETCH(QString, alsoWritten);
        ModelFixture fixture;
        SavedSong saved(fixture);
        // A folder with the file's name stands in its way, so opening the file for writing fails
        // whatever the access rights are.
        QDir().mkpath(saved.path("Song/Records/" + blocked));
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = nullptr;
        if (loopType == Loop::recordLoop) {
            loop = ModelFixture::addRampLoop(track, "Riff", 1.0, 2.0);
            loop->appendMidiEvent(ModelFixture::noteEvent(144, 64, 1.5f));
        } else {
            auto* automation = static_cast<AutomationLoop*>(
                track->addLoop("Sweep", "sweep01", 1.0, 2.0, Loop::automationLoop, addedByTheView));
            automation->addCurve("Volume", ModelFixture::chainTarget("BlockedKeys", 0))->setPoint(0.5, 0.25);
            loop = automation;
        }
        // Both kinds of loop get the same id, as the rows name their files riff01.
        loop->loopID = "riff01";
        fixture.song.setModified(true);
        QVERIFY(!loop->writeData("Records", {}));
        // Both flags must stay set after a failure: the data in memory is not yet on disk.
        QVERIFY(fixture.song.modified && fixture.song.modifiedSinceAutosave);
        QVERIFY(!fixture.logReader.take().filter(blocked).isEmpty());
        if (!alsoWritten.isEmpty())
            QVERIFY(QFile::exists(saved.path("Song/Records/" + alsoWritten)));
    }

    // Without a running engine the samples' rate is unknown: the previous file stays.
    void audioIsNotWrittenWithoutAnEngineRate()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Keys")->track, "Riff", 1.0, 2.0);
        loop->loopID = "riff01";
        QDir().mkpath(saved.path("Song/Records"));
        // An earlier recording of 100 frames, compared byte for byte afterwards: not even its
        // header may change.
        writeRamp(saved.path("Song/Records/riff01.wav"), 100, 48000);
        const QByteArray before = fileBytes(saved.path("Song/Records/riff01.wav"));
        asioDriverState.sampleRate = 0.0;
        const bool written = loop->writeData("Records", {});
        // The global rate is restored before the first check, because a failed QVERIFY would
        // return with the rate still at 0.
        asioDriverState.sampleRate = 48000.0;
        QVERIFY(!written);
        QCOMPARE(fileBytes(saved.path("Song/Records/riff01.wav")), before);
        QCOMPARE(fixture.logReader.take().filter("no audio engine runs").size(), 1);
    }

    void snapshotWritesAddToTheTempoFiles()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        Loop* loop = ModelFixture::addRampLoop(fixture.addChain("Keys")->track, "Riff", 1.0, 2.0);
        // An entry left from earlier audio. The snapshot write discards it and leaves one entry,
        // the file just written at the song's 120 BPM.
        loop->stretchCache.emplace_back(90.0f, "old.wav");
        QVERIFY(loop->writeData("SS_1", {.addToTempoFiles = true}));
        QCOMPARE(loop->recordedTempo, 120.0f);
        QCOMPARE(loop->stretchCache.size(), size_t(1));
        QCOMPARE(loop->stretchCache[0].first, 120.0f);
        QVERIFY(QFile::exists(loop->stretchCache[0].second));
    }

    // The events before the damage of a cut MIDI file are paired like any others.
    void damagedMidiFileKeepsItsEventsPaired()
    {
        ModelFixture fixture;
        SavedSong saved(fixture);
        QDir().mkpath(saved.path("Song/Records"));
        const QByteArray track = QByteArray::fromHex("00903c64"
                                                     "81fa00803c00"
                                                     "00ff031061");
        // The length field is taken from the track's real size, so the chunk is complete and the
        // damage lies inside its last event.
        QVERIFY(writeBytes(saved.path("Song/Records/cut01.mid"),
                           QByteArray::fromHex("4d5468640000000600010001") + char(0x7d) + char(0) + "MTrk"
                               + QByteArray::fromHex("000000") + char(track.size()) + track));
        Loop* loop =
            fixture.addChain("Keys")->track->addLoop("Cut", "cut01", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        loop->loadData(fixture.song.songFilename, "Records", {.lockEngine = true, .reportErrors = true});
        // Pairing must run even though reading stopped early; the second event lies one beat after
        // the first, at 1.25 in 4/4.
        QCOMPARE(loop->midiEvents.size(), size_t(2));
        QCOMPARE(loop->midiEvents[0]->partner, loop->midiEvents[1]);
        QCOMPARE(loop->midiEvents[1]->bar, 1.25f);
        // The file was there: the loop counts as loaded, and only the damage is reported.
        const QStringList lines = fixture.logReader.take();
        QCOMPARE(lines.filter("ends inside an event").size(), 1);
        QVERIFY(lines.filter("Unable to load").isEmpty());
    }

    void stretchTakesACachedRendering()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "riff-id", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        const QString rendering = folder.filePath("riff-100.wav");
        // One bar lasts 2.4 s at 100 BPM, which is 115200 frames.
        writeRamp(rendering, 115200, 48000);
        loop->stretchCache.emplace_back(100.0f, rendering);
        fixture.song.setTempo(100.0);
        loop->timeStretch(120.0f, 100.0f, true);
        QVERIFY(loop->hasAudio);
        QCOMPARE(loop->bufs.numSamples, int32_t(115200));
        QVERIFY(std::fabs(loop->loopEnd - 2.0) < 1e-6);
        // The ramp's last value proves that the cached file was loaded and not rendered anew.
        // lastStretchTempo is -1 here, while a stretch that renders sets it to the target tempo.
        QCOMPARE(loop->bufs.channels[1][115199], -115199.0f);
        QCOMPARE(loop->lastStretchTempo, -1.0f);
    }
};

CADENZIO_TEST_MAIN(TestLoopData)
#include "tst_loopdata.moc"
