#pragma once

#include <QString>

#include <cstdint>
#include <memory>

// One named audio port: a name the user chose (its mapped name, such as "Input0") in one
// direction, mapped to one channel of one audio driver. Chains name ports, never driver
// channels. A mapped port of the running driver owns one block of float samples, which
// the engine fills from the driver input (or mixes into before the driver output).
// Created with new and kept by the device manager's port list (AsioDeviceManager).
class AudioPortMapping {
public:
    static constexpr int32_t input = 0;
    static constexpr int32_t output = 1;
    static constexpr int32_t unmapped = -1; // channel of a port mapped to no channel

    AudioPortMapping() = default;
    AudioPortMapping(const QString& driverName, int32_t channel, const QString& mappedName, int32_t direction);
    ~AudioPortMapping();
    AudioPortMapping(const AudioPortMapping&) = delete;
    AudioPortMapping& operator=(const AudioPortMapping&) = delete;

    // Replaces the buffer by a zeroed one of blockSize floats. GUI thread, under
    // engineMutex while the engine may read the port.
    void allocateBuffer(int32_t blockSize);
    // Frees the buffer: none, and cleared. Same thread and lock as allocateBuffer.
    void freeBuffer();
    // Exchanges the buffer with other, a zeroed block of frames floats made aside (or
    // none): cleared. Same thread and lock as allocateBuffer; other takes the old one.
    void exchangeBuffer(std::unique_ptr<float[]>& other, int32_t frames);
    // Whether the port holds a buffer of frames floats.
    bool holdsBlockOf(int32_t frames) const { return buffer && bufferFrames == frames; }

    QString driverName;        // the driver the port belongs to
    int32_t channel = 0;       // the driver channel from 0, or unmapped
    QString mappedName;        // the name chains, scripts and dialogs use
    int32_t direction = input; // input or output
    float* buffer = nullptr;   // one block, or none
    int32_t bufferFrames = 0;  // the floats of buffer, 0 without one
    bool cleared = true;       // the buffer holds only zeros (also while there is none)
};
