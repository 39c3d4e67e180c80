#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class EventMarker;
class Song;

// The engine block's way to the song's markers near a position, so that a song of
// thousands of markers costs a block no more than one of a few. The list is sorted by bar
// (compareMarkers), but an edit in place (a marker switched on or off, moved, a list
// reordered by another key) may leave it out of order until the next sort: after every
// change the block checks the order once, and while it does not hold every walk covers
// the whole list. The block also remembers the beat spans its look-ahead walked, where
// the markers it left armed lie, to disarm those that fell out of its window without
// visiting every marker. Audio thread (the GUI thread offline), under engineMutex.
class MarkerWindows {
public:
    // Indexes [first, last) into the marker list.
    struct Span {
        size_t first = 0;
        size_t last = 0;
    };
    // Beats [from, to] of the song.
    struct BeatSpan {
        double from = 0.0;
        double to = 0.0;
    };

    // At the start of the marker stage, after the block's sort: a list that changed since
    // the last check (its count of changes, its length or its storage) is checked again,
    // and its markers may be armed anywhere.
    void refresh(const Song& song);
    // The part of the list holding every marker whose beat lies within [fromBeat,
    // toBeat], and perhaps a few more: the whole list while its order does not hold or
    // after it changed since the last refresh.
    Span near(const Song& song, double fromBeat, double toBeat) const;
    // Whether near finds markers by halving.
    bool searches(const Song& song) const;

    // The look-ahead's record of where it arms markers: a pass begins with the spans of
    // the pass before (or the whole list: armedAnywhere), adds each span it walks, and at
    // its end keeps only its own.
    size_t beginArmedPass() const { return armedCount; }
    void rememberArmedSpan(BeatSpan span);
    void endArmedPass(size_t spansBefore);
    std::span<const BeatSpan> armedSpans() const { return {armed.data(), armedCount}; }
    bool armedAnywhere() const { return anywhere; }

private:
    // Whether the active markers, all before the inactive ones left after them, rise by
    // bar; activeEnd is set to the index after the last active marker.
    static bool inBarOrder(const Song& song, size_t& activeEnd);
    bool unchangedSince(const Song& song) const;

    // Deep enough for the spans of two passes of chained gotos.
    static constexpr size_t maximumArmedSpans = 64;

    bool checked = false;
    bool ordered = false;
    uint64_t checkedChangeCount = 0;
    size_t checkedSize = 0;
    const EventMarker* const* checkedStorage = nullptr;
    size_t activeEnd = 0;
    std::array<BeatSpan, maximumArmedSpans> armed{};
    size_t armedCount = 0;
    bool anywhere = true;
    bool overflowed = false;
};
