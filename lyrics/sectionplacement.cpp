#include "lyrics/sectionplacement.h"

#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/markerorder.h"
#include "model/song.h"
#include "model/songcontext.h"

#include <QMutexLocker>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

// Placements one hold writes: a marker's fields and colour, a few cache misses each.
constexpr size_t placementsPerHold = 512;

// New markers are made outside the song (no song yet: their constructor would write the
// song's fields) and join it under the lock.
std::vector<EventMarker*> makeNewMarkers(std::vector<SectionPlacement>& placements, std::vector<MarkerOrderKey>& keys)
{
    std::vector<EventMarker*> made;
    for (SectionPlacement& placement : placements) {
        if (placement.marker)
            continue;
        placement.isNew = true;
        placement.marker = new EventMarker(nullptr, placement.name, EventMarker::lyricsLineMarker, placement.bar);
        made.push_back(placement.marker);
        keys.push_back(markerOrderKey(placement.marker));
    }
    return made;
}

// The list in order once the placements are written: stable, the new markers after the
// old ones as insertMarkerSorted appends them.
std::vector<EventMarker*> sortedList(const std::vector<SectionPlacement>& placements, std::vector<MarkerOrderKey> keys)
{
    std::unordered_map<const EventMarker*, float> moved;
    for (const SectionPlacement& placement : placements)
        moved[placement.marker] = float(placement.bar);
    for (MarkerOrderKey& key : keys) {
        if (const auto found = moved.find(key.marker); found != moved.end())
            key.order.bar = found->second;
    }
    return sortedMarkers(std::move(keys));
}

// Whether the marker shows the placement already. Its fields but the flag are written on
// this thread only, so they are read without the lock.
bool placedAlready(const Song& song, const SectionPlacement& placement)
{
    const EventMarker* marker = placement.marker;
    return !placement.isNew && marker->song == &song && marker->markerBar == placement.bar
           && marker->value2 == double(placement.naturalBar) && marker->markerName == placement.name
           && marker->lyricsBlock == placement.block;
}

void writePlacement(Song& song, const SectionPlacement& placement)
{
    EventMarker* marker = placement.marker;
    marker->song = &song;
    marker->markerBar = placement.bar;
    marker->setValue2(placement.naturalBar);
    marker->markerName = placement.name;
    marker->updateTicks();
    marker->setColorMarker();
    marker->lyricsBlock = placement.block;
    if (placement.isNew) {
        marker->setDestinationBarClamped(placement.bar - 1.0);
        if (song.context)
            song.context->lastCreatedMarker = marker;
    }
}

// The placements that change something, written in short holds: a keystroke moves a
// few sections, a line inserted at the top all of them. A moved marker may leave the list
// out of order until the list in order is swapped in; the block sees the change and walks
// the whole list meanwhile.
void writePlacementsInSteps(Song& song, const std::vector<SectionPlacement>& placements)
{
    std::vector<const SectionPlacement*> changed;
    for (const SectionPlacement& placement : placements) {
        if (!placedAlready(song, placement))
            changed.push_back(&placement);
    }
    for (size_t first = 0; first < changed.size(); first += placementsPerHold) {
        const QMutexLocker locker(&engineMutex);
        for (size_t i = first; i < std::min(changed.size(), first + placementsPerHold); ++i)
            writePlacement(song, *changed[i]);
    }
}

} // namespace

void placeSectionMarkers(Song& song, std::vector<SectionPlacement>& placements)
{
    if (placements.empty())
        return;
    const std::vector<EventMarker*> listed = song.copyOfMarkerList();
    std::vector<MarkerOrderKey> keys = readMarkersInSteps<MarkerOrderKey>(listed, markerOrderKey);
    const std::vector<EventMarker*> made = makeNewMarkers(placements, keys);
    std::vector<EventMarker*> sorted = sortedList(placements, std::move(keys));
    writePlacementsInSteps(song, placements);
    {
        const QMutexLocker locker(&engineMutex);
        // Markers leave the list only on this thread or retire through it: a list that
        // changed meanwhile takes the new markers at its end and is sorted aside.
        if (song.markers == listed) {
            song.markers.swap(sorted);
            song.noteChange();
        } else {
            song.markers.insert(song.markers.end(), made.begin(), made.end());
            song.markersReordered();
        }
    }
    song.sortMarkersAside();
    if (!made.empty())
        song.setModified(true);
}
