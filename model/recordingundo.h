#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class FxChain;
class Loop;
class Song;

// Makes a recording one undo step: before the transport records, the takes it may change
// are copied aside; once it has stopped recording, every record loop it wrote into gets an
// audio-change record with what it held before (silence for one that held nothing), all in
// one group. An undo after an overdub thus brings back the take before it, sample for
// sample, and leaves the loop where it is. GUI thread.
class RecordingUndo {
public:
    RecordingUndo();
    ~RecordingUndo();
    RecordingUndo(const RecordingUndo&) = delete;
    RecordingUndo& operator=(const RecordingUndo&) = delete;

    // Before a recording starts at the song position fromBeat: notes the write count of
    // every record loop of the chains and copies aside those holding audio that the
    // recording may reach (not audio-locked, ending after fromBeat). Takes engineMutex in
    // short holds; the caller holds none.
    void keepTakes(const std::vector<FxChain*>& chains, double fromBeat);
    // Whether takes are kept for a recording that has not been recorded yet.
    bool keepsTakes() const { return !watched.empty(); }
    // Once the recording has ended: the loops written since keepTakes, each with its kept
    // take, go into the song's undo list as one group; the copies of the others are freed.
    void recordChanges(Song& song, const std::vector<FxChain*>& chains);

private:
    struct Watched {
        QString loopId;
        uint32_t audioWrites = 0;
        std::unique_ptr<Loop> take; // null: the loop held no audio (or the recording could not reach it)
        bool wasEmpty = false;
    };
    std::vector<Watched> watched;
};
