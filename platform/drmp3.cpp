/*
 * Decodes an MP3 stream held in memory to interleaved floats by giving libmpg123 read and seek
 * callbacks over the caller's bytes. drmp3_init_memory allocates a MemoryDecoder, hangs it on the
 * drmp3 and opens the mpg123 handle on it; the other calls find it again through decoderOf. The
 * bytes are not copied, while the decoder state belongs to the drmp3 until drmp3_uninit. Counting
 * and reading share the one handle and its callbacks.
 */
#include "platform/drmp3.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The stream in memory, read and sought through mpg123's replaceable reader.
struct MemoryDecoder {
    mpg123_handle* handle = nullptr;
    const unsigned char* data = nullptr;
    size_t size = 0;
    // Stays between 0 and size: reads are clamped to what is left and seeks outside are refused,
    // so size - position cannot wrap around.
    size_t position = 0;
};

mpg123_ssize_t readMemory(void* source, void* buffer, size_t count)
{
    auto* stream = static_cast<MemoryDecoder*>(source);
    // At the end this is 0, which mpg123 takes as the end of the stream: with 100 bytes left, a
    // request for 4096 copies 100 and the next one copies none.
    const size_t copied = std::min(count, stream->size - stream->position);
    std::memcpy(buffer, stream->data + stream->position, copied);
    stream->position += copied;
    return mpg123_ssize_t(copied);
}

off_t seekMemory(void* source, off_t offset, int whence)
{
    auto* stream = static_cast<MemoryDecoder*>(source);
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = off_t(stream->position);
    else if (whence == SEEK_END)
        base = off_t(stream->size);
    const off_t target = base + offset;
    // A target equal to size is allowed, since seeking to the end is valid and the next read then
    // gives 0 bytes.
    if (target < 0 || target > off_t(stream->size))
        return -1;
    stream->position = size_t(target);
    return target;
}

MemoryDecoder* decoderOf(drmp3* mp3)
{
    return mp3 ? static_cast<MemoryDecoder*>(mp3->decoder) : nullptr;
}

// Asks for 32-bit float output of either channel count at every rate MPEG audio has.
bool requestFloatOutput(mpg123_handle* handle)
{
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    // The handle accepts many formats by default; they are cleared first so that only the float
    // ones added below remain.
    if (mpg123_format_none(handle) != MPG123_OK)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return false;
    }
    return true;
}

bool openHandle(MemoryDecoder& stream, drmp3& mp3)
{
    // The library's setup runs once per process, even when several threads open their first
    // decoder together.
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    stream.handle = mpg123_new(nullptr, &error);
    if (!stream.handle)
        return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // The order counts: flags, output formats and reader callbacks must be set before the handle
    // is opened, and the format can be asked for only after that. The first failure skips the
    // rest.
    const bool opened = mpg123_param(stream.handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0) == MPG123_OK
                        && requestFloatOutput(stream.handle)
                        && mpg123_replace_reader_handle(stream.handle, readMemory, seekMemory, nullptr) == MPG123_OK
                        && mpg123_open_handle(stream.handle, &stream) == MPG123_OK
                        && mpg123_getformat(stream.handle, &rate, &channels, &encoding) == MPG123_OK
                        && encoding == MPG123_ENC_FLOAT_32;
    mp3.channels = uint32_t(std::max(channels, 0));
    mp3.sampleRate = uint32_t(std::max(rate, 0L));
    return opened;
}

} // namespace

bool drmp3_init_memory(drmp3* mp3, const void* data, size_t size)
{
    if (!mp3 || !data || size == 0)
        return false;
    *mp3 = drmp3();
    // On the heap because mpg123 keeps this address as the source for its callbacks, so it must
    // not move while the handle is open.
    auto* stream = new MemoryDecoder;
    stream->data = static_cast<const unsigned char*>(data);
    stream->size = size;
    mp3->decoder = stream;
    if (!openHandle(*stream, *mp3)) {
        // Also right after a partial opening, because the handle is still null if mpg123_new
        // failed.
        drmp3_uninit(mp3);
        return false;
    }
    return true;
}

uint64_t drmp3_get_pcm_frame_count(drmp3* mp3)
{
    MemoryDecoder* stream = decoderOf(mp3);
    if (!stream || mpg123_scan(stream->handle) != MPG123_OK)
        return 0;
    const off_t length = mpg123_length(stream->handle);
    return length > 0 ? uint64_t(length) : 0;
}

uint64_t drmp3_read_pcm_frames_f32(drmp3* mp3, uint64_t frames, float* output)
{
    MemoryDecoder* stream = decoderOf(mp3);
    if (!stream || !output || mp3->channels == 0)
        return 0;
    const size_t frameBytes = sizeof(float) * mp3->channels;
    auto* bytes = reinterpret_cast<unsigned char*>(output);
    uint64_t decoded = 0;
    while (decoded < frames) {
        size_t done = 0;
        const int result =
            mpg123_read(stream->handle, bytes + decoded * frameBytes, size_t(frames - decoded) * frameBytes, &done);
        // Counted before the result is looked at, since the last read can deliver frames together
        // with the end of the stream.
        decoded += done / frameBytes;
        // A new format is reported even when rate and channels match those found at opening; then
        // decoding goes on. A real change stops here, because frameBytes and the caller's buffer
        // fit only the first format.
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(stream->handle, &rate, &channels, &encoding);
            if (uint32_t(channels) != mp3->channels || uint32_t(rate) != mp3->sampleRate)
                break;
        } else if (result != MPG123_OK || done == 0) {
            break;
        }
    }
    return decoded;
}

void drmp3_uninit(drmp3* mp3)
{
    MemoryDecoder* stream = decoderOf(mp3);
    if (!stream)
        return;
    if (stream->handle) {
        mpg123_close(stream->handle);
        mpg123_delete(stream->handle);
    }
    delete stream;
    // With the pointer cleared, a second drmp3_uninit does nothing and the other calls return 0.
    mp3->decoder = nullptr;
}
