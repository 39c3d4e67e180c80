/*
 * Checks the comparison of a produced song with its reference, using files generated on the spot.
 * The helpers write WAV files of constant level, short MIDI files and minimal song documents into
 * one temporary folder, and the tests hand those paths to SongComparer. A test then checks the
 * returned number of errors and, where it matters, the error sums, the log text or the picture
 * written. The tests share the folder, so each uses file names of its own.
 */
#include "app/messagelog.h"
#include "files/midifile.h"
#include "files/waveio.h"
#include "model/audiobuffer.h"
#include "model/midievent.h"
#include "model/songcomparer.h"

#include "logreader.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

// Writes a stereo float WAV of frames samples of value level.
void writeWave(const QString& path, int32_t frames, float level)
{
    AudioBuffer buffer;
    // A failed QVERIFY returns from this helper only: the failure is recorded, but the calling
    // test carries on with its next line.
    QVERIFY(allocateStereoBuffer(buffer, frames));
    for (int32_t i = 0; i < frames; ++i)
        buffer.channels[0][i] = buffer.channels[1][i] = level;
    // 32-bit float stereo takes 8 bytes a frame, so 4800 frames make 38400 bytes of sample data.
    QVERIFY(WaveIO(buffer).saveWave(path.toStdString(), 48000, 32, WaveIO::formatFloat));
    freeStereoBuffer(buffer);
}

// Writes note-ons only, a quarter bar and a semitone apart: three notes are 60, 61 and 62 at bars
// 1.0, 1.25 and 1.5. The events belong to this function, which deletes them once the file is
// written.
void writeMidi(const QString& path, int notes)
{
    std::vector<MidiEvent*> events;
    for (int i = 0; i < notes; ++i) {
        auto* event = new MidiEvent;
        event->status = 0x90;
        event->note = 60 + i;
        event->velocity = 90.0f;
        event->bar = 1.0f + 0.25f * float(i);
        events.push_back(event);
    }
    double offset = 0.0;
    QVERIFY(MidiFile(events).write(path.toStdString(), 1.0, offset, 120.0, 4, 4, false));
    for (MidiEvent* event : events)
        delete event;
}

// A song document with one record loop per start, as the program writes it, with a WAV
// and a MIDI file per loop in its "Records" folder.
void writeSong(const QString& folder, const QString& name, const QString& tempo, const QStringList& starts,
               int32_t frames = 4800, float level = 0.5f, int notes = 2)
{
    // Creates the song's folder and "Records" in one go; the WAV and MIDI files written below need
    // it to exist.
    QDir(folder).mkpath(name + "/Records");
    QFile file(folder + "/" + name + ".xml");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Tempo and starts are passed as text, so they reach the document digit for digit and a test
    // can set a difference in the last decimal.
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio version=\"3.10.2\" type=\"Project\">\n"
                      "\t<ProjectInfo Name=\"x\" numChains=\"1\" tempo=\""
                      + tempo.toLatin1()
                      + "\">\n"
                        "\t\t<ChainInfo Name=\"Drums\">\n\t\t\t<trackRecordNPlayLoops>\n";
    for (int i = 0; i < starts.size(); ++i) {
        // The id is also the file name: the second loop is L1 with id 0c1, stored as 0c1.wav and
        // 0c1.mid.
        const QByteArray id = "0c" + QByteArray::number(i);
        text += "\t\t\t\t<Loop loopName=\"L" + QByteArray::number(i) + "\" loopID=\"" + id
                + "\" loopType=\"3\" loopStart=\"" + starts[i].toLatin1() + "\" loopEnd=\"9.000000\"/>\n";
        writeWave(folder + "/" + name + "/Records/" + id + ".wav", frames, level);
        writeMidi(folder + "/" + name + "/Records/" + id + ".mid", notes);
    }
    text += "\t\t\t</trackRecordNPlayLoops>\n\t\t</ChainInfo>\n\t</ProjectInfo>\n</Cadenzio>\n";
    file.write(text);
}

} // namespace

// The regression test's comparison: equal songs pass, and each tolerance case finds the
// differences it should and only those.
class TestSongComparer : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object and is deleted with it, so files from one slot are still
    // there in the next.
    QTemporaryDir folder;
    QString path(const QString& name) const { return folder.filePath(name); }

