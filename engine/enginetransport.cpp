// The transport: starting to play or record, the stop and pause requests the engine block
// carries out, rewinding, ending a free-tempo first recording and the tempo it derives.
#include "engine/enginecontext.h"

#include "app/guithread.h"
#include "app/numberfunctions.h"
#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "engine/loopstages.h"
#include "model/asideswap.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "model/eventmarker.h"
#include "model/markerorder.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/track.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The temporary marker types a full stop removes, in the order they are removed.
constexpr std::array<int32_t, 8> temporaryMarkerTypes{
    EventMarker::temporaryGotoMarker,     EventMarker::temporaryPauseMarker,    EventMarker::temporaryEndResumeMarker,
    EventMarker::temporaryLockLoopMarker, EventMarker::temporaryStopMarker,     EventMarker::temporarySectionMarker,
    EventMarker::temporaryScriptMarker,   EventMarker::temporaryFunctionMarker,
};

template <typename Visit>
void forEachSongLoop(const std::vector<FxChain*>& chains, Visit visit)
{
    for (FxChain* chain : chains) {
        if (chain->track) {
            for (Loop* loop : chain->track->loops)
                visit(*chain, *loop);
        }
    }
}

bool isJamMarker(const EventMarker* marker)
{
    return marker->markerType == EventMarker::jamMarker;
}

// A new master tape of one bar for track, in no list yet.
Loop* makeMasterTapeLoop(Track& track, const QString& name)
{
    auto* tape = new Loop(track.song, &track);
    tape->loopType = Loop::recordLoop;
    tape->loopName = name;
    tape->loopID = QString::fromStdString(makeUniqueId());
    tape->setStartEnd(1.0, 2.0, {.resize = true});
    return tape;
}

} // namespace

// ---- Requests ----

void EngineContext::requestTransportStop(bool lock, bool stop, double targetBeat)
{
    Song& song = songInfo;
    if (audioExportRunning() || (!song.running && !song.paused))
        return;
    if (freeTempoRecordingInProgress()) {
        // A stop during a free-tempo first recording ends the recording instead, as the
        // record button does, on the GUI thread. Whoever holds engineMutex (the engine block
        // at a stop or pause marker) cannot wait for the block that ends it, and another
        // thread (a learned pause or an MMC message on the MIDI input thread) runs no GUI
        // code: the GUI timer serves the request.
        if (engineMutex.isHeldByCurrentThread() || !isGuiThread())
            freeTempoFinishRequested = true;
        else
            freeTempoStopPressed();
        return;
    }
    LockIf locker(engineMutex, lock);
    sendMidiStopAndSongPosition(float(song.tick / song.numerator + 1.0), song.numerator);
    song.stopTargetTick = targetBeat;
    song.stopRequested = true;
    song.pauseRequested = !stop;
    song.stopKind = stop;
    song.jumpDistanceBeats = 0.0;
}

bool EngineContext::freeTempoRecordingInProgress() const
{
    const Song& song = songInfo;
    return song.freeTempoPending && firstRecordLoop
           && firstRecordLoop->startBeat + firstRecordLoop->lengthBeats > song.tick;
}

void EngineContext::executeTransportStop(bool stop)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    Song& song = songInfo;
    if (stop) {
        resetLoopBlockStates();
        resetLoopsAtStopRt(*this);
        resetJamCycleStates(true);
    }
    double lastEnd = -1.0;
    const bool snapshotWatch = autoSaveSnapshotAtEndOfSong && recordStartPosition == 0.0f;
    for (FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        if (stop) {
            chain->track->lastUsedLoop = nullptr;
            chain->track->currentRecordLoop = nullptr;
            chain->track->currentPlayLoop = nullptr;
        }
        if (snapshotWatch) {
            for (const Loop* loop : chain->track->loops)
                lastEnd = std::max(lastEnd, loop->endBeat);
        }
    }
    if (stop && snapshotWatch && song.recording && lastEnd != -1.0 && song.tick > lastEnd - song.beatsPerBlock)
        autoSnapshotRequested = true;
    song.stopRequested = false;
    song.pauseRequested = false;
    song.running = false;
    song.paused = !stop;
    song.pausedWhileRecording = song.recording.load();
    song.recording = false;
    transportStateChanged();
    song.metronomeMode = 1;
    if (song.stopTargetTick >= -0.5)
        song.setPosition(song.stopTargetTick);
    song.startTick = song.tick;
    if (stop) {
        for (FxChain* chain : {metronomePlayChain, metronomeRecordChain}) {
            if (chain)
                chain->setActive(true, false);
        }
        retireTemporaryMarkers();
    }
    structureRefreshRequested = true;
}

