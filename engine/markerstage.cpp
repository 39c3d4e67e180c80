// The markers in the engine block: the look-ahead's result, the markers whose sample
// falls into the block (stops, pauses, gotos, jam, locks, scripts, temporary markers
// leaving), and the jump a goto leaves pending, carried out at the end of the block.
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/loopstages.h"
#include "engine/markerlookahead.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/loopscripts.h"
#include "model/song.h"
#include "model/track.h"

#include <algorithm>
#include <array>

namespace {

// Temporary markers that leave the song after firing, per block.
constexpr size_t maximumRemovalsPerBlock = 16;
const QLatin1String goToOnceName("GoToOnce");

bool isPending(const EventMarker& marker)
{
    return marker.active && marker.showMarkerName;
}

// The look-ahead announces a goto ahead (the combined marker's bars and the jump's
// distance) and where the next acting marker stands.
void lookAheadRt(EngineContext& context)
{
    Song& song = context.songInfo;
    MarkerAhead ahead;
    EventMarker* found = scanMarkersAhead(context, song.tick, ahead);
    if (ahead.targetBar != 0.0 && song.numerator != 0 && ahead.markerBar != ahead.targetBar) {
        if (found) {
            Loop* loop = nullptr;
            context.findJamLoopForMarker(found, &loop);
        }
        EventMarker& combined = *song.combinedGoto;
        combined.markerBar = ahead.markerBar;
        combined.setDestinationBar(ahead.targetBar);
        song.jumpDistanceBeats = (ahead.targetBar - ahead.markerBar) * song.numerator;
    }
    if (ahead.markerSample >= 1)
        song.nextMarkerSample = ahead.markerSample;
}

bool firesInBlock(const Song& song, const EventMarker& marker)
{
    const int64_t sample = marker.sampleTick();
    if (sample >= song.blockStartSample && sample < song.blockStartSample + asioDriverState.blockSize)
        return true;
    // A jump that lands exactly on a marker's bar fires that marker.
    return sample < song.samplePosition && float(marker.markerBar) == float(song.lastJumpLandingBar);
}

void stopAtMarkerRt(EngineContext& context, EventMarker& marker, bool stop)
{
    Song& song = context.songInfo;
    song.currentMarker = &marker;
    context.requestTransportStop(false, stop, marker.beat);
    song.tick = marker.beat;
    if (stop)
        song.metronomeMode = 1;
    else
        song.metronomeMode = int(marker.value1) != 0 ? 2 : 0;
}

// The jam ends at its end-resume marker: the loops ending there leave the cycle.
void endResumeAtMarkerRt(Song& song, const std::vector<FxChain*>& chains, EventMarker& marker)
{
    if (song.recording) {
        for (const FxChain* chain : chains) {
            for (Loop* loop : chain->track->loops) {
                if (!loop->isRecordLoop() || float(loop->endBeat) != float(marker.beat))
                    continue;
                const bool held =
                    (loop->cycleState & Loop::Done) || (loop->nextCycleState & Loop::Resume) == Loop::Resume;
                loop->cycleState = loop->nextCycleState = held ? Loop::Finished : Loop::Idle;
                loop->noteChange();
                if (song.loopUsedForJam == loop)
                    song.loopUsedForJam = nullptr;
                song.pendingJamLoop = nullptr;
            }
        }
    }
    marker.active = false;
    marker.showMarkerName = false;
    marker.setColorMarker();
    marker.noteChange();
}

// A goto makes the jump pending (and ends the scan) unless it lands where it stands.
bool gotoFiresRt(Song& song, const EventMarker& marker)
{
    EventMarker& combined = *song.combinedGoto;
    combined.markerName = marker.markerName;
    if (marker.beat == marker.destinationBeat)
        return false;
    combined.active = true;
    combined.showMarkerName = true;
    return true;
}

// What the marker does; true when no further marker is to be examined in this block.
bool actRt(EngineContext& context, EventMarker& marker)
{
    Song& song = context.songInfo;
    switch (marker.markerType) {
    case EventMarker::stopMarker:
    case EventMarker::temporaryStopMarker:
        stopAtMarkerRt(context, marker, true);
        return false;
    case EventMarker::pauseMarker:
    case EventMarker::temporaryPauseMarker:
        stopAtMarkerRt(context, marker, false);
        return false;
    case EventMarker::temporaryGotoMarker:
    case EventMarker::gotoMarker:
        return gotoFiresRt(song, marker);
    case EventMarker::temporaryEndResumeMarker:
        endResumeAtMarkerRt(song, context.songChains, marker);
        return false;
    case EventMarker::jamMarker:
        if (song.recording && song.loopUsedForJam)
            context.startJam(false);
        return false;
    case EventMarker::sectionMarker:
    case EventMarker::lyricsLineMarker:
    case EventMarker::temporarySectionMarker:
        context.structureRefreshRequested = true;
        return false;
    case EventMarker::temporaryLockLoopMarker:
        if (Loop* loop = context.findLoopByNameOrId(marker.trackName))
            loop->setLockedState(Loop::fullyLocked, {.refresh = true, .alsoSaved = true});
        return false;
    default:
        return false;
    }
}

// The temporary markers that fired leave the song; one that went missing meanwhile is
// only counted (the GUI reports it).
void removeFiredMarkersRt(EngineContext& context, std::array<QString, maximumRemovalsPerBlock>& ids, size_t count)
{
    Song& song = context.songInfo;
    for (size_t i = 0; i < count; ++i) {
        if (EventMarker* marker = song.findMarkerById(ids[i]))
            context.retireMarker(marker);
        else
            context.engineFaults.missingTemporaryMarkers.fetch_add(1, std::memory_order_relaxed);
        ids[i] = QString();
    }
}

// Where the marker stands in the list now; -1 when it has left it.
ptrdiff_t indexOf(const Song& song, const EventMarker* marker)
{
    const auto found = std::find(song.markers.begin(), song.markers.end(), marker);
    return found == song.markers.end() ? -1 : found - song.markers.begin();
}

MarkerWindows::Span joined(MarkerWindows::Span a, MarkerWindows::Span b)
{
    if (a.first == a.last)
        return b;
    if (b.first == b.last)
        return a;
    return {std::min(a.first, b.first), std::max(a.last, b.last)};
}

// The part of the list where markers may fire in this block: those whose sample falls
// into it and, after a jump, those at the bar it landed on.
MarkerWindows::Span firingSpan(const Song& song)
{
    // Without a tempo every marker stands at sample 0.
    if (song.beatsPerSample <= 0.0)
        return {0, song.markers.size()};
    const MarkerWindows& windows = song.markerWindows;
    const MarkerWindows::Span inBlock =
        windows.near(song, song.samplesToBeats(song.blockStartSample),
                     song.samplesToBeats(song.blockStartSample + asioDriverState.blockSize));
    if (song.lastJumpLandingBar == 0.0)
        return inBlock;
    const double landing = (song.lastJumpLandingBar - 1.0) * song.numerator;
    return joined(inBlock, windows.near(song, landing, landing));
}

void fireBlockMarkersRt(EngineContext& context)
{
    Song& song = context.songInfo;
    std::array<QString, maximumRemovalsPerBlock> removals;
    size_t removalCount = 0;
    MarkerWindows::Span span = firingSpan(song);
    for (size_t i = span.first; i < std::min(span.last, song.markers.size()); ++i) {
        EventMarker* marker = song.markers[i];
        if (!marker->active)
            continue;
        if (song.lastJumpLandingBar != 0.0 && marker->beat > song.tick)
            continue;
        if (!firesInBlock(song, *marker))
            continue;
        marker->armed = false;
        if (song.currentMarker == marker) {
            song.currentMarker = nullptr; // the transport leaves the marker it rested on
            continue;
        }
        const EventMarker* next = i + 1 < song.markers.size() ? song.markers[i + 1] : nullptr;
        const size_t before = song.markers.size();
        const bool stopScan = actRt(context, *marker);
        if (song.markers.size() != before) {
            // A jam start replaces the temporary markers: go on from where this marker
            // (or the one after it) stands now, and stop when both are gone.
            span.last = firingSpan(song).last;
            ptrdiff_t at = indexOf(song, marker);
            if (at < 0) {
                at = next ? indexOf(song, next) - 1 : ptrdiff_t(song.markers.size());
                if (at < -1 || stopScan)
                    break;
                i = size_t(at);
                continue;
            }
            i = size_t(at);
        }
        if (!marker->scriptKey.isEmpty())
            scriptHandOff.handOff({.kind = HandedOffScript::Kind::marker, .scriptId = marker->scriptKey});
        if (marker->deleteAfterUse && removalCount < removals.size())
            removals[removalCount++] = marker->id;
        if (stopScan)
            break;
    }
    removeFiredMarkersRt(context, removals, removalCount);
    song.lastJumpLandingBar = 0.0;
}

// A record loop that starts where the jump lands begins its next pass: an overdub fades
// its MIDI by its ratio, any other recording starts afresh, keeping the samples the block
// has already recorded there after the goto.
void prepareLoopsForNextPassRt(EngineContext& context, const EventMarker& combined, int32_t samplesAfterGoto)
{
    for (const FxChain* chain : context.songChains) {
        // The master tape records the whole take: a jump must not wipe it.
        if (chain->chainType == FxChain::Kind::masterTapeChain)
            continue;
        for (Loop* loop : chain->track->loops) {
            if (!loop->isRecordLoop())
                continue;
            if (loop->cycleState != loop->nextCycleState) {
                loop->cycleState = loop->nextCycleState;
                loop->noteChange();
            }
            if (float(loop->loopStart) != float(combined.value1))
                continue;
            if (loop->isOverdubbing())
                loop->applyOverdubRatioToMidi();
            else
                loop->clearDataRt({.recapture = true, .keptSamples = samplesAfterGoto});
        }
    }
}

} // namespace

