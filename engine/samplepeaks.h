#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

// The meters' peaks over a block of samples. Magnitudes order as their bit patterns do (a
// NaN above infinity), and an integer maximum the compiler may keep per vector lane (a
// float one it may not reorder): the block's peak costs about a vector operation per
// four samples.

inline int32_t magnitudeBits(float sample)
{
    return std::bit_cast<int32_t>(sample) & 0x7fffffff;
}

// The largest magnitude of the samples; NaN when one of them is.
float largestMagnitude(const float* samples, int32_t frames);

// The largest magnitude of value(i) over i < frames, a NaN counting as silence: sample by
// sample, for the blocks largestMagnitude found a NaN in.
template <typename Value>
float largestMagnitudeWithoutNaN(int32_t frames, Value value)
{
    constexpr int32_t infinityBits = 0x7f800000;
    int32_t largest = 0;
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t bits = magnitudeBits(value(i));
        largest = bits > infinityBits ? largest : std::max(largest, bits);
    }
    return std::bit_cast<float>(largest);
}
