/*
 * Creates, grows, resamples and frees multichannel float buffers of two kinds: heap arrays of
 * fixed length, and reserved address ranges with room to grow. A reservedFrames above 0 marks the
 * second kind and decides how freeStereoBuffer gives the memory back. Growth takes two steps:
 * prepareReservedFrames writes to the new pages, then extendReservedBuffer merely raises the frame
 * count, so the slow part can be done ahead.
 */
#include "model/audiobuffer.h"

#include "platform/memorypages.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <new>
#include <utility>

namespace {

// Counts reserved buffers, not channels; relaxed order is enough, as no other data is published
// through it.
std::atomic<int> reservations{0};

std::size_t reservedBytes(int64_t frames)
{
    return std::size_t(frames) * sizeof(float);
}

// Each channel's range for capacity frames; false, with none reserved, when the address
// space refuses.
bool reserveChannels(AudioBuffer& buffer, int64_t capacity)
{
    for (int channel = 0; channel < buffer.numChannels; ++channel) {
        buffer.channels[channel] = static_cast<float*>(reserveAddressRange(reservedBytes(capacity)));
        if (!buffer.channels[channel]) {
            // Nulling the pointers lets the caller try a smaller size, or free the buffer, without
            // releasing a range twice.
            for (int reserved = 0; reserved < channel; ++reserved)
                releaseAddressRange(std::exchange(buffer.channels[reserved], nullptr), reservedBytes(capacity));
            return false;
        }
    }
    buffer.reservedFrames = capacity;
    reservations.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Writes every page of count samples from first, keeping what they hold: a page the
// kernel has only promised comes into being at its first write, which may cost tens of
// microseconds (more under a hypervisor that backs memory lazily), so it happens here.
void touchPages(float* first, int64_t count)
{
    // Volatile keeps the compiler from dropping writes that only store back what was read.
    volatile float* samples = first;
    const auto step = int64_t(memoryPageSize() / sizeof(float));
    for (int64_t i = 0; i < count; i += step)
        samples[i] = samples[i];
    // The steps start at first, which may lie inside a page, so they can miss the last page: at
    // 1024 samples a page, 100 samples from offset 1000 reach a second page that only this write
    // touches.
    if (count > 0)
        samples[count - 1] = samples[count - 1];
}

} // namespace

bool allocateStereoBuffer(AudioBuffer& buffer, int64_t frames)
{
    return allocateAudioBuffer(buffer, 2, frames);
}

bool allocateAudioBuffer(AudioBuffer& buffer, int32_t channelCount, int64_t frames)
{
    freeStereoBuffer(buffer);
    if (channelCount < 0 || frames < 0 || frames > std::numeric_limits<int32_t>::max())
        return false;
    // The pointers start as null, so freeStereoBuffer can clean up when a later channel cannot be
    // allocated.
    buffer.channels = new (std::nothrow) float*[std::size_t(channelCount)]();
    if (!buffer.channels)
        return false;
    buffer.numChannels = channelCount;
    for (int channel = 0; channel < channelCount; ++channel) {
        buffer.channels[channel] = new (std::nothrow) float[std::size_t(frames)]();
        if (!buffer.channels[channel]) {
            freeStereoBuffer(buffer);
            return false;
        }
    }
    buffer.numSamples = int32_t(frames);
    return true;
}

void freeStereoBuffer(AudioBuffer& buffer)
{
    if (buffer.channels) {
        for (int channel = 0; channel < buffer.numChannels; ++channel) {
            // A range is released with the size it was reserved with, hence reservedFrames and not
            // numSamples.
            if (buffer.reservedFrames > 0)
                releaseAddressRange(buffer.channels[channel], reservedBytes(buffer.reservedFrames));
            else
                delete[] buffer.channels[channel];
        }
        delete[] buffer.channels;
        if (buffer.reservedFrames > 0)
            reservations.fetch_sub(1, std::memory_order_relaxed);
    }
    buffer = AudioBuffer();
}

bool reserveStereoBuffer(AudioBuffer& buffer, int64_t frames, int64_t capacity)
{
    freeStereoBuffer(buffer);
    capacity = std::min<int64_t>(capacity, std::numeric_limits<int32_t>::max());
    if (frames < 0 || frames > capacity || capacity < 1)
        return false;
    buffer.channels = new (std::nothrow) float*[2]();
    if (!buffer.channels)
        return false;
    buffer.numChannels = 2;
    // Halved until the address space (or a kernel that counts reserved memory as used)
    // grants it.
    for (int64_t asked = capacity; !reserveChannels(buffer, asked); asked = std::max(asked / 2, frames)) {
        // With 1000 frames and a capacity of 10000 the tries are 10000, 5000, 2500, 1250 and 1000;
        // a refusal at the needed size ends them.
        if (asked <= frames) {
            freeStereoBuffer(buffer);
            return false;
        }
    }
    // Has to run before numSamples is set: it touches the frames from numSamples up, and would
    // find none left.
    prepareReservedFrames(buffer, frames);
    buffer.numSamples = int32_t(frames);
    return true;
}

bool hasReservedRoom(const AudioBuffer& buffer, int64_t frames)
{
    return buffer.channels && buffer.reservedFrames >= frames;
}

bool prepareReservedFrames(const AudioBuffer& buffer, int64_t frames)
{
    if (!hasReservedRoom(buffer, frames))
        return false;
    const int64_t count = frames - buffer.numSamples;
    for (int channel = 0; channel < buffer.numChannels && count > 0; ++channel)
        touchPages(buffer.channels[channel] + buffer.numSamples, count);
    return true;
}

bool extendReservedBuffer(AudioBuffer& buffer, int64_t frames)
{
    if (!hasReservedRoom(buffer, frames) || frames < buffer.numSamples)
        return false;
    buffer.numSamples = int32_t(frames);
    return true;
}

int reservedBufferCount()
{
    return reservations.load(std::memory_order_relaxed);
}

bool isStereoBuffer(const AudioBuffer& buffer)
{
    return buffer.channels && buffer.numChannels >= 2 && buffer.channels[0] && buffer.channels[1]
           && buffer.numSamples >= 0;
}

bool resampleStereoInto(const AudioBuffer& source, double ratio, AudioBuffer& target)
{
    const int32_t inputFrames = source.numSamples;
    // Written as a negation so that a ratio that is no number is refused too.
    if (!isStereoBuffer(source) || inputFrames <= 0 || !(ratio > 0.0) || !isStereoBuffer(target))
        return false;
    for (int32_t i = 0; i < target.numSamples; ++i) {
        // At ratio 2, output frame 3 falls at 1.5 and mixes input frames 1 and 2 half and half.
        // Past the last input frame the clamp makes the weight 0, so the last sample is held for
        // as long as the target runs.
        const double position = i / ratio;
        const double clamped = std::clamp(position, 0.0, double(inputFrames - 1));
        const int32_t k = int32_t(clamped);
        const int32_t k2 = std::min(int32_t(position + 1.0), inputFrames - 1);
        const float weight = float(clamped - k);
        for (int c = 0; c < 2; ++c)
            target.channels[c][i] = (1.0f - weight) * source.channels[c][k] + weight * source.channels[c][k2];
    }
    return true;
}
