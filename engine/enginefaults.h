#pragma once

#include <atomic>
#include <cstdint>

struct AutomationTargetState;

// What went wrong inside the engine block, counted there in atomics and reported on the
// GUI thread (EngineContext::reportEngineFaults, from the main window's timer): the block
// itself never logs. Each report clears what it reported.
struct EngineFaults {
    // The first driver output of a sample type the engine cannot write: its error code,
    // or 0. Reported once in the program's run.
    std::atomic<int32_t> unsupportedSampleTypeCode{0};
    // Output samples that were not finite (written as 0), and the same for the master tape.
    std::atomic<uint32_t> nonFiniteOutputSamples{0};
    std::atomic<uint32_t> nonFiniteTapeSamples{0};
    // Blocks the master tape had no room for (written nowhere, its position still moves).
    std::atomic<uint32_t> tapeBlocksLost{0};
    // The channel count of a chain whose plug-in wants a sidechain while the chain has no
    // sidechain channels; -1 none. Reported once per fault seen.
    std::atomic<int32_t> sidechainChannelCount{-1};
    // Automation values whose target could not be reached, with the last such target.
    std::atomic<uint32_t> automationFailures{0};
    std::atomic<const AutomationTargetState*> lastFailedAutomationTarget{nullptr};
    // Automation targets beyond the room of the block's value list.
    std::atomic<uint32_t> droppedAutomationValues{0};
    // Learned commands of loop playback beyond the room of their queue.
    std::atomic<uint32_t> droppedLearnedCommands{0};
    // Temporary markers that had left the song before the block could remove them.
    std::atomic<uint32_t> missingTemporaryMarkers{0};
    // Jam passes that found no spare goto marker ready (the jam loop did not repeat).
    std::atomic<uint32_t> jamMarkersLacking{0};

    // Kept by the reporting side: a sidechain fault is told once.
    bool sidechainFaultReported = false;
};
