#pragma once

#include <cstdint>

class EngineContext;

// The master tape in the engine block: a loop of the chain "__MasterTape__" that records
// the final stereo output (outputs 0 and 1 after their gain) while the song records, or
// also while it only plays when asked (masterTapeContinuousRecording). Its buffer is grown
// ahead of the write position on the GUI thread (EngineContext::prepareMasterTapeRoom);
// the block only writes into the room there is. Audio thread, under engineMutex.

// Whether the tape records in this block.
bool masterTapeRunsRt(const EngineContext& context);
// One output's block (0 left, 1 right) into the tape at its position; a sample that is
// not a finite number is written as silence and counted. Nothing without room.
void writeMasterTapeRt(EngineContext& context, int output, const float* samples, int32_t frames);
// After the block went out: the position moves on by a block (also when there was no
// room, which is counted) and the tape has audio.
void advanceMasterTapeRt(EngineContext& context, int32_t frames);
