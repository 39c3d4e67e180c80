#include "lyrics/sectionplacement.h"

#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "model/songcontext.h"

#include <QMutexLocker>

#include <algorithm>
#include <unordered_map>

namespace {

// What the order of the song's marker list (compareMarkers) reads of a marker.
struct ListedMarker {
    EventMarker* marker = nullptr;
    bool active = false;
    float bar = 0.0f;
    int32_t priority = 0;
};

bool listedBefore(const ListedMarker& a, const ListedMarker& b)
{
    if (a.active != b.active)
        return a.active;
    if (a.bar != b.bar)
        return a.bar < b.bar;
    return a.priority < b.priority;
}

struct ListCopy {
    std::vector<EventMarker*> markers;
    std::vector<ListedMarker> order;
};

ListCopy copyMarkerList(const Song& song)
{
    ListCopy copy;
    const QMutexLocker locker(&engineMutex);
    copy.markers = song.markers;
    copy.order.reserve(song.markers.size());
    for (EventMarker* marker : song.markers)
        copy.order.push_back({marker, marker->active, float(marker->markerBar), marker->priority});
    return copy;
}

// New markers are made outside the song (no song yet: their constructor would write the
// song's fields) and join it under the lock.
std::vector<EventMarker*> makeNewMarkers(std::vector<SectionPlacement>& placements, ListCopy& copy)
{
    std::vector<EventMarker*> made;
    for (SectionPlacement& placement : placements) {
        if (placement.marker)
            continue;
        placement.isNew = true;
        placement.marker = new EventMarker(nullptr, placement.name, EventMarker::lyricsLineMarker, placement.bar);
        made.push_back(placement.marker);
        copy.order.push_back({placement.marker, placement.marker->active, float(placement.bar), placement.marker->priority});
    }
    return made;
}

// The list as sortMarkers would leave it once the placements are written: stable, the new
// markers after the old ones as insertMarkerSorted appends them.
std::vector<EventMarker*> sortedList(const std::vector<SectionPlacement>& placements, ListCopy& copy)
{
    std::unordered_map<const EventMarker*, float> moved;
    for (const SectionPlacement& placement : placements)
        moved[placement.marker] = float(placement.bar);
    for (ListedMarker& listed : copy.order) {
        if (const auto found = moved.find(listed.marker); found != moved.end())
            listed.bar = found->second;
    }
    std::stable_sort(copy.order.begin(), copy.order.end(), listedBefore);
    std::vector<EventMarker*> sorted;
    sorted.reserve(copy.order.size());
    for (const ListedMarker& listed : copy.order)
        sorted.push_back(listed.marker);
    return sorted;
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

} // namespace

void placeSectionMarkers(Song& song, std::vector<SectionPlacement>& placements)
{
    if (placements.empty())
        return;
    ListCopy copy = copyMarkerList(song);
    const std::vector<EventMarker*> made = makeNewMarkers(placements, copy);
    std::vector<EventMarker*> sorted = sortedList(placements, copy);
    {
        const QMutexLocker locker(&engineMutex);
        for (const SectionPlacement& placement : placements)
            writePlacement(song, placement);
        // Markers leave the list only on this thread or retire through it: a list that
        // changed meanwhile takes the new markers and is sorted in place.
        if (song.markers == copy.markers) {
            song.markers.swap(sorted);
            song.noteChange();
        } else {
            song.markers.insert(song.markers.end(), made.begin(), made.end());
            song.sortMarkers();
        }
    }
    if (!made.empty())
        song.setModified(true);
}
