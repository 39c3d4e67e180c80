#include "model/audiobuffer.h"

#include <algorithm>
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

bool resampleStereoBuffer(const AudioBuffer& source, double ratio, int64_t frames, AudioBuffer& target)
{
    const int32_t inputFrames = source.numSamples;
    if (!isStereoBuffer(source) || inputFrames <= 0 || !(ratio > 0.0) || !allocateStereoBuffer(target, frames))
        return false;
    for (int32_t i = 0; i < target.numSamples; ++i) {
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
