#include "files/mp3io.h"

#include "app/filehelpers.h"
#include "files/waveio.h"
#include "platform/drmp3.h"

#include <lame.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr unsigned lowestBitRate = 32;
constexpr unsigned highestBitRate = 320;
constexpr int framesPerEncode = 11520;
// LAME's worst case for one block: 1.25 x frames + 7200 bytes; the flush fits as well.
constexpr int encodedBlockBytes = framesPerEncode * 5 / 4 + 7200;
// The decoder holds the whole file in memory: 1 GiB is over seven hours at 320 kbit/s.
constexpr qint64 largestFileBytes = qint64(1) << 30;
constexpr const char* fileKind = "MP3";

// A decoder opened on a whole file; released when it goes out of scope. When it did not
// open, status says why: an empty file, like one that cannot be opened, is not logged.
class OpenedMp3 {
public:
    explicit OpenedMp3(const std::string& path)
    {
        FileReadResult<QByteArray> content = readWholeFile(path, largestFileBytes);
        if (!content.ok()) {
            refuseFile(status, fileKind, path, content.error, content.inaccessible);
            return;
        }
        if (content.data.isEmpty()) {
            refuseFile(status, fileKind, path, QStringLiteral("the file is empty"), true);
            return;
        }
        bytes = std::move(content.data);
        if (!drmp3_init_memory(&mp3, bytes.constData(), size_t(bytes.size())))
            refuseFile(status, fileKind, path, QStringLiteral("no MPEG audio stream found"));
    }
    ~OpenedMp3() { drmp3_uninit(&mp3); }
    OpenedMp3(const OpenedMp3&) = delete;
    OpenedMp3& operator=(const OpenedMp3&) = delete;

    FileReadStatus status;
    drmp3 mp3;

private:
    QByteArray bytes;
};

bool hasUsableLayout(const Mp3Info& info)
{
    return (info.channels == 1 || info.channels == 2) && info.sampleRate > 0 && info.frames > 0;
}

struct LameCloser {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using LameEncoder = std::unique_ptr<lame_global_flags, LameCloser>;

// Constant bit rate, joint stereo, near-best quality, and the Info/LAME tag frame in
// front, whose delay and padding fields let decoders give back the exact length.
LameEncoder makeEncoder(int sampleRate, unsigned bitRate)
{
    LameEncoder encoder(lame_init());
    if (!encoder)
        return encoder;
    lame_global_flags* flags = encoder.get();
    lame_set_num_channels(flags, 2);
    lame_set_in_samplerate(flags, sampleRate);
    lame_set_out_samplerate(flags, sampleRate);
    lame_set_brate(flags, int(bitRate));
    lame_set_VBR(flags, vbr_off);
    lame_set_mode(flags, JOINT_STEREO);
    lame_set_quality(flags, 2);
    lame_set_bWriteVbrTag(flags, 1);
    if (lame_init_params(flags) < 0)
        encoder.reset();
    return encoder;
}

bool writeEncoded(QSaveFile& file, const unsigned char* bytes, int count)
{
    return count >= 0 && file.write(reinterpret_cast<const char*>(bytes), count) == count;
}

// Encodes the buffer into the file; the fault, or empty when the file is whole.
QString encodeBuffer(lame_global_flags* encoder, const AudioBuffer& buffer, QSaveFile& file)
{
    const QString writeFault = QStringLiteral("encoding or writing failed");
    unsigned char encoded[encodedBlockBytes];
    for (int32_t first = 0; first < buffer.numSamples; first += framesPerEncode) {
        const int frames = std::min(buffer.numSamples - first, framesPerEncode);
        const int count = lame_encode_buffer_ieee_float(encoder, buffer.channels[0] + first, buffer.channels[1] + first,
                                                        frames, encoded, encodedBlockBytes);
        if (!writeEncoded(file, encoded, count))
            return writeFault;
    }
    if (!writeEncoded(file, encoded, lame_encode_flush(encoder, encoded, encodedBlockBytes)))
        return writeFault;
    // The encoder put an empty frame first; the tag frame takes its place. At low bit
    // rates a frame is too small for the tag and the encoder leaves it out: decoders
    // would then give back the encoder's delay and padding as well, a longer and later
    // sound than the buffer's.
    const size_t tagBytes = lame_get_lametag_frame(encoder, encoded, sizeof encoded);
    if (tagBytes == 0)
        return QStringLiteral("at %1 kbit/s and %2 Hz a frame cannot hold the tag that keeps the exact length; "
                              "choose a higher bit rate")
            .arg(lame_get_brate(encoder))
            .arg(lame_get_out_samplerate(encoder));
    return tagBytes <= sizeof encoded && file.seek(0) && writeEncoded(file, encoded, int(tagBytes)) ? QString()
                                                                                                    : writeFault;
}

} // namespace

