#include "engine/audioportmapping.h"

AudioPortMapping::AudioPortMapping(const QString& driverName, int32_t channel, const QString& mappedName,
                                   int32_t direction)
    : driverName(driverName)
    , channel(channel)
    , mappedName(mappedName)
    , direction(direction)
{
}

AudioPortMapping::~AudioPortMapping()
{
    freeBuffer();
}

void AudioPortMapping::allocateBuffer(int32_t blockSize)
{
    freeBuffer();
    buffer = new float[size_t(blockSize)]();
    bufferFrames = blockSize;
}

void AudioPortMapping::freeBuffer()
{
    // Looking up an unmapped port frees its buffer; when it has none that lookup must not
    // write fields the audio thread reads, as the window looks ports up without the lock.
    if (!buffer)
        return;
    delete[] buffer;
    buffer = nullptr;
    bufferFrames = 0;
    cleared = true;
}

void AudioPortMapping::exchangeBuffer(std::unique_ptr<float[]>& other, int32_t frames)
{
    // As in freeBuffer: a port without a buffer that gets none is left as it is.
    if (!buffer && !other)
        return;
    float* old = buffer;
    buffer = other.release();
    bufferFrames = buffer ? frames : 0;
    other.reset(old);
    cleared = true;
}
