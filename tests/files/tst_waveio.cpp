/*
 * Checks WaveIO in both directions. For reading, WAV files are assembled byte by byte from the
 * chunk helpers, written to the fixture's folder and loaded into a buffer that is often filled
 * with 0.3 first, so that untouched frames show. For writing, saved files are checked at fixed
 * header offsets, loaded again and, where sox is installed, compared with what sox reads. The
 * level statistics are checked on buffers whose results can be worked out by hand. Log lines are
 * compared too, and init empties the log before each test.
 */
#include "files/waveio.h"

#include "filetestsupport.h"
#include "testmain.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Floats = QVector<float>;

// The tag has to have four characters, spaces included, as in "cue ". The size field counts the
// body alone.
QByteArray chunk(const char* tag, const QByteArray& body)
{
    QByteArray bytes = QByteArray(tag, 4) + littleEndian32(uint32_t(body.size())) + body;
    // RIFF chunks start at even offsets, so an odd body gets a pad byte that its size does not
    // count: 3 bytes of 8-bit samples are stored as size 3 and take up 4 bytes.
    if (body.size() % 2)
        bytes += '\0';
    return bytes;
}

QByteArray riffWave(const QByteArray& chunks)
{
    // The RIFF size leaves out the tag and the size field themselves but counts "WAVE", hence the
    // 4. A 24-byte format chunk and a 16-byte data chunk give 44.
    return "RIFF" + littleEndian32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

// A "fmt " chunk of fmtSize 16, 18 or 40 bytes (40: the extensible form naming subFormat).
QByteArray formatChunk(int tag, int channels, int bits, int fmtSize = 16, int subFormat = 1)
{
    // Bytes in one frame over all channels: 2 channels of 16 bits make 4, and 44100 frames a
    // second then make a byte rate of 176400.
    const int blockAlign = channels * bits / 8;
    QByteArray body = littleEndian16(tag) + littleEndian16(channels) + littleEndian32(44100)
                      + littleEndian32(uint32_t(44100 * blockAlign)) + littleEndian16(blockAlign)
                      + littleEndian16(bits);
    // Length of the extension that follows this field: 0 for the 18-byte form and 22 for the
    // 40-byte form.
    if (fmtSize >= 18)
        body += littleEndian16(fmtSize - 18);
    if (fmtSize >= 40) {
        // Valid bits, speaker mask and the first two bytes of the sub-format, which name the real
        // sample format. The mask 3 is front left and right, 4 is front centre.
        body += littleEndian16(bits) + littleEndian32(channels == 2 ? 3 : 4) + littleEndian16(subFormat);
        // The other 14 bytes of the 16-byte sub-format identifier. Together with the bits and the
        // mask they fill the 22 bytes announced above.
        body += QByteArray::fromHex("000000001000800000aa00389b71");
    }
    return chunk("fmt ", body);
}

QByteArray int16Samples(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes += littleEndian16(value);
    return bytes;
}

// Keeps the low three bytes of the little-endian 32-bit value: 0x800000 becomes 00 00 80, which
// read as a signed 24-bit number is -8388608.
QByteArray int24Samples(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes += littleEndian32(uint32_t(value)).left(3);
    return bytes;
}

// The parameter is 64 bits wide so that -2147483648 and 0x40000000 fit in one list. The cast wraps
// modulo 2^32, which gives the two's complement pattern of negative values.
QByteArray int32Samples(std::initializer_list<int64_t> values)
{
    QByteArray bytes;
    for (int64_t value : values)
        bytes += littleEndian32(uint32_t(value));
    return bytes;
}

// Stores the bit pattern of each float; a plain conversion to an integer would drop the fraction.
QByteArray floatSamples(std::initializer_list<float> values)
{
    QByteArray bytes;
    for (float value : values)
        bytes += littleEndian32(std::bit_cast<uint32_t>(value));
    return bytes;
}

// Interleaved samples, left before right: two frames, (-32768, 32767) and (16384, -16384).
const QByteArray stereo16 = int16Samples({-32768, 32767, 16384, -16384});
const Floats stereo16Left{-1.0f, 0.5f};
// The reader divides by 32768 for both signs, so the largest positive sample stays just below 1
// while -32768 gives exactly -1.
const Floats stereo16Right{32767.0f / 32768.0f, -0.5f};

// The offset is not checked against the size of the array. It need not be a multiple of 4 either:
// the header of a float file has fields at 42 and 46.
uint32_t headerField32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<uint32_t>(bytes.constData() + offset);
}

uint16_t headerField16(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<uint16_t>(bytes.constData() + offset);
}

// Copies the whole buffer length, so a comparison covers the frames behind the end of the file as
// well.
Floats channelOf(const ScopedStereoBuffer& stereo, int channel)
{
    return Floats(stereo.buffer.channels[channel], stereo.buffer.channels[channel] + stereo.buffer.numSamples);
}

// Frames 0.0, 0.1, 0.2 ... on the left and their negatives on the right.
void fillRamp(ScopedStereoBuffer& stereo)
{
    // Each frame has a value of its own and the sign tells the sides apart, so a shifted or
    // swapped frame cannot go unnoticed.
    for (int i = 0; i < stereo.buffer.numSamples; ++i) {
        stereo.left()[i] = float(i) * 0.1f;
        stereo.right()[i] = -float(i) * 0.1f;
    }
}

// The interleaved float samples that sox reads from a file.
std::vector<float> soxSamples(const QString& path)
{
    // The trailing "-" sends the raw samples to sox's standard output, which runSox collects. If
    // sox fails the result is empty, and the size checks of the callers fail.
    QByteArray raw;
    if (!runSox({path, "-t", "raw", "-e", "floating-point", "-b", "32", "-"}, &raw))
        return {};
    // Whole samples of four bytes; memcpy moves them without asking for any alignment of the byte
    // array.
    std::vector<float> samples(size_t(raw.size()) / 4);
    std::memcpy(samples.data(), raw.constData(), samples.size() * 4);
    return samples;
}

