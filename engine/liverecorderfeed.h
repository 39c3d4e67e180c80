#pragma once

#include <atomic>
#include <cstdint>

class Loop;
struct OutputSourceSelection;

// The live audio recorder as the engine block sees it (EngineContext::liveRecorder): its
// take buffer, the output-source selection it records from and plays into, and the state
// shared between the GUI, which starts runs and asks for their end, and the block, which
// records or plays one block at a time and alone ends runs. The recorder dialog derives
// from it and registers itself under engineMutex while it exists.
//
// Every shared value is a single atomic written whole. The GUI writes the buffer loop's
// readPosition only while no run is in progress (the block then leaves the loop alone),
// or under engineMutex.
class LiveRecorderFeed {
public:
    virtual ~LiveRecorderFeed() = default;

    // The take's buffer; null, or one of no frames or without samples, counts as none:
    // no run starts and a block that finds none ends the run.
    Loop* recordLoop() const { return bufferLoop; }
    bool hasBuffer() const;
    // What is recorded and where playback goes; read by the block under engineMutex.
    const OutputSourceSelection& outputSource() const { return *selection; }

    // Engine block: the run is to end after this block, and the GUI to refresh.
    void requestRefresh();
    // Engine block, after each played (wrappedNow false) or recorded block (wrappedNow:
    // the head went round to the start): publishes the take's length and positions, ends
    // a full recording without cycling and a requested stop, hands the preview the peaks
    // of the block before the head.
    void processAudioBlock(bool wrappedNow);

    std::atomic<bool> recording{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> stopRequested{false}; // GUI to block: end the run after a faded-out block
    std::atomic<bool> startPending{false};  // GUI to block: fade the first block of a run in
    std::atomic<bool> cycling{false};       // recording and playback go round at the end
    std::atomic<bool> wrapped{false};       // the take went round; it starts at cycleStart
    std::atomic<int32_t> recordedLength{0}; // frames of the take (below the buffer's size); 0: none
    std::atomic<int32_t> recordPosition{0}; // the write head after the last recorded block
    std::atomic<int32_t> recordedEnd{0};    // the same, not clamped; 0 when a recording starts
    std::atomic<int32_t> cycleStart{0};     // where a wrapped take begins in the buffer
    std::atomic<int32_t> headPosition{0};   // the head after the last block, for the GUI's display
    std::atomic<bool> needsRefresh{false};  // block to GUI: bring the buttons up to date

protected:
    // Engine block: the peaks of the frames just written or played, for the preview.
    // Allocates nothing and touches no widget.
    virtual void handBlockPeaksRt(const float* left, const float* right, int32_t frames) = 0;

    Loop* bufferLoop = nullptr;
    const OutputSourceSelection* selection = nullptr; // never null while registered
};
