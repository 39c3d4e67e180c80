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
}

void AudioPortMapping::freeBuffer()
{
    delete[] buffer;
    buffer = nullptr;
    cleared = true;
}
