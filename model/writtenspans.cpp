#include "writtenspans.h"

#include <algorithm>

namespace {

// How long a run grows before the next write starts another: what a copy brings back
// in its hold beyond what was written during it stays this short.
constexpr int32_t joinedFrames = 16384;

} // namespace

void WrittenSpans::note(uint32_t write, int32_t first, int32_t count)
{
    if (count <= 0)
        return;
    const int32_t end = first + count;
    // A write that meets the newest run joins it (a recording goes on where the last block
    // stopped; a tape writes the same frames once per channel) while the run is short: a
    // copy brings back whole runs, and a long one (a whole buffer written once, a minute of
    // recording) would make all of it count as written again.
    if (used > 0) {
        Span& last = spans[std::size_t(newest)];
        if (last.end - last.first < joinedFrames && first <= last.end && end >= last.first) {
            last.first = std::min(last.first, first);
            last.end = std::max(last.end, end);
            last.lastWrite = write;
            return;
        }
    }
    // Runs are kept in the order of their last writes, so the slot after the newest holds
    // the oldest once all are in use.
    newest = used > 0 ? (newest + 1) % capacity : 0;
    if (used == capacity) {
        if (isAfter(spans[std::size_t(newest)].lastWrite, unknownThrough))
            unknownThrough = spans[std::size_t(newest)].lastWrite;
    } else {
        ++used;
    }
    spans[std::size_t(newest)] = {first, end, write};
}

void WrittenSpans::forgetThrough(uint32_t write)
{
    unknownThrough = write;
    used = 0;
}
