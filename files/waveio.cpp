#include "files/waveio.h"

#include "app/fileaccess.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

constexpr uint16_t extensibleFormatTag = 0xFFFE;
constexpr uint32_t extensibleFmtSize = 40;
// Frames converted per read or write, so neither side holds a second copy of the audio.
constexpr int64_t framesPerBlock = 16384;
// The reader streams no more than the buffer holds, through chunk sizes of 32 bits: a
// file's own size needs no limit.
constexpr qint64 anyFileSize = std::numeric_limits<qint64>::max();
constexpr const char* fileKind = "WAV";

uint16_t littleEndian16(const unsigned char* bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

uint32_t littleEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

void putLittleEndian16(unsigned char* bytes, uint16_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
}

void putLittleEndian32(unsigned char* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

bool readBytes(QIODevice& stream, unsigned char* bytes, qint64 count)
{
    return stream.read(reinterpret_cast<char*>(bytes), count) == count;
}

bool read16(QIODevice& stream, uint16_t& value)
{
    unsigned char bytes[2];
    if (!readBytes(stream, bytes, 2))
        return false;
    value = littleEndian16(bytes);
    return true;
}

bool read32(QIODevice& stream, uint32_t& value)
{
    unsigned char bytes[4];
    if (!readBytes(stream, bytes, 4))
        return false;
    value = littleEndian32(bytes);
    return true;
}

bool readTag(QIODevice& stream, const char* tag)
{
    unsigned char bytes[4];
    return readBytes(stream, bytes, 4) && std::memcmp(bytes, tag, 4) == 0;
}

// What a header read found: the header, for the extensible format the sample format its
// sub-format names (otherwise the format tag itself), and where the samples begin.
struct ParsedHeader {
    WavInfo info;
    uint16_t sampleFormat = 0;
    qint64 dataOffset = 0;
};

constexpr qint64 riffHeaderBytes = 12; // "RIFF", the size, "WAVE"
constexpr uint32_t commonFmtBytes = 16;

bool isChunkIdCharacter(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}

// The seven fields every "fmt " chunk begins with and, for the extensible format, the
// real sample format, named in the first two bytes of the sub-format identifier.
bool readFormatFields(QIODevice& stream, ParsedHeader& header)
{
    WavInfo& info = header.info;
    if (!read16(stream, info.formatTag) || !read16(stream, info.numChannels) || !read32(stream, info.sampleRate)
        || !read32(stream, info.byteRate) || !read16(stream, info.blockAlign) || !read16(stream, info.bitsPerSample))
        return false;
    header.sampleFormat = info.formatTag;
    if (info.formatTag != extensibleFormatTag || info.fmtSize < extensibleFmtSize)
        return true;
    unsigned char extension[10];
    if (!readBytes(stream, extension, sizeof extension))
        return false;
    header.sampleFormat = littleEndian16(extension + 8);
    return true;
}

// Walks the chunks after "WAVE" by their sizes (odd sizes padded by one byte) to the end of
// the file, whatever the RIFF size says: a streamed file has 0 there, and other tools write
// sizes too small. The text of a LIST, bext or cue chunk is never taken for a chunk. Empty
// when "fmt " and "data" were found, else the fault.
QString walkChunks(QIODevice& stream, ParsedHeader& header)
{
    WavInfo& info = header.info;
    bool formatFound = false;
    bool dataFound = false;
    qint64 position = riffHeaderBytes;
    while (!(formatFound && dataFound)) {
        unsigned char id[4];
        uint32_t size = 0;
        if (!stream.seek(position) || !readBytes(stream, id, 4))
            return formatFound ? QStringLiteral("no \"data\" chunk") : QStringLiteral("no \"fmt \" chunk");
        if (!read32(stream, size))
            return QStringLiteral("the file ends inside the \"%1\" chunk header")
                .arg(QString::fromLatin1(reinterpret_cast<const char*>(id), 4));
        if (!std::all_of(id, id + 4, isChunkIdCharacter))
            return QStringLiteral("a chunk header at byte %1 is no chunk header").arg(position);
        const qint64 body = position + 8;
        if (!formatFound && std::memcmp(id, "fmt ", 4) == 0) {
            info.fmtSize = size;
            if (size < commonFmtBytes || !readFormatFields(stream, header))
                return QStringLiteral("the file ends inside the \"fmt \" chunk");
            formatFound = true;
        } else if (!dataFound && std::memcmp(id, "data", 4) == 0) {
            info.dataSize = size;
            header.dataOffset = body;
            dataFound = true;
        }
        position = body + qint64(size) + qint64(size & 1);
    }
    return stream.seek(header.dataOffset) ? QString() : QStringLiteral("the \"data\" chunk cannot be reached");
}

// Reads from "RIFF" up to the data size, leaving the stream at the first sample.
// Returns the fault as text, empty when the header is whole. A file whose chunk walk
// fails is refused: a scan of its bytes for "data" finds that text inside other chunks
// (a LIST chunk's "metadata") and would take what follows for gigabytes of samples.
QString readWaveHeader(QIODevice& stream, ParsedHeader& header)
{
    WavInfo& info = header.info;
    header = ParsedHeader();
    if (!readTag(stream, "RIFF") || !read32(stream, info.riffSize) || !readTag(stream, "WAVE"))
        return QStringLiteral("not a RIFF WAVE file");
    const QString walkFault = walkChunks(stream, header);
    if (!walkFault.isEmpty())
        return walkFault;
    info.presentDataSize = uint32_t(std::clamp<qint64>(stream.size() - header.dataOffset, 0, info.dataSize));
    return {};
}

// Names of the formats other tools write that the reader does not decode.
QString formatName(uint16_t format)
{
    switch (format) {
    case 2:
        return QStringLiteral("Microsoft ADPCM");
    case 6:
        return QStringLiteral("A-law");
    case 7:
        return QStringLiteral("\u00b5-law");
    case 0x11:
        return QStringLiteral("IMA ADPCM");
    case 0x31:
        return QStringLiteral("GSM 6.10");
    case 0x50:
        return QStringLiteral("MPEG");
    case 0x55:
        return QStringLiteral("MPEG Layer 3");
    default:
        return QStringLiteral("format %1").arg(format);
    }
}

// How the samples of an accepted file are stored.
struct SampleLayout {
    int channels = 0;
    int bytesPerSample = 0;
    bool isFloat = false;
    int frameBytes() const { return channels * bytesPerSample; }
};

std::optional<SampleLayout> sampleLayout(const ParsedHeader& header, QString& fault)
{
    const WavInfo& info = header.info;
    const bool isFloat = header.sampleFormat == WaveIO::formatFloat;
    if (!isFloat && header.sampleFormat != WaveIO::formatPcm) {
        fault = QStringLiteral("%1 samples are not read (PCM and IEEE float are)").arg(formatName(header.sampleFormat));
        return std::nullopt;
    }
    if (info.numChannels != 1 && info.numChannels != 2) {
        fault = QStringLiteral("%1 channels (1 or 2 are read)").arg(info.numChannels);
        return std::nullopt;
    }
    const int bits = info.bitsPerSample;
    if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        fault = isFloat ? QStringLiteral("%1 bits per float sample (32 are read)").arg(bits)
                        : QStringLiteral("%1 bits per sample (8, 16, 24 or 32 are read)").arg(bits);
        return std::nullopt;
    }
    SampleLayout layout;
    layout.channels = info.numChannels;
    layout.isFloat = isFloat;
    layout.bytesPerSample = bits / 8;
    return layout;
}

// Decoders of one sample, as types so that every frame loop inlines its own.
struct Unsigned8Sample {
    float operator()(const unsigned char* bytes) const { return float(int(bytes[0]) - 128) * 0.0078125f; }
};

struct Signed16Sample {
    float operator()(const unsigned char* bytes) const { return float(int16_t(littleEndian16(bytes))) / 32768.0f; }
};

struct Signed24Sample {
    float operator()(const unsigned char* bytes) const
    {
        const int32_t value =
            int32_t(uint32_t(bytes[0]) << 8 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 24) >> 8;
        return float(value) / 8388608.0f;
    }
};

struct Signed32Sample {
    float operator()(const unsigned char* bytes) const
    {
        return float(double(int32_t(littleEndian32(bytes))) / 2147483648.0);
    }
};

struct Float32Sample {
    float operator()(const unsigned char* bytes) const { return std::bit_cast<float>(littleEndian32(bytes)); }
};

template <typename Decode>
void decodeFrames(const unsigned char* bytes, int64_t frames, const SampleLayout& layout, float* left, float* right)
{
    const Decode decode;
    const int width = layout.bytesPerSample;
    if (layout.channels == 1) {
        for (int64_t i = 0; i < frames; ++i, bytes += width)
            left[i] = right[i] = decode(bytes);
        return;
    }
    for (int64_t i = 0; i < frames; ++i, bytes += 2 * width) {
        left[i] = decode(bytes);
        right[i] = decode(bytes + width);
    }
}

void decodeBlock(const unsigned char* bytes, int64_t frames, const SampleLayout& layout, float* left, float* right)
{
    if (layout.isFloat)
        return decodeFrames<Float32Sample>(bytes, frames, layout, left, right);
    switch (layout.bytesPerSample) {
    case 1:
        return decodeFrames<Unsigned8Sample>(bytes, frames, layout, left, right);
    case 2:
        return decodeFrames<Signed16Sample>(bytes, frames, layout, left, right);
    case 3:
        return decodeFrames<Signed24Sample>(bytes, frames, layout, left, right);
    default:
        return decodeFrames<Signed32Sample>(bytes, frames, layout, left, right);
    }
}

// Reads and converts frames into the buffer from its start; returns the frames read,
// fewer than asked when the stream fails.
int64_t readFrames(QIODevice& stream, const SampleLayout& layout, int64_t frames, AudioBuffer& buffer)
{
    std::vector<unsigned char> block(size_t(std::min(frames, framesPerBlock) * layout.frameBytes()));
    int64_t done = 0;
    while (done < frames) {
        const int64_t wanted = std::min(frames - done, framesPerBlock);
        const qint64 got = stream.read(reinterpret_cast<char*>(block.data()), wanted * layout.frameBytes());
        const int64_t whole = got > 0 ? got / layout.frameBytes() : 0;
        decodeBlock(block.data(), whole, layout, buffer.channels[0] + done, buffer.channels[1] + done);
        done += whole;
        if (whole < wanted)
            break;
    }
    return done;
}

void silenceFrom(AudioBuffer& buffer, int64_t first)
{
    for (int channel = 0; channel < 2; ++channel)
        std::fill(buffer.channels[channel] + first, buffer.channels[channel] + buffer.numSamples, 0.0f);
}

// A sample as an integer of the given width: scaled by 2^(bits - 1), truncated toward zero
// and saturated; NaN is 0.
int32_t pcmSample(float sample, int bits)
{
    const double scale = double(int64_t(1) << (bits - 1));
    const double value = double(sample) * scale;
    if (std::isnan(value))
        return 0;
    if (value >= scale - 1.0)
        return int32_t(scale - 1.0);
    if (value <= -scale)
        return int32_t(-scale);
    return int32_t(value);
}

// How a file is written: its format tag and sample width. Float files carry the
// 18-byte "fmt " chunk and the "fact" chunk that the format asks for beyond plain PCM;
// without them other tools warn.
struct WrittenFormat {
    int tag = WaveIO::formatPcm;
    int bits = 32;

    int bytesPerSample() const { return bits / 8; }
    int frameBytes() const { return 2 * bytesPerSample(); }
    bool isFloat() const { return tag == WaveIO::formatFloat; }
    uint32_t headerBytes() const { return isFloat() ? 58 : 44; }
};

// Why the writers do not write a format, or empty when they do.
QString unwritableFormatFault(const WrittenFormat& format)
{
    if (format.isFloat())
        return format.bits == 32 ? QString() : QStringLiteral("%1-bit float samples are not written").arg(format.bits);
    if (format.tag != WaveIO::formatPcm)
        return QStringLiteral("format %1 is not written").arg(format.tag);
    if (format.bits != 16 && format.bits != 24 && format.bits != 32)
        return QStringLiteral("%1-bit integer samples are not written").arg(format.bits);
    return {};
}

// The header for frames stereo frames; header holds WrittenFormat::headerBytes().
void fillHeader(unsigned char* header, int sampleRate, const WrittenFormat& format, uint32_t frames)
{
    const uint32_t dataSize = frames * uint32_t(format.frameBytes());
    const uint32_t fmtSize = format.isFloat() ? 18 : 16;
    std::memcpy(header, "RIFF", 4);
    putLittleEndian32(header + 4, dataSize + format.headerBytes() - 8);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLittleEndian32(header + 16, fmtSize);
    putLittleEndian16(header + 20, uint16_t(format.tag));
    putLittleEndian16(header + 22, 2);
    putLittleEndian32(header + 24, uint32_t(sampleRate));
    putLittleEndian32(header + 28, uint32_t(sampleRate) * uint32_t(format.frameBytes()));
    putLittleEndian16(header + 32, uint16_t(format.frameBytes()));
    putLittleEndian16(header + 34, uint16_t(format.bits));
    unsigned char* data = header + 36;
    if (format.isFloat()) {
        putLittleEndian16(header + 36, 0); // no extension
        std::memcpy(header + 38, "fact", 4);
        putLittleEndian32(header + 42, 4);
        putLittleEndian32(header + 46, frames);
        data = header + 50;
    }
    std::memcpy(data, "data", 4);
    putLittleEndian32(data + 4, dataSize);
}

void putSample(unsigned char* bytes, float sample, const WrittenFormat& format)
{
    const uint32_t value =
        format.isFloat() ? std::bit_cast<uint32_t>(sample) : uint32_t(pcmSample(sample, format.bits));
    for (int i = 0; i < format.bytesPerSample(); ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

// Writes frames first to last - 1 of the buffer, framesPerBlock at a time through block.
bool writeFrames(QIODevice& file, const AudioBuffer& buffer, int64_t first, int64_t last, const WrittenFormat& format,
                 unsigned char* block)
{
    const int width = format.bytesPerSample();
    for (int64_t start = first; start < last; start += framesPerBlock) {
        const int64_t count = std::min(last - start, framesPerBlock);
        unsigned char* bytes = block;
        for (int64_t frame = start; frame < start + count; ++frame, bytes += 2 * width) {
            putSample(bytes, buffer.channels[0][frame], format);
            putSample(bytes + width, buffer.channels[1][frame], format);
        }
        const qint64 size = count * format.frameBytes();
        if (file.write(reinterpret_cast<const char*>(block), size) != size)
            return false;
    }
    return true;
}

// The frames from start to the end, then those before start: the live recorder's ring
// begins at its write position.
bool writeRotatedFrames(QIODevice& file, const AudioBuffer& buffer, int64_t frames, int64_t start,
                        const WrittenFormat& format, unsigned char* block)
{
    return writeFrames(file, buffer, start, frames, format, block)
           && writeFrames(file, buffer, 0, start, format, block);
}

QString writeFaultPrefix(int format)
{
    const char* writer = format == WaveIO::formatFloat ? "saveWave32BitFloat" : "saveWave32Bit";
    return QStringLiteral("WaveIO::%1 - ").arg(QLatin1String(writer));
}

} // namespace

WaveIO::WaveIO(AudioBuffer& buffer)
    : buffer(buffer)
{
}

FileReadResult<WavInfo> WaveIO::readHeader(const std::string& path)
{
    FileReadResult<WavInfo> result;
    QFile file;
    if (const FileReadResult<> opened = openForReading(file, path, anyFileSize); !opened.ok()) {
        refuseFile(result, fileKind, path, opened.error, opened.inaccessible);
        return result;
    }
    ParsedHeader header;
    const QString fault = readWaveHeader(file, header);
    result.data = header.info;
    if (!fault.isEmpty())
        refuseFile(result, fileKind, path, fault);
    return result;
}

FileReadResult<> WaveIO::loadWave(const std::string& path)
{
    FileReadResult<> result;
    if (!isStereoBuffer(buffer)) {
        result.error = fileReadFaultLine(fileKind, path, QStringLiteral("no stereo buffer to load into"));
        return result;
    }
    QFile file;
    if (const FileReadResult<> opened = openForReading(file, path, anyFileSize); !opened.ok()) {
        refuseFile(result, fileKind, path, opened.error, opened.inaccessible);
        return result;
    }
    ParsedHeader header;
    QString fault = readWaveHeader(file, header);
    const std::optional<SampleLayout> layout = fault.isEmpty() ? sampleLayout(header, fault) : std::nullopt;
    if (!layout) {
        refuseFile(result, fileKind, path, fault);
        return result;
    }
    // A header that claims more data than the file holds (a recording cut short) is read
    // up to the file's real end.
    const uint64_t dataBytes = header.info.presentDataSize;
    const int64_t fileFrames = int64_t(dataBytes / uint64_t(layout->frameBytes()));
    // A file without samples (as the writers make of an empty buffer) is silence.
    if (header.info.dataSize == 0) {
        silenceFrom(buffer, 0);
        return result;
    }
    if (fileFrames == 0) {
        refuseFile(result, fileKind, path, QStringLiteral("no sample frames"));
        return result;
    }
    if (dataBytes < header.info.dataSize)
        logFileReadFault(
            fileKind, path,
            QStringLiteral("the \"data\" chunk declares %1 bytes but the file holds %2; the rest is silent")
                .arg(header.info.dataSize)
                .arg(dataBytes));
    const int64_t wanted = std::min<int64_t>(fileFrames, buffer.numSamples);
    const int64_t read = readFrames(file, *layout, wanted, buffer);
    if (read < wanted)
        logFileReadFault(fileKind, path,
                         QStringLiteral("read failed after %1 of %2 frames; the rest is silent").arg(read).arg(wanted));
    silenceFrom(buffer, read);
    return result;
}

bool WaveIO::saveWave(const std::string& path, int sampleRate, uint16_t bitsPerSample, int format, uint64_t frameCount,
                      uint64_t startOffset)
{
    if (format != formatPcm && format != formatFloat)
        return false;
    return saveWave32(path, sampleRate, bitsPerSample, format, frameCount, startOffset);
}

bool WaveIO::saveWave32Bit(const std::string& path, int sampleRate, uint16_t bitsPerSample, uint64_t frameCount,
                           uint64_t startOffset)
{
    return saveWave32(path, sampleRate, bitsPerSample, formatPcm, frameCount, startOffset);
}

bool WaveIO::saveWave32BitFloat(const std::string& path, int sampleRate, uint16_t bitsPerSample, uint64_t frameCount,
                                uint64_t startOffset)
{
    return saveWave32(path, sampleRate, bitsPerSample, formatFloat, frameCount, startOffset);
}

bool WaveIO::saveWave32(const std::string& path, int sampleRate, uint16_t bitsPerSample, int format,
                        uint64_t frameCount, uint64_t startOffset)
{
    const WrittenFormat written{format, bitsPerSample};
    LoggedSaveFile saved(QString::fromStdString(path), writeFaultPrefix(format));
    if (const QString fault = unwritableFormatFault(written); !fault.isEmpty())
        return saved.fail(fault);
    // A buffer without channels has nothing to write: the file gets a header and no data.
    const uint64_t available = isStereoBuffer(buffer) ? uint64_t(buffer.numSamples) : 0;
    const uint64_t frames = std::min(frameCount, available);
    const uint64_t dataSize = frames * uint64_t(written.frameBytes());
    // The RIFF size field holds the data size and the rest of the header.
    if (dataSize > std::numeric_limits<uint32_t>::max() - (written.headerBytes() - 8))
        return saved.fail(QStringLiteral("data too large (%1 bytes)").arg(dataSize));
    if (!saved.open(QStringLiteral("cannot open file '%1'").arg(QString::fromStdString(path))))
        return false;
    const uint32_t blockBytes = uint32_t(framesPerBlock * written.frameBytes());
    const std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[blockBytes]);
    if (!block)
        return saved.fail(QStringLiteral("malloc failed for %1 bytes").arg(blockBytes));
    QSaveFile& file = saved.file;
    unsigned char header[58];
    fillHeader(header, sampleRate, written, uint32_t(frames));
    bool done = file.write(reinterpret_cast<const char*>(header), written.headerBytes()) == written.headerBytes();
    if (done && frames > 0)
        done = writeRotatedFrames(file, buffer, int64_t(frames), int64_t(startOffset % frames), written, block.get());
    return saved.commit(done, QStringLiteral("write failed"));
}

bool WaveIO::findChunk(const char* tag, uint32_t scanLimit, QIODevice& stream)
{
    char byte = 0;
    bool byteInHand = false;
    for (uint32_t attempt = 0; attempt < scanLimit; ++attempt) {
        if (!byteInHand && !stream.getChar(&byte))
            return false;
        byteInHand = false;
        if (byte != tag[0])
            continue;
        int matched = 1;
        while (matched < 4) {
            if (!stream.getChar(&byte))
                return false;
            if (byte != tag[matched])
                break;
            ++matched;
        }
        if (matched == 4)
            return true;
        byteInHand = true;
    }
    return false;
}

void WaveIO::levelStatistics(const AudioBuffer& buffer, LevelStatistics& statistics)
{
    statistics = LevelStatistics();
    const int64_t frames = isStereoBuffer(buffer) ? buffer.numSamples : 0;
    const float columnsPerFrame = float(double(LevelStatistics::columns) / double(frames + 1));
    const float cellWeight = 0.9f * columnsPerFrame;
    for (int64_t i = 0; i < frames; ++i) {
        const float left = buffer.channels[0][i];
        const float right = buffer.channels[1][i];
        const float level = std::fabs(left + right) * 0.5f;
        statistics.integralValue += level;
        statistics.minValue = std::min({statistics.minValue, left, right});
        statistics.maxValue = std::max({statistics.maxValue, left, right});
        const int column = std::min(int(double(i) * columnsPerFrame), LevelStatistics::columns - 1);
        const float y = level * float(LevelStatistics::rows);
        for (int k = 0; k < LevelStatistics::rows; ++k) {
            if (std::fabs(float(k) - y) < 2.0f)
                statistics.signature[size_t(column)][size_t(LevelStatistics::rows - 1 - k)] += cellWeight;
        }
    }
    statistics.integralValue /= float(frames + 1);
}
