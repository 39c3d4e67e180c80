#pragma once

#include "platform/asio/asio.h"

#include <cstdint>

// The driver's sample formats as the engine reads and writes them. Each channel is
// converted by its own type: a driver may mix types across its channels. Nothing here
// allocates or waits (audio thread).

// What the engine does with a channel of this type.
enum class SampleTypeHandling {
    converted,   // read and written (16, 24 and 32 bits little-endian, 32 bits big-endian, float)
    unsupported, // a known type the engine cannot write: the block must not play
    ignored,     // not a type at all: the buffer is left alone
};

SampleTypeHandling sampleTypeHandling(ASIOSampleType type);
// The error code the user is asked to report for an unsupported type; 0 for the others.
int32_t unsupportedSampleTypeCode(ASIOSampleType type);
// Bytes of one sample of a converted type; 0 for the others.
int32_t bytesPerSample(ASIOSampleType type);

// One block of a driver input channel into float samples (1.0 is full scale).
void convertInputRt(ASIOSampleType type, const void* source, float* target, int32_t frames);
// One block of float samples into a driver output channel, clipped to full scale. A
// sample that is not a finite number is written as silence; returns how many were.
uint32_t convertOutputRt(ASIOSampleType type, const float* source, void* target, int32_t frames);
