/*
 * Mixes one block of chosen output signals into a loop's buffer at its readPosition, and adds the
 * loop's samples back into driver outputs from that same position. The mixer leaves readPosition
 * where it is; the block-level record and play functions advance it by the frames handled and take
 * it back to 0 at the end. Recording and playback thus share one head per loop. Sources that
 * cannot be resolved are skipped, which leaves silence in the take but still counts as frames
 * written.
 */
#include "engine/loopcapture.h"

#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/outputsourceselection.h"
#include "model/enginelocks.h"
#include "model/loop.h"

#include <algorithm>

namespace {

// A chosen channel may be one the running driver lacks (an unbound port's -1, a number from
// a script or an earlier, larger driver): those buffers are neither cleared nor played.
float* driverOutput(int channel)
{
    return isDriverOutputChannel(channel) ? driverOutputBuffers[channel] : nullptr;
}

void addInto(float* destination, const float* source, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        destination[i] += source[i];
}

void addDriverOutputs(float* destination, const std::vector<int>& channels, int32_t offset, int32_t count)
{
    for (int channel : channels) {
        if (const float* source = driverOutput(channel))
            addInto(destination, source + offset, count);
    }
}

// A chain gives its left channel when it has a left output port, its right one likewise.
void addChainOutputs(const EngineContext& context, Loop* loop, const QStringList& names, int32_t offset, int32_t count)
{
    for (const QString& name : names) {
        const FxChain* chain = context.findChainByName(name);
        // A chain whose output buffer is too short for the whole range is left out entirely, so
        // the read cannot run past its samples.
        if (!chain || !isStereoBuffer(chain->outputBuffers) || offset + count > chain->outputBuffers.numSamples)
            continue;
        for (int c = 0; c < 2; ++c) {
            if (chain->outputPort[c])
                addInto(loop->bufs.channels[c] + loop->readPosition, chain->outputBuffers.channels[c] + offset, count);
        }
    }
}

void addOutputPorts(EngineContext& context, float* destination, const QStringList& names, int32_t offset, int32_t count)
{
    // The port buffers come without a length here, so the driver's block size serves as the limit
    // for reading them.
    if (offset + count > asioDriverState.blockSize)
        return;
    for (const QString& name : names) {
        const AudioPortMapping* port =
            context.asioDeviceManager.findOrCreatePort(name, AudioPortMapping::output, nullptr, false, false);
        if (port && port->buffer)
            addInto(destination, port->buffer + offset, count);
    }
}

// With count 4 the rise is 0.25, 0.5, 0.75, 1 and the fall 1, 0.75, 0.5, 0.25: neither reaches
// zero, and full gain lies on the side that joins the unfaded audio. fadeIn wins when both are
// set.
float fadeGain(int32_t i, int32_t count, bool fadeIn, bool fadeOut)
{
    if (fadeIn)
        return float(i + 1) / float(count);
    if (fadeOut)
        return float(count - i) / float(count);
    return 1.0f;
}

} // namespace

int32_t mixInputsIntoBuffer(EngineContext& context, Loop* loop, const OutputSourceSelection& sources,
                            int32_t sourceOffset, int32_t count, bool fade, bool fadeOut)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (!isStereoBuffer(loop->bufs) || loop->readPosition < 0)
        return 0;
    // Limited by the samples the buffer holds, so the result can be less than asked; callers must
    // advance by the returned count.
    count = std::clamp(count, 0, loop->bufs.numSamples - loop->readPosition);
    float* left = loop->bufs.channels[0] + loop->readPosition;
    float* right = loop->bufs.channels[1] + loop->readPosition;
    // The sources below are added, so the old samples have to go first or they would stay mixed
    // into the new take.
    std::fill_n(left, count, 0.0f);
    std::fill_n(right, count, 0.0f);
    if (sources.mode == OutputSourceSelection::physicalOutputs) {
        addDriverOutputs(left, sources.physicalLeft, sourceOffset, count);
        addDriverOutputs(right, sources.physicalRight, sourceOffset, count);
    } else if (sources.mode == OutputSourceSelection::trackOutputs) {
        // Takes the loop rather than left and right, and finds the destination from readPosition
        // again, so the head must not move before this call.
        addChainOutputs(context, loop, sources.trackNames, sourceOffset, count);
    } else if (sources.mode == OutputSourceSelection::mappedOutputs) {
        addOutputPorts(context, left, sources.mappedLeft, sourceOffset, count);
        addOutputPorts(context, right, sources.mappedRight, sourceOffset, count);
    }
    if (fade) {
        for (int32_t i = 0; i < count; ++i) {
            const float gain = fadeGain(i, count, !fadeOut, fadeOut);
            left[i] *= gain;
            right[i] *= gain;
        }
    }
    loop->invalidatePeaks(loop->readPosition, count);
    return count;
}