void EngineContext::resetLoopBlockStates()
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    forEachSongLoop(songChains, [](FxChain&, Loop& loop) { loop.applyBlockState(0, 0, false, true); });
}

// Deleting a marker stops its script and frees memory, which the engine block must not
// do: the markers leave the song's list here and wait in retiredMarkers for the GUI
// timer.
void EngineContext::retireTemporaryMarkers()
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    for (int32_t type : temporaryMarkerTypes)
        deleteMarkersOfType(type, false);
}

int EngineContext::deleteRetiredMarkers()
{
    std::vector<EventMarker*> retired;
    retired.reserve(retiredMarkerRoom);
    {
        const QMutexLocker locker(&engineMutex);
        retired.assign(retiredMarkers.begin(), retiredMarkers.begin() + retiredMarkerCount);
        retiredMarkerCount = 0;
        // Those that found the parking area full wait in the song.
        if (std::exchange(markersAwaitRetirement, false)) {
            for (EventMarker* marker : std::vector<EventMarker*>(songInfo.markers)) {
                if (marker->awaitingRetirement && takeMarkerOutOfSong(marker))
                    retired.push_back(marker);
            }
        }
    }
    // Each marker's destructor has everything that still points at it let go.
    const int count = int(retired.size());
    qDeleteAll(retired);
    return count;
}

// ---- Starting ----

bool EngineContext::startTransport(bool record)
{
    Song& song = songInfo;
    if (record && !song.recording)
        recordingUndo.keepTakes(songChains, song.tick);
    if (record && song.freeTempoPending && song.freeTempoRecordArmed) {
        {
            const QMutexLocker locker(&engineMutex);
            song.running = true;
            song.paused = false;
            song.recording = true;
            song.freeTempoRecordArmed = false;
            midiClockStartRequested = true;
        }
        transportStateChanged();
        return true;
    }
    if (asioDriverState.sampleRate <= 0.0) {
        showNoDriverMessage();
        return false;
    }
    const bool resuming = song.paused;
    bool freeTempoStarted = false;
    if (!resuming) {
        deleteRetiredMarkers();
        freeTempoStarted = prepareFreshStart(record);
    }
    {
        const QMutexLocker locker(&engineMutex);
        songChainsActive = true;
        persistentChainsActive = false;
        persistentChainsUntilPlay = false;
    }
    monitoringChanged();
    if (freeTempoStarted)
        song.maxBlockTimeNs = 0;
    startRunning(record, resuming);
    return true;
}

bool EngineContext::prepareFreshStart(bool record)
{
    Song& song = songInfo;
    transportStartMs = clockNowMsPrecise();
    resetJamCycleStates(false);
    if (song.samplePosition == 0)
        resetAllMeterMaxima();
    forEachSongLoop(songChains, [&song](FxChain&, Loop& loop) {
        if (loop.endBeat > song.tick)
            loop.useBestTake = false;
    });
    bool freeTempoStarted = false;
    if (!song.running || record) {
        findFirstRecordLoop();
        if (record && song.computeTempoFromFirstRecordLoop && !song.freeTempoPending && firstRecordLoop
            && float(firstRecordLoop->startBeat) >= float(song.tick)) {
            startFreeTempoRecording();
            freeTempoStarted = true;
        }
    }
    {
        const QMutexLocker locker(&engineMutex);
        resetLoopBlockStates();
    }
    // Each loop swaps in a silent buffer made aside, under the locks of its own.
    if (record)
        clearLoopsForRecording(freeTempoStarted);
    prepareMasterTape();
    if (record) {
        rearmMarkers();
        songInfo.sortMarkersAside();
    }
    return freeTempoStarted;
}

