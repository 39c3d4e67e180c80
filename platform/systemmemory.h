#pragma once

#include <cstdint>

// The memory this machine has for the program now: the kernel's estimate of what can be
// allocated without swapping ("MemAvailable"), or the free physical memory where the
// kernel gives no estimate.
uint64_t availableMemoryBytes();
