#include "model/loopmemory.h"

#include "model/loop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Samples in a span of beats, within the 32-bit range the buffers are indexed with.
int32_t samplesOfBeats(double beats, double beatsPerSample)
{
    if (beatsPerSample <= 0.0)
        return 0;
    const double samples = beats / beatsPerSample + 1e-4;
    return int32_t(std::clamp(samples, 0.0, double(std::numeric_limits<int32_t>::max())));
}

} // namespace

int32_t framesOfBounds(double first, double last, int32_t numerator, double beatsPerSample)
{
    const double lengthBeats = (last - 1.0) * numerator - (first - 1.0) * numerator;
    return samplesOfBeats(lengthBeats, beatsPerSample);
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
    total += loopBufferBytes(framesOfBounds(startBar, endBar, numerator, beatsPerSample), recordLoop);
}
