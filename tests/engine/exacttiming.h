#pragma once

// The timing of the engine tests that compare samples exactly: 120 BPM at 4096 Hz, so a
// beat is 2048 samples, a bar 8192 and every position exact in binary; blocks of 64
// samples; de-click ramps of 4 samples (gains 0.25, 0.5, 0.75, 1).

#include <cstdint>

inline constexpr int32_t frames = 64;
inline constexpr double rate = 4096.0;
inline constexpr int64_t bar = 8192;
inline constexpr int32_t ramp = 4;
