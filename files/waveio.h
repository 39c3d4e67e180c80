#pragma once

#include "app/fileaccess.h"
#include "files/levelstatistics.h"
#include "files/wavinfo.h"
#include "model/audiobuffer.h"

#include <cstdint>
#include <string>

class QIODevice;

// Moves audio between RIFF/WAVE files and one stereo buffer: reads 8-, 16-, 24- and
// 32-bit integer and 32-bit float files, mono or stereo, and writes stereo files of 16-,
// 24- or 32-bit integer samples (44-byte header) or 32-bit float samples (58 bytes, with
// the "fact" chunk float files carry). Runs on the caller's
// thread and takes no lock: the caller keeps the buffer's size still meanwhile.
// Paths are UTF-8. Readers give their result as a FileReadResult: damaged files and what
// is not a regular file are refused with a line in the message log (a file that cannot
// be opened is not logged: callers probe for optional files). Writers save through a
// temporary file, so a failed write leaves the previous file as it was, and log why.
class WaveIO {
public:
    // The frame count of saveWave that stands for the whole buffer.
    static constexpr uint64_t allFrames = UINT64_MAX;
    // Format tags of saveWave.
    static constexpr int formatPcm = 1;
    static constexpr int formatFloat = 3;

    // Binds to the buffer, which the WaveIO neither owns nor resizes.
    explicit WaveIO(AudioBuffer& buffer);

    // The file's "RIFF" header and its "fmt " and "data" chunks as far as they were read
    // (zero where not). Succeeds when all four were found. The chunks are walked by their
    // sizes to the end of the file, whatever the RIFF size says; a file whose walk fails
    // is refused, as other tools refuse it: searching its bytes for the tags could take a
    // chunk's text for the samples.
    FileReadResult<WavInfo> readHeader(const std::string& path);

    // Loads the file's samples into the buffer as floats, at most numSamples frames;
    // frames the file lacks become silence, a mono file fills both channels. The file's
    // sample rate is ignored (the caller resamples); an empty "data" chunk loads silence.
    // Fails, with the buffer untouched, for a file that is not a WAV file of 1 or 2
    // channels of 8-, 16-, 24- or 32-bit PCM or 32-bit float; other formats (A-law,
    // µ-law, ADPCM ...) are refused by name.
    FileReadResult<> loadWave(const std::string& path);

    // Writes frames (allFrames for all; at most numSamples) of the buffer, starting at
    // frame startOffset and wrapping round to frame 0 (the live recorder's ring), as a
    // stereo file with format tag formatPcm or formatFloat; other formats write nothing.
    // Integer samples take bitsPerSample (16, 24 or 32) bits, float samples 32; other
    // widths are refused and logged.
    bool saveWave(const std::string& path, int sampleRate, uint16_t bitsPerSample, int format,
                  uint64_t frameCount = allFrames, uint64_t startOffset = 0);
    // saveWave with format tag 1: samples x 2^(bits - 1), truncated and saturated.
    bool saveWave32Bit(const std::string& path, int sampleRate, uint16_t bitsPerSample, uint64_t frameCount = allFrames,
                       uint64_t startOffset = 0);
    // saveWave with format tag 3: the floats' bit patterns unchanged.
    bool saveWave32BitFloat(const std::string& path, int sampleRate, uint16_t bitsPerSample,
                            uint64_t frameCount = allFrames, uint64_t startOffset = 0);

    // Reads the stream byte by byte, at most scanLimit attempts, until the four
    // characters of tag have been read in a row; the stream then stands after them.
    // A mismatching byte is tried again as the tag's first character.
    static bool findChunk(const char* tag, uint32_t scanLimit, QIODevice& stream);

    // The mean level (|left + right| / 2 summed over the frames, divided by frames + 1),
    // the extreme samples (starting from 0) and the level signature of the buffer.
    static void levelStatistics(const AudioBuffer& buffer, LevelStatistics& statistics);

    AudioBuffer& buffer;

private:
    bool saveWave32(const std::string& path, int sampleRate, uint16_t bitsPerSample, int format, uint64_t frameCount,
                    uint64_t startOffset);
};
