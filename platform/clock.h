#pragma once

#include <cstdint>

// Monotonic clocks in the shape of the Windows multimedia timer and performance counter.
// Both read CLOCK_MONOTONIC, so they never jump with the wall clock. Lock-free and
// allocation-free: callable from the audio thread.

// Milliseconds since an arbitrary origin (the boot), wrapping after 2^32 ms like timeGetTime.
uint32_t timeGetTime();

// Ticks of the precise counter; queryPerformanceFrequency() ticks make one second.
int64_t queryPerformanceCounter();
int64_t queryPerformanceFrequency();

// The calling thread's CPU clock, which any thread may read with threadCpuNanoseconds()
// while the thread lives; -1 when the system gives none.
int currentThreadCpuClock();
// The CPU time the clock's thread has used, in nanoseconds; 0 for -1.
int64_t threadCpuNanoseconds(int cpuClock);