const EventMarker* pendingJumpRt(const Song& song)
{
    const EventMarker* combined = song.combinedGoto.get();
    return combined && isPending(*combined) ? combined : nullptr;
}

void fireMarkersRt(EngineContext& context, const EngineBlock& block)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    Song& song = context.songInfo;
    if (!song.running)
        return;
    lookAheadRt(context);
    if (song.metronomeCountIn)
        return;
    if (context.midiClockStartRequested.exchange(false))
        context.startMidiClockRt(song.tick == 0.0);
    fireBlockMarkersRt(context);
}

void clearPendingJumpRt(EngineContext& context)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    EventMarker& combined = *context.songInfo.combinedGoto;
    combined.active = false;
    combined.showMarkerName = false;
}

bool jumpPendingInBlockRt(const EngineContext& context, const EngineBlock& block)
{
    return pendingJumpRt(context.songInfo) != nullptr;
}

bool executePendingJumpRt(EngineContext& context, const EngineBlock& block)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    Song& song = context.songInfo;
    EventMarker& combined = *song.combinedGoto;
    if (!isPending(combined))
        return false;
    // The samples of the block after the goto count from the destination.
    const int64_t after = int64_t(block.frames) + song.samplePosition - combined.sampleTick();
    song.setPosition(combined.destinationBeat + song.samplesToBeats(after));
    song.lastJumpLandingBar = combined.destinationBar;
    song.jumpDistanceBeats = 0.0;
    if (combined.markerName != goToOnceName && song.recording)
        prepareLoopsForNextPassRt(context, combined, int32_t(std::clamp<int64_t>(after, 0, block.frames)));
    context.structureRefreshRequested = true;
    combined.active = false;
    combined.showMarkerName = false;
    combined.markerBar = 0.0;
    combined.setDestinationBar(0.0);
    return true;
}
