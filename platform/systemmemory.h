#pragma once

#include <cstdint>

// The memory this machine has for the program now: the kernel's estimate of what can be
// allocated without swapping ("MemAvailable"), or the free physical memory where the
// kernel gives no estimate.
uint64_t availableMemoryBytes();

// The machine's physical memory; 0 when it tells nothing.
uint64_t physicalMemoryBytes();

// The most one request may take (a song's or project's loops with its metronome and a
// stretch's copies, a command's new loop): half the machine's memory, and no more than it
// has available now, so that a small file can never make the program ask for what would
// push the machine into swapping or the program out of memory. A 0 for either figure
// (unknown) leaves the other; 0 when both are unknown (nothing is refused).
uint64_t memoryGrantBytes(uint64_t physical, uint64_t available);
// The grant of this machine now.
uint64_t memoryGrantBytes();
