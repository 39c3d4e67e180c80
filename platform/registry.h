#pragma once

#include <string>

// The program's registry key "SOFTWARE\Cadenzio" of the current user lives in the
// settings store of organisation and application "Cadenzio"; a deeper sub-key becomes a
// settings group. Texts are UTF-8.

// The string value, or empty text when the key or the value is missing.
std::string readRegistryString(const std::string& subKey, const std::string& valueName);

// Stores a string value; false when the sub-key is not one of the program's.
bool writeRegistryString(const std::string& subKey, const std::string& valueName, const std::string& value);
