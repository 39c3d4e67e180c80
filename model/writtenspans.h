#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The runs of a loop's buffer written lately, each with the number of the last write into
// it. A copy read aside while a block records into the loop asks, in the hold that
// installs it, for the runs written since it began, and copies only those again. A write
// that goes on where the last one stopped (a recording, block after block) extends its run;
// a new run pushes the oldest out, and the writes it described are no longer known one by
// one. Guarded by engineMutex, like the samples it describes.
class WrittenSpans {
public:
    // Write number `write` (of the loop's audioWrites) changed [first, first + count).
    void note(uint32_t write, int32_t first, int32_t count);
    // Write number `write` changed what no run describes (the buffer was replaced).
    void forgetThrough(uint32_t write);
    // Calls visit(first, end) for each run changed by a write after write number `since`,
    // and returns true; returns false without a call when the runs no longer describe all
    // of those writes.
    template <typename Visit>
    bool forEachSince(uint32_t since, Visit&& visit) const
    {
        if (isAfter(unknownThrough, since))
            return false;
        for (int i = 0; i < used; ++i) {
            const Span& span = spans[std::size_t(i)];
            if (isAfter(span.lastWrite, since))
                visit(span.first, span.end);
        }
        return true;
    }

private:
    struct Span {
        int32_t first = 0;
        int32_t end = 0;
        uint32_t lastWrite = 0;
    };

    // Write numbers wrap round: a is later than b when it lies less than half the range ahead.
    static bool isAfter(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

    static constexpr int capacity = 16;
    std::array<Span, capacity> spans{};
    int used = 0;   // spans[0, used) hold runs
    int newest = 0; // the run a write that goes on from it extends (when used > 0)
    uint32_t unknownThrough = 0; // writes up to this number are not all described
};
