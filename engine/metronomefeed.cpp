// The metronome in the engine block: two hidden chains whose loops hold the clicks and run
// at the metronome's position instead of the song's, and the merged feed that mixes chosen
// output ports into the metronome's outputs.
#include "engine/audioportmapping.h"
#include "engine/chainpasses.h"
#include "engine/fxchain.h"
#include "model/song.h"

namespace {

using Kind = FxChain::Kind;

constexpr int metronomePass = 6;
constexpr int metronomeSlot = 2;
constexpr float mergedGainStep = 0.02f;
constexpr float mergedGainTolerance = 0.01f;

// The merged gain follows its target by at most one step a block.
void moveMergedGain(Song& song)
{
    float& gain = song.metronomeMergedGain;
    const float target = song.metronomeMergedAudioVolume;
    if (target - mergedGainTolerance > gain)
        gain += mergedGainStep;
    else if (gain > target + mergedGainTolerance)
        gain -= mergedGainStep;
    else
        gain = target;
}

void addScaled(float* target, const float* source, float gain, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        target[i] += source[i] * gain;
}

float* mappedOutputOf(const AudioPortMapping* port)
{
    return port ? driverOutputOf(port->channel) : nullptr;
}

// One merged port of a stereo metronome plays on both its outputs; several merged ports
// alternate between its left and right output.
void feedMergedOutputsRt(Song& song, const FxChain& chain, int32_t frames)
{
    const std::vector<AudioPortMapping*>& merged = song.metronomeMergedOutput;
    if (merged.empty())
        return;
    moveMergedGain(song);
    const float gain = song.metronomeMergedGain;
    if (merged.size() == 1 && chain.numOutputs == 2) {
        const AudioPortMapping* port = merged.front();
        if (!port || !port->buffer)
            return;
        for (const AudioPortMapping* output : chain.outputPort) {
            if (float* target = mappedOutputOf(output))
                addScaled(target, port->buffer, gain, frames);
        }
        return;
    }
    for (size_t k = 0; k < merged.size(); ++k) {
        const AudioPortMapping* port = merged[k];
        const AudioPortMapping* output = chain.outputPort[k % 2];
        float* target = output && output->buffer ? mappedOutputOf(output) : nullptr;
        if (port && !port->cleared && port->buffer && target)
            addScaled(target, port->buffer, gain, frames);
    }
}

// Where the metronome's loops are: in the count-in, in the two-bar tick pattern while a
// metronome flag is up, else nowhere (-1).
double metronomePosition(const Song& song)
{
    if (song.metronomeCountIn)
        return song.countInTick;
    if (song.metronomeAfterStart || song.metronomeAlwaysOn)
        return song.positionInBar;
    return -1.0;
}

} // namespace

void runMetronomePassRt(EngineContext& context, const EngineBlock& block)
{
    Song& song = context.songInfo;
    for (FxChain* chain : context.metronomeChains) {
        chain->monitorTarget = 0.0f;
        if (chain->chainType != Kind::metronomeChain)
            continue;
        const bool playChain = chain->Name == QLatin1String(FxChain::metronomePlayName);
        if (!playChain)
            feedMergedOutputsRt(song, *chain, block.frames);
        const bool wanted = song.recording ? chain->Name == QLatin1String(FxChain::metronomeRecordName) : playChain;
        const double position = metronomePosition(song);
        if (!wanted || (position < 0.0 && song.metronomeMergedOutput.empty()))
            continue;
        processChainRt(context, *chain, EngineContext::ChainList::metronome, metronomeSlot, metronomePass, block,
                       position);
    }
}
