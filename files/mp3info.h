#pragma once

#include <cstdint>

// What readMp3Info reports of an MP3 file.
struct Mp3Info {
    int32_t channels = 0;   // of the stream
    int32_t sampleRate = 0; // Hz
    uint64_t frames = 0;    // PCM frames of the whole stream
};
