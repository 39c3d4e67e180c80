#include "model/markerwindows.h"

#include "model/eventmarker.h"
#include "model/song.h"

#include <algorithm>
#include <cmath>

namespace {

// Room around a bar for the single-precision comparisons of the sort and of the walks.
double slackAround(double bar)
{
    return 1e-3 + 1e-6 * std::abs(bar);
}

} // namespace

void MarkerWindows::refresh(const Song& song)
{
    if (checked && unchangedSince(song))
        return;
    checked = true;
    checkedChangeCount = song.changeCount.load(std::memory_order_relaxed);
    checkedSize = song.markers.size();
    checkedStorage = song.markers.data();
    ordered = inBarOrder(song, activeEnd);
    // A marker moved, copied or switched on meanwhile may be armed where no span reaches.
    anywhere = true;
}

bool MarkerWindows::searches(const Song& song) const
{
    return checked && ordered && song.numerator >= 1 && unchangedSince(song);
}

MarkerWindows::Span MarkerWindows::near(const Song& song, double fromBeat, double toBeat) const
{
    const auto& markers = song.markers;
    if (!searches(song) || !(fromBeat <= toBeat))
        return {0, markers.size()};
    const double fromBar = fromBeat / song.numerator + 1.0;
    const double toBar = toBeat / song.numerator + 1.0;
    const auto low = float(fromBar - slackAround(fromBar));
    const auto high = float(toBar + slackAround(toBar));
    const auto begin = markers.begin();
    const auto end = begin + ptrdiff_t(activeEnd);
    const auto first =
        std::partition_point(begin, end, [low](const EventMarker* marker) { return float(marker->markerBar) < low; });
    const auto last =
        std::partition_point(first, end, [high](const EventMarker* marker) { return float(marker->markerBar) <= high; });
    return {size_t(first - begin), size_t(last - begin)};
}

void MarkerWindows::rememberArmedSpan(BeatSpan span)
{
    if (armedCount == armed.size()) {
        overflowed = anywhere = true;
        return;
    }
    armed[armedCount++] = span;
}

void MarkerWindows::endArmedPass(size_t spansBefore)
{
    std::copy(armed.begin() + ptrdiff_t(spansBefore), armed.begin() + ptrdiff_t(armedCount), armed.begin());
    armedCount -= spansBefore;
    anywhere = overflowed;
    overflowed = false;
}

// Inactive markers among the active ones keep their places (a marker switched off in
// place): only the bars count, up to the last active marker. A bar that is not a number
// makes the list unordered.
bool MarkerWindows::inBarOrder(const Song& song, size_t& activeEnd)
{
    const auto& markers = song.markers;
    const auto lastActive = std::find_if(markers.rbegin(), markers.rend(),
                                         [](const EventMarker* marker) { return marker->active; });
    activeEnd = size_t(markers.rend() - lastActive);
    for (size_t i = 0; i < activeEnd; ++i) {
        const auto bar = float(markers[i]->markerBar);
        if (std::isnan(bar) || (i > 0 && !(float(markers[i - 1]->markerBar) <= bar)))
            return false;
    }
    return true;
}

bool MarkerWindows::unchangedSince(const Song& song) const
{
    return song.changeCount.load(std::memory_order_relaxed) == checkedChangeCount
           && song.markers.size() == checkedSize && song.markers.data() == checkedStorage;
}
