// A chain's result in the engine block: its volume and pan, smoothed per sample, where
// its kind routes it, and its meters.
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/chainpasses.h"
#include "engine/fxchain.h"
#include "engine/samplepeaks.h"
#include "engine/vectorclones.h"

#include <algorithm>
#include <cmath>

namespace {

using Kind = FxChain::Kind;

// The rule every gain a user moves follows: it moves 7 % of the way to its target only
// on samples near silence (so the change does not click), and takes a near-zero target
// at once when it is that close already.
constexpr float gainThreshold = 0.002f;
constexpr float quietSample = 0.005f;
constexpr float gainStep = 0.07f;

void smoothGain(float& gain, float target, float sample)
{
    const float distance = std::fabs(gain - target);
    if (distance > gainThreshold && std::fabs(sample) < quietSample)
        gain += gainStep * (target - gain);
    else if (distance <= gainThreshold && target < gainThreshold)
        gain = target;
}

// Where one side of the chain's result goes.
struct Destination {
    float* buffer = nullptr;
    AudioPortMapping* markPort = nullptr; // a port written, to be marked not cleared
    bool add = false;                     // add to the buffer, else write over it
};

// The channel of a metronome side: its own port's, or the other side's when it has none
// (both sides then sound on the one output).
int32_t outputChannel(const FxChain& chain, int side)
{
    const AudioPortMapping* port = chain.outputPort[side] ? chain.outputPort[side] : chain.outputPort[1 - side];
    return port ? port->channel : AudioPortMapping::unmapped;
}

Destination portDestination(AudioPortMapping* port, bool add)
{
    if (!port || !port->buffer)
        return {};
    return {port->buffer, port, add};
}

Destination destinationOf(FxChain& chain, int side)
{
    switch (chain.chainType) {
    case Kind::standardChain:
        return portDestination(chain.outputPort[side], true);
    case Kind::outputBus:
        return portDestination(chain.outputPort[side], false);
    case Kind::inputBus:
        return portDestination(chain.inputPort[side], false);
    case Kind::masterBus: // writes over the mix: a side without an output of its own writes nowhere
        return {driverOutputOf(chain.outputPort[side] ? chain.outputPort[side]->channel : AudioPortMapping::unmapped),
                nullptr, false};
    case Kind::metronomeChain:
        return {driverOutputOf(outputChannel(chain, side)), nullptr, true};
    default:
        return {};
    }
}

void sendToOtherChains(FxChain& chain, int32_t i, float left, float right)
{
    for (const ChainSend& send : chain.sends) {
        FxChain& target = *send.target;
        if (!isStereoBuffer(target.receiveBuffers) || i >= target.receiveBuffers.numSamples)
            continue;
        target.receiveBuffers.channels[0][i] += left * send.gain;
        target.receiveBuffers.channels[1][i] += right * send.gain;
        target.receivedAudio = true;
    }
}

// A gain within the threshold of its target is left as it is by smoothGain, whatever the
// samples, unless the target is near zero and not reached yet.
bool staysPut(float gain, float target)
{
    return std::fabs(gain - target) <= gainThreshold && (target >= gainThreshold || gain == target);
}

// Gains that stay put for the whole block.
bool gainsSettled(const FxChain& chain, float volume)
{
    return staysPut(chain.volumeSmoothed[0], volume) && staysPut(chain.volumeSmoothed[1], volume)
           && staysPut(chain.panGainSmoothed[0], chain.panGain[0])
           && staysPut(chain.panGainSmoothed[1], chain.panGain[1]);
}

// The largest magnitude of pan x (gain x input[i]) over the block, a NaN counting as
// silence. Scaling by a constant keeps the order of magnitudes (rounding is monotonic), so
// the loudest input sample gives it; where a sample is a NaN, or the scaling made one of an
// infinite sample (times a zero gain), it is found sample by sample.
float settledPeak(const float* input, float pan, float gain, int32_t frames)
{
    const float peak = std::fabs(pan) * (std::fabs(gain) * largestMagnitude(input, frames));
    if (!std::isnan(peak))
        return peak;
    return largestMagnitudeWithoutNaN(frames, [&](int32_t i) { return pan * (gain * input[i]); });
}

// pan x (gain x input[i]) added to the target's samples, or written over them.
CADENZIO_VECTOR_CLONES void routeScaled(float* __restrict target, const float* __restrict input, float pan, float gain,
                                        int32_t frames, bool add)
{
    if (add) {
        for (int32_t i = 0; i < frames; ++i)
            target[i] += pan * (gain * input[i]);
    } else {
        for (int32_t i = 0; i < frames; ++i)
            target[i] = pan * (gain * input[i]);
    }
}

// One side at settled gains, computed as the smoothed loop computes each sample; returns
// the side's peak.
float routeSettledSide(const FxChain& chain, int side, const float* input, const Destination& destination,
                       int32_t frames)
{
    const float pan = chain.panGainSmoothed[side];
    const float gain = chain.volumeSmoothed[side];
    if (destination.buffer)
        routeScaled(destination.buffer, input, pan, gain, frames, destination.add);
    return settledPeak(input, pan, gain, frames);
}

void raisePeakHold(FxChain& chain, float peak)
{
    if (peak > chain.peakLevel.load(std::memory_order_relaxed))
        chain.peakLevel.store(peak, std::memory_order_relaxed);
}

} // namespace

