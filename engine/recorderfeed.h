#pragma once

class EngineContext;

// The live audio recorder in the engine block (EngineContext::liveRecorder): its buffer
// loop played into the driver outputs after the chains, and the outputs recorded into it
// at the end of the block, after their gain. Audio thread, under engineMutex.

void playLiveRecorderRt(EngineContext& context);
void recordLiveRecorderRt(EngineContext& context);
