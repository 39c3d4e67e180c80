// What every file reader refuses before looking at a file's content: a FIFO in the file's
// place (at once, never waiting for a writer) and a file beyond the size its kind may
// have. Each refusal is logged, and the result carries the same line.
#include "app/filehelpers.h"
#include "files/midifile.h"
#include "files/mp3io.h"
#include "files/waveio.h"
#include "model/midievent.h"

#include "filetestsupport.h"
#include "testmain.h"
#include "watchdog.h"

#include <sys/stat.h>

namespace {

// Runs the named reader on path and gives its error text; the XML reader, which reports a
// state instead, gives its log line's text for a file it calls damaged.
QString readWith(const QString& reader, const QString& path)
{
    const std::string file = utf8(path);
    ScopedStereoBuffer stereo(16);
    WaveIO waveIO(stereo.buffer);
    if (reader == "readHeader")
        return waveIO.readHeader(file).error;
    if (reader == "loadWave")
        return waveIO.loadWave(file).error;
    if (reader == "MidiFile::read") {
        std::vector<MidiEvent*> events;
        return MidiFile(events).read(file, 1.0, 4, 4, 0.0, 120.0).error;
    }
    if (reader == "readMp3Info")
        return readMp3Info(file).error;
    if (reader == "decodeMp3File")
        return decodeMp3File(waveIO, file).error;
    std::vector<char> buffer;
    rapidxml::xml_document<char> document;
    return readXmlFile(file, buffer, document) == XmlFileState::Damaged ? QStringLiteral("damaged") : QString();
}

} // namespace

class TestFileReaders : public QObject {
    Q_OBJECT

private:
    FileTestFixture fixture;

    QString path(const QString& name) const { return fixture.path(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fixture.start());
        QCOMPARE(mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    }
    void init() { takeLogLines(); }

    void refusedBeforeReading_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("size"); // of a file of zeros; -1: the FIFO
        QTest::addColumn<QString>("fault");
        const QString fifo = QStringLiteral("not a regular file");
        QTest::newRow("WAV header, FIFO") << "readHeader"
                                          << "WAV" << qint64(-1) << fifo;
        QTest::newRow("WAV samples, FIFO") << "loadWave"
                                           << "WAV" << qint64(-1) << fifo;
        QTest::newRow("MIDI, FIFO") << "MidiFile::read"
                                    << "MIDI" << qint64(-1) << fifo;
        QTest::newRow("MIDI, beyond 64 MiB")
            << "MidiFile::read"
            << "MIDI" << (qint64(64) << 20) + 1 << "67108865 bytes, more than the 67108864 a file of its kind may have";
        QTest::newRow("MP3 stream, FIFO") << "readMp3Info"
                                          << "MP3" << qint64(-1) << fifo;
        QTest::newRow("MP3 decoding, FIFO") << "decodeMp3File"
                                            << "MP3" << qint64(-1) << fifo;
        QTest::newRow("MP3, beyond 1 GiB") << "decodeMp3File"
                                           << "MP3" << (qint64(1) << 30) + 1
                                           << "1073741825 bytes, more than the 1073741824 a file of its kind may have";
        QTest::newRow("XML, FIFO") << "readXmlFile"
                                   << "XML" << qint64(-1) << fifo;
        QTest::newRow("XML, beyond 256 MiB") << "readXmlFile"
                                             << "XML" << (qint64(256) << 20) + 1
                                             << "268435457 bytes, more than the 268435456 a file of its kind may have";
    }
    void refusedBeforeReading()
    {
        QFETCH(QString, reader);
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(QString, fault);
        QString name = path("fifo");
        if (size >= 0) {
            // Sparse: the readers refuse it by its size, before reading a byte.
            name = path("large.bin");
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        }
        QString error;
        {
            Watchdog watchdog(std::chrono::seconds(10));
            error = readWith(reader, name);
        }
        QFile::remove(path("large.bin"));
        const QStringList lines = takeLogLines();
        QCOMPARE(lines.size(), 1);
        if (kind == "XML") {
            // The XML reader names the file without quotes and reports a state.
            QCOMPARE(error, QStringLiteral("damaged"));
            QCOMPARE(lines.first(), "ERROR: Cannot read XML file " + name + ": " + fault);
            return;
        }
        QCOMPARE(error, "Cannot read " + kind + " file \"" + name + "\": " + fault);
        QCOMPARE(lines.first(), "ERROR: " + error);
    }
};

CADENZIO_TEST_MAIN(TestFileReaders)
#include "tst_filereaders.moc"
