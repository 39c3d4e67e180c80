#pragma once

#include "platform/asio/asio.h"

#include <cstdint>

// What one engine block knows about itself, handed from the frame of the block to its
// stages. Built at the start of each block on the block's thread.
struct EngineBlock {
    int32_t frames = 0;             // the block size
    int32_t half = 0;               // the driver's buffer half of this block (0 or 1)
    bool offline = false;           // run by the offline renderer on the GUI thread
    uint32_t nowMs = 0;             // the block's time stamp in ms since start (simulated offline)
    double beatAtStart = 0.0;       // the song's beat at the block's first sample
    const ASIOTime* time = nullptr; // the block's time info
    int64_t continuousFrames = 0;   // frames the driver has run, for the plug-ins' continuous time
};

// The bits of a track's block state word (Track::blockState), which its loops build each
// block: where the track stands among its loops.
enum TrackBlockState : int32_t {
    recordPreRoll = 1,    // a record loop is about to start
    insideRecordLoop = 2, // inside a record loop
    playPreRoll = 4,      // a play loop is about to start
    insidePlayLoop = 8,   // inside a play loop
    loopEndWindow = 16,   // a loop is about to end
};

// What the passes work out for one chain in one block and hand to its steps.
struct ChainBlock {
    const EngineBlock& block;
    double beat = 0.0;              // the beat its loops and plug-ins see (the metronome's own)
    bool hasLiveInput = false;      // it has live material of its own this block
    bool monitoringForced = false;  // its live input is heard at full level
    bool liveMaterial = false;      // its plug-ins see a playing (recording) transport
    bool discontinuityNear = false; // ... unless a stop or jump is close
    bool clientPlaying = false;     // the plug-ins' playing flag
    bool clientRecording = false;   // the plug-ins' recording flag
};
