#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <vector>

struct MidiAssignment;

// How many MIDI-learn associations were lost while the configuration was read (their QML
// interface file is gone); start-up warns about them.
extern std::atomic<int> lostMidiLearnCount;

// Points the assignment at the input its mapped name stands for now (0 when none); a
// stored raw device name becomes the name the device's mapping shows for the learned
// channel. After reading, and after every change of the device set. GUI thread.
void resolveMidiAssignmentDevice(MidiAssignment& assignment);

// What resolving its device changes in a learned assignment: the handle and the mapped
// name shown.
struct ResolvedDevice {
    uint64_t device = 0;
    QByteArray mappedName;
};

// The devices of a list's entries resolved again aside, in the list's order, from the
// fields resolving reads (device, mapped name, channel), which only the GUI thread writes.
// The entries themselves are not copied: the MIDI thread and the block write a toggle's
// state and the last value in them under engineMutex. GUI thread, no lock held.
std::vector<ResolvedDevice> resolvedDevicesOf(const std::vector<MidiAssignment>& list);
// Writes the resolved devices into the list's entries, leaving what the MIDI thread wrote
// meanwhile as it is; the names replaced go with devices, to be freed after the lock. Under
// engineMutex, with the list as long as when they were resolved (only the GUI thread adds
// or removes entries).
void applyResolvedDevices(std::vector<MidiAssignment>& list, std::vector<ResolvedDevice>& devices);
