/*
 * Checks the MP3 writer, the reader of an MP3's length and the decoder against one another. Tones
 * go from a stereo float buffer through writeMp3File into the fixture's folder, come back through
 * readMp3Info and decodeMp3File, and are compared by length, level and signal to error ratio.
 * Input that writeMp3File does not make, such as a mono file, half a file or random bytes, is put
 * together here. The log is part of what is checked: init empties it before each test, so
 * takeLogLines inside a test returns what that test caused.
 */
#include "files/mp3io.h"
#include "files/waveio.h"

#include "filetestsupport.h"
#include "testmain.h"

#include <lame/lame.h>

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <vector>

namespace {

constexpr int engineRate = 48000;

// Two tones, different on each side, well below full scale.
void fillTones(ScopedStereoBuffer& stereo, int rate)
{
    // The right side has its own pitch, level and starting phase, so swapped or merged channels
    // would fail the comparison. At frame 0 the left is 0 and the right is 0.4 x sin(1), about
    // 0.34.
    for (int i = 0; i < stereo.buffer.numSamples; ++i) {
        stereo.left()[i] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * i / rate));
        stereo.right()[i] = float(0.4 * std::sin(2.0 * M_PI * 660.0 * i / rate + 1.0));
    }
}

// How closely decoded follows original: the signal to error ratio in dB once decoded is
// brought back to the original's level, and that level change. LAME's constant bit-rate
// presets lower the level a little (0.97 at 192 kbit/s) to leave room for coding noise.
struct Likeness {
    // 60 dB means that the error carries a millionth of the signal's power.
    double signalToErrorDb = 0.0;
    // Level of the decoded sound relative to the original: 0.97 when decoded is 0.97 times the
    // original, 0 when the two do not match at all.
    double gain = 0.0;
};

// Least squares fit: the factor that brings decoded closest to original is sum(original x decoded)
// / sum(decoded x decoded). It has to be known before the error can be summed, hence two passes
// over the samples.
Likeness likeness(const float* original, const float* decoded, int frames)
{
    double cross = 0.0;
    double decodedPower = 0.0;
    for (int i = 0; i < frames; ++i) {
        cross += double(original[i]) * decoded[i];
        decodedPower += double(decoded[i]) * decoded[i];
    }
    // Silent output has no power to divide by. With a factor of 0 the error equals the signal,
    // which gives 0 dB and fails the check in verifyLikeness.
    const double gain = decodedPower > 0.0 ? cross / decodedPower : 0.0;
    double signal = 0.0;
    double error = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double difference = original[i] - gain * decoded[i];
        signal += double(original[i]) * original[i];
        error += difference * difference;
    }
    // The floor of 1e-20 keeps the ratio finite for a perfect match. The fitted factor leads from
    // decoded to original, so its inverse is the level change; an inverted signal has a negative
    // factor and is reported as 0.
    return {10.0 * std::log10(signal / std::max(error, 1e-20)), gain > 0.0 ? 1.0 / gain : 0.0};
}

// Past the first samples, where the encoder's attack smears the onset.
void verifyLikeness(const float* original, const float* decoded, int frames)
{
    // 1000 frames are dropped at either end, so frames has to be well above 2000: 48123 frames
    // leave 46123 to compare.
    const Likeness result = likeness(original + 1000, decoded + 1000, frames - 2000);
    // A failing check here returns from this helper alone. The test is marked as failed, but its
    // caller runs on.
    QVERIFY2(result.signalToErrorDb > 60.0, qPrintable(QString::number(result.signalToErrorDb)));
    QVERIFY2(result.gain > 0.94 && result.gain <= 1.0, qPrintable(QString::number(result.gain)));
}

// A mono MP3 made with LAME directly, as another program would: writeMp3File always
// writes stereo.
bool writeMonoMp3(const QString& path, const std::vector<float>& samples)
{
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_in_samplerate(lame, 44100);
    lame_set_out_samplerate(lame, 44100);
    lame_set_brate(lame, 128);
    if (lame_init_params(lame) < 0)
        return false;
    // LAME's worst case for the encoded size, 1.25 bytes per sample plus 7200: 20000 samples get
    // 32200 bytes.
    std::vector<unsigned char> mp3(samples.size() * 5 / 4 + 7200);
    // The ieee_float call takes samples in the range -1 to 1, as the tests use them. Both side
    // pointers name the one mono channel.
    int size = lame_encode_buffer_ieee_float(lame, samples.data(), samples.data(), int(samples.size()), mp3.data(),
                                             int(mp3.size()));
    // The encoder still holds samples back at this point. Flushing appends them behind the bytes
    // already written, so both the pointer and the room left are moved on by size.
    size += lame_encode_flush(lame, mp3.data() + size, int(mp3.size()) - size);
    unsigned char tag[2880];
    // The tag frame holds totals of the whole stream, so it is fetched after the flush and before
    // lame_close frees the encoder.
    const size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof tag);
    lame_close(lame);
    // LAME has left a blank frame at the start of the stream for the tag. Copying over it leaves
    // size as it is; putting the tag in front instead would add a frame.
    std::copy(tag, tag + tagSize, mp3.begin());
    return writeBytes(path, QByteArray(reinterpret_cast<const char*>(mp3.data()), size));
}

