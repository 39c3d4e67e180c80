/*
 * Turns the 16 bytes of a class id into text, undoing the platform's byte order for the first
 * three fields only.
 */
#include "platform/vst3/uidtext.h"

#include "platform/vst3/vst3base.h"

#include <cstdio>

namespace VST3 {

namespace {

uint32_t readWord(const char* bytes, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        // On Windows the bytes 78 56 34 12 are read last to first and give 12345678.
        const int index = comByteOrder ? size - 1 - i : i;
        value = (value << 8) | static_cast<uint8_t>(bytes[index]);
    }
    return value;
}

} // namespace

std::string classIdText(const char bytes[16])
{
    char text[33];
    std::snprintf(text, 21, "%08X%04X%04X", readWord(bytes, 4), readWord(bytes + 4, 2), readWord(bytes + 6, 2));
    for (int i = 8; i < 16; ++i)
        std::snprintf(text + 16 + 2 * (i - 8), 3, "%02X", static_cast<unsigned>(static_cast<uint8_t>(bytes[i])));
    return std::string(text, 32);
}

} // namespace VST3