private Q_SLOTS:
    void equalSongsHaveNoError()
    {
        writeSong(folder.path(), "Test1", "120.000000", {"1.000000", "5.000000"});
        writeSong(folder.path(), "Ref1", "120.000000", {"1.000000", "5.000000"});
        SongComparer comparer;
        // Both results start at -1, so a comparison that never sets them fails the checks for 0.
        float total = -1.0f;
        float largest = -1.0f;
        QCOMPARE(comparer.compareSongs(path("Test1.xml"), path("Ref1.xml"), total, largest), 0);
        QCOMPARE(total, 0.0f);
        QCOMPARE(largest, 0.0f);
    }

    // Starts written 5.000000 and 5.000001 differ; so do different numbers of data files.
    void positionsAndFileCounts()
    {
        ScopedLogReader log;
        writeSong(folder.path(), "Test2", "120.000000", {"1.000000", "5.000001"});
        writeSong(folder.path(), "Ref2", "120.000000", {"1.000000", "5.000000"});
        SongComparer comparer;
        float total = 0.0f;
        float largest = 0.0f;
        QCOMPARE(comparer.compareSongs(path("Test2.xml"), path("Ref2.xml"), total, largest), 1);
        const QString lines = log.take().join('\n');
        QVERIFY(lines.contains("L1: Loop starts differ in ") && lines.contains("(5.000001 vs 5.000000)"));
        // Gives the test three MIDI files against two. The starts still differ, yet the expected
        // result stays 1.
        writeMidi(path("Test2/Records/extra.mid"), 1);
        QCOMPARE(comparer.compareSongs(path("Test2.xml"), path("Ref2.xml"), total, largest), 1);
        QVERIFY(log.take().join('\n').contains("have not the same nb of audio and MIDI Files!"));
        // Different numbers of record loops end the comparison.
        writeSong(folder.path(), "Test3", "120.000000", {"1.000000"});
        // The copies bring Test3 to two WAV and two MIDI files, as many as Ref2 has, so the file
        // counts agree and the comparison gets as far as the one loop against two.
        QFile::copy(path("Test3/Records/0c0.wav"), path("Test3/Records/x.wav"));
        QFile::copy(path("Test3/Records/0c0.mid"), path("Test3/Records/x.mid"));
        QCOMPARE(comparer.compareSongs(path("Test3.xml"), path("Ref2.xml"), total, largest), 1);
        QVERIFY(log.take().join('\n').contains("Nb loops differs in "));
    }

    // A test at 130 BPM holds fewer frames than its reference at 120: scaled by 130/120
    // they agree; compared unscaled they differ.
    void framesAreScaledByTheTempo()
    {
        // 12000 * 130 / 120 = 13000, so the scaled frame counts match exactly. Both files have the
        // same level, which leaves only the length to differ.
        writeWave(path("fast.wav"), 12000, 0.5f);
        writeWave(path("slow.wav"), 13000, 0.5f);
        SongComparer comparer;
        comparer.sizeThreshold = 1.0f;
        float sumError = -1.0f;
        QCOMPARE(comparer.compareAudioFiles(path("fast.wav"), path("slow.wav"), 130.0f, 120.0f, sumError), 0);
        // Unscaled, both the size and the frame count differ.
        QCOMPARE(comparer.compareAudioFiles(path("fast.wav"), path("slow.wav"), 120.0f, 120.0f, sumError), 2);
        // A missing file counts nothing.
        QCOMPARE(comparer.compareAudioFiles(path("none.wav"), path("slow.wav"), 120.0f, 120.0f, sumError), 0);
    }

    // A small level difference passes the default tolerances and fails with all at 0.
    void zeroTolerancesCountEveryDifference()
    {
        writeWave(path("a.wav"), 4800, 0.42f);
        writeWave(path("b.wav"), 4800, 0.421f);
        SongComparer comparer;
        float sumError = 0.0f;
        QCOMPARE(comparer.compareAudioFiles(path("a.wav"), path("b.wav"), 120.0f, 120.0f, sumError), 0);
        ScopedLogReader log;
        // Both files hold 4800 frames, so size and frame count agree even at tolerance 0; the
        // errors counted come from the step of 0.001 in level.
        comparer.sizeThreshold = comparer.nbSamplesThreshold = comparer.integralThreshold = 0.0f;
        comparer.minMaxThreshold = comparer.sumErrorThreshold = 0.0f;
        comparer.offlineMode = true;
        const int errors = comparer.compareAudioFiles(path("a.wav"), path("b.wav"), 120.0f, 120.0f, sumError);
        QVERIFY2(errors >= 2, qPrintable(QString::number(errors)));
        QVERIFY(log.take().join('\n').contains("*1M :  "));
    }

    void signatureCells()
    {
        SongComparer comparer;
        LevelStatistics test;
        LevelStatistics reference;
        // A difference of 0.02 in a whole row of cells must leave the sum at exactly 0: small
        // differences are dropped, not added up.
        for (int column = 0; column < LevelStatistics::columns; ++column)
            test.signature[size_t(column)][0] = 0.02f;
        float sumError = -1.0f;
        QCOMPARE(comparer.compareSignatures(test, reference, sumError), 0);
        QCOMPARE(sumError, 0.0f);
        // The 0.02 cells stay in place and still add nothing; the 100 cells of 0.5 add 5 each,
        // which makes 500.
        for (int column = 0; column < 100; ++column)
            test.signature[size_t(column)][1] = 0.5f;
        QCOMPARE(comparer.compareSignatures(test, reference, sumError), 1);
        QCOMPARE(sumError, 500.0f);
        // With a folder and a test name set, the comparison also saves its picture as
        // bitmap_cells.bmp.
        comparer.imageFolder = folder.path();
        comparer.testName = "cells";
        comparer.compareSignatures(test, reference, sumError);
        QImage picture(path("bitmap_cells.bmp"));
        QCOMPARE(picture.size(), QSize(500, 60));
        // 0.5 * 255 = 127.5 is cut to 127. Signature row 1 appears at y = 1, and its difference at
        // y = 41.
        QCOMPARE(qBlue(picture.pixel(0, 1)), 127);
        QCOMPARE(qBlue(picture.pixel(0, 41)), 127); // the difference row
        const QImage image = SongComparer::createSignatureImage(test);
        QCOMPARE(image.pixel(0, 1), qRgba(63, 63, 127, 255));
    }

    void midiEventCounts()
    {
        writeMidi(path("two.mid"), 2);
        writeMidi(path("three.mid"), 3);
        SongComparer comparer;
        QCOMPARE(comparer.compareMidiFiles(path("two.mid"), path("two.mid")), 0);
        QVERIFY(comparer.compareMidiFiles(path("two.mid"), path("three.mid")) >= 1);
        // A missing file counts as no error, as it does for audio.
        QCOMPARE(comparer.compareMidiFiles(path("two.mid"), path("none.mid")), 0);
    }
};

// The .moc include has to follow the class: a Q_OBJECT class declared in a .cpp file needs its
// generated code compiled in that same file.
CADENZIO_TEST_MAIN(TestSongComparer)
#include "tst_songcomparer.moc"