int32_t recordBlock(EngineContext& context, Loop* loop, const OutputSourceSelection& sources, bool fadeIn, bool fadeOut,
                    bool cycling)
{
    const int32_t block = asioDriverState.blockSize;
    const int32_t first = std::min(loop->totalBufferSize - loop->readPosition, block);
    int32_t written = mixInputsIntoBuffer(context, loop, sources, 0, first, fadeIn || fadeOut, fadeOut);
    loop->readPosition += written;
    // With 1000 frames, the head at 900 and a block of 256, 100 frames go to the end and 156 to
    // the start, read from source offset 100; the head stops at 156. A block that ends exactly at
    // 1000 leaves the head there, and the next call writes 0 frames first and then wraps.
    if (cycling && loop->readPosition >= loop->totalBufferSize && written < block) {
        loop->readPosition = 0;
        const int32_t rest = mixInputsIntoBuffer(context, loop, sources, written, block - written, false, false);
        loop->readPosition += rest;
        written += rest;
    }
    return written;
}

namespace {

// Adds count frames of the loop from its readPosition into the targets, scaled by the fade.
void addToTargets(const Loop* loop, const std::vector<int>& targets, int32_t offset, int32_t count, bool fadeIn,
                  bool fadeOut)
{
    // The side follows from the place in the list, so a channel the driver lacks is skipped
    // without swapping the sides of those after it.
    for (size_t t = 0; t < targets.size(); ++t) {
        float* output = driverOutput(targets[t]);
        if (!output)
            continue;
        const float* source = loop->bufs.channels[t % 2] + loop->readPosition;
        for (int32_t i = 0; i < count; ++i)
            output[offset + i] += source[i] * fadeGain(i, count, fadeIn, fadeOut);
    }
}

} // namespace

int32_t playBlockToOutputs(Loop* loop, const OutputSourceSelection& targets, int32_t recordedLength, bool fadeIn,
                           bool fadeOut, bool wrapped, bool cycling)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (!isStereoBuffer(loop->bufs))
        return 0;
    const int32_t block = asioDriverState.blockSize;
    const int32_t size = std::min(loop->totalBufferSize, loop->bufs.numSamples);
    const int32_t end = wrapped ? size : std::clamp(recordedLength, 0, size);
    // The fade runs over these frames, not the block: a last piece of 100 frames falls over 100.
    const int32_t count = std::clamp(end - loop->readPosition, 0, block);
    addToTargets(loop, targets.resolvedChannels, 0, count, fadeIn, fadeOut);
    loop->readPosition += count;
    if (!(wrapped || cycling) || loop->readPosition < end)
        return count;
    // Round to the start, also when the end falls on the block's end (a head left at the
    // end would read as a full buffer); the rest of the block follows unscaled.
    loop->readPosition = 0;
    // Capped at the take's length so that the second read stays inside it; the head wraps at most
    // once per call.
    const int32_t rest = std::min(block - count, end);
    addToTargets(loop, targets.resolvedChannels, count, rest, false, false);
    loop->readPosition = rest;
    return count + rest;
}
