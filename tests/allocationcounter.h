#pragma once

// Counts the allocations and frees of a test or benchmark executable while counting is on,
// to show that the audio path makes none. It replaces the global operator new and delete
// and the C allocator's entry points (malloc, calloc, realloc, free and the aligned ones),
// so that memory taken by Qt containers and strings (which use malloc) counts too, also
// from the plug-ins the executable loads. Include it in one source file of the executable
// only.
//
// Under AddressSanitizer or ThreadSanitizer the sanitizer owns the C allocator: there only
// operator new and delete are counted.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

inline std::atomic<bool> countAllocations{false};
inline std::atomic<long> allocations{0};   // memory taken while counting
inline std::atomic<long> deallocations{0}; // memory given back while counting

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CADENZIO_COUNT_C_ALLOCATOR 0
#else
#define CADENZIO_COUNT_C_ALLOCATOR 1
#endif

namespace allocationcounter {
inline void taken()
{
    if (countAllocations.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
inline void givenBack(void* memory)
{
    if (memory && countAllocations.load(std::memory_order_relaxed))
        deallocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace allocationcounter

#if CADENZIO_COUNT_C_ALLOCATOR
// glibc's own allocator, under the names it exports for those who replace malloc.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);

void* malloc(std::size_t size)
{
    allocationcounter::taken();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    allocationcounter::taken();
    return __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size)
{
    allocationcounter::taken();
    return __libc_realloc(memory, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    allocationcounter::taken();
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    allocationcounter::taken();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** memory, std::size_t alignment, std::size_t size)
{
    allocationcounter::taken();
    *memory = __libc_memalign(alignment, size);
    return *memory ? 0 : 12; // ENOMEM
}

void free(void* memory)
{
    allocationcounter::givenBack(memory);
    __libc_free(memory);
}
}

inline void* counterAllocate(std::size_t size)
{
    return __libc_malloc(size ? size : 1);
}
inline void counterFree(void* memory)
{
    __libc_free(memory);
}
#else
inline void* counterAllocate(std::size_t size)
{
    return std::malloc(size ? size : 1);
}
inline void counterFree(void* memory)
{
    std::free(memory);
}
#endif

void* operator new(std::size_t size)
{
    allocationcounter::taken();
    if (void* memory = counterAllocate(size))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* memory) noexcept
{
    allocationcounter::givenBack(memory);
    counterFree(memory);
}

void operator delete[](void* memory) noexcept
{
    operator delete(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    operator delete(memory);
}
