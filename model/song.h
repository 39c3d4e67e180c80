#pragma once

#include <cstdint>

// The song model the main window holds as songInfo: one per process, reset (never
// recreated) for every new or loaded song. It owns the bar-based timeline. Bars are
// 1-based and a beat is one count of the numerator; the denominator is only shown, stored
// and published.
class Song {
public:
    double tempo = 120.0;    // beats per minute, as saved and shown
    int32_t numerator = 4;   // beats per bar
    int32_t denominator = 4; // note value of a beat

    // Plug-in hosting
    double blockSeconds = 1.0; // engine block size / sample rate
};
