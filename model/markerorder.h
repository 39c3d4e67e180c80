#pragma once

#include "model/enginelocks.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class EventMarker;

// The order of the song's marker list (compareMarkers) worked out aside: what it compares
// of each marker is copied under engineMutex, and the copy is sorted with no lock held.

// What the order reads of a marker.
struct MarkerOrder {
    bool active = false;
    float bar = 0.0f; // compared in single precision
    int32_t priority = 0;
};

// A marker and what the order read of it.
struct MarkerOrderKey {
    EventMarker* marker = nullptr;
    MarkerOrder order;
};

// The marker's order as it is now. Under engineMutex, or on a marker in no list yet.
MarkerOrder markerOrder(const EventMarker* marker);
MarkerOrderKey markerOrderKey(EventMarker* marker);
// Whether a comes before b: the active markers first, then by bar, then by priority.
bool orderedBefore(const MarkerOrder& a, const MarkerOrder& b);
// The markers of keys in the list's order; equal keys keep their order.
std::vector<EventMarker*> sortedMarkers(std::vector<MarkerOrderKey> keys);

// Markers whose fields one hold reads: reading a marker is a cache miss or two.
constexpr size_t markersPerHold = 1024;

// Calls visit(index, marker) for each marker of listed (a copy of the song's list) under
// engineMutex, in holds of markersPerHold markers, as the block may read and change the
// markers meanwhile. GUI thread, engineMutex not held: markers are deleted there only, so
// the listed ones live.
template <typename Visit>
void visitMarkersInSteps(const std::vector<EventMarker*>& listed, Visit visit)
{
    for (size_t first = 0; first < listed.size(); first += markersPerHold) {
        const QMutexLocker lock(&engineMutex);
        for (size_t i = first; i < std::min(listed.size(), first + markersPerHold); ++i)
            visit(i, listed[i]);
    }
}

// read(marker) for each marker of listed, read as visitMarkersInSteps visits them.
template <typename Value, typename Read>
std::vector<Value> readMarkersInSteps(const std::vector<EventMarker*>& listed, Read read)
{
    std::vector<Value> values(listed.size());
    visitMarkersInSteps(listed, [&](size_t i, EventMarker* marker) { values[i] = read(marker); });
    return values;
}
