#include "files/mp3io.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "files/waveio.h"
#include "platform/drmp3.h"

#include <lame.h>

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <memory>

namespace {

constexpr unsigned lowestBitRate = 32;
constexpr unsigned highestBitRate = 320;
constexpr int framesPerEncode = 11520;
// LAME's worst case for one block: 1.25 x frames + 7200 bytes; the flush fits as well.
constexpr int encodedBlockBytes = framesPerEncode * 5 / 4 + 7200;

void logBadMp3(const std::string& path, const QString& fault)
{
    logMessage(QStringLiteral("Cannot read MP3 file \"%1\": %2").arg(QString::fromStdString(path), fault),
               true);
}

void logMp3WriteFault(const std::string& path, const QString& fault)
{
    logMessage(QStringLiteral("Cannot write MP3 file \"%1\": %2").arg(QString::fromStdString(path), fault),
               true);
}

// A decoder opened on a whole file; released when it goes out of scope.
class OpenedMp3 {
public:
    explicit OpenedMp3(const std::string& path)
    {
        opened = readWholeFile(path, bytes) && drmp3_init_memory(&mp3, bytes.data(), bytes.size());
        if (!opened && !bytes.empty())
            logBadMp3(path, QStringLiteral("no MPEG audio stream found"));
    }
    ~OpenedMp3() { drmp3_uninit(&mp3); }
    OpenedMp3(const OpenedMp3&) = delete;
    OpenedMp3& operator=(const OpenedMp3&) = delete;

    bool opened = false;
    drmp3 mp3;

private:
    std::vector<unsigned char> bytes;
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

bool encodeBuffer(lame_global_flags* encoder, const AudioBuffer& buffer, QSaveFile& file)
{
    unsigned char encoded[encodedBlockBytes];
    for (int32_t first = 0; first < buffer.numSamples; first += framesPerEncode) {
        const int frames = std::min(buffer.numSamples - first, framesPerEncode);
        const int count = lame_encode_buffer_ieee_float(encoder, buffer.channels[0] + first,
                                                        buffer.channels[1] + first, frames, encoded,
                                                        encodedBlockBytes);
        if (!writeEncoded(file, encoded, count))
            return false;
    }
    if (!writeEncoded(file, encoded, lame_encode_flush(encoder, encoded, encodedBlockBytes)))
        return false;
    // The encoder put an empty frame first; the tag frame takes its place.
    const size_t tagBytes = lame_get_lametag_frame(encoder, encoded, sizeof encoded);
    return tagBytes <= sizeof encoded && file.seek(0) && writeEncoded(file, encoded, int(tagBytes));
}

} // namespace

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    QFile file(QString::fromStdString(resolvePath(path)));
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return false;
    bytes.resize(size_t(file.size()));
    const qint64 read = file.read(reinterpret_cast<char*>(bytes.data()), qint64(bytes.size()));
    if (read != qint64(bytes.size())) {
        bytes.clear();
        return false;
    }
    return true;
}

bool readMp3Info(WaveIO& /*waveIO*/, const std::string& path, Mp3Info& info)
{
    OpenedMp3 file(path);
    if (!file.opened)
        return false;
    info.channels = int32_t(file.mp3.channels);
    info.sampleRate = int32_t(file.mp3.sampleRate);
    info.frames = drmp3_get_pcm_frame_count(&file.mp3);
    if (!hasUsableLayout(info)) {
        logBadMp3(path, QStringLiteral("%1 channels at %2 Hz, %3 frames").arg(info.channels).arg(info.sampleRate).arg(info.frames));
        return false;
    }
    return true;
}

bool decodeMp3File(WaveIO& waveIO, const std::string& path)
{
    AudioBuffer& buffer = waveIO.buffer;
    if (!isStereoBuffer(buffer) || buffer.numSamples <= 0)
        return false;
    OpenedMp3 file(path);
    if (!file.opened)
        return false;
    const int channels = int(file.mp3.channels);
    const uint64_t streamFrames = drmp3_get_pcm_frame_count(&file.mp3);
    if ((channels != 1 && channels != 2) || streamFrames == 0) {
        logBadMp3(path, QStringLiteral("%1 channels, %2 frames").arg(channels).arg(streamFrames));
        return false;
    }
    const uint64_t wanted = std::min<uint64_t>(streamFrames, uint64_t(buffer.numSamples));
    std::vector<float> decoded(size_t(wanted) * size_t(channels), 0.0f);
    const int64_t frames = int64_t(drmp3_read_pcm_frames_f32(&file.mp3, wanted, decoded.data()));
    if (frames == 0) {
        logBadMp3(path, QStringLiteral("no frame decodes"));
        return false;
    }
    if (uint64_t(frames) < wanted)
        logBadMp3(path, QStringLiteral("the stream ends after %1 of %2 frames; the rest is silent").arg(frames).arg(wanted));
    for (int64_t i = 0; i < frames; ++i) {
        buffer.channels[0][i] = decoded[size_t(i * channels)];
        buffer.channels[1][i] = decoded[size_t(i * channels + channels - 1)];
    }
    for (int channel = 0; channel < 2; ++channel)
        std::fill(buffer.channels[channel] + frames, buffer.channels[channel] + buffer.numSamples, 0.0f);
    return true;
}

bool writeMp3File(WaveIO& waveIO, const std::string& path, int sampleRate, unsigned bitRate)
{
    const AudioBuffer& buffer = waveIO.buffer;
    if (!isStereoBuffer(buffer) || buffer.numSamples <= 0 || sampleRate <= 0 || bitRate < lowestBitRate
        || bitRate > highestBitRate)
        return false;
    QSaveFile file(QString::fromStdString(resolvePath(path)));
    if (!file.open(QIODevice::WriteOnly)) {
        logMp3WriteFault(path, file.errorString());
        return false;
    }
    const LameEncoder encoder = makeEncoder(sampleRate, bitRate);
    if (!encoder) {
        logMp3WriteFault(path, QStringLiteral("the encoder does not take %1 Hz at %2 kbit/s").arg(sampleRate).arg(bitRate));
        return false;
    }
    if (!encodeBuffer(encoder.get(), buffer, file) || !file.commit()) {
        logMp3WriteFault(path, QStringLiteral("encoding or writing failed"));
        return false;
    }
    return true;
}