// The two formats the writers have, as rows of a "format" column.
void addFormatRows()
{
    QTest::addColumn<int>("format");
    QTest::newRow("float") << WaveIO::formatFloat;
    QTest::newRow("integer") << WaveIO::formatPcm;
}

// Float files carry an 18-byte "fmt " chunk and a "fact" chunk before the data.
constexpr int floatHeaderBytes = 58;
// 12 bytes of RIFF header, 8 + 16 of format and 8 of data header make 44. The float form adds 2
// bytes to the format and a fact chunk of 8 + 4, which makes 58.
constexpr int pcmHeaderBytes = 44;

int headerBytesOf(int format)
{
    return format == WaveIO::formatFloat ? floatHeaderBytes : pcmHeaderBytes;
}

// What sox says on its error output while it reads the file.
QByteArray soxWarnings(const QString& path)
{
    // "-n" is sox's null output: the file is read to its end and nothing is written. An empty
    // result means no warnings only if sox did run, so the callers look for the program first.
    QProcess process;
    process.start(QStandardPaths::findExecutable("sox"), {path, "-n"});
    process.waitForFinished(30000);
    return process.readAllStandardError();
}

} // namespace

class TestWaveIO : public QObject {
    Q_OBJECT

private:
    FileTestFixture fixture;