// The same bytes every run, with no pattern a decoder could lock onto.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        // Unsigned arithmetic wraps at 32 bits, which gives the same sequence on any platform. The
        // byte is taken from the top of the state because the low bits of such a generator repeat
        // after short periods.
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

} // namespace

class TestMp3IO : public QObject {
    Q_OBJECT

private:
    FileTestFixture fixture;

    QString path(const QString& name) const { return fixture.path(name); }

    // Encodes frames of the test tones at the engine rate and 192 kbit/s.
    QString encodeTones(int frames, const QString& name)
    {
        // Returns the full path, or an empty string when the encoding fails, which callers check
        // before they use the name.
        ScopedStereoBuffer stereo(frames);
        fillTones(stereo, engineRate);
        WaveIO waveIO(stereo.buffer);
        return writeMp3File(waveIO, utf8(path(name)), engineRate, 192) ? path(name) : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(fixture.start()); }
    void init() { takeLogLines(); }

    void decodesToTheExactLength_data()
    {
        // An MP3 frame holds 1152 samples at 48 kHz, so 11520 fills exactly ten of them and 11521
        // needs an eleventh for a single sample. The file must still report and give back the
        // exact count.
        QTest::addColumn<int>("frames");
        QTest::newRow("one frame") << 1;
        QTest::newRow("one block") << 11520;
        QTest::newRow("one block and a frame") << 11521;
        QTest::newRow("a second and a bit") << 48123;
    }
    void decodesToTheExactLength()
    {
        QFETCH(int, frames);
        ScopedStereoBuffer original(frames);
        fillTones(original, engineRate);
        WaveIO encoder(original.buffer);
        const QString name = path("tones.mp3");
        QVERIFY(writeMp3File(encoder, utf8(name), engineRate, 192));

        ScopedStereoBuffer decoded(frames);
        WaveIO decoder(decoded.buffer);
        const FileReadResult<Mp3Info> read = readMp3Info(utf8(name));
        QVERIFY(read.ok());
        const Mp3Info& info = read.data;
        QCOMPARE(info.channels, 2);
        QCOMPARE(info.sampleRate, engineRate);
        QCOMPARE(info.frames, uint64_t(frames));
        QVERIFY(decodeMp3File(decoder, utf8(name)).ok());
        // The one-frame row has nothing left once verifyLikeness drops its 2000 frames, so there
        // the length checks stand alone.
        if (frames > 4000) {
            verifyLikeness(original.left(), decoded.left(), frames);
            verifyLikeness(original.right(), decoded.right(), frames);
        }
        QCOMPARE(takeLogLines(), QStringList());
    }

    void bitRateLimits_data()
    {
        // Both ends of the range 32 to 320 are accepted and their neighbours refused. 32 is tried
        // at 8 kHz, where a frame has 288 bytes; at 48 kHz it would have 96 and be refused for
        // want of room for the tag.
        QTest::addColumn<unsigned>("bitRate");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("written");
        QTest::newRow("31") << 31u << engineRate << false;
        QTest::newRow("32 at 8 kHz") << 32u << 8000 << true;
        QTest::newRow("64") << 64u << engineRate << true;
        QTest::newRow("320") << 320u << engineRate << true;
        QTest::newRow("321") << 321u << engineRate << false;
    }
    void bitRateLimits()
    {
        QFETCH(unsigned, bitRate);
        QFETCH(int, rate);
        QFETCH(bool, written);
        ScopedStereoBuffer stereo(2000);
        fillTones(stereo, rate);
        WaveIO waveIO(stereo.buffer);
        // The bit rate is part of the name, so a refused row cannot find a file that an accepted
        // row left behind.
        const QString name = path(QStringLiteral("rate%1.mp3").arg(bitRate));
        QCOMPARE(writeMp3File(waveIO, utf8(name), rate, bitRate), written);
        QCOMPARE(QFileInfo::exists(name), written);
        if (written)
            QCOMPARE(readMp3Info(utf8(name)).data.frames, uint64_t(2000));
        // Holds for the refused rows too: a bit rate outside the range is turned down without a
        // log line, unlike one whose frames are too small for the tag.
        QCOMPARE(takeLogLines(), QStringList());
    }