FileReadResult<Mp3Info> readMp3Info(const std::string& path)
{
    FileReadResult<Mp3Info> result;
    OpenedMp3 file(path);
    if (!file.status.ok()) {
        result.status() = file.status;
        return result;
    }
    Mp3Info& info = result.data;
    info.channels = int32_t(file.mp3.channels);
    info.sampleRate = int32_t(file.mp3.sampleRate);
    info.frames = drmp3_get_pcm_frame_count(&file.mp3);
    if (!hasUsableLayout(info))
        refuseFile(
            result, fileKind, path,
            QStringLiteral("%1 channels at %2 Hz, %3 frames").arg(info.channels).arg(info.sampleRate).arg(info.frames));
    return result;
}

FileReadResult<> decodeMp3File(WaveIO& waveIO, const std::string& path)
{
    FileReadResult<> result;
    AudioBuffer& buffer = waveIO.buffer;
    if (!isStereoBuffer(buffer) || buffer.numSamples <= 0) {
        result.error = fileReadFaultLine(fileKind, path, QStringLiteral("no stereo buffer to decode into"));
        return result;
    }
    OpenedMp3 file(path);
    if (!file.status.ok()) {
        result.status() = file.status;
        return result;
    }
    const int channels = int(file.mp3.channels);
    const uint64_t streamFrames = drmp3_get_pcm_frame_count(&file.mp3);
    if ((channels != 1 && channels != 2) || streamFrames == 0) {
        refuseFile(result, fileKind, path, QStringLiteral("%1 channels, %2 frames").arg(channels).arg(streamFrames));
        return result;
    }
    const uint64_t wanted = std::min<uint64_t>(streamFrames, uint64_t(buffer.numSamples));
    std::vector<float> decoded(size_t(wanted) * size_t(channels), 0.0f);
    const int64_t frames = int64_t(drmp3_read_pcm_frames_f32(&file.mp3, wanted, decoded.data()));
    if (frames == 0) {
        refuseFile(result, fileKind, path, QStringLiteral("no frame decodes"));
        return result;
    }
    if (uint64_t(frames) < wanted)
        logFileReadFault(
            fileKind, path,
            QStringLiteral("the stream ends after %1 of %2 frames; the rest is silent").arg(frames).arg(wanted));
    for (int64_t i = 0; i < frames; ++i) {
        buffer.channels[0][i] = decoded[size_t(i * channels)];
        buffer.channels[1][i] = decoded[size_t(i * channels + channels - 1)];
    }
    for (int channel = 0; channel < 2; ++channel)
        std::fill(buffer.channels[channel] + frames, buffer.channels[channel] + buffer.numSamples, 0.0f);
    return result;
}

bool writeMp3File(WaveIO& waveIO, const std::string& path, int sampleRate, unsigned bitRate)
{
    const AudioBuffer& buffer = waveIO.buffer;
    if (!isStereoBuffer(buffer) || buffer.numSamples <= 0 || sampleRate <= 0 || bitRate < lowestBitRate
        || bitRate > highestBitRate)
        return false;
    LoggedSaveFile saved(QString::fromStdString(resolvePath(path)),
                         QStringLiteral("Cannot write MP3 file \"%1\": ").arg(QString::fromStdString(path)));
    if (!saved.open())
        return false;
    const LameEncoder encoder = makeEncoder(sampleRate, bitRate);
    if (!encoder)
        return saved.fail(QStringLiteral("the encoder does not take %1 Hz at %2 kbit/s").arg(sampleRate).arg(bitRate));
    const QString fault = encodeBuffer(encoder.get(), buffer, saved.file);
    return fault.isEmpty() ? saved.commit(true) : saved.fail(fault);
}
