#pragma once

#include <cstdint>

// The audio of a loop (its bufs) or of a temporary buffer for an imported file: one array
// of 32-bit float samples per channel, not interleaved; 1.0 is full scale. A plain record:
// whoever allocates it frees it (a loop in its destructor) with freeStereoBuffer.
struct AudioBuffer {
    float** channels = nullptr; // numChannels arrays of numSamples floats; [0] left, [1] right
    int32_t numChannels = 0;
    int32_t numSamples = 0; // frames in each channel
};

// Replaces the buffer's content with two zeroed channels of frames samples. False, with
// the buffer left empty, when an allocation fails or frames lies outside 0..INT32_MAX.
bool allocateStereoBuffer(AudioBuffer& buffer, int64_t frames);

// The same with any number of zeroed channels.
bool allocateAudioBuffer(AudioBuffer& buffer, int32_t channelCount, int64_t frames);

// Frees every channel and the channel array; the buffer is empty afterwards.
void freeStereoBuffer(AudioBuffer& buffer);

// True when the buffer has a left and a right channel to read or fill (of 0 frames or more).
bool isStereoBuffer(const AudioBuffer& buffer);

// Fills target (replacing its content) with frames of source's two channels read at
// ratio target samples per source sample, linearly interpolated. False when source is
// not stereo or empty or target cannot be allocated.
bool resampleStereoBuffer(const AudioBuffer& source, double ratio, int64_t frames, AudioBuffer& target);
