// A chain's live input in the engine block: its input ports filled from the driver, and
// what it hears this block gathered in scratchStereoBuffer.
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/chainpasses.h"
#include "engine/fxchain.h"

#include <algorithm>
#include <cstring>

namespace {

using Kind = FxChain::Kind;

void copyBlock(float* target, const float* source, int32_t frames)
{
    std::memcpy(target, source, size_t(frames) * sizeof(float));
}

void addBlock(float* target, const float* source, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        target[i] += source[i];
}

const float* portBuffer(const AudioPortMapping* port)
{
    return port && port->buffer ? port->buffer : nullptr;
}

void silenceLiveInput(int32_t frames)
{
    std::fill_n(scratchStereoBuffer[0], frames, 0.0f);
    std::fill_n(scratchStereoBuffer[1], frames, 0.0f);
}

// A track or a bus of its own inputs: both channels from one input when only one is
// there, silence without an input or without an output to go to.
void takeInputPorts(const FxChain& chain, int32_t frames)
{
    const bool alwaysHasOutput = chain.chainType == Kind::outputToOtherChain || chain.chainType == Kind::inputBus;
    const bool hasOutput = alwaysHasOutput || chain.outputPort[0] || chain.outputPort[1];
    const float* left = portBuffer(chain.inputPort[0]);
    const float* right = portBuffer(chain.inputPort[1]);
    if (!hasOutput || (!left && !right)) {
        silenceLiveInput(frames);
        return;
    }
    copyBlock(scratchStereoBuffer[0], left ? left : right, frames);
    copyBlock(scratchStereoBuffer[1], right ? right : left, frames);
}

// An output bus hears what the chains routed to its output ports so far, plus its taps.
void takeOutputBusPorts(FxChain& chain, int32_t frames)
{
    for (int c = 0; c < 2; ++c) {
        const AudioPortMapping* port = chain.outputPort[c];
        if (port && port->channel != AudioPortMapping::unmapped && port->buffer)
            copyBlock(scratchStereoBuffer[c], port->buffer, frames);
    }
    if (chain.numOutputs >= 1) {
        for (const ChainTap& tap : chain.taps) {
            const float* tapped = portBuffer(tap.port);
            if (tapped && tap.toFirstOutput)
                addBlock(scratchStereoBuffer[0], tapped, frames);
            if (tapped && tap.toSecondOutput)
                addBlock(scratchStereoBuffer[1], tapped, frames);
        }
    }
    for (int c = 0; c < 2; ++c)
        copyBlock(chain.processBuffers.channels[c], scratchStereoBuffer[c], frames);
}

// A master bus hears the driver outputs of its ports: the summed mix and what earlier
// master buses wrote there. A mono master (one output) hears its output on both sides.
void takeMasterBusOutputs(FxChain& chain, int32_t frames)
{
    const float* mixes[2] = {};
    for (int c = 0; c < 2; ++c) {
        const AudioPortMapping* port = chain.outputPort[c];
        mixes[c] = port ? driverOutputOf(port->channel) : nullptr;
    }
    for (int c = 0; c < 2; ++c) {
        const float* mix = mixes[c] ? mixes[c] : mixes[1 - c];
        if (!mix)
            continue;
        copyBlock(scratchStereoBuffer[c], mix, frames);
        copyBlock(chain.processBuffers.channels[c], mix, frames);
    }
}

} // namespace

void fillInputPortsRt(FxChain& chain, int32_t frames)
{
    for (AudioPortMapping* port : chain.inputPort) {
        if (!port || !port->buffer || !port->cleared || port->channel < 0 || port->channel >= maxEngineInputs)
            continue;
        if (const float* input = driverInputBuffers[port->channel]) {
            copyBlock(port->buffer, input, frames);
            port->cleared = false;
        }
    }
}

void buildLiveInputRt(FxChain& chain, int32_t frames)
{
    switch (chain.chainType) {
    case Kind::outputBus:
        silenceLiveInput(frames);
        takeOutputBusPorts(chain, frames);
        break;
    case Kind::masterBus:
        silenceLiveInput(frames);
        takeMasterBusOutputs(chain, frames);
        break;
    default:
        takeInputPorts(chain, frames);
        break;
    }
    if (chain.receivedAudio) {
        addBlock(scratchStereoBuffer[0], chain.receiveBuffers.channels[0], frames);
        addBlock(scratchStereoBuffer[1], chain.receiveBuffers.channels[1], frames);
    }
}