void EngineContext::startFreeTempoRecording()
{
    Song& song = songInfo;
    song.freeTempoPending = true;
    freeTempoLoop = firstRecordLoop;
    song.updateLowestTempo();
    const double lowest = song.lowestTempo;
    bool restretch = true;
    if (song.tempo > lowest && asioDriverState.sampleRate > 0.0) {
        const double before = song.tempo;
        song.applyTempo(lowest);
        showTempoAndSignature(lowest);
        forEachSongLoop(songChains, [&](FxChain&, Loop& loop) {
            if (&loop == masterTapeLoop)
                return;
            if (loop.LockedState & Loop::audioLocked)
                loop.timeStretch(float(before), float(lowest), true);
            else
                loop.setStartEnd(loop.loopStart, loop.loopEnd, {.lockEngine = true});
        });
        restretch = false;
    }
    applyTempoAndSignature(song.freeTempoLowerLimit, song.numerator, song.denominator, restretch, true);
    findFirstRecordLoop();
    if (!firstRecordLoop)
        return;
    const QMutexLocker locker(&engineMutex);
    song.setPosition(firstRecordLoop->startBeat);
    song.currentMarker = nullptr;
    transportPositionMoved();
    if (!song.running)
        setAppliedStatesAtPosition();
}

void EngineContext::setAppliedStatesAtPosition()
{
    const double position = songInfo.tick;
    forEachSongLoop(songChains, [position](FxChain&, Loop& loop) {
        loop.setAppliedBlockState(loop.startBeat <= position && position < loop.endBeat ? Loop::inside : 0);
    });
}

void EngineContext::clearLoopsForRecording(bool freeTempoStarted)
{
    const Song& song = songInfo;
    const bool clearEverything = freeTempoStarted || (clearAllLoopsAtStartRecordBar1 && song.samplePosition == 0);
    const bool forceFirst = freeTempoStarted || song.freeTempoRecordArmed;
    forEachSongLoop(songChains, [&](FxChain&, Loop& loop) {
        if (clearEverything) {
            loop.clearData({.recapture = forceFirst && &loop == firstRecordLoop});
            return;
        }
        if (!loop.isRecordLoop() || loop.startBeat > song.tick || song.tick >= loop.endBeat)
            return;
        if (!clearJamLoopsWhenStartAtOrBefore && loop.hasJamMarkerAtStart())
            return;
        loop.clearMidi({.fromPositionOnly = true});
    });
}

// A track without a tape gets a new one: its loop and first bar of buffer are made aside,
// no block can reach them before the hold that appends the loop to the track.
void EngineContext::prepareMasterTape()
{
    // Only this thread changes the chain lists and the tracks' loop lists.
    const auto found = std::find_if(songChains.begin(), songChains.end(), [](const FxChain* chain) {
        return chain->chainType == FxChain::Kind::masterTapeChain;
    });
    if (found == songChains.end() || !(*found)->track)
        return;
    Track* track = (*found)->track;
    const QString name = QString::fromLatin1(FxChain::masterTapeName);
    Loop* freshTape = track->loops.empty() ? makeMasterTapeLoop(*track, name) : nullptr;
    const QMutexLocker locker(&engineMutex);
    masterTapeChain = *found;
    if (freshTape) {
        track->insertLoop(freshTape, {});
        masterTapeLoop = freshTape;
    } else {
        const auto tape = std::find_if(track->loops.begin(), track->loops.end(),
                                       [&name](const Loop* loop) { return loop->loopName == name; });
        if (tape != track->loops.end())
            masterTapeLoop = *tape;
    }
    if (!masterTapeContinuousRecording || songInfo.tick == 0.0)
        masterTapePosition = 0;
}

// The song is not running yet, so the block fires no marker meanwhile: the markers are
// rearmed in short holds of many each, from a copy of the list (markers leave it only on this
// thread or retire through it, so the copied pointers stay alive).
void EngineContext::rearmMarkers()
{
    bool fromTheStart = false;
    {
        const QMutexLocker locker(&engineMutex);
        fromTheStart = activateGotoMarkersAtStartRecordBar1 && songInfo.samplePosition == 0;
    }
    visitMarkersInSteps(songInfo.copyOfMarkerList(),
                        [&](size_t, EventMarker* marker) { rearmMarker(marker, fromTheStart); });
}

