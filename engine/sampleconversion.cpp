/*
 * Converts one channel's block between the driver's sample format and float. Input bytes are put
 * together into a signed integer and scaled so that full scale is 1.0; output goes back through
 * toInt32 or toInt16, which clip before they cast. bytesPerSample decides which types count as
 * converted and gives the output its stride, so a new format needs an entry there and a case in
 * both converters.
 */
#include "engine/sampleconversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float int31Scale = 4.656612873077393e-10f; // 2^-31
constexpr float int15Scale = 0.000030517578125f;     // 2^-15

int32_t littleEndian32(const uint8_t* bytes)
{
    // The bytes are widened to unsigned first, since a top byte of 0x80 or more shifted by 24 does
    // not fit a signed int.
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

int32_t bigEndian32(const uint8_t* bytes)
{
    return int32_t(uint32_t(bytes[3]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[0]) << 24);
}

// The full 32-bit range for a sample: full scale at and beyond +-1.0, else truncated.
int32_t toInt32(float sample)
{
    // Full scale must be caught before the cast: 1.0 times 2^31 is one more than the largest
    // int32_t. A NaN passes both tests, so callers replace it first.
    if (sample >= 1.0f)
        return 2147483647;
    if (sample <= -1.0f)
        return int32_t(-2147483647 - 1);
    return int32_t(2147483648.0 * double(sample));
}

int16_t toInt16(float sample)
{
    if (sample >= 1.0f)
        return 32767;
    if (sample <= -1.0f)
        return -32768;
    // Truncates toward zero: 0.5 gives 16384, and -0.00001 gives 0.
    return int16_t(sample * 32768.0f);
}

} // namespace

SampleTypeHandling sampleTypeHandling(ASIOSampleType type)
{
    if (bytesPerSample(type) > 0)
        return SampleTypeHandling::converted;
    return unsupportedSampleTypeCode(type) != 0 ? SampleTypeHandling::unsupported : SampleTypeHandling::ignored;
}

int32_t unsupportedSampleTypeCode(ASIOSampleType type)
{
    // Each code must differ from 0, which sampleTypeHandling takes as "not a known type".
    switch (type) {
    case ASIOSTInt16MSB:
        return 743;
    case ASIOSTInt24MSB:
        return 751;
    case ASIOSTFloat32MSB:
        return 764;
    case ASIOSTFloat64MSB:
        return 772;
    case ASIOSTInt32MSB16:
    case ASIOSTInt32MSB18:
    case ASIOSTInt32MSB20:
    case ASIOSTInt32MSB24:
        return 786;
    case ASIOSTFloat64LSB:
        return 720;
    case ASIOSTInt32LSB16:
    case ASIOSTInt32LSB18:
    case ASIOSTInt32LSB20:
    case ASIOSTInt32LSB24:
        return 734;
    default:
        return 0;
    }
}

int32_t bytesPerSample(ASIOSampleType type)
{
    switch (type) {
    case ASIOSTInt16LSB:
        return 2;
    case ASIOSTInt24LSB:
        return 3;
    case ASIOSTInt32LSB:
    case ASIOSTFloat32LSB:
    case ASIOSTInt32MSB:
        return 4;
    default:
        return 0;
    }
}

void convertInputRt(ASIOSampleType type, const void* source, float* target, int32_t frames)
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    switch (type) {
    case ASIOSTFloat32LSB:
        std::memcpy(target, source, size_t(frames) * sizeof(float));
        break;
    case ASIOSTInt24LSB:
        for (int32_t i = 0; i < frames; ++i, bytes += 3) {
            // The three bytes fill the upper 24 bits, so the sign lands in bit 31 and the 32-bit
            // scale fits: 00 00 40 becomes 0x40000000, which reads as 0.5.
            const int32_t value =
                int32_t(uint32_t(bytes[0]) << 8 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 24);
            target[i] = float(value) * int31Scale;
        }
        break;
    case ASIOSTInt16LSB:
        // The cast to int16_t brings the sign back: 0xC000 is -16384 and reads as -0.5.
        for (int32_t i = 0; i < frames; ++i, bytes += 2)
            target[i] = float(int16_t(uint16_t(bytes[0]) | uint16_t(bytes[1]) << 8)) * int15Scale;
        break;
    case ASIOSTInt32LSB:
        for (int32_t i = 0; i < frames; ++i, bytes += 4)
            target[i] = float(littleEndian32(bytes)) * int31Scale;
        break;
    case ASIOSTInt32MSB:
        for (int32_t i = 0; i < frames; ++i, bytes += 4)
            target[i] = float(bigEndian32(bytes)) * int31Scale;
        break;
    default:
        break;
    }
}

uint32_t convertOutputRt(ASIOSampleType type, const float* source, void* target, int32_t frames)
{
    auto* bytes = static_cast<uint8_t*>(target);
    const int32_t width = bytesPerSample(type);
    uint32_t nonFinite = 0;
    for (int32_t i = 0; i < frames; ++i, bytes += width) {
        float sample = source[i];
        // Tested ahead of the switch because a NaN would get past the bounds in toInt32. An
        // infinity becomes silence too, not full scale.
        if (!std::isfinite(sample)) {
            sample = 0.0f;
            ++nonFinite;
        }
        switch (type) {
        case ASIOSTFloat32LSB: {
            const float clipped = std::clamp(sample, -1.0f, 1.0f);
            std::memcpy(bytes, &clipped, sizeof clipped);
            break;
        }
        case ASIOSTInt24LSB: {
            const auto value = uint32_t(toInt32(sample));
            // Only the upper three bytes are kept, the reverse of the input's shift.
            bytes[0] = uint8_t(value >> 8);
            bytes[1] = uint8_t(value >> 16);
            bytes[2] = uint8_t(value >> 24);
            break;
        }
        case ASIOSTInt16LSB: {
            const auto value = uint16_t(toInt16(sample));
            bytes[0] = uint8_t(value);
            bytes[1] = uint8_t(value >> 8);
            break;
        }
        case ASIOSTInt32LSB: {
            const auto value = uint32_t(toInt32(sample));
            for (int b = 0; b < 4; ++b)
                bytes[b] = uint8_t(value >> (8 * b));
            break;
        }
        case ASIOSTInt32MSB: {
            const auto value = uint32_t(toInt32(sample));
            for (int b = 0; b < 4; ++b)
                bytes[b] = uint8_t(value >> (24 - 8 * b));
            break;
        }
        default:
            // No byte is written for such a type, and the loop ends at its first frame.
            return nonFinite;
        }
    }
    return nonFinite;
}
