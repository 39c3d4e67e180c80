#pragma once

#include <memory>
#include <string>

class QSettings;

// The program's registry key "SOFTWARE\Cadenzio" of the current user lives in the
// settings store of organisation and application "Cadenzio"; a deeper sub-key becomes a
// settings group. Texts are UTF-8.

// The settings store: the user's file "Cadenzio/Cadenzio.conf" in the configuration
// folder ($XDG_CONFIG_HOME, else ~/.config), where Qt keeps the settings of organisation
// and application "Cadenzio". Like every configuration file it is read only when it is a
// regular file of at most 16 MiB: a FIFO or device in its place would hang the start, a
// huge file stall it. Otherwise a warning names it and the result is null; the caller
// then has no settings and writes none.
std::unique_ptr<QSettings> openProgramSettings();

// The string value, or empty text when the key or the value is missing (or no settings
// can be read).
std::string readRegistryString(const std::string& subKey, const std::string& valueName);

// Stores a string value; false when the sub-key is not one of the program's or the
// settings cannot be written.
bool writeRegistryString(const std::string& subKey, const std::string& valueName, const std::string& value);
