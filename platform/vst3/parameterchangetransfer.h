#pragma once

#include "platform/vst3/parameterchanges.h"

#include <atomic>
#include <vector>

namespace VST3::Hosting {

// The ring that carries parameter edits from any thread to the thread that processes
// the plug-in. It has one reader; writers take a lock on the writing side, so they write
// one at a time wherever they come from (editor, MIDI, automation). The lock is a flag
// held only to fill one slot, so a writer that finds it taken yields until it is free.
// When the ring is full, the newest slot is overwritten and the write position stays, as
// the edit that matters most is the latest one.
class ParameterChangeTransfer {
public:
    explicit ParameterChangeTransfer(int32_t size);

    // Queues one edit. Any thread.
    void addChange(ParamID id, ParamValue value, int32_t sampleOffset);

    // Takes the oldest edit; false when there is none. Reader only.
    bool getNextChange(ParamID& id, ParamValue& value, int32_t& sampleOffset);

    // Moves the queued edits into the block's parameter changes, in order. An edit that
    // finds no free queue there stays in the ring for the next block. Reader only.
    void transferChangesTo(ParameterChanges& destination);

    // Drops every queued edit. Reader only, or while nothing reads.
    void removeChanges();

private:
    struct Change {
        ParamID id;
        ParamValue value;
        int32_t sampleOffset;
    };

    int32_t next(int32_t index) const { return index + 1 == static_cast<int32_t>(changes.size()) ? 0 : index + 1; }

    std::vector<Change> changes;
    std::atomic<int32_t> readIndex{0};
    std::atomic<int32_t> writeIndex{0};
    std::atomic<bool> writerBusy{false};
};

} // namespace VST3::Hosting
