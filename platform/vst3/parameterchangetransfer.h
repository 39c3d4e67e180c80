#pragma once

#include "platform/vst3/parameterchanges.h"

#include <atomic>
#include <vector>

namespace VST3::Hosting {

// The ring that carries parameter edits from any thread to the thread that processes
// the plug-in. It has one reader; writers take a lock on the writing side, so they write
// one at a time wherever they come from (editor, MIDI, automation). The lock is a flag
// held only to fill one slot, so a writer that finds it taken yields until it is free.
// When the ring is full, the newest edit waits in the slot at the write position, where a
// later edit replaces it, as the edit that matters most is the latest one; the reader
// takes it in once it has made room, so the last edit is never lost.
class ParameterChangeTransfer {
public:
    explicit ParameterChangeTransfer(int32_t size);

    // Queues one edit. Any thread.
    void addChange(ParamID id, ParamValue value, int32_t sampleOffset);

    // Takes the oldest edit; false when there is none. Reader only.
    bool getNextChange(ParamID& id, ParamValue& value, int32_t& sampleOffset);

    // Moves the queued edits into the block's parameter changes, in order. An edit that
    // finds no free queue there stays in the ring for the next block. Never waits for a
    // writer. Reader only.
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
    // Reader: makes an edit that found the ring full visible, when there is room for it
    // now and no writer is busy; false when there was none to take in.
    bool takeInWaitingChange();

    std::vector<Change> changes;
    std::atomic<int32_t> readIndex{0};
    std::atomic<int32_t> writeIndex{0};
    std::atomic<bool> writerBusy{false};
    bool changeWaiting = false; // an edit waits at the write position; under writerBusy
};

} // namespace VST3::Hosting
