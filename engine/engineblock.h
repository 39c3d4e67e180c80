#pragma once

#include "platform/asio/asio.h"

#include <cstdint>

// The engine block: turns one block of the audio driver into output. The driver thread
// reaches it through bufferSwitch or directly; the offline renderer calls it on its own
// thread with index 0. Never allocates, opens files, logs or waits for the GUI: it waits
// for engineMutex about half a block period at most, and plays silence (counting the
// miss) when it cannot get it. Returns null.
ASIOTime* bufferSwitchTimeInfo(ASIOTime* timeInfo, int32_t index, ASIOBool processNow);

// What the block runs between the input and the output conversion, under engineMutex,
// with driverInputBuffers filled for the channels the chains use and driverOutputBuffers
// to mix into. Set while no block runs; none runs nothing.
using EngineStages = void (*)(int32_t blockSize);
void setEngineStages(EngineStages stages);
