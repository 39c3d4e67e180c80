#include "writtenspans.h"

void WrittenSpans::note(uint32_t write, int32_t first, int32_t count)
{
    if (count <= 0)
        return;
    const int32_t end = first + count;
    // Only a write that goes on where the newest run ends joins it: one inside a long run
    // (a whole buffer written once) would make all of it count as written again.
    if (used > 0 && spans[std::size_t(newest)].end == first) {
        Span& last = spans[std::size_t(newest)];
        last.end = end;
        last.lastWrite = write;
        return;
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
