#pragma once

#include "app/fileaccess.h"
#include "files/mp3info.h"

#include <string>

class WaveIO;

// MP3 import and export for the stereo buffer of a WaveIO: the looper view sizes a
// buffer from readMp3Info and decodes into it; the audio export and the loop export
// encode at the engine's rate. GUI thread; no lock. Paths are UTF-8. The readers give
// their result as a FileReadResult; files that open but do not decode, that are not
// regular files or that are beyond 1 GiB are logged, files that cannot be opened and
// empty files are not. The writer saves through a temporary file and logs why it failed.

// The file's stream. Succeeds when the stream has 1 or 2 channels, a sample rate and at
// least one frame; the fields are filled even when it has not.
FileReadResult<Mp3Info> readMp3Info(const std::string& path);

// Decodes the file into the WaveIO's buffer, at most numSamples frames; a mono stream
// fills both channels and frames the stream lacks become silence. The stream's rate is
// not applied (the caller resamples). Fails, with the buffer unchanged, when no frame
// was decoded.
FileReadResult<> decodeMp3File(WaveIO& waveIO, const std::string& path);

// Encodes the whole buffer as constant bit-rate stereo MP3 at sampleRate (input and
// output) and bitRate kbit/s (32 to 320), with a LAME tag so decoders restore the exact
// length. False without touching the disk, and without a log line, for an empty buffer
// or a rate out of range. A bit rate whose frames cannot hold the tag (below 64 kbit/s
// at 44.1 and 48 kHz) writes nothing and is logged: the file would play longer.
bool writeMp3File(WaveIO& waveIO, const std::string& path, int sampleRate, unsigned bitRate);
