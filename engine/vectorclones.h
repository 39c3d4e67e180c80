#pragma once

// Marks a function of the block's sample loops to be built twice: for the AVX2 units of
// the processors that have them (twice the samples per step) and for any x86-64, the
// loader choosing once at start-up. AVX2 alone brings no fused multiply-add, so every
// sample is rounded as in the plain build: both give the same samples, bit for bit.
// Not under ThreadSanitizer: the loader runs the clones' chooser before the tool has set
// itself up, and the chooser, instrumented like any other code, crashes at start-up.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define CADENZIO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CADENZIO_VECTOR_CLONES
#endif
