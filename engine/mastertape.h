#pragma once

#include <cstdint>

class EngineContext;

// The master tape in the engine block: a loop of the chain "__MasterTape__" that records
// the final stereo output (outputs 0 and 1 after their gain) while the song records, or
// also while it only plays when asked (masterTapeContinuousRecording). Its buffer is grown
// ahead of the write position on the GUI thread (EngineContext::prepareMasterTapeRoom);
// the block only writes into the room there is. Audio thread, under engineMutex.

// How the tape grows (EngineContext::masterTapeGrowth).
struct MasterTapeGrowth {
    // Kept ahead of the write position, so that the GUI thread can stall for a while (a
    // modal dialog, a long redraw) without the tape running out.
    double roomAheadSeconds = 10.0;
    // The least it grows by at a time, so that growing is rare.
    double stepSeconds = 60.0;
    // The span its buffer reserves in the address space: inside it the tape grows without
    // being moved or copied, beyond it it moves once into a reservation as long again.
    double reservedSeconds = 4.0 * 3600.0;
};

// Whether the tape records in this block.
bool masterTapeRunsRt(const EngineContext& context);
// One output's block (0 left, 1 right) into the tape at its position; a sample that is
// not a finite number is written as silence and counted. Nothing without room.
void writeMasterTapeRt(EngineContext& context, int output, const float* samples, int32_t frames);
// After the block went out: the position moves on by a block (also when there was no
// room, which is counted) and the tape has audio.
void advanceMasterTapeRt(EngineContext& context, int32_t frames);
