#pragma once

class EngineContext;

// The live audio recorder's two steps of the engine block (EngineContext::liveRecorder):
// while it plays, its take is added into the chosen driver outputs after the chains and
// the master tape, before the output stage; while it records, the chosen outputs are
// written into its buffer at the very end of the block. Audio thread (or the GUI thread
// of an offline render), under engineMutex; nothing here allocates.

void playLiveRecorderRt(EngineContext& context);
void recordLiveRecorderRt(EngineContext& context);
