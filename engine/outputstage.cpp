/*
 * Takes each driver output's mix through gain, peak, master tape and driver conversion, in that
 * order. The gain is applied in place in driverOutputBuffers, so the tape and the driver both get
 * the signal after the gain. The current gains live in the song, which lets a glide towards a new
 * main volume carry on from one block to the next.
 */
#include "engine/outputstage.h"

#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "engine/mastertape.h"
#include "engine/sampleconversion.h"
#include "engine/samplepeaks.h"
#include "engine/vectorclones.h"
#include "model/song.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double gainThreshold = 0.002;
constexpr float quietSample = 0.005f;
constexpr double gainStep = 0.07;

CADENZIO_VECTOR_CLONES void scaleMix(float* mix, int32_t frames, double gain)
{
    for (int32_t i = 0; i < frames; ++i)
        mix[i] = float(double(mix[i]) * gain);
}

// Applies the output's gain sample by sample; returns the block's peak (a NaN counting as
// silence). A gain within the threshold of the main volume holds for the whole block.
float applyOutputGain(float* mix, int32_t frames, double& gain, double mainVolume)
{
    // The gain is not snapped to the main volume: it rests wherever it came within the threshold.
    if (std::fabs(gain - mainVolume) <= gainThreshold) {
        scaleMix(mix, frames, gain);
        const float peak = largestMagnitude(mix, frames);
        return std::isnan(peak) ? largestMagnitudeWithoutNaN(frames, [mix](int32_t i) { return mix[i]; }) : peak;
    }
    float peak = 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
        // Each quiet sample closes 7% of the remaining distance: from 1.0 towards 0.5 the gain
        // becomes 0.965, then 0.93245. Loud samples keep the old gain, as a step there could be
        // heard.
        if (std::fabs(gain - mainVolume) > gainThreshold && std::fabs(mix[i]) < quietSample)
            gain += (mainVolume - gain) * gainStep;
        mix[i] = float(double(mix[i]) * gain);
        // The order of the arguments matters: std::max returns its first one when the second is
        // NaN.
        peak = std::max(peak, std::fabs(mix[i]));
    }
    return peak;
}

} // namespace

void runOutputStageRt(EngineContext& context, const EngineBlock& block)
{
    Song& song = context.songInfo;
    const AsioDriverState& state = asioDriverState;
    const int32_t outputs = std::min(state.outputBufferCount, maxEngineOutputs);
    for (int32_t i = 0; i < outputs; ++i) {
        float* mix = driverOutputBuffers[i];
        if (!mix)
            continue;
        song.outputPeaks[size_t(i)] = applyOutputGain(mix, block.frames, song.outputGains[size_t(i)], song.mainVolume);
        if (i < 2)
            writeMasterTapeRt(context, i, mix, block.frames);
        if (block.offline)
            continue;
        // The driver's arrays list the inputs first: with 2 inputs, output 0 is entry 2.
        const ASIOBufferInfo& info = state.bufferInfos[state.inputBufferCount + i];
        const ASIOChannelInfo& format = state.channelInfos[state.inputBufferCount + i];
        if (void* target = info.buffers[block.half]) {
            if (const uint32_t nonFinite = convertOutputRt(format.type, mix, target, block.frames))
                context.engineFaults.nonFiniteOutputSamples.fetch_add(nonFinite, std::memory_order_relaxed);
        }
    }
}
