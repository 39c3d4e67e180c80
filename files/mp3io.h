#pragma once

#include "files/mp3info.h"

#include <cstdint>
#include <string>
#include <vector>

class WaveIO;

// MP3 import and export for the stereo buffer of a WaveIO: the looper view sizes a
// buffer from readMp3Info and decodes into it; the audio export and the loop export
// encode at the engine's rate. GUI thread; no lock. Paths are UTF-8. Files that open
// but do not decode are logged; the writer saves through a temporary file.

// Reads the whole file into bytes; false for a missing, unreadable or empty file.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes);

// Fills info from the file's stream (the WaveIO's buffer is not touched). True when the
// stream has 1 or 2 channels, a sample rate and at least one frame; the fields are filled
// even when it has not.
bool readMp3Info(WaveIO& waveIO, const std::string& path, Mp3Info& info);

// Decodes the file into the WaveIO's buffer, at most numSamples frames; a mono stream
// fills both channels and frames the stream lacks become silence. The stream's rate is
// not applied (the caller resamples). False, with the buffer unchanged, when no frame
// was decoded.
bool decodeMp3File(WaveIO& waveIO, const std::string& path);

// Encodes the whole buffer as constant bit-rate stereo MP3 at sampleRate (input and
// output) and bitRate kbit/s (32 to 320), with a LAME tag so decoders restore the exact
// length. False without touching the disk for an empty buffer or a rate out of range.
bool writeMp3File(WaveIO& waveIO, const std::string& path, int sampleRate, unsigned bitRate);
