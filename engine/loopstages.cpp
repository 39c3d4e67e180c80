// The loops and markers of the block act here: every record and play loop of a track
// learns where the block stands, records or plays its samples, and tells the track.
#include "engine/loopstages.h"

#include "engine/chainpasses.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/loopaudiostage.h"
#include "engine/loopmidistage.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

namespace {

// What the loops of one track find in one block.
struct TrackWord {
    int32_t flags = 0;       // TrackBlockState
    Loop* inside = nullptr;  // the last loop found inside the block
    Loop* preRoll = nullptr; // the last loop found in its pre-roll
};

bool isAudioLoop(const Loop* loop)
{
    return loop->isRecordLoop() || loop->isPlayLoop();
}

// The loop's flags for the range (and as seen from a jump's destination), gathered into
// the track's word and taken by the loop.
void takeBlockFlagsRt(const Song& song, Loop& loop, const LoopRange& range, TrackWord& word)
{
    const auto length = float(range.lengthBeats);
    const int32_t flags = loop.blockStateFlags(float(range.beat), length);
    const bool newPass = song.jumpDistanceBeats != 0.0;
    const int32_t afterJump =
        newPass ? loop.blockStateFlags(float(range.beat + song.jumpDistanceBeats), length) : flags;
    const bool record = loop.isRecordLoop();
    if (flags & Loop::inside) {
        word.inside = &loop;
        word.flags = loopBlockFlagsFilter(word.flags, record ? insideRecordLoop : insidePlayLoop, nullptr);
    } else if (flags & Loop::preRoll) {
        word.preRoll = &loop;
        word.flags = loopBlockFlagsFilter(word.flags, record ? recordPreRoll : playPreRoll, nullptr);
    }
    if (flags & Loop::endWindow)
        word.flags = loopBlockFlagsFilter(word.flags, loopEndWindow, nullptr);
    loop.applyBlockState(flags, afterJump, newPass, true);
}

// Whether the chain's live input is kept from the monitor, by its monitoring mode and
// what its track's loops found.
bool isMonitorSilent(const FxChain& chain, int32_t word)
{
    switch (chain.monitorModePlayRec) {
    case FxChain::onlyInRecordLoops:
        return trackHasLoops(chain) && word == 0;
    case FxChain::monitorAlwaysOff:
        return true;
    case FxChain::monitorAlwaysOn:
        return false;
    case FxChain::inRecordLoopsOrSelected:
        return !chain.selected && word == 0;
    case FxChain::onlyInRecordLoopsMuted:
        return word == 0;
    default:
        return chain.monitorMuted;
    }
}

bool isActiveForAudio(const Loop& loop)
{
    return loop.blockState & (Loop::inside | Loop::startInBlock | Loop::endInBlock);
}

// A loop not sounding in this block: back to its start, silent while recording mutes it.
void restInactiveLoopRt(Loop& loop, const LoopRange& range, const ChainBlock& chainBlock)
{
    const Song& song = *loop.song;
    const float forcedGain = chainBlock.monitoringForced ? 1.0f : 0.0f;
    loop.readPosition = 0;
    if (song.recording && loop.muteWhileRecordingButNotPlaying)
        loop.currentGain = forcedGain;
    else if (!song.running || !loop.muteWhileRecording)
        loop.setReadPosition(range.beat);
    else
        loop.currentGain = forcedGain;
}

void runLoopRangeRt(FxChain& chain, Loop& loop, const LoopRange& range, const ChainBlock& chainBlock, TrackWord& word)
{
    const Song& song = *loop.song;
    takeBlockFlagsRt(song, loop, range, word);
    if (song.metronomeCountIn && !chain.isMetronome())
        return;
    if (loop.blockState == 0) {
        releaseLeftLoopNotesRt(chain, loop);
        return;
    }
    word.flags = loopBlockFlagsFilter(word.flags, word.flags, &loop);
    chain.monitorMuted = isMonitorSilent(chain, word.flags);
    const Loop* source = loopSource(loop);
    const bool material = chainBlock.hasLiveInput || (source && source->hasAudio);
    if (!song.paused && material && isActiveForAudio(loop))
        runLoopAudioRt(chain, loop, range, chainBlock);
    else
        restInactiveLoopRt(loop, range, chainBlock);
    if (!song.paused)
        playLoopMidiRt(chain, loop, range, chainBlock);
}

// The block as one range; a jump inside it will split it in two.
LoopRange wholeBlock(const EngineContext& context, const ChainBlock& chainBlock)
{
    LoopRange range;
    range.beat = chainBlock.beat;
    range.lengthBeats = context.songInfo.beatsPerBlock;
    range.end = chainBlock.block.frames;
    return range;
}

} // namespace

void fireMarkersRt(EngineContext& context, const EngineBlock& block)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
}

void clearPendingJumpRt(EngineContext& context)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
}

bool jumpPendingInBlockRt(const EngineContext& context, const EngineBlock& block)
{
    return false;
}

bool executePendingJumpRt(EngineContext& context, const EngineBlock& block)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    return false;
}

void runTrackLoopsRt(EngineContext& context, FxChain& chain, const ChainBlock& chainBlock)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    Track* track = chain.track;
    if (!track)
        return;
    TrackWord word;
    const LoopRange range = wholeBlock(context, chainBlock);
    if (chainBlock.monitoringForced)
        chain.monitorTarget = 1.0f;
    if (float(range.lengthBeats) != 0.0f) {
        for (Loop* loop : track->loops) {
            if (isAudioLoop(loop))
                runLoopRangeRt(chain, *loop, range, chainBlock, word);
        }
    }
    track->mergeBlockState(word.flags, word.inside ? word.inside : word.preRoll);
    track->setCurrentRecordLoop(word.inside, false);
    track->setCurrentPlayLoop(word.preRoll);
}

void applyArmedLoopStatesRt(EngineContext& context, FxChain& chain, const ChainBlock& chainBlock)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (!chain.track)
        return;
    const auto length = float(context.songInfo.beatsPerBlock);
    for (Loop* loop : chain.track->loops) {
        if (!isAudioLoop(loop))
            continue;
        const int32_t flags = loop->blockStateFlags(float(chainBlock.beat), length);
        loop->applyBlockState(flags, flags, false, true);
    }
}

void resetLoopsAtStopRt(EngineContext& context)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
}
