#include "model/audiobuffer.h"

#include <cstddef>
#include <limits>
#include <new>

bool allocateStereoBuffer(AudioBuffer& buffer, int64_t frames)
{
    return allocateAudioBuffer(buffer, 2, frames);
}

bool allocateAudioBuffer(AudioBuffer& buffer, int32_t channelCount, int64_t frames)
{
    freeStereoBuffer(buffer);
    if (channelCount < 0 || frames < 0 || frames > std::numeric_limits<int32_t>::max())
        return false;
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
        for (int channel = 0; channel < buffer.numChannels; ++channel)
            delete[] buffer.channels[channel];
        delete[] buffer.channels;
    }
    buffer = AudioBuffer();
}

bool isStereoBuffer(const AudioBuffer& buffer)
{
    return buffer.channels && buffer.numChannels >= 2 && buffer.channels[0] && buffer.channels[1]
           && buffer.numSamples >= 0;
}
