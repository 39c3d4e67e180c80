#pragma once

// Counts the allocations of a test or benchmark executable while counting is on, to show
// that the audio path makes none. Replaces the global operator new: include it in one
// source file of the executable only.

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<bool> countAllocations{false};
inline std::atomic<long> allocations{0};

void* operator new(std::size_t size)
{
    if (countAllocations)
        ++allocations;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
