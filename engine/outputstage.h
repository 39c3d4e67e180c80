#pragma once

#include "engine/engineblockstate.h"

class EngineContext;

// The output stage of the engine block: each driver output's mix takes its gain (which
// follows the main volume while the signal is near silence), gives its peak, feeds the
// master tape (outputs 0 and 1) and, with a driver, is converted into the driver's buffer
// by that channel's own sample type. Audio thread, under engineMutex.
void runOutputStageRt(EngineContext& context, const EngineBlock& block);
