/*
 * Keeps the latest short messages in a ring of slots and turns an entry into a loop event on
 * request. A writer claims a slot through midiInputLogIndex, then makes the slot's version odd,
 * copies the entry and makes it even again. A reader compares the version before and after its
 * copy and rejects the copy if it changed.
 */
#include "midi/midiinputlog.h"

#include "model/midievent.h"

std::array<MidiInputLogEntry, midiInputLogSize> midiInputLog{};
std::atomic<int> midiInputLogIndex{0};

namespace {

// Per slot: odd while a writer is in it, advanced by two for every write.
std::array<std::atomic<uint32_t>, midiInputLogSize> slotVersions{};

} // namespace

void MidiInputLogEntry::toMidiEvent(MidiEvent* event, int32_t beatsPerBar) const
{
    if (!event || beatsPerBar == 0)
        return;
    const int statusByte = int(shortMessage & 0xFF);
    const bool system = (statusByte & 0xF0) == 0xF0;
    // 0x93 gives status 0x90 and channel 3; 0xF8 stays whole with channel -1.
    event->status = system ? statusByte : statusByte & 0xF0;
    event->channel = system ? -1 : statusByte & 0x0F;
    event->note = int((shortMessage >> 8) & 0x7F);
    event->velocity = float((shortMessage >> 16) & 0x7F);
    event->driverTime = int32_t(driverTimeMs);
    event->messageKind = int32_t(messageCode);
    event->deviceHandle = deviceHandle;
    event->timeMs = msSinceStart;
    event->restrictedSender = restrictedSender;
    // Bars count from 1: 6 beats at 4 per bar is bar 2.5.
    const auto bar = float(songPositionBeats / beatsPerBar + 1.0);
    event->bar = bar;
    event->captureBar = bar;
    event->quantizedBar = bar;
}

void resetMidiInputLog()
{
    for (int slot = 0; slot < midiInputLogSize; ++slot) {
        slotVersions[size_t(slot)].fetch_add(1, std::memory_order_acq_rel);
        midiInputLog[size_t(slot)] = MidiInputLogEntry();
        slotVersions[size_t(slot)].fetch_add(1, std::memory_order_release);
    }
    midiInputLogIndex = 0;
}

void writeMidiInputLog(const MidiInputLogEntry& entry)
{
    int slot = midiInputLogIndex.load(std::memory_order_relaxed);
    // A failed exchange reloads slot with the current index, so the retry claims a fresh one. On
    // success slot keeps the old value, the one claimed; after 39 the index returns to 0.
    while (!midiInputLogIndex.compare_exchange_weak(slot, (slot + 1) % midiInputLogSize, std::memory_order_acq_rel))
        ;
    std::atomic<uint32_t>& version = slotVersions[size_t(slot)];
    version.fetch_add(1, std::memory_order_acq_rel);
    // Keeps the entry's bytes from becoming visible ahead of the odd version.
    std::atomic_thread_fence(std::memory_order_release);
    midiInputLog[size_t(slot)] = entry;
    version.fetch_add(1, std::memory_order_release);
}

bool readMidiInputLogEntry(int slot, MidiInputLogEntry& entry)
{
    if (slot < 0 || slot >= midiInputLogSize)
        return false;
    const std::atomic<uint32_t>& version = slotVersions[size_t(slot)];
    const uint32_t before = version.load(std::memory_order_acquire);
    if (before % 2 != 0)
        return false;
    entry = midiInputLog[size_t(slot)];
    std::atomic_thread_fence(std::memory_order_acquire);
    // A version of 6 before and 8 after means a write came between. The entry has been overwritten
    // by then, so callers may use it only on true.
    return version.load(std::memory_order_relaxed) == before;
}
