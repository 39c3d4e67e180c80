#pragma once

#include <cstdint>

// The audio of a loop (its bufs) or of a temporary buffer for an imported file: one array
// of 32-bit float samples per channel, not interleaved; 1.0 is full scale. A plain record:
// whoever allocates it frees it (a loop in its destructor) with freeStereoBuffer, which
// knows how it was allocated. Readers see numSamples contiguous samples per channel
// either way.
struct AudioBuffer {
    float** channels = nullptr; // numChannels arrays of numSamples floats; [0] left, [1] right
    int32_t numChannels = 0;
    int32_t numSamples = 0; // frames in each channel
    // Frames of the address range reserved for each channel (reserveStereoBuffer), of which
    // numSamples are in use; 0 for channels allocated at their size.
    int64_t reservedFrames = 0;
};

// Samples [first, first + count) of one buffer, copied to another from destFirst; a copy
// takes as many as both buffers hold.
struct SampleRun {
    int32_t first = 0;
    int32_t count = 0;
    int32_t destFirst = 0;
};

// Replaces the buffer's content with two zeroed channels of frames samples. False, with
// the buffer left empty, when an allocation fails or frames lies outside 0..INT32_MAX.
bool allocateStereoBuffer(AudioBuffer& buffer, int64_t frames);

// The same with any number of zeroed channels.
bool allocateAudioBuffer(AudioBuffer& buffer, int32_t channelCount, int64_t frames);

// Frees every channel (or releases its reserved range) and the channel array; the buffer
// is empty afterwards.
void freeStereoBuffer(AudioBuffer& buffer);

// Replaces the buffer's content with two zeroed channels of frames samples, each at the
// start of an address range reserved for capacity frames (less, down to frames, where the
// address space or the kernel refuses as much): a buffer that grows for hours (the master
// tape) grows inside it without being moved or copied, and the reserved frames cost no
// memory until they are prepared. The frames given are prepared (see
// prepareReservedFrames). False, with the buffer left empty, when not even frames can be
// reserved or frames lies outside 0..capacity; capacity is held to INT32_MAX.
bool reserveStereoBuffer(AudioBuffer& buffer, int64_t frames, int64_t capacity);

// Whether the buffer can hold frames without moving: a reservation of that many.
bool hasReservedRoom(const AudioBuffer& buffer, int64_t frames);

// Brings the memory of the reserved frames from numSamples up to frames into being, so
// that the first write there (by the audio block) does not wait for the kernel; the
// samples stay silent and readers see nothing of it. Needs no lock: nobody reads or writes
// past numSamples. False without reserved room for frames.
bool prepareReservedFrames(const AudioBuffer& buffer, int64_t frames);

// numSamples grows to frames (prepared before) inside the reservation: the channels stay
// where they are. Under the lock that guards the buffer's readers. False, changing
// nothing, without reserved room for frames or when frames is fewer than numSamples.
bool extendReservedBuffer(AudioBuffer& buffer, int64_t frames);

// How many reserved buffers exist in the process (each until freeStereoBuffer).
int reservedBufferCount();

// True when the buffer has a left and a right channel to read or fill (of 0 frames or more).
bool isStereoBuffer(const AudioBuffer& buffer);

// Fills target, as it was allocated, over its numSamples frames with source's two
// channels read at ratio target samples per source sample, linearly interpolated. False,
// leaving target as it was, when source or target is not stereo or source is empty.
bool resampleStereoInto(const AudioBuffer& source, double ratio, AudioBuffer& target);
