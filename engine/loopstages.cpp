// The loops and markers of the block act here: every record and play loop of a track
// learns where the block stands, records or plays its samples, and tells the track.
#include "engine/loopstages.h"

#include "engine/chainpasses.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/loopaudiostage.h"
#include "engine/loopmidistage.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <algorithm>
#include <array>
#include <cmath>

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
// what its track's loops found (the track has loops: this is one of them).
bool isMonitorSilent(const FxChain& chain, int32_t word)
{
    switch (chain.monitorModePlayRec) {
    case FxChain::onlyInRecordLoops:
        return word == 0;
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

// A record loop's MIDI as a recording reaches it: cleared as the pre-roll begins (or as
// the loop begins without a pre-record window); a loop reached from its pre-roll, or one
// the transport starts right inside of, takes in what was played within the pre-record
// window just before.
void prepareRecordLoopMidiRt(const EngineContext& context, const FxChain& chain, Loop& loop,
                             const ChainBlock& chainBlock)
{
    const Song& song = *loop.song;
    if (!loop.isRecordLoop() || chain.isMetronome() || !song.recording)
        return;
    if (!context.clearJamLoopsWhenStartAtOrBefore && loop.hasJamMarkerAtStart())
        return;
    const int32_t now = loop.blockState;
    const int32_t before = loop.previousBlockState;
    if (now & Loop::preRoll) {
        if (!(before & Loop::preRoll))
            loop.clearMidi({});
        return;
    }
    if (!(now & Loop::inside))
        return;
    if (song.midiPreRecordWindowBeats == 0.0 && !(before & Loop::inside))
        loop.clearMidi({});
    const double b = chainBlock.beat;
    if (std::fabs(b - song.startTick) < song.beatsPerBlock / 2.0 && !song.stopRequested && before == 0
        && b < loop.endBeatOnSampleGrid())
        loop.clearMidi({.recapture = true, .fromPositionOnly = true});
    else if ((before & Loop::preRoll) && !(before & Loop::inside) && !(loop.LockedState & Loop::midiLocked))
        loop.capturePreRecordedMidi();
}

void runLoopRangeRt(EngineContext& context, FxChain& chain, Loop& loop, const LoopRange& range,
                    const ChainBlock& chainBlock, TrackWord& word)
{
    const Song& song = *loop.song;
    takeBlockFlagsRt(song, loop, range, word);
    if (song.metronomeCountIn && !chain.isMetronome())
        return;
    if (loop.blockState == 0) {
        releaseLeftLoopNotesRt(chain, loop);
        return;
    }
    prepareRecordLoopMidiRt(context, chain, loop, chainBlock);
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

// The block as one range.
LoopRange wholeBlock(const EngineContext& context, const ChainBlock& chainBlock)
{
    LoopRange range;
    range.beat = chainBlock.beat;
    range.lengthBeats = context.songInfo.beatsPerBlock;
    range.end = chainBlock.block.frames;
    return range;
}

// The block split at a pending jump: the samples before the goto's sample at the old
// position, the goto's sample and the rest at the destination, as the jump itself counts
// them when it moves the play head.
std::array<LoopRange, 2> rangesAroundJump(const Song& song, const EventMarker& jump, const LoopRange& whole)
{
    const int64_t markerSample = jump.sampleTick();
    const auto split = int32_t(std::max<int64_t>(markerSample - song.samplePosition, 0));
    const double before = jump.beat - whole.beat;
    LoopRange first = whole;
    first.lengthBeats = before;
    first.end = std::clamp(split, 0, whole.end);
    LoopRange second = whole;
    second.beat = jump.destinationBeatOnSampleGrid();
    second.lengthBeats = whole.lengthBeats - before;
    second.first = first.end;
    return {first, second};
}

// The samples from block sample 0 to the next acting marker, as the lock ramps count them.
int64_t samplesToNextMarker(const Song& song)
{
    const int64_t distance = int64_t(song.nextMarkerSample) - song.samplePosition;
    return distance < 0 ? -1 : distance;
}

void runRangeRt(EngineContext& context, FxChain& chain, Track& track, LoopRange range, const ChainBlock& chainBlock,
                TrackWord& word)
{
    Song& song = *track.song;
    if (float(range.lengthBeats) == 0.0f)
        return;
    for (Loop* loop : track.loops) {
        if (!isAudioLoop(loop))
            continue;
        runLoopRangeRt(context, chain, *loop, range, chainBlock, word);
        // The first loop that saw the jump from the destination's side takes it away.
        if (range.afterJump)
            song.jumpDistanceBeats = 0.0;
    }
}

} // namespace

void runTrackLoopsRt(EngineContext& context, FxChain& chain, const ChainBlock& chainBlock)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    Track* track = chain.track;
    if (!track)
        return;
    const Song& song = context.songInfo;
    TrackWord word;
    LoopRange whole = wholeBlock(context, chainBlock);
    whole.samplesToJump = samplesToNextMarker(song);
    const EventMarker* jump = pendingJumpRt(song);
    if (jump && !chain.isMetronome() && float(jump->markerBar) != float(jump->destinationBar)) {
        std::array<LoopRange, 2> ranges = rangesAroundJump(song, *jump, whole);
        ranges[1].afterJump = true;
        for (const LoopRange& range : ranges) {
            if (chainBlock.monitoringForced)
                chain.monitorTarget = 1.0f;
            runRangeRt(context, chain, *track, range, chainBlock, word);
        }
    } else {
        if (chainBlock.monitoringForced)
            chain.monitorTarget = 1.0f;
        runRangeRt(context, chain, *track, whole, chainBlock, word);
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
    // The jam's temporary goto and end-resume markers are not deleted here: deleting frees
    // memory, so the full stop retires them for the GUI timer with the other temporary ones.
    context.resetCycleRepeatReserveResumeState(false, false);
}
