// WaveIO's readers on arbitrary bytes: the header, then the samples into a buffer shorter
// and one longer than most inputs.
#include "files/waveio.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInputFile input(data, size);
    const std::string& path = input.path;
    static AudioBuffer shortBuffer;
    static AudioBuffer longBuffer;
    if (!shortBuffer.channels) {
        allocateStereoBuffer(shortBuffer, 7);
        allocateStereoBuffer(longBuffer, 70000);
    }
    WaveIO(shortBuffer).readHeader(path);
    WaveIO(shortBuffer).loadWave(path);
    WaveIO(longBuffer).loadWave(path);
    return 0;
}
