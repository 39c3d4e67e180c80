#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

// What an event sent to a virtual (loop-back) MIDI device carries along: the virtual
// devices it has passed through, in order, and the word its first sender gave it (see
// setMidiSenderWord in mmsystem.h). An event the callback of a virtual device sends on
// keeps both, so a loop of virtual devices ends where it would pass a device again, and
// a fan-out through many devices ends after maxDevices of them.
struct MidiPassage {
    static constexpr int maxDevices = 8;

    std::array<uint16_t, maxDevices> devices{};
    uint8_t count = 0;
    uint32_t senderWord = 0;

    bool passed(uint16_t device) const
    {
        return std::find(devices.begin(), devices.begin() + count, device) != devices.begin() + count;
    }

    // Adds the device to the path; false, unchanged, when the event has passed it already
    // or has passed maxDevices.
    bool enter(uint16_t device)
    {
        if (count == maxDevices || passed(device))
            return false;
        devices[count++] = device;
        return true;
    }
};
