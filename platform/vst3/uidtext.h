#pragma once

#include <string>

namespace VST3 {

// The text of a 16-byte class id: 32 upper-case hexadecimal digits, "%08X%04X%04X" of the
// first 32-bit word and the next two 16-bit words, then the last eight bytes one by one.
// The words are read in the platform's identifier byte order, so one class has the same
// text on every system and song files name it alike everywhere.
std::string classIdText(const char bytes[16]);

} // namespace VST3