    QString path(const QString& name) const { return fixture.path(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(fixture.start()); }
    void init() { takeLogLines(); }

    void loadsEveryVariant_data()
    {
        // left and right hold the expected frames of the file alone; the test adds the silence
        // that must follow them. A mono file is expected on both sides.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Floats>("left");
        QTest::addColumn<Floats>("right");

        const QByteArray data16 = chunk("data", stereo16);
        // 8-bit samples are unsigned with silence at 128: 00 gives -1, 80 gives 0 and ff gives 127
        // / 128 = 0.9921875. The three bytes also exercise the pad byte.
        QTest::newRow("8-bit mono") << riffWave(formatChunk(1, 1, 8) + chunk("data", QByteArray::fromHex("0080ff")))
                                    << Floats{-1.0f, 0.0f, 0.9921875f} << Floats{-1.0f, 0.0f, 0.9921875f};
        QTest::newRow("16-bit stereo") << riffWave(formatChunk(1, 2, 16) + data16) << stereo16Left << stereo16Right;
        QTest::newRow("16-bit mono") << riffWave(formatChunk(1, 1, 16) + chunk("data", int16Samples({-32768, 32767})))
                                     << Floats{-1.0f, 32767.0f / 32768.0f} << Floats{-1.0f, 32767.0f / 32768.0f};
        // The divisor is 8388608. 0x800000 has the sign bit of a 24-bit number and reads as -1;
        // the last sample, 1, is the smallest step and must not be lost.
        QTest::newRow("24-bit stereo") << riffWave(formatChunk(1, 2, 24)
                                                   + chunk("data", int24Samples({0x800000, 0x7FFFFF, 0x400000, 1})))
                                       << Floats{-1.0f, 0.5f} << Floats{8388607.0f / 8388608.0f, 1.0f / 8388608.0f};
        QTest::newRow("32-bit integer stereo") << riffWave(
            formatChunk(1, 2, 32) + chunk("data", int32Samples({-2147483648LL, 0x40000000, 0, -0x40000000})))
                                               << Floats{-1.0f, 0.0f} << Floats{0.5f, -0.5f};
        // The 1.5 has to come back as 1.5: float samples beyond full scale are not clipped on
        // loading.
        QTest::newRow("32-bit float stereo with a fact chunk")
            << riffWave(formatChunk(3, 2, 32, 18) + chunk("fact", littleEndian32(2))
                        + chunk("data", floatSamples({0.25f, -0.75f, 1.5f, 0.0f})))
            << Floats{0.25f, 1.5f} << Floats{-0.75f, 0.0f};
        QTest::newRow("18-byte fmt chunk")
            << riffWave(formatChunk(1, 2, 16, 18) + data16) << stereo16Left << stereo16Right;
        // The tag 0xFFFE leaves the format to the sub-format, 1 for integers and 3 for floats. The
        // two 32-bit rows below differ in nothing else of their format chunk.
        QTest::newRow("extensible 16-bit")
            << riffWave(formatChunk(0xFFFE, 2, 16, 40) + data16) << stereo16Left << stereo16Right;
        // Four values make two frames. The second is silent and matches the first zero of the tail
        // that the test adds, so one expected frame is enough.
        QTest::newRow("extensible 32-bit integer")
            << riffWave(formatChunk(0xFFFE, 2, 32, 40) + chunk("data", int32Samples({0x40000000, 0, 0, 0})))
            << Floats{0.5f} << Floats{0.0f};
        QTest::newRow("extensible 32-bit float")
            << riffWave(formatChunk(0xFFFE, 2, 32, 40, 3) + chunk("data", floatSamples({0.25f, -0.5f})))
            << Floats{0.25f} << Floats{-0.5f};
        QTest::newRow("LIST chunk ending in d before data")
            << riffWave(formatChunk(1, 2, 16) + chunk("LIST", "INFOISFT\x06\0\0\0sound") + data16) << stereo16Left
            << stereo16Right;
        // The chunks are walked by their sizes: tags in the text of other chunks are text.
        QTest::newRow("\"data\" in a LIST comment before the data")
            << riffWave(formatChunk(1, 2, 16) + chunk("LIST", "INFOICMT\x0e\0\0\0data\xff\xff\xff\x7fnoise") + data16)
            << stereo16Left << stereo16Right;
        // A cue point names the chunk it points into, so the letters "data" occur in this body
        // ahead of the real data chunk, with a zero behind them that would pass for a size.
        QTest::newRow("cue chunk before the data")
            << riffWave(formatChunk(1, 2, 16)
                        + chunk("cue ", littleEndian32(1) + littleEndian32(1) + littleEndian32(0) + "data"
                                            + littleEndian32(0) + littleEndian32(0) + littleEndian32(1))
                        + data16)
            << stereo16Left << stereo16Right;
        QTest::newRow("\"fmt \" in a bext text before the format")
            << riffWave(chunk("bext", "made with fmt \x10\0\0\0\x03\0\x01\0 in it") + formatChunk(1, 2, 16) + data16)
            << stereo16Left << stereo16Right;
        // The samples must load although the RIFF size is 0 here and covers nothing but "WAVE" in
        // the next row: the reader does not stop where that size says.
        QTest::newRow("RIFF size 0 of a streamed file")
            << "RIFF" + littleEndian32(0) + "WAVE" + formatChunk(1, 2, 16) + data16 << stereo16Left << stereo16Right;
        QTest::newRow("RIFF size too small")
            << "RIFF" + littleEndian32(4) + "WAVE" + formatChunk(1, 2, 16) + data16 << stereo16Left << stereo16Right;
        // A data chunk of size 0 is a valid file that loads as silence. One that holds some bytes
        // but less than a frame is refused, see refusesBadFiles.
        QTest::newRow("empty data chunk")
            << riffWave(formatChunk(1, 2, 16) + chunk("data", {})) << Floats{} << Floats{};
        // The sample data ends with its own chunk: if later chunks were read on as samples, the
        // two extra frames of the buffer would not be zero.
        QTest::newRow("LIST and JUNK chunks after data")
            << riffWave(formatChunk(1, 2, 16) + data16 + chunk("LIST", "INFOINAM\x04\0\0\0loop") + chunk("JUNK", "xx"))
            << stereo16Left << stereo16Right;
    }
    void loadsEveryVariant()
    {
        QFETCH(QByteArray, file);
        QFETCH(Floats, left);
        QFETCH(Floats, right);
        const QString name = path("variant.wav");
        QVERIFY(writeBytes(name, file));

        // Two frames longer than the file and filled with 0.3, so the zeros compared below must
        // have been written by loadWave.
        ScopedStereoBuffer stereo(left.size() + 2);
        stereo.fill(0.3f);
        WaveIO waveIO(stereo.buffer);
        QVERIFY(waveIO.loadWave(utf8(name)).ok());
        QCOMPARE(channelOf(stereo, 0), left + Floats(2, 0.0f));
        QCOMPARE(channelOf(stereo, 1), right + Floats(2, 0.0f));
        QCOMPARE(takeLogLines(), QStringList());
    }

    void readsTheHeader()
    {
        const QString name = path("header.wav");
        // The LIST body has five bytes, so the data chunk is found only if the pad byte is stepped
        // over. Two 24-bit samples make one frame of 6 bytes.
        QVERIFY(writeBytes(
            name, riffWave(formatChunk(1, 2, 24, 18) + chunk("LIST", "INFOd") + chunk("data", int24Samples({1, 2})))));
        ScopedStereoBuffer stereo(1);
        WaveIO waveIO(stereo.buffer);
        const FileReadResult<WavInfo> header = waveIO.readHeader(utf8(name));
        QVERIFY(header.ok());
        const WavInfo& info = header.data;
        QCOMPARE(info.fmtSize, 18u);
        QCOMPARE(info.formatTag, uint16_t(1));
        QCOMPARE(info.numChannels, uint16_t(2));
        QCOMPARE(info.sampleRate, 44100u);
        QCOMPARE(info.byteRate, 44100u * 6);
        QCOMPARE(info.blockAlign, uint16_t(6));
        QCOMPARE(info.bitsPerSample, uint16_t(24));
        QCOMPARE(info.dataSize, 6u);
        // The declared and the present size agree for a complete file;
        // dataChunkLongerThanTheFileReadsToItsEnd covers the case where they differ.
        QCOMPARE(info.presentDataSize, 6u);
        // The file has 12 + 26 + 14 + 14 = 66 bytes, so the field holds 58.
        QCOMPARE(info.riffSize, uint32_t(fileBytes(name).size() - 8));
    }

    void refusesBadFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        // A part of the log line that names the reason, so that a file refused for a different
        // fault than the intended one fails the test.
        QTest::addColumn<QString>("fault");
        const QByteArray data16 = chunk("data", stereo16);
        QTest::newRow("empty") << QByteArray() << "not a RIFF WAVE file";
        QTest::newRow("random bytes") << QByteArray::fromHex("5d1f0c77a1b2c3d4e5f60718293a4b5c6d7e8f90")
                                      << "not a RIFF WAVE file";
        QTest::newRow("AIFF form") << QByteArray("FORM\x10\0\0\0AIFF", 12) << "not a RIFF WAVE file";
        QTest::newRow("no fmt chunk") << riffWave(data16) << "no \"fmt \" chunk";
        // Cut to 30 bytes: 12 of RIFF header, 8 of chunk header and 10 of the 16 format bytes.
        QTest::newRow("ends inside fmt") << riffWave(formatChunk(1, 2, 16)).left(30) << "the file ends inside";
        QTest::newRow("no data chunk") << riffWave(formatChunk(1, 2, 16) + chunk("LIST", "INFO"))
                                       << "no \"data\" chunk";
        // A chunk header takes eight bytes, a tag and a size. This file ends before the size is
        // complete.
        QTest::newRow("ends inside data header")
            << riffWave(formatChunk(1, 2, 16) + "data\x04\0") << "the file ends inside";
        QTest::newRow("three channels") << riffWave(formatChunk(1, 3, 16) + data16) << "3 channels";
        QTest::newRow("12 bits") << riffWave(formatChunk(1, 2, 12) + data16) << "12 bits";
        QTest::newRow("64-bit float") << riffWave(formatChunk(3, 2, 64) + data16) << "64 bits";
        QTest::newRow("A-law") << riffWave(formatChunk(6, 1, 8, 18) + chunk("data", "abcd"))
                               << "A-law samples are not read";
        QTest::newRow("mu-law") << riffWave(formatChunk(7, 1, 8, 18) + chunk("data", "abcd"))
                                << QString::fromUtf8("\u00b5-law samples are not read");
        QTest::newRow("ADPCM") << riffWave(formatChunk(2, 2, 4, 18) + chunk("data", "abcd"))
                               << "Microsoft ADPCM samples are not read";
        // The sub-format decides here as well: 6 is A-law, whatever the outer tag 0xFFFE and the
        // 16 bits suggest.
        QTest::newRow("extensible A-law")
            << riffWave(formatChunk(0xFFFE, 2, 16, 40, 6) + data16) << "A-law samples are not read";
        // 0x1234 is 4660: a format without a known name is reported by its number in decimal.
        QTest::newRow("unknown format") << riffWave(formatChunk(0x1234, 2, 16) + data16)
                                        << "format 4660 samples are not read";
        // The two bytes present are half of a 4-byte frame.
        QTest::newRow("data shorter than one frame")
            << riffWave(formatChunk(1, 2, 16) + chunk("data", "ab")) << "no sample frames";
        // A chunk whose size is wrong ends the walk, and the file is refused: searching its
        // bytes for "data" would find it in a text and read what follows as samples.
        QTest::newRow("LIST chunk longer than the file")
            << riffWave(formatChunk(1, 2, 16) + "LIST" + littleEndian32(0x7fffffff) + "INFO" + data16)
            << "no \"data\" chunk";
        // The LIST body has 25 bytes. The walk adds the pad byte that is not there and lands one
        // byte late, on "ata" and the first size byte, which is no chunk tag. The "data" inside
        // "metadata" must not be taken for the chunk.
        QTest::newRow("LIST chunk of odd size without its pad byte, \"metadata\" in its text")
            << riffWave(formatChunk(1, 2, 16) + "LIST" + littleEndian32(25) + "INFOICMT" + littleEndian32(13)
                        + "metadata\xff\xff\xff\x7f!" + data16)
            << "is no chunk header";
        // The 16 format bytes are present, 4 in the literal and 12 zeros, and they even give a bit
        // depth of 0. It is the missing data chunk that gets reported, since a size of 0xffffffff
        // leads past the end of the file.
        QTest::newRow("oversized fmt size, no data")
            << QByteArray("RIFF\xff\xff\xff\xffWAVEfmt \xff\xff\xff\xff\x01\0\x02\0", 24) + QByteArray(12, '\0')
            << "no \"data\" chunk";
    }
    void refusesBadFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, fault);
        const QString name = path("bad.wav");
        QVERIFY(writeBytes(name, file));
        ScopedStereoBuffer stereo(4);
        stereo.fill(0.3f);
        WaveIO waveIO(stereo.buffer);
        const FileReadResult<> loaded = waveIO.loadWave(utf8(name));
        QVERIFY(!loaded.ok());
        // A refusal has to come before the buffer is changed, so the fill is still there.
        QCOMPARE(channelOf(stereo, 0), Floats(4, 0.3f));
        const QStringList lines = takeLogLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(fault) && lines.first().contains(name), qPrintable(lines.first()));
        // The error handed to the caller and the logged line carry the same text, apart from the
        // prefix.
        QCOMPARE(lines.first(), "ERROR: " + loaded.error);
        // The file could be opened and read; its content is at fault. That holds for the empty
        // file too, which is logged here while the MP3 reader treats it as inaccessible.
        QVERIFY(!loaded.inaccessible);
        QCOMPARE(fileBytes(name), file);
    }

    void missingFileIsNotLogged()
    {
        ScopedStereoBuffer stereo(4);
        WaveIO waveIO(stereo.buffer);
        const FileReadResult<WavInfo> header = waveIO.readHeader(utf8(path("absent.wav")));
        QVERIFY(!header.ok());
        const FileReadResult<> loaded = waveIO.loadWave(utf8(path("absent.wav")));
        QVERIFY(!loaded.ok());
        QCOMPARE(takeLogLines(), QStringList());
        // The caller still learns why, to show it where the file was asked for.
        QVERIFY(header.inaccessible && loaded.inaccessible);
        // The message ends with the system's own text for a missing file, so the expected text is
        // built with strerror and not spelled out.
        QCOMPARE(loaded.error, "Cannot read WAV file \"" + path("absent.wav")
                                   + "\": " + QString::fromLocal8Bit(std::strerror(ENOENT)));
    }

    void dataChunkLongerThanTheFileReadsToItsEnd()
    {
        // A recording cut short: the header claims 1000 frames, the file holds 2 and a half.
        const QString name = path("cut.wav");
        // The header claims 4000 bytes, 1000 frames of 4. Present are the 8 bytes of stereo16 and
        // the 2 of "xy", which readHeader reports as 10.
        const QByteArray file = riffWave(formatChunk(1, 2, 16)) + "data" + littleEndian32(4000) + stereo16 + "xy";
        QVERIFY(writeBytes(name, file));
        ScopedStereoBuffer stereo(5);
        stereo.fill(0.3f);
        WaveIO waveIO(stereo.buffer);
        const FileReadResult<WavInfo> header = waveIO.readHeader(utf8(name));
        QVERIFY(header.ok());
        QCOMPARE(header.data.dataSize, 4000u);
        QCOMPARE(header.data.presentDataSize, 10u);
        QVERIFY(waveIO.loadWave(utf8(name)).ok());
        // The half frame at the end is dropped and not padded to a third frame: the two whole
        // frames are followed by silence.
        QCOMPARE(channelOf(stereo, 0), stereo16Left + Floats(3, 0.0f));
        QCOMPARE(channelOf(stereo, 1), stereo16Right + Floats(3, 0.0f));
        const QStringList lines = takeLogLines();
        // Loading succeeds and still leaves a line in the log, so a shortened recording does not
        // pass unnoticed.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains("declares 4000 bytes but the file holds 10"), qPrintable(lines.first()));
    }

    void loadsAtMostTheBuffer()
    {
        const QString name = path("long.wav");
        QVERIFY(writeBytes(name, riffWave(formatChunk(1, 2, 16) + chunk("data", stereo16))));
        // The file holds two frames and the buffer one: the surplus is ignored and the load counts
        // as a success.
        ScopedStereoBuffer stereo(1);
        WaveIO waveIO(stereo.buffer);
        QVERIFY(waveIO.loadWave(utf8(name)).ok());
        QCOMPARE(channelOf(stereo, 0), Floats{-1.0f});
        QCOMPARE(channelOf(stereo, 1), Floats{32767.0f / 32768.0f});
    }

    void findChunkRetriesTheMismatchingByte_data()
    {
        // The byte that breaks a partial match may itself begin the tag. In "sounddata" the d of
        // "sound" matches, the next d does not and has to be tried again as a first letter;
        // "xdatdata!" does the same after three matching letters.
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<uint32_t>("limit");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QByteArray>("rest");
        QTest::newRow("at once") << QByteArray("data1234") << 100u << true << QByteArray("1234");
        QTest::newRow("after a d") << QByteArray("sounddata1234") << 100u << true << QByteArray("1234");
        QTest::newRow("after dat") << QByteArray("xdatdata!") << 100u << true << QByteArray("!");
        QTest::newRow("absent") << QByteArray("dat") << 100u << false << QByteArray();
        // The search gives up after 10 bytes and leaves the device right there, so the tag it did
        // not reach is still unread.
        QTest::newRow("beyond the limit") << QByteArray("0123456789data") << 10u << false << QByteArray("data");
    }
    void findChunkRetriesTheMismatchingByte()
    {
        QFETCH(QByteArray, stream);
        QFETCH(uint32_t, limit);
        QFETCH(bool, found);
        QFETCH(QByteArray, rest);
        QBuffer device(&stream);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(WaveIO::findChunk("data", limit, device), found);
        // What is left in the device shows where the search stopped: directly behind the tag when
        // it was found.
        QCOMPARE(device.readAll(), rest);
    }

    void writesTheFixedHeader_data() { addFormatRows(); }
    void writesTheFixedHeader()
    {
        QFETCH(int, format);
        ScopedStereoBuffer stereo(3);
        fillRamp(stereo);
        WaveIO waveIO(stereo.buffer);
        const QString name = path("written.wav");
        QVERIFY(waveIO.saveWave(utf8(name), 48000, 32, format));
        const QByteArray bytes = fileBytes(name);
        const int header = headerBytesOf(format);
        // Three stereo frames of 32-bit samples are 24 bytes: 82 in all for the float file and 68
        // for the integer file.
        QCOMPARE(bytes.size(), header + 3 * 8);
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        // The file size less the first 8 bytes: 74 for float and 60 for integer.
        QCOMPARE(headerField32(bytes, 4), uint32_t(24 + header - 8));
        QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(headerField32(bytes, 16), format == WaveIO::formatFloat ? 18u : 16u);
        QCOMPARE(headerField16(bytes, 20), uint16_t(format));
        QCOMPARE(headerField16(bytes, 22), uint16_t(2));
        QCOMPARE(headerField32(bytes, 24), 48000u);
        QCOMPARE(headerField32(bytes, 28), 48000u * 8);
        QCOMPARE(headerField16(bytes, 32), uint16_t(8));
        QCOMPARE(headerField16(bytes, 34), uint16_t(32));
        if (format == WaveIO::formatFloat) {
            // The 16 common format bytes end at offset 36. Next in a float file comes the length
            // of the format extension, 0, then the fact chunk with a body of 4 bytes that gives
            // the number of frames.
            QCOMPARE(headerField16(bytes, 36), uint16_t(0));
            QCOMPARE(bytes.mid(38, 4), QByteArray("fact"));
            QCOMPARE(headerField32(bytes, 42), 4u);
            QCOMPARE(headerField32(bytes, 46), 3u);
        }
        // In both forms the last 8 bytes of the header are the tag and the size of the data chunk,
        // so counting back from its end fits either.
        QCOMPARE(bytes.mid(header - 8, 4), QByteArray("data"));
        QCOMPARE(headerField32(bytes, header - 4), 24u);

        ScopedStereoBuffer back(3);
        WaveIO reader(back.buffer);
        QVERIFY(reader.loadWave(utf8(name)).ok());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(back.left()[i], stereo.left()[i]);
            QCOMPARE(back.right()[i], stereo.right()[i]);
        }
    }

    // Integer files of every width the writer takes: the header, the stored samples (scaled,
    // truncated, saturated), our reader and sox agree.
    void integerWidthsAreWritten_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QList<int64_t>>("stored");
        QTest::newRow("16") << 16 << QList<int64_t>{32767, -32768, 16384, -8192, 0};
        QTest::newRow("24") << 24 << QList<int64_t>{8388607, -8388608, 4194304, -2097152, 0};
        QTest::newRow("32") << 32 << QList<int64_t>{2147483647, -2147483648LL, 1073741824, -536870912, 0};
    }
    void integerWidthsAreWritten()
    {
        QFETCH(int, bits);
        QFETCH(QList<int64_t>, stored);
        // One sample for each rule of the conversion: above full scale, negative full scale, two
        // exact fractions and not a number, which is stored as 0. The order matches the stored
        // lists above.
        const Floats samples{1.5f, -1.0f, 0.5f, -0.25f, std::nanf("")};
        ScopedStereoBuffer stereo(samples.size());
        for (int i = 0; i < samples.size(); ++i)
            stereo.left()[i] = stereo.right()[i] = samples[i];
        WaveIO waveIO(stereo.buffer);
        const QString name = path("width.wav");
        QVERIFY(waveIO.saveWave32Bit(utf8(name), 44100, uint16_t(bits)));
        const QByteArray bytes = fileBytes(name);
        const int width = bits / 8;
        // Five frames of two samples: 64 bytes for 16 bits, 74 for 24 and 84 for 32, header
        // included.
        QCOMPARE(bytes.size(), pcmHeaderBytes + samples.size() * 2 * width);
        QCOMPARE(headerField32(bytes, 28), uint32_t(44100 * 2 * width));
        QCOMPARE(headerField16(bytes, 32), uint16_t(2 * width));
        QCOMPARE(headerField16(bytes, 34), uint16_t(bits));
        QCOMPARE(headerField32(bytes, 40), uint32_t(samples.size() * 2 * width));
        for (int i = 0; i < samples.size(); ++i) {
            const int offset = pcmHeaderBytes + i * 2 * width;
            int64_t value = 0;
            // Puts the little-endian bytes together from the highest down, which works for any
            // width, the three bytes of a 24-bit sample included.
            for (int b = width - 1; b >= 0; --b)
                value = value << 8 | uint8_t(bytes[offset + b]);
            // Moves the sample's sign bit up to bit 63 and back again, which copies it into the
            // upper bits: for 24 bits the shift is 40 and 0x800000 becomes -8388608.
            value = (value << (64 - bits)) >> (64 - bits); // sign-extend
            QCOMPARE(value, stored[i]);
        }
        ScopedStereoBuffer back(samples.size());
        WaveIO reader(back.buffer);
        QVERIFY(reader.loadWave(utf8(name)).ok());
        QCOMPARE(back.right()[1], -1.0f);
        QCOMPARE(back.left()[2], 0.5f);
        if (!QStandardPaths::findExecutable("sox").isEmpty()) {
            QCOMPARE(soxWarnings(name), QByteArray());
            const std::vector<float> sox = soxSamples(name);
            QCOMPARE(sox.size(), size_t(2 * samples.size()));
            // The samples are interleaved, so index 3 is the right side of frame 1, where -1.0 was
            // stored.
            QCOMPARE(sox[3], -1.0f);
        }
    }

    void unwritableWidthsAreRefused_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("bits");
        // The whole log line. The function named in it shows which of the two writers saveWave
        // handed the call to.
        QTest::addColumn<QString>("line");
        QTest::newRow("8-bit integer") << WaveIO::formatPcm << 8
                                       << "ERROR: WaveIO::saveWave32Bit - 8-bit integer samples are not written";
        QTest::newRow("12-bit integer") << WaveIO::formatPcm << 12
                                        << "ERROR: WaveIO::saveWave32Bit - 12-bit integer samples are not written";
        QTest::newRow("16-bit float") << WaveIO::formatFloat << 16
                                      << "ERROR: WaveIO::saveWave32BitFloat - 16-bit float samples are not written";
        QTest::newRow("64-bit float") << WaveIO::formatFloat << 64
                                      << "ERROR: WaveIO::saveWave32BitFloat - 64-bit float samples are not written";
    }
    void unwritableWidthsAreRefused()
    {
        QFETCH(int, format);
        QFETCH(int, bits);
        QFETCH(QString, line);
        ScopedStereoBuffer stereo(4);
        WaveIO waveIO(stereo.buffer);
        const QString name = path("unwritable.wav");
        QVERIFY(!waveIO.saveWave(utf8(name), 44100, uint16_t(bits), format));
        // The width is refused before the file is created, so no empty or half written file stays
        // behind.
        QVERIFY(!QFileInfo::exists(name));
        QCOMPARE(takeLogLines(), QStringList{line});
    }

    void integerSamplesSaturate_data()
    {
        QTest::addColumn<float>("sample");
        QTest::addColumn<int64_t>("stored");
        // 1.0 x 2^31 is 2147483648, one more than a 32-bit integer can hold, so even exact full
        // scale has to be limited. -1.0 fits as it is.
        QTest::newRow("full scale") << 1.0f << int64_t(2147483647);
        QTest::newRow("negative full scale") << -1.0f << int64_t(-2147483648LL);
        QTest::newRow("over full scale") << 1.5f << int64_t(2147483647);
        QTest::newRow("under full scale") << -3.0f << int64_t(-2147483648LL);
        QTest::newRow("half") << 0.5f << int64_t(1073741824);
        // -1.5e-9 x 2147483648 is about -3.22. Cutting off the fraction gives -3, where rounding
        // down would give -4.
        QTest::newRow("truncated toward zero") << -1.5e-9f << int64_t(-3);
        QTest::newRow("not a number") << std::nanf("") << int64_t(0);
    }
    void integerSamplesSaturate()
    {
        QFETCH(float, sample);
        QFETCH(int64_t, stored);
        ScopedStereoBuffer stereo(1);
        stereo.fill(sample);
        WaveIO waveIO(stereo.buffer);
        const QString name = path("int.wav");
        QVERIFY(waveIO.saveWave32Bit(utf8(name), 44100, 32));
        const QByteArray bytes = fileBytes(name);
        // The single frame follows the 44-byte header: the left sample at 44 and the right one at
        // 48.
        QCOMPARE(int64_t(qFromLittleEndian<int32_t>(bytes.constData() + 44)), stored);
        QCOMPARE(int64_t(qFromLittleEndian<int32_t>(bytes.constData() + 48)), stored);
    }

    void startOffsetRotatesTheFrames_data()
    {
        // frames is how many frames to write and offset is the one to begin with. Writing goes
        // round to the start once it reaches the end.
        QTest::addColumn<uint64_t>("frames");
        QTest::addColumn<uint64_t>("offset");
        QTest::addColumn<Floats>("left");
        QTest::newRow("from the start") << WaveIO::allFrames << uint64_t(0) << Floats{0.0f, 0.1f, 0.2f, 0.3f};
        QTest::newRow("from frame 1") << WaveIO::allFrames << uint64_t(1) << Floats{0.1f, 0.2f, 0.3f, 0.0f};
        QTest::newRow("offset equal to the length")
            << WaveIO::allFrames << uint64_t(4) << Floats{0.0f, 0.1f, 0.2f, 0.3f};
        // The offset is taken modulo the length: 7 mod 4 = 3, so the last frame comes first.
        QTest::newRow("offset beyond the length") << WaveIO::allFrames << uint64_t(7) << Floats{0.3f, 0.0f, 0.1f, 0.2f};
        // The frames asked for form the ring, not the whole buffer: with 3 frames from 2 the order
        // is 2, 0, 1, and frame 3 with its 0.3 does not appear.
        QTest::newRow("three frames from 2") << uint64_t(3) << uint64_t(2) << Floats{0.2f, 0.0f, 0.1f};
    }
    void startOffsetRotatesTheFrames()
    {
        QFETCH(uint64_t, frames);
        QFETCH(uint64_t, offset);
        QFETCH(Floats, left);
        ScopedStereoBuffer stereo(4);
        fillRamp(stereo);
        WaveIO waveIO(stereo.buffer);
        const QString name = path("ring.wav");
        QVERIFY(waveIO.saveWave32BitFloat(utf8(name), 44100, 32, frames, offset));
        const QByteArray bytes = fileBytes(name);
        QCOMPARE(bytes.size(), floatHeaderBytes + left.size() * 8);
        for (int i = 0; i < left.size(); ++i) {
            // A frame takes 8 bytes, with the left float first and the right one 4 bytes on.
            QCOMPARE(std::bit_cast<float>(headerField32(bytes, floatHeaderBytes + 8 * i)), left[i]);
            QCOMPARE(std::bit_cast<float>(headerField32(bytes, floatHeaderBytes + 4 + 8 * i)),
                     left[i] == 0.0f ? 0.0f : -left[i]);
        }
    }

    void zeroFramesWriteAnEmptyFile_data()
    {
        QTest::addColumn<int>("bufferFrames");
        QTest::addColumn<uint64_t>("frames");
        QTest::newRow("empty buffer") << 0 << WaveIO::allFrames;
        QTest::newRow("no frames asked") << 4 << uint64_t(0);
    }
    void zeroFramesWriteAnEmptyFile()
    {
        QFETCH(int, bufferFrames);
        QFETCH(uint64_t, frames);
        ScopedStereoBuffer stereo(bufferFrames);
        WaveIO waveIO(stereo.buffer);
        const QString name = path("empty.wav");
        // An offset of 3 comes with nothing to write. Wrapping it by a length of 0 would divide by
        // zero, so the empty case has to be handled ahead of that.
        QVERIFY(waveIO.saveWave(utf8(name), 44100, 32, WaveIO::formatFloat, frames, 3));
        const QByteArray bytes = fileBytes(name);
        QCOMPARE(bytes.size(), floatHeaderBytes);
        // The size field holds 58 - 8 = 50, the rest of the header, and the data size is 0.
        QCOMPARE(headerField32(bytes, 4), uint32_t(floatHeaderBytes - 8));
        QCOMPARE(headerField32(bytes, floatHeaderBytes - 4), 0u);
        // The reader takes what the writer makes: silence.
        ScopedStereoBuffer back(2);
        back.fill(0.3f);
        WaveIO reader(back.buffer);
        QVERIFY(reader.loadWave(utf8(name)).ok());
        QCOMPARE(channelOf(back, 0), Floats(2, 0.0f));
        QCOMPARE(takeLogLines(), QStringList());
    }

    void unknownFormatWritesNothing()
    {
        ScopedStereoBuffer stereo(2);
        WaveIO waveIO(stereo.buffer);
        // 2 is neither formatFloat nor formatPcm, so saveWave has no writer to hand it to and must
        // return before a file is created.
        QVERIFY(!waveIO.saveWave(utf8(path("format2.wav")), 44100, 32, 2));
        QVERIFY(!QFileInfo::exists(path("format2.wav")));
    }

    void dataTooLargeForTheRiffSizeKeepsTheOldFile()
    {
        // 536870908 frames are 4294967264 bytes: the data size fits 32 bits, data size + 36
        // does not. The samples are never read, so two one-frame arrays stand in for them.
        float left = 0.0f;
        float right = 0.0f;
        float* channels[2] = {&left, &right};
        // The buffer claims far more frames than its arrays hold. The size check therefore has to
        // run before the first sample is read, or the writer would run past the arrays.
        AudioBuffer huge{channels, 2, 536870908};
        const QString name = path("huge.wav");
        QVERIFY(writeBytes(name, "previous"));
        WaveIO waveIO(huge);
        QVERIFY(!waveIO.saveWave(utf8(name), 48000, 32, WaveIO::formatFloat));
        // The check also has to run before the target is opened for writing, which would empty it.
        QCOMPARE(fileBytes(name), QByteArray("previous"));
        const QStringList lines = takeLogLines();
        QCOMPARE(lines, QStringList{"ERROR: WaveIO::saveWave32BitFloat - data too large (4294967264 bytes)"});
    }

    void unwritablePathIsLogged()
    {
        ScopedStereoBuffer stereo(2);
        WaveIO waveIO(stereo.buffer);
        const QString name = path("no/such/folder/out.wav");
        // The folder does not exist, so opening fails. The writer reports that with the full path
        // and does not claim success.
        QVERIFY(!waveIO.saveWave32Bit(utf8(name), 44100, 32));
        QCOMPARE(takeLogLines(), QStringList{"ERROR: WaveIO::saveWave32Bit - cannot open file '" + name + "'"});
    }

    void soxReadsWrittenFiles_data() { addFormatRows(); }
    void soxReadsWrittenFiles()
    {
        QFETCH(int, format);
        if (QStandardPaths::findExecutable("sox").isEmpty())
            QSKIP("sox is not installed");
        ScopedStereoBuffer stereo(1000);
        for (int i = 0; i < 1000; ++i) {
            stereo.left()[i] = float(std::sin(i * 0.05) * 0.9);
            stereo.right()[i] = float(std::cos(i * 0.03) * 0.5);
        }
        WaveIO waveIO(stereo.buffer);
        const QString name = path("forsox.wav");
        // Starts at frame 250, so sox also confirms the order of a rotated file.
        QVERIFY(waveIO.saveWave(utf8(name), 48000, 32, format, WaveIO::allFrames, 250));
        QByteArray info;
        QVERIFY(runSox({"--i", "-r", name}, &info));
        QCOMPARE(info.trimmed(), QByteArray("48000"));
        // The form of the header is one other tools take without a warning.
        QCOMPARE(soxWarnings(name), QByteArray());
        const std::vector<float> samples = soxSamples(name);
        QCOMPARE(samples.size(), size_t(2000));
        for (int i = 0; i < 1000; ++i) {
            // File frame 0 is source frame 250, and the order wraps at 1000: file frame 800 is
            // source frame 50.
            const int source = (i + 250) % 1000;
            // The tolerance covers the integer row, where the writer cuts fractions and sox
            // converts the samples back to floats.
            QVERIFY(std::fabs(samples[size_t(2 * i)] - stereo.left()[source]) < 1e-6f);
            QVERIFY(std::fabs(samples[size_t(2 * i + 1)] - stereo.right()[source]) < 1e-6f);
        }
    }

    void readsFilesWrittenBySox_data()
    {
        // sox arguments for the sample format of the file it writes. The test also reads the
        // channel count from them, so each row has to contain "-c" with a number after it.
        QTest::addColumn<QStringList>("encoding");
        QTest::newRow("8-bit mono") << QStringList{"-b", "8", "-e", "unsigned-integer", "-c", "1"};
        QTest::newRow("16-bit stereo") << QStringList{"-b", "16", "-e", "signed-integer", "-c", "2"};
        QTest::newRow("24-bit stereo") << QStringList{"-b", "24", "-e", "signed-integer", "-c", "2"};
        QTest::newRow("32-bit integer stereo") << QStringList{"-b", "32", "-e", "signed-integer", "-c", "2"};
        QTest::newRow("32-bit float stereo") << QStringList{"-b", "32", "-e", "floating-point", "-c", "2"};
        QTest::newRow("32-bit float mono") << QStringList{"-b", "32", "-e", "floating-point", "-c", "1"};
    }
    void readsFilesWrittenBySox()
    {
        QFETCH(QStringList, encoding);
        if (QStandardPaths::findExecutable("sox").isEmpty())
            QSKIP("sox is not installed");
        const QString name = path("fromsox.wav");
        // 0.05 s at 44100 Hz are 2205 frames, hence the lower limit of 2000 below. The gain of -1
        // dB keeps the tones under full scale.
        QVERIFY(runSox(QStringList{"-n", "-r", "44100"} + encoding
                       + QStringList{name, "synth", "0.05", "sine", "440", "sine", "1000", "gain", "-1"}));
        const std::vector<float> reference = soxSamples(name);
        const int channels = encoding.at(encoding.indexOf("-c") + 1).toInt();
        const int frames = int(reference.size()) / channels;
        QVERIFY(frames > 2000);
        ScopedStereoBuffer stereo(frames);
        WaveIO waveIO(stereo.buffer);
        QVERIFY(waveIO.loadWave(utf8(name)).ok());
        // sox's own reading passes through 32-bit integers: equal to within 2^-31.
        for (int i = 0; i < frames; ++i) {
            QVERIFY(std::fabs(stereo.left()[i] - reference[size_t(i * channels)]) < 1e-6f);
            // The last sample of the frame: index 2i + 1 for stereo, and i again for mono, where
            // both sides must equal the one channel.
            QVERIFY(std::fabs(stereo.right()[i] - reference[size_t(i * channels + channels - 1)]) < 1e-6f);
        }
    }

    void levelsOfSilence()
    {
        ScopedStereoBuffer stereo(999);
        LevelStatistics levels;
        // 999 frames go into 500 columns. Two to a column fill columns 0 to 498 with 998 frames,
        // and a single one is left for column 499, which therefore reaches half the value, 0.45.
        WaveIO::levelStatistics(stereo.buffer, levels);
        QCOMPARE(levels.integralValue, 0.0f);
        QCOMPARE(levels.minValue, 0.0f);
        QCOMPARE(levels.maxValue, 0.0f);
        // h = 0.5 column per frame: two frames per column, each adding 0.9 x 0.5 to the
        // two bottom rows.
        for (int column = 0; column < LevelStatistics::columns; ++column) {
            for (int row = 0; row < LevelStatistics::rows; ++row) {
                const float expected = row >= 18 ? (column == 499 ? 0.45f : 0.9f) : 0.0f;
                QCOMPARE(levels.signature[column][row], expected);
            }
        }
    }

    void levelsOfFullScale()
    {
        ScopedStereoBuffer stereo(499);
        stereo.fill(1.0f);
        // At frame 10 the two sides add up to zero. The frame is drawn as silence in column 10,
        // yet its -1 still counts as the minimum: the extremes are taken from each channel and not
        // from the mix.
        stereo.right()[10] = -1.0f;
        LevelStatistics levels;
        WaveIO::levelStatistics(stereo.buffer, levels);
        // One frame per column (h = 1): full scale reaches the top row only; the frame whose
        // channels cancel out counts as silence.
        QCOMPARE(levels.integralValue, 498.0f / 500.0f);
        QCOMPARE(levels.minValue, -1.0f);
        QCOMPARE(levels.maxValue, 1.0f);
        for (int column = 0; column < LevelStatistics::columns; ++column) {
            for (int row = 0; row < LevelStatistics::rows; ++row) {
                float expected = 0.0f;
                if (column == 10)
                    expected = row >= 18 ? 0.9f : 0.0f;
                else if (column < 499)
                    expected = row == 0 ? 0.9f : 0.0f;
                QCOMPARE(levels.signature[column][row], expected);
            }
        }
    }

    void levelsOfAnEmptyBuffer()
    {
        ScopedStereoBuffer stereo(0);
        LevelStatistics levels;
        // A leftover value from earlier use: the statistics have to be reset even when there is no
        // frame to count.
        levels.maxValue = 5.0f;
        WaveIO::levelStatistics(stereo.buffer, levels);
        QCOMPARE(levels.integralValue, 0.0f);
        QCOMPARE(levels.maxValue, 0.0f);
        // No frames are not the same as silent frames: silence would put 0.9 in this bottom row.
        QCOMPARE(levels.signature[0][19], 0.0f);
    }
};

// Needs the .moc include after it, as the class with Q_OBJECT is declared in this .cpp file.
CADENZIO_TEST_MAIN(TestWaveIO)
#include "tst_waveio.moc"