void routeChainOutputRt(EngineContext& context, FxChain& chain, int32_t frames)
{
    float volume = chain.Volume;
    if (chain.chainType == Kind::metronomeChain)
        volume *= context.metronomeAllSongsVolume;
    const Destination destinations[2] = {destinationOf(chain, 0), destinationOf(chain, 1)};
    const bool sends = chain.chainType == Kind::outputToOtherChain && !chain.sends.empty();
    const float* left = chain.outputBuffers.channels[0];
    const float* right = chain.outputBuffers.channels[1];
    float peaks[2] = {0.0f, 0.0f};
    // Most blocks: nothing moves, and each side is one plain loop.
    const bool settled = gainsSettled(chain, volume);
    for (int side = 0; side < 2 && settled; ++side) {
        if (destinations[side].buffer || sends)
            peaks[side] = routeSettledSide(chain, side, side ? right : left, destinations[side], frames);
    }
    for (int32_t i = 0; i < frames && settled && sends; ++i) {
        sendToOtherChains(chain, i, chain.panGainSmoothed[0] * (chain.volumeSmoothed[0] * left[i]),
                          chain.panGainSmoothed[1] * (chain.volumeSmoothed[1] * right[i]));
    }
    for (int32_t i = 0; i < frames && !settled; ++i) {
        smoothGain(chain.volumeSmoothed[0], volume, left[i]);
        smoothGain(chain.volumeSmoothed[1], volume, right[i]);
        smoothGain(chain.panGainSmoothed[0], chain.panGain[0], left[i]);
        smoothGain(chain.panGainSmoothed[1], chain.panGain[1], right[i]);
        const float out[2] = {chain.panGainSmoothed[0] * (chain.volumeSmoothed[0] * left[i]),
                              chain.panGainSmoothed[1] * (chain.volumeSmoothed[1] * right[i])};
        if (sends)
            sendToOtherChains(chain, i, out[0], out[1]);
        for (int side = 0; side < 2; ++side) {
            const Destination& destination = destinations[side];
            if (!destination.buffer && !sends)
                continue;
            if (destination.buffer) {
                float& sample = destination.buffer[i];
                sample = destination.add ? sample + out[side] : out[side];
            }
            peaks[side] = std::max(peaks[side], std::fabs(out[side]));
        }
    }
    for (const Destination& destination : destinations) {
        if (destination.markPort)
            destination.markPort->cleared = false;
    }
    chain.level.store(peaks[0], std::memory_order_relaxed);
    chain.levelRight.store(peaks[1], std::memory_order_relaxed);
    raisePeakHold(chain, std::max(peaks[0], peaks[1]));
}

void silenceUnmonitoredBusRt(FxChain& chain, int32_t frames)
{
    if (chain.monitorMuted) {
        for (int side = 0; side < 2; ++side) {
            AudioPortMapping* port = chain.outputPort[side];
            if (chain.chainType == Kind::outputBus && port && port->buffer) {
                std::fill_n(port->buffer, frames, 0.0f);
                port->cleared = true;
            } else if (chain.chainType == Kind::masterBus && port) {
                if (float* output = driverOutputOf(port->channel))
                    std::fill_n(output, frames, 0.0f);
            }
        }
    }
    chain.monitorMutedBefore = chain.monitorMuted;
}
