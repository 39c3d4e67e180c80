#pragma once

// Counts the allocations and frees a thread of a test or benchmark executable makes while
// it has counting on, to show that the audio path makes none. Only the thread that turns
// counting on is counted: other threads of the process (the display connection, worker
// pools) allocate whenever they like. It replaces the global operator new and delete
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

inline thread_local bool countAllocations = false; // this thread's allocations count
inline std::atomic<long> allocations{0};           // memory taken while counting
inline std::atomic<long> deallocations{0};         // memory given back while counting
// Any thread's operator new of at least this many bytes fails (0: none), for the tests of
// how a failed allocation is met.
inline std::atomic<std::size_t> failingAllocationBytes{0};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CADENZIO_COUNT_C_ALLOCATOR 0
#else
#define CADENZIO_COUNT_C_ALLOCATOR 1
#endif

namespace allocationcounter {
inline void taken()
{
    if (countAllocations)
        allocations.fetch_add(1, std::memory_order_relaxed);
}
inline bool fails(std::size_t size)
{
    const std::size_t failing = failingAllocationBytes.load(std::memory_order_relaxed);
    return failing != 0 && size >= failing;
}
inline void givenBack(void* memory)
{
    if (memory && countAllocations)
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
inline void* counterAllocateAligned(std::size_t size, std::size_t alignment)
{
    return __libc_memalign(alignment, size ? size : 1);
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
inline void* counterAllocateAligned(std::size_t size, std::size_t alignment)
{
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
inline void counterFree(void* memory)
{
    std::free(memory);
}
#endif

void* operator new(std::size_t size)
{
    allocationcounter::taken();
    if (allocationcounter::fails(size))
        throw std::bad_alloc();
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

// Every form of new and delete is replaced, the non-throwing and aligned ones too: memory
// taken by one allocator's new and given back through the other's delete is a mismatch a
// sanitizer reports, and would escape the count.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocationcounter::taken();
    return allocationcounter::fails(size) ? nullptr : counterAllocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    operator delete(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    operator delete(memory);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    allocationcounter::taken();
    if (void* memory = counterAllocateAligned(size, std::size_t(alignment)))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    allocationcounter::taken();
    return counterAllocateAligned(size, std::size_t(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return operator new(size, alignment, std::nothrow);
}

void operator delete(void* memory, std::align_val_t) noexcept
{
    operator delete(memory);
}

void operator delete[](void* memory, std::align_val_t) noexcept
{
    operator delete(memory);
}

void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    operator delete(memory);
}

void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    operator delete(memory);
}

void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    operator delete(memory);
}

void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    operator delete(memory);
}
