#pragma once

#include "engine/capturesourceselection.h"

#include <atomic>
#include <cstdint>

class Loop;

// What the engine block reads and calls of the live audio recorder while it is open: the
// recorder's buffer loop, which it plays into the driver outputs and records from them,
// the sources and targets, and its state bytes. The recorder dialog derives from it and
// sets EngineContext::liveRecorder while it exists (under engineMutex).
class LiveRecorderFeed {
public:
    virtual ~LiveRecorderFeed() = default;

    // Engine block, under engineMutex: the dialog's GUI timer is to refresh its display
    // (a stop or a fade has run).
    virtual void requestRefresh() = 0;
    // Engine block, under engineMutex: one block was played (wrapped false) or recorded
    // (wrapped: the recording went round to the start of the loop).
    virtual void processAudioBlock(bool wrapped) = 0;

    Loop* recordLoop = nullptr;          // the recorder's buffer loop; null: nothing to do
    CaptureSourceSelection outputSource; // outputs recorded from
    std::vector<int> playTargets;        // driver outputs played to
    std::atomic<bool> recording{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> stopPending{false};
    std::atomic<bool> fadeInPending{false};
    bool wrap = false;
    bool cycle = false;
    int32_t playLimit = 0; // samples of the loop played when not cycling
};
