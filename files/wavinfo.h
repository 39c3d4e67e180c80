#pragma once

#include <cstdint>

// The header of a WAV file as WaveIO::readHeader finds it; every field is the file's
// value as stored (formatTag 1 integer PCM, 3 IEEE float, 0xFFFE extensible).
struct WavInfo {
    uint32_t dataSize = 0;        // byte length of the "data" chunk, as declared
    uint32_t presentDataSize = 0; // the bytes of it the file holds: fewer for a file cut short
    uint32_t riffSize = 0;        // size field of the "RIFF" chunk
    uint32_t fmtSize = 0;         // size field of the "fmt " chunk
    uint16_t formatTag = 0;
    uint16_t numChannels = 0;
    uint32_t byteRate = 0;   // bytes per second
    uint16_t blockAlign = 0; // bytes per frame
    uint16_t bitsPerSample = 0;
    uint32_t sampleRate = 0; // frames per second
};
