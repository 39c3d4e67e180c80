#pragma once

#include <array>

// A stereo buffer reduced to a few numbers and a small picture of its level over time,
// so two renderings of a loop can be compared within tolerances (WaveIO::levelStatistics).
struct LevelStatistics {
    static constexpr int columns = 500;
    static constexpr int rows = 20;

    float integralValue = 0.0f; // mean level
    float minValue = 0.0f;      // lowest sample, never above 0
    float maxValue = 0.0f;      // highest sample, never below 0
    // [column][row]: time runs along the columns; row 0 is the highest level.
    std::array<std::array<float, rows>, columns> signature{};
};
