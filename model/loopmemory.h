#pragma once

#include <cstdint>

// What loops take in memory, known from their bounds before anything is allocated: the
// readers of songs and projects add their loops up first and refuse a document the
// machine cannot hold (per loop, the longest loop is the only bound; a document of many
// long loops, or one at an absurdly slow tempo, would need more than any machine has).

// The frames of a loop's buffers for the bounds first < last in bars, as every loop
// derives them, within the 32-bit range the buffers are indexed with.
int32_t framesOfBounds(double first, double last, int32_t numerator, double beatsPerSample);

// The bytes a loop of that many frames allocates: the stereo audio of a record loop and
// the two peak caches the looper view draws every loop from.
uint64_t loopBufferBytes(int32_t frames, bool recordLoop);

// Adds up the loops of a document as they will be built at the song's tempo and
// signature and the engine's rate.
class LoopMemoryEstimate {
public:
    LoopMemoryEstimate(double tempo, int32_t numerator, double sampleRate);
    // A loop the reader will build; bounds it would refuse (not ascending, longer than the
    // longest loop) count nothing.
    void addLoop(double startBar, double endBar, bool recordLoop);
    // The metronome's click loops, one beat each, which every song builds.
    void addMetronome();
    // The loops' buffers.
    uint64_t bytes() const { return total; }
    // What opening asks for at its height: the loops' and the metronome's buffers, and the
    // copies a stretch of the largest loop makes aside (its new audio and the stretcher's
    // interleaved input and output).
    uint64_t requestedBytes() const { return total + metronome + 3 * largest; }
    int loops() const { return count; }

private:
    int32_t numerator;
    double beatsPerSample;
    uint64_t total = 0;
    uint64_t metronome = 0;
    uint64_t largest = 0;
    int count = 0;
};
