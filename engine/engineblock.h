#pragma once

#include "platform/asio/asio.h"

#include <atomic>
#include <cstdint>

// The engine block: turns one block of the audio driver into output. The driver thread
// reaches it through bufferSwitch or directly; the offline renderer calls it on its own
// thread with index 0. It clears the driver outputs, converts the used inputs to float
// (each channel by its own sample type), runs the chains in their passes, feeds the
// master tape and the live recorder, applies the output gains and converts the mix back,
// then advances the transport and carries out a stop or pause request.
//
// Never allocates, opens files, logs or waits for the GUI: it waits for engineMutex about
// half a block period at most, and plays silence (counting the miss) when it cannot get
// it. What goes wrong is counted in EngineContext::engineFaults. Returns null.
ASIOTime* bufferSwitchTimeInfo(ASIOTime* timeInfo, int32_t index, ASIOBool processNow);

// Set while the audio block tries for engineMutex: a thread that takes the lock over and
// over (MIDI input in a flood) lets the block in first.
extern std::atomic<bool> audioBlockAwaitsEngineLock;
