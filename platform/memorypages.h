#pragma once

#include <cstddef>

// Address ranges reserved ahead of use: a range costs no memory until its pages are
// touched, so a buffer can grow inside it without being moved or copied.

// A private, zero-filled range of at least bytes, readable and writable, for which the
// kernel sets no memory aside (pages come into being when first written, in large pages
// where the kernel has them, so that a long range faults in few steps); null when the
// address space or the kernel's accounting refuses it.
void* reserveAddressRange(std::size_t bytes);

// Gives back a range that reserveAddressRange returned for bytes (null does nothing).
void releaseAddressRange(void* range, std::size_t bytes);

// The size of a page of memory.
std::size_t memoryPageSize();
