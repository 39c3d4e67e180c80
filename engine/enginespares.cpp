// What the engine block takes instead of allocating: spare MIDI events for the loops,
// room in the lists it appends to, spare goto markers for the jam; and where it leaves
// the markers it removes, for the GUI timer to free.
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "model/vectorroom.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

const QString temporaryMarkerName = QStringLiteral("_TemporaryMarker_");

} // namespace

void EngineContext::replenishEngineSpares()
{
    Song& song = songInfo;
    song.midiEventPool.replenish();
    // One hold finds the record loops short of room: a hold per loop, at every tick, would
    // keep the lock busy in a burst the block may not get through.
    std::vector<Loop*> shortOfRoom;
    {
        const QMutexLocker locker(&engineMutex);
        for (const FxChain* chain : songChains) {
            if (!chain->track)
                continue;
            for (Loop* loop : chain->track->loops) {
                if (loop->isRecordLoop() && lacksRoom(loop->midiEvents, Loop::midiRoom))
                    shortOfRoom.push_back(loop);
            }
        }
    }
    // The loops stay: only the GUI thread, which runs this, removes loops from tracks.
    for (Loop* loop : shortOfRoom)
        loop->keepMidiRoom();
    keepRoomUnderEngineLock(song.markers, markerListRoom);
    int missing = 0;
    {
        const QMutexLocker locker(&engineMutex);
        missing = spareJamMarkerRoom - spareJamMarkerCount;
    }
    EventMarker* const lastCreated = lastCreatedMarker; // spares are no one's new marker
    while (missing-- > 0) {
        auto* marker = new EventMarker(&song, temporaryMarkerName, EventMarker::temporaryGotoMarker, 1.0);
        marker->deleteAfterUse = true;
        lastCreatedMarker = lastCreated;
        const QMutexLocker locker(&engineMutex);
        spareJamMarkers[size_t(spareJamMarkerCount++)] = marker;
    }
}

EventMarker* EngineContext::takeSpareJamMarker()
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (spareJamMarkerCount == 0) {
        engineFaults.jamMarkersLacking.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    EventMarker* marker = spareJamMarkers[size_t(--spareJamMarkerCount)];
    spareJamMarkers[size_t(spareJamMarkerCount)] = nullptr;
    return marker;
}

void EngineContext::retireMarker(EventMarker* marker)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (retiredMarkerCount >= int(retiredMarkers.size())) {
        // No room left to park it: it stays in the song, silent, until the GUI timer
        // takes it out and frees it (deleteRetiredMarkers).
        marker->active = false;
        marker->awaitingRetirement = true;
        markersAwaitRetirement = true;
        return;
    }
    if (takeMarkerOutOfSong(marker))
        retiredMarkers[size_t(retiredMarkerCount++)] = marker;
}

bool EngineContext::takeMarkerOutOfSong(EventMarker* marker)
{
    Song& song = songInfo;
    const auto found = std::find(song.markers.begin(), song.markers.end(), marker);
    if (found == song.markers.end())
        return false;
    song.markers.erase(found);
    song.noteChange();
    if (song.currentMarker == marker)
        song.currentMarker = nullptr;
    if (song.jamGotoMarker == marker)
        song.jamGotoMarker = nullptr;
    return true;
}

void EngineContext::startMidiClockRt(bool)
{
}

void EngineContext::tickMidiClockRt(int32_t)
{
}

void EngineContext::repositionMidiClockRt(double)
{
}
