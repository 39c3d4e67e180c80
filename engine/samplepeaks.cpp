#include "engine/samplepeaks.h"

#include "engine/vectorclones.h"

CADENZIO_VECTOR_CLONES float largestMagnitude(const float* samples, int32_t frames)
{
    // Many lanes, so that the compiler keeps several vectors of maxima and no step waits
    // for the one before.
    constexpr int32_t lanes = 16;
    int32_t largest[lanes] = {};
    int32_t i = 0;
    for (; i + lanes <= frames; i += lanes) {
        for (int32_t k = 0; k < lanes; ++k)
            largest[k] = std::max(largest[k], magnitudeBits(samples[i + k]));
    }
    for (; i < frames; ++i)
        largest[0] = std::max(largest[0], magnitudeBits(samples[i]));
    return std::bit_cast<float>(*std::max_element(largest, largest + lanes));
}
