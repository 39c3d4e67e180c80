#pragma once

#include <QString>

#include <cstdint>

class Loop;
class Track;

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

// A change a request makes to a song's loops before the budget judges it: a loop given new
// bounds (resized), one more loop (added), or a copy of every loop of a track (duplicated).
struct LoopChange {
    const Loop* resized = nullptr;
    const Track* duplicated = nullptr;
    bool added = false;
    double startBar = 0.0;
    double endBar = 0.0;
    bool recordLoop = false;
};

// One budget for everything a song's loops hold: a request that takes them from heldBefore
// to heldAfter bytes fits when the whole stays within half the machine's memory
// (physical), whatever is free now, and its growth within what one request may take now
// (memoryGrantBytes: no more than available). Why it does not fit, or empty; a request
// that holds no more is never refused. A machine that tells nothing of its memory (0)
// refuses nothing.
QString songMemoryRefusal(uint64_t heldBefore, uint64_t heldAfter, uint64_t physical, uint64_t available);