    // Frames too small for the tag that keeps the length: the file would decode longer and
    // later than the buffer, so nothing is written and the reason is logged.
    void bitRatesWithoutRoomForTheTagAreRefused_data()
    {
        // A frame at these sample rates has 144 x bit rate / sample rate bytes: 96, 168 and 156
        // for the three rows. 64 kbit/s at 48 kHz gives 192, which bitRateLimits expects to be
        // accepted.
        QTest::addColumn<unsigned>("bitRate");
        QTest::addColumn<int>("rate");
        QTest::newRow("32 at 48 kHz") << 32u << 48000;
        QTest::newRow("56 at 48 kHz") << 56u << 48000;
        QTest::newRow("48 at 44.1 kHz") << 48u << 44100;
    }
    void bitRatesWithoutRoomForTheTagAreRefused()
    {
        QFETCH(unsigned, bitRate);
        QFETCH(int, rate);
        ScopedStereoBuffer stereo(20000);
        fillTones(stereo, rate);
        WaveIO waveIO(stereo.buffer);
        const QString name = path("lowrate.mp3");
        // An older file stands under the name, so the test sees whether a refusal comes before the
        // target is touched.
        QVERIFY(writeBytes(name, "previous"));
        QVERIFY(!writeMp3File(waveIO, utf8(name), rate, bitRate));
        QCOMPARE(fileBytes(name), QByteArray("previous"));
        const QStringList lines = takeLogLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(
                     QStringLiteral("at %1 kbit/s and %2 Hz a frame cannot hold the tag").arg(bitRate).arg(rate)),
                 qPrintable(lines[0]));
    }

    void refusesWhatItCannotEncode()
    {
        ScopedStereoBuffer empty(0);
        WaveIO emptyIO(empty.buffer);
        QVERIFY(!writeMp3File(emptyIO, utf8(path("empty.mp3")), engineRate, 192));
        QVERIFY(!QFileInfo::exists(path("empty.mp3")));

        ScopedStereoBuffer stereo(100);
        WaveIO waveIO(stereo.buffer);
        QVERIFY(!writeMp3File(waveIO, utf8(path("rate0.mp3")), 0, 192));
        QVERIFY(!QFileInfo::exists(path("rate0.mp3")));
        QVERIFY(!writeMp3File(waveIO, utf8(path("no/such/folder/x.mp3")), engineRate, 192));
        // The three refusals above, for an empty buffer, a rate of 0 and a missing folder, leave
        // one log line between them.
        QCOMPARE(takeLogLines().size(), 1);
    }

    void monoFillsBothChannels()
    {
        std::vector<float> samples(20000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.6 * std::sin(2.0 * M_PI * 300.0 * double(i) / 44100.0));
        const QString name = path("mono.mp3");
        QVERIFY(writeMonoMp3(name, samples));
        ScopedStereoBuffer decoded(20000);
        WaveIO waveIO(decoded.buffer);
        const FileReadResult<Mp3Info> read = readMp3Info(utf8(name));
        QVERIFY(read.ok());
        const Mp3Info& info = read.data;
        QCOMPARE(info.channels, 1);
        QCOMPARE(info.sampleRate, 44100);
        QCOMPARE(info.frames, uint64_t(20000));
        QVERIFY(decodeMp3File(waveIO, utf8(name)).ok());
        // Exact equality, with no tolerance: both sides have to hold the same decoded channel.
        for (int i = 0; i < 20000; ++i)
            QCOMPARE(decoded.left()[i], decoded.right()[i]);
        verifyLikeness(samples.data(), decoded.left(), 20000);
    }

    void bufferBoundsTheDecoding()
    {
        const QString name = encodeTones(5000, "bounds.mp3");
        QVERIFY(!name.isEmpty());
        // The full decoding is the reference: a shorter or longer buffer may change how many
        // frames are stored, but not their values.
        ScopedStereoBuffer full(5000);
        WaveIO fullIO(full.buffer);
        QVERIFY(decodeMp3File(fullIO, utf8(name)).ok());

        ScopedStereoBuffer shorter(3000);
        WaveIO shorterIO(shorter.buffer);
        QVERIFY(decodeMp3File(shorterIO, utf8(name)).ok());
        for (int i = 0; i < 3000; ++i)
            QCOMPARE(shorter.left()[i], full.left()[i]);

        ScopedStereoBuffer longer(7000);
        // The fill makes frames 5000 to 6999 tell whether the decoder wrote silence there or left
        // them alone.
        longer.fill(0.3f);
        WaveIO longerIO(longer.buffer);
        QVERIFY(decodeMp3File(longerIO, utf8(name)).ok());
        for (int i = 0; i < 5000; ++i)
            QCOMPARE(longer.right()[i], full.right()[i]);
        for (int i = 5000; i < 7000; ++i)
            QCOMPARE(longer.left()[i], 0.0f);
    }

    void refusesFilesThatDoNotDecode_data()
    {
        QTest::addColumn<QByteArray>("file");
        // False for the empty file alone, which is reported as inaccessible, like a missing one,
        // and stays out of the log.
        QTest::addColumn<bool>("logged");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("This is not an MP3 file at all, just some words.\n").repeated(40) << true;
        // The explicit length of 16 is needed because the header contains zero bytes, at which a
        // plain C string would end.
        QTest::newRow("a WAV file") << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(2000, '\0') << true;
        QTest::newRow("random bytes") << randomBytes(8192) << true;
        // Four size bytes of 7f, seven bits used in each, claim 268435455 bytes of tag, while 500
        // follow.
        QTest::newRow("oversized ID3 tag")
            << QByteArray("ID3\x04\0\0\x7f\x7f\x7f\x7f", 10) + QByteArray(500, 'u') << true;
    }
    void refusesFilesThatDoNotDecode()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, logged);
        const QString name = path("bad.mp3");
        QVERIFY(writeBytes(name, file));
        ScopedStereoBuffer stereo(100);
        stereo.fill(0.3f);
        WaveIO waveIO(stereo.buffer);
        const FileReadResult<Mp3Info> read = readMp3Info(utf8(name));
        QVERIFY(!read.ok());
        const FileReadResult<> decoded = decodeMp3File(waveIO, utf8(name));
        QVERIFY(!decoded.ok());
        // A refused file must leave the caller's buffer as it was.
        QCOMPARE(stereo.left()[99], 0.3f);
        // Both calls log the same line, which the log folds into one.
        const QStringList lines = takeLogLines();
        QCOMPARE(lines.size(), logged ? 1 : 0);
        QCOMPARE(decoded.error, read.error);
        QCOMPARE(read.inaccessible, !logged);
        if (logged)
            QCOMPARE(lines.first(), "ERROR: " + read.error + " (repeated 2 times)");
    }

    void truncatedFileDecodesToItsEnd()
    {
        const QString name = encodeTones(48000, "whole.mp3");
        QVERIFY(!name.isEmpty());
        const QString cut = path("cut.mp3");
        // At a constant bit rate half the bytes hold about half the sound, here some 24000 of
        // 48000 frames. The bounds below leave 4000 frames either way for the tag and the frame
        // that is cut.
        QVERIFY(writeBytes(cut, fileBytes(name).left(fileBytes(name).size() / 2)));
        ScopedStereoBuffer stereo(48000);
        stereo.fill(0.3f);
        WaveIO waveIO(stereo.buffer);
        // The length counts the frames that are there, whatever the tag frame promised.
        const FileReadResult<Mp3Info> read = readMp3Info(utf8(cut));
        QVERIFY(read.ok());
        const Mp3Info& info = read.data;
        QVERIFY(info.frames > 20000 && info.frames < 28000);
        QVERIFY(decodeMp3File(waveIO, utf8(cut)).ok());
        QVERIFY(stereo.left()[1000] != 0.3f);
        // The last frame that readMp3Info counts was really decoded, and the loop below finds
        // silence from the next one on: the reported length and the decoder agree on where the
        // sound ends.
        QVERIFY(stereo.left()[int(info.frames) - 1] != 0.3f);
        for (int i = int(info.frames); i < 48000; ++i)
            QCOMPARE(stereo.left()[i], 0.0f);
    }

    void missingFileIsNotLogged()
    {
        ScopedStereoBuffer stereo(100);
        WaveIO waveIO(stereo.buffer);
        QVERIFY(!readMp3Info(utf8(path("absent.mp3"))).ok());
        QVERIFY(!decodeMp3File(waveIO, utf8(path("absent.mp3"))).ok());
        const FileReadResult<QByteArray> whole = readWholeFile(utf8(path("absent.mp3")), 1 << 20);
        QVERIFY(!whole.ok());
        QVERIFY(whole.data.isEmpty());
        QCOMPARE(takeLogLines(), QStringList());
    }
};

// Q_OBJECT stands in a .cpp file here, so the .moc include below has to stay: it brings in the
// code moc generates for the class.
CADENZIO_TEST_MAIN(TestMp3IO)
#include "tst_mp3io.moc"
