#include "model/loopmemory.h"

#include "model/loop.h"
#include "platform/systemmemory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The song sample a beat falls in: the loop's first sample when the beat is its start, the
// sample after its last when the beat is its end (the block places both the same way).
double sampleHoldingBeat(double beat, double beatsPerSample)
{
    return std::floor(beat / beatsPerSample + 1e-4);
}

} // namespace

// The length counts from the sample the start falls in to the one the end falls in, not
// from the span on its own: two fractions of a sample at the edges may add up to a whole
// one, which a floored span would leave out (a zero sample between back-to-back loops).
int32_t framesOfBounds(double first, double last, int32_t numerator, double beatsPerSample)
{
    if (!(beatsPerSample > 0.0))
        return 0;
    const double frames = sampleHoldingBeat((last - 1.0) * numerator, beatsPerSample)
                          - sampleHoldingBeat((first - 1.0) * numerator, beatsPerSample);
    if (!(frames > 0.0))
        return 0;
    return int32_t(std::min(frames, double(std::numeric_limits<int32_t>::max())));
}

uint64_t loopBufferBytes(int32_t frames, bool recordLoop)
{
    if (frames < 1)
        return 0;
    const uint64_t peakEntries = (uint64_t(frames) + Loop::peakStride - 1) / Loop::peakStride;
    const uint64_t audio = recordLoop ? uint64_t(frames) * 2 : 0;
    return (audio + 2 * peakEntries) * sizeof(float);
}

LoopMemoryEstimate::LoopMemoryEstimate(double tempo, int32_t numerator, double sampleRate)
    : numerator(numerator)
    , beatsPerSample(sampleRate > 0.0 ? tempo / (sampleRate * 60.0) : 0.0)
{
}

void LoopMemoryEstimate::addLoop(double startBar, double endBar, bool recordLoop)
{
    ++count;
    if (!(endBar > startBar) || endBar - startBar > Loop::maximumSpanBars)
        return;
    const uint64_t loopBytes = loopBufferBytes(framesOfBounds(startBar, endBar, numerator, beatsPerSample), recordLoop);
    total += loopBytes;
    largest = std::max(largest, loopBytes);
}

void LoopMemoryEstimate::addMetronome()
{
    const double beat = numerator > 0 ? 1.0 / numerator : 0.0;
    metronome = 2 * loopBufferBytes(framesOfBounds(1.0, 1.0 + beat, numerator, beatsPerSample), true);
}

QString songMemoryRefusal(uint64_t heldBefore, uint64_t heldAfter, uint64_t physical, uint64_t available)
{
    constexpr uint64_t megabyte = 1024 * 1024;
    if (heldAfter <= heldBefore)
        return {};
    const uint64_t songShare = physical / 2;
    if (songShare > 0 && heldAfter > songShare)
        return QStringLiteral("the song's loops would hold %1 MB of memory, more than the %2 MB a song may hold on this "
                              "machine (half its memory)")
            .arg(heldAfter / megabyte)
            .arg(songShare / megabyte);
    const uint64_t grant = memoryGrantBytes(physical, available);
    const uint64_t growth = heldAfter - heldBefore;
    if (grant > 0 && growth > grant)
        return QStringLiteral("the song's loops would take %1 MB more memory, more than the %2 MB one request may take on "
                              "this machine now")
            .arg(growth / megabyte)
            .arg(grant / megabyte);
    return {};
}
