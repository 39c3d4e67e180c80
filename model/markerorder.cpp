#include "model/markerorder.h"

#include "model/eventmarker.h"
#include "model/song.h"

MarkerOrder markerOrder(const EventMarker* marker)
{
    return {marker->active, float(marker->markerBar), marker->priority};
}

MarkerOrderKey markerOrderKey(EventMarker* marker)
{
    return {marker, markerOrder(marker)};
}

bool orderedBefore(const MarkerOrder& a, const MarkerOrder& b)
{
    if (a.active != b.active)
        return a.active;
    if (a.bar != b.bar)
        return a.bar < b.bar;
    return a.priority < b.priority;
}

std::vector<EventMarker*> sortedMarkers(std::vector<MarkerOrderKey> keys)
{
    std::stable_sort(keys.begin(), keys.end(),
                     [](const MarkerOrderKey& a, const MarkerOrderKey& b) { return orderedBefore(a.order, b.order); });
    std::vector<EventMarker*> sorted;
    sorted.reserve(keys.size());
    for (const MarkerOrderKey& key : keys)
        sorted.push_back(key.marker);
    return sorted;
}

void Song::markersReordered()
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    ++markerReorders;
    markersNeedSorting.store(true, std::memory_order_relaxed);
    noteChange();
}

// The list and its keys are copied in short holds and sorted with no lock held; the order
// goes in when nothing changed meanwhile (no marker came or went, none was switched or
// moved since the copy), else the work is done again from a new copy, a few times at
// most: a list that keeps changing is sorted at a later call.
bool Song::sortMarkersAside()
{
    constexpr int tries = 3;
    for (int attempt = 0; attempt < tries && markersNeedSorting.load(std::memory_order_relaxed); ++attempt) {
        uint64_t reorders = 0;
        {
            const QMutexLocker lock(&engineMutex);
            reorders = markerReorders;
        }
        const std::vector<EventMarker*> listed = copyOfMarkerList();
        const std::vector<EventMarker*> sorted = sortedMarkers(readMarkersInSteps<MarkerOrderKey>(listed, markerOrderKey));
        const QMutexLocker lock(&engineMutex);
        if (markerReorders != reorders || markers != listed)
            continue;
        std::copy(sorted.begin(), sorted.end(), markers.begin());
        markersNeedSorting.store(false, std::memory_order_relaxed);
        noteChange();
    }
    return !markersNeedSorting.load(std::memory_order_relaxed);
}
