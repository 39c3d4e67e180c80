/*
 * Exports tracks built in memory to a temporary folder and checks the outcome by reading the files
 * back or by testing that they exist. A test adds loops and events to a track of a ModelFixture
 * song and calls exportRawData or exportMidiQuantized; the events read back become short text
 * lines that are compared as a list. Both exports take the .mid name from the chain, so the second
 * one in a folder replaces the first. Positions are in bars, and a bar is 96 000 frames in the
 * audio checks.
 */
#include "files/midifile.h"
#include "files/waveio.h"
#include "model/modelfixture.h"

#include "testmain.h"

#include <QFileInfo>

namespace {

struct ReadBack {
    // The reader leaves its events in the vector and they are deleted here, so a pointer taken
    // from events ends with the ReadBack.
    ~ReadBack()
    {
        for (MidiEvent* event : events)
            delete event;
    }
    std::vector<MidiEvent*> events;
};

// The MIDI file of the export, read back at the song's bars.
void readMidi(const QString& path, ReadBack& into)
{
    MidiFile file(into.events);
    // QVERIFY returns from this helper only: after a failed read the calling test goes on with
    // whatever events holds.
    QVERIFY(file.read(path.toStdString(), 1.0, 4, 4, 0.0, 120.0).ok());
}

QStringList describe(const std::vector<MidiEvent*>& events)
{
    QStringList lines;
    for (const MidiEvent* event : events)
        lines << QStringLiteral("%1 %2 %3 %4").arg(event->status).arg(event->note).arg(event->velocity).arg(event->bar);
    return lines;
}

} // namespace

class TestTrackExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void midiAndAudioReadBackEqual()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        Track* track = fixture.addChain("Keys")->track;
        Loop* record = ModelFixture::addRampLoop(track, "Riff", 2.0, 3.0);
        record->appendMidiEvent(ModelFixture::noteEvent(144, 60, 2.25f));
        record->appendMidiEvent(ModelFixture::noteEvent(128, 60, 2.5f));
        record->rebuildNotePairs();
        record->midiEvents[1]->velocity = 0.0f;
        // The play loop lasts two bars and its source one, so the source plays twice: the note at
        // 2.25 comes at 5.25 and again at 6.25.
        Loop* play = track->addLoop("", "p", 5.0, 7.0, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        fixture.song.setModified(false);

        QVERIFY(track->exportRawData(folder.path()));
        QVERIFY(!fixture.song.modified);

        ReadBack midi;
        readMidi(folder.filePath("Keys.mid"), midi);
        QCOMPARE(describe(midi.events), (QStringList{"144 60 90 2.25", "128 60 0 2.5", "144 60 90 5.25", "128 60 0 5.5",
                                                     "144 60 90 6.25", "128 60 0 6.5"}));

        AudioBuffer audio;
        // The file runs from the first loop's start at bar 2 to the last loop's end at bar 7, five
        // bars; ten frames are spare.
        QVERIFY(allocateStereoBuffer(audio, 5 * 96000 + 10));
        WaveIO wave(audio);
        const FileReadResult<WavInfo> header = wave.readHeader(folder.filePath("Keys.wav").toStdString());
        QVERIFY(header.ok());
        const WavInfo& info = header.data;
        QCOMPARE(info.sampleRate, uint32_t(48000));
        // Eight bytes a frame: two channels of four bytes each.
        QCOMPARE(info.dataSize, uint32_t(5 * 96000 * 8));
        QVERIFY(wave.loadWave(folder.filePath("Keys.wav").toStdString()).ok());
        // Bar 0 of the file is the source, bar 1 lies in the silent gap, bars 3 and 4 are the two
        // passes of the play loop. Frames 0 and 95999 would show a seam that is off by one.
        for (int32_t i : {0, 1, 4321, 95999}) {
            QCOMPARE(audio.channels[0][i], float(i));
            QCOMPARE(audio.channels[1][i], -float(i));
            QCOMPARE(audio.channels[0][96000 + i], 0.0f);
            QCOMPARE(audio.channels[0][3 * 96000 + i], float(i));
            QCOMPARE(audio.channels[1][4 * 96000 + i], -float(i));
        }
        freeStereoBuffer(audio);
    }

    void noteOpenAtTheLoopEndIsClosedThere()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        Track* track = fixture.addChain("Lead")->track;
        Loop* loop = track->addLoop("Solo", "s", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        // No note-off follows, so the export has to add one at the loop's end, bar 2, with
        // velocity 0.
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 64, 1.75f));
        QVERIFY(track->exportMidiQuantized(folder.path()));
        ReadBack midi;
        readMidi(folder.filePath("Lead.mid"), midi);
        QCOMPARE(describe(midi.events), (QStringList{"144 64 90 1.75", "128 64 0 2"}));
    }

    void quantizedExportPlaysTheGrid()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "r", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, 1.27f));
        loop->appendMidiEvent(ModelFixture::noteEvent(128, 60, 1.49f));
        loop->rebuildNotePairs();
        // Half strength goes half the way to the grid: 1.27 is nearest to 1.25 and comes out at
        // 1.26.
        track->setQuantizeSettings({.value = 0.25, .noteOn = true, .noteOff = false, .strength = 50.0f});
        QVERIFY(track->exportMidiQuantized(folder.path()));
        ReadBack quantized;
        readMidi(folder.filePath("Keys.mid"), quantized);
        QCOMPARE(quantized.events.size(), size_t(2));
        QVERIFY(std::fabs(quantized.events[0]->bar - 1.26f) < 1e-4f);
        // The raw export still finds 1.27, so quantizing has left the event's own bar alone.
        QVERIFY(track->exportRawData(folder.path()));
        ReadBack raw;
        readMidi(folder.filePath("Keys.mid"), raw);
        QVERIFY(std::fabs(raw.events[0]->bar - 1.27f) < 1e-4f);
    }

    void trackWithoutLoops()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        Track* track = fixture.addChain("Empty")->track;
        // Having nothing to write is a success for the MIDI export, but the raw export returns
        // false.
        QVERIFY(track->exportMidiQuantized(folder.path()));
        QVERIFY(!QFileInfo::exists(folder.filePath("Empty.mid")));
        QVERIFY(!track->exportRawData(folder.path()));
        QVERIFY(!QFileInfo::exists(folder.filePath("Empty.wav")));
    }

    // A play loop whose record loop has no length would divide by zero: it is left out.
    void playLoopOfAnEmptySourceIsSkipped()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        Track* track = fixture.addChain("Keys")->track;
        Loop* empty = ModelFixture::addRampLoop(track, "Empty", 1.0, 2.0);
        empty->appendMidiEvent(ModelFixture::noteEvent(144, 60, 1.5f));
        empty->setStartEnd(1.0, 1.0, {.resize = true, .lockEngine = true});
        QCOMPARE(empty->lengthBars, 0.0);
        Loop* play = track->addLoop("", "p", 3.0, 4.0, Loop::playLoop, addedByTheView);
        play->setRecordLink(empty);
        QVERIFY(track->exportRawData(folder.path()));
        QVERIFY(QFileInfo::exists(folder.filePath("Keys.wav")));
    }

    void chainNameCannotLeaveTheFolder()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        QDir(folder.path()).mkdir("inner");
        Track* track = fixture.addChain("../Out/side")->track;
        track->addLoop("Riff", "r", 1.0, 2.0, Loop::recordLoop, addedByTheView)
            ->appendMidiEvent(ModelFixture::noteEvent(144, 60, 1.5f));
        // The slashes become underscores, so the name stays a single file name inside inner
        // instead of a path that climbs to its parent.
        QVERIFY(track->exportMidiQuantized(folder.filePath("inner")));
        QVERIFY(QFileInfo::exists(folder.filePath("inner/.._Out_side.mid")));
    }
};

CADENZIO_TEST_MAIN(TestTrackExport)
#include "tst_trackexport.moc"