void EngineContext::rearmMarker(EventMarker* marker, bool fromTheStart)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (marker->active) {
        marker->armed = false;
        if (isJamMarker(marker))
            resolveJamMarkerTrack(marker);
    }
    if (fromTheStart
        && (marker->markerType == EventMarker::gotoMarker || marker->markerType == EventMarker::changeTempoMarker)) {
        marker->active = marker->activeBeforeToggle = true;
        marker->setColorMarker();
        marker->noteChange();
        songInfo.markersReordered(); // switched on in place
    }
}

void EngineContext::startRunning(bool record, bool resuming)
{
    Song& song = songInfo;
    {
        const QMutexLocker locker(&engineMutex);
        const bool countIn = song.metronomeMode != 0;
        if (record) {
            recordStartPosition = float(song.tick);
            const bool wanted = song.nbMetronomeTickBeforeStartRecording + song.nbMetronomeTickAfterStartRecording > 0
                                || song.recordMetronomeAlwaysOn;
            if (countIn && wanted)
                setMetronomeChainsActive(true, false);
        } else {
            const bool wanted = song.nbMetronomeTickBeforeStartPlaying + song.nbMetronomeTickAfterStartPlaying > 0
                                || song.playMetronomeAlwaysOn;
            if (countIn && wanted)
                setMetronomeChainsActive(false, true);
        }
        if (!resuming)
            setCountInOrigin(record);
        if (song.freeTempoPending && !song.freeTempoRecordArmed) {
            // The first press only arms: the recording starts with the next one.
            song.freeTempoRecordArmed = true;
        } else {
            song.running = true;
            song.paused = false;
            song.recording = record;
            if (record)
                song.freeTempoRecordArmed = false;
            midiClockStartRequested = true;
        }
    }
    transportStateChanged();
}

void EngineContext::setMetronomeChainsActive(bool record, bool play)
{
    if (metronomeRecordChain)
        metronomeRecordChain->setActive(record, false);
    if (metronomePlayChain)
        metronomePlayChain->setActive(play, false);
}

// The count-in starts on the beat of the bar grid that lies its length before the start;
// an origin on a bar line is the numerator, not 0.
void EngineContext::setCountInOrigin(bool record)
{
    Song& song = songInfo;
    const double numerator = song.numerator;
    double origin =
        song.tick - (record ? song.nbMetronomeTickBeforeStartRecording : song.nbMetronomeTickBeforeStartPlaying);
    if (numerator > 0) {
        while (origin > numerator)
            origin -= numerator;
        while (origin < 0.0)
            origin += numerator;
    }
    song.countInStartTick = origin;
    double counter = origin;
    if (song.freeTempoPending)
        counter = song.nbMetronomeTickBeforeStartRecording + origin + 10.0;
    song.countInSamples = song.beatsPerSample > 0.0 ? int32_t(counter / song.beatsPerSample) : 0;
    song.countInTick = song.countInSamples * song.beatsPerSample;
    song.afterStartSamples = 0;
    song.afterStartTick = 0.0;
}

// ---- Rewind ----

void EngineContext::rewind(bool lock, bool updateMonitoring)
{
    if (audioExportRunning())
        return;
    Song& song = songInfo;
    {
        LockIf locker(engineMutex, lock);
        song.setPosition(song.startTick);
        transportPositionMoved();
        song.startTick = song.tick;
        song.metronomeMode = 1;
        findFirstRecordLoop();
        for (FxChain* chain : songChains) {
            if (chain->track) {
                chain->track->lastUsedLoop = nullptr;
                chain->track->currentRecordLoop = nullptr;
                chain->track->currentPlayLoop = nullptr;
            }
        }
        if (updateMonitoring) {
            songChainsActive = true;
            persistentChainsActive = false;
            persistentChainsUntilPlay = false;
            monitoringChanged();
        }
        song.paused = false;
        song.stopKind = true;
    }
    transportStateChanged();
}

// ---- Free tempo ----

