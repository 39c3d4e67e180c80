// The MP3 readers on arbitrary bytes: the stream's description, then the decoding into a
// short buffer.
#include "files/mp3io.h"
#include "files/waveio.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInputFile input(data, size);
    const std::string& path = input.path;
    static AudioBuffer buffer;
    if (!buffer.channels)
        allocateStereoBuffer(buffer, 5000);
    WaveIO waveIO(buffer);
    readMp3Info(path);
    decodeMp3File(waveIO, path);
    return 0;
}
