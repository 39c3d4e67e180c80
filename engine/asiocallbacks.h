#pragma once

#include "platform/asio/asio.h"

// The host callbacks the device manager installs for the driver (besides the engine block,
// bufferSwitchTimeInfo). They run on the driver's threads.

// Block callback of a driver that gives no time info: asks the driver for the block's
// sample position and system time, then runs the engine block with them.
void bufferSwitch(int32_t index, ASIOBool processNow);

// The driver's questions and requests. A reset request (from any driver thread) posts one
// hand-off to the GUI thread, where the main window stops the driver (handleDriverReset);
// requests while one is pending are answered and dropped.
int32_t asioMessage(int32_t selector, int32_t value, void* message, double* opt);

// Nothing to do: a driver that changes its rate also asks for a reset.
void sampleRateDidChange(ASIOSampleRate sampleRate);
