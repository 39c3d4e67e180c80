#pragma once

#include <atomic>
#include <cstdint>

// The one "now" of the program in milliseconds: MIDI time stamps, script waits, the
// engine's block timing and the timers all read it. In real time it follows the monotonic
// clocks; during an offline render it follows a simulated clock that advances by whole
// engine blocks, so that everything measuring time behaves as if the blocks had been
// played. The clock functions and origins are replaced by single atomic stores on the GUI
// thread and read from every thread without a lock; reading costs one indirect call.

using ClockNowMsFunction = int32_t (*)();
using ClockNowMsPreciseFunction = double (*)();

extern std::atomic<ClockNowMsFunction> clockNowMsFunction;
extern std::atomic<ClockNowMsPreciseFunction> clockNowMsPreciseFunction;
extern std::atomic<int32_t> clockStartMs;       // origin of clockMsSinceStart
extern std::atomic<double> clockStartMsPrecise; // origin of the script variable "sysTime"
extern std::atomic<double> playStartMsPrecise;  // precise time of the last transport start ("songTime")
extern std::atomic<double> offlineBlockMs;      // one engine block while the offline clock runs
extern std::atomic<double> offlineClockMs;      // the simulated time

int32_t realTimeClockNowMs();
double realTimeClockNowMsPrecise();
int32_t offlineClockNowMs();
double offlineClockNowMsPrecise();

int32_t clockNowMs();
double clockNowMsPrecise();
// Milliseconds since the origin, right across the 32-bit wrap of the integer clock as
// long as less than 2^31 ms have passed.
int32_t clockMsSinceStart();

// Takes the real-time origins; called once at start-up.
void startClock();

// The sample rate assumed where neither the caller nor a driver gives a usable one: the
// offline clock and render, and a driver whose own rate is out of range.
inline constexpr double fallbackSampleRate = 44100.0;

// Switches to the simulated clock of an offline render; every origin restarts at 0.
// A sample rate that is not positive counts as fallbackSampleRate, as the renderer would use.
void useOfflineClock(double sampleRate, int blockSize);
// Sets the simulated time to whole blocks and returns it in milliseconds.
double setOfflineClockBlocks(int blocks);
// Back to real time after a render; returns the new precise origin.
double useRealTimeClock();