// The tempo and every loop's bounds change together under the lock, with what they need
// built before it; the audio-locked loops are stretched after it, each swapping its
// stretched audio in on its own.
void EngineContext::finishFreeTempoRecording(bool lock)
{
    Song& song = songInfo;
    Loop* first = firstRecordLoop;
    if (!song.computeTempoFromFirstRecordLoop || !song.recording || !song.freeTempoPending || !first
        || first->lengthBeats <= 0.01)
        return;
    const double before = song.tempo;
    {
        LockIf locker(engineMutex, lock);
        song.freeTempoEndRequested = true;
    }
    waitForFreeTempoEnd();
    double derived = 0.0;
    {
        LockIf locker(engineMutex, lock);
        const double beat = double(song.samplePosition) * song.beatsPerSample;
        const double fraction = (beat - first->startBeat) / (first->endBeat - first->startBeat);
        const double inEffect = song.currentTempo;
        if (fraction > 0.01)
            derived = std::min(Song::maximumTempo, inEffect / fraction);
        if (derived <= inEffect)
            derived = 0.0;
    }
    double applied = 0.0;
    buildAsideAndSwap([&] { return std::optional(derived > 0.0 ? prepareTempoRescale(derived) : TempoAsides()); },
                      [&](TempoAsides& asides) {
                          song.freeTempoPending = false;
                          freeTempoLoop = nullptr;
                          if (derived > 0.0)
                              applyTempoRescale(derived, asides);
                          setTick(first->endBeat, true);
                          applied = song.currentTempo;
                      },
                      {.engine = lock});
    // The loops follow the tempo now in force: a recording that ran to or past its loop's
    // end applies none, and its loops must not be stretched to one.
    forEachSongLoop(songChains, [&](FxChain&, Loop& loop) {
        if (&loop != masterTapeLoop && (loop.LockedState & Loop::audioLocked))
            loop.timeStretch(float(before), float(applied), lock);
    });
    if (masterTapeLoop)
        masterTapeLoop->setStartEnd(1.0, masterTapeLoop->loopEnd, {.lockEngine = lock});
}

// The engine clears the request at the end of the block that saw it. A wait without end
// would hang the GUI when no block runs (a driver gone, the engine paused): after the
// time-out the request is withdrawn and the recording ends without that block.
void EngineContext::waitForFreeTempoEnd()
{
    Song& song = songInfo;
    for (int attempt = 0; attempt < freeTempoEndWaitSteps; ++attempt) {
        {
            const QMutexLocker locker(&engineMutex);
            if (!song.freeTempoEndRequested)
                return;
        }
        waitForEngineBlock();
    }
    const QMutexLocker locker(&engineMutex);
    song.freeTempoEndRequested = false;
}

void EngineContext::waitForEngineBlock()
{
    if (offlineEngineMode())
        asioDeviceManager.offlineTick();
    else
        QThread::msleep(1);
}

void EngineContext::rescaleLoopsToTempo(double tempo, bool lock)
{
    buildAsideAndSwap([&] { return std::optional(prepareTempoRescale(tempo)); },
                      [&](TempoAsides& asides) { applyTempoRescale(tempo, asides); }, {.engine = lock});
}

// An audio-locked loop keeps its samples (the caller stretches it to the tempo), so its
// bounds do not follow here.
EngineContext::TempoAsides EngineContext::prepareTempoRescale(double tempo) const
{
    const double beatsPerSample = songInfo.beatsPerSampleAt(tempo);
    TempoAsides asides;
    forEachSongLoop(songChains, [&](FxChain&, Loop& loop) {
        if (&loop == masterTapeLoop || !(loop.LockedState & Loop::audioLocked))
            asides.emplace_back(&loop, loop.prepareStartEnd(loop.loopStart, loop.loopEnd, {}, beatsPerSample));
    });
    if (masterTapeLoop && std::none_of(asides.begin(), asides.end(),
                                       [this](const auto& aside) { return aside.first == masterTapeLoop; }))
        asides.emplace_back(masterTapeLoop, masterTapeLoop->prepareStartEnd(masterTapeLoop->loopStart,
                                                                            masterTapeLoop->loopEnd, {}, beatsPerSample));
    return asides;
}

void EngineContext::applyTempoRescale(double tempo, TempoAsides& asides)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread() && loopBufferMutex.isHeldByCurrentThread());
    Song& song = songInfo;
    const double before = song.tempo;
    song.setTempo(tempo);
    const double ratio = before > 0.0 ? song.tempo / before : 1.0;
    showTempoAndSignature(song.tempo);
    for (auto& [loop, aside] : asides)
        loop->applyStartEnd(loop->loopStart, loop->loopEnd, {}, aside);
    if (masterTapeLoop)
        rescaleMasterTapePosition(ratio);
    forEachSongLoop(songChains, [&](FxChain&, Loop& loop) {
        if (&loop != masterTapeLoop)
            rescaleLoopMidi(loop, ratio);
    });
}

// The tape's bars follow the tempo; its write position keeps the time already written. A
// position beyond the tape goes to its last sample, and never before the first: a tape
// with nothing recorded stays at 0.
void EngineContext::rescaleMasterTapePosition(double ratio)
{
    const Loop& tape = *masterTapeLoop;
    int64_t position = ratio > 0.0 ? int64_t(double(masterTapePosition) / ratio) : masterTapePosition;
    if (position > tape.totalBufferSize)
        position = int64_t(tape.totalBufferSize) - 1;
    masterTapePosition = std::max<int64_t>(position, 0);
}

// MIDI a free-tempo recording captured at the old tempo moves with the tempo around the
// loop's start, and is quantized again; MIDI-locked loops and loops ending after the
// first record loop keep their events.
void EngineContext::rescaleLoopMidi(Loop& loop, double ratio)
{
    const Loop* first = firstRecordLoop;
    if (!first || (loop.LockedState & Loop::midiLocked) || float(loop.loopEnd) > float(first->loopEnd))
        return;
    const auto around = [ratio](float position, double origin) {
        return float((double(position) - origin) * ratio + origin);
    };
    for (MidiEvent* event : loop.midiEvents) {
        event->bar = around(event->bar, loop.loopStart);
        event->captureBar = around(event->captureBar, loop.loopStart);
        event->beat = around(event->beat, loop.startBeat);
        event->quantizedBar = event->quantizedBeat = -1.0f;
        loop.quantizeEvent(event, false);
    }
}

// The views follow after the hold: laying them out is the GUI's work, not the block's.
void EngineContext::setTick(double beat, bool recentre)
{
    Song& song = songInfo;
    {
        LockIf locker(engineMutex, !engineMutex.isHeldByCurrentThread());
        song.setPosition(beat);
        structureRefreshRequested = true;
        if (!song.running)
            setAppliedStatesAtPosition();
    }
    if (recentre)
        transportPositionMoved();
}

bool EngineContext::setTickAtBar(float bar)
{
    setTick(songInfo.numerator * (double(bar) - 1.0), true);
    songInfo.updatePositionInBar();
    return true;
}

void EngineContext::serveTransportRequests()
{
    if (freeTempoFinishRequested.exchange(false))
        freeTempoStopPressed();
    if (recordingUndo.keepsTakes() && !songInfo.recording)
        recordingUndo.recordChanges(songInfo, songChains);
    if (deleteRetiredMarkers() > 0)
        temporaryMarkersDeleted();
    replenishEngineSpares();
}

// ---- Driver reset ----

// The driver goes first: a block still running must not see the transport change
// half-way, and the flags change under engineMutex like every transport change.
void EngineContext::handleDriverReset()
{
    {
        QMutexLocker locker(&driverResetMutex);
        asioDeviceManager.stopDriver();
        QMutexLocker engine(&engineMutex);
        // With the driver gone nothing plays or records, no request waits for a block and
        // a free-tempo recording waiting for its start cannot begin either.
        Song& song = songInfo;
        song.running = false;
        song.paused = false;
        song.recording = false;
        song.pausedWhileRecording = false;
        song.freeTempoRecordArmed = false;
        song.stopRequested = false;
        song.pauseRequested = false;
    }
    driverResetPending.exchange(false);
}

// ---- What the transport asks of the program ----

bool EngineContext::audioExportRunning() const
{
    return false;
}

void EngineContext::freeTempoStopPressed()
{
    finishFreeTempoRecording(true);
}

void EngineContext::sendMidiStopAndSongPosition(float bar, int32_t numerator)
{
}

void EngineContext::resetJamCycleStates(bool removeTemporaryMarkers)
{
}

void EngineContext::resetAllMeterMaxima()
{
}

void EngineContext::monitoringChanged()
{
}

void EngineContext::transportStateChanged()
{
}

void EngineContext::showNoDriverMessage()
{
}

void EngineContext::showTempoAndSignature(double tempo)
{
}

void EngineContext::transportPositionMoved()
{
}

void EngineContext::temporaryMarkersDeleted()
{
}
