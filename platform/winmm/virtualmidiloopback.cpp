#include "platform/winmm/virtualmidiloopback.h"

#include "platform/winmm/midibytes.h"

namespace {

constexpr size_t queueCells = 1 << 12;

// The passage of the event this thread delivers now; outside a delivery, an empty one
// with the word the thread set.
thread_local MidiPassage threadPassage;

} // namespace

VirtualMidiLoopback::VirtualMidiLoopback()
    : queue(queueCells)
    , eventBytes(queueCells * MidiSendQueue::cellBytes)
{
}

void VirtualMidiLoopback::setCallback(MidiInProc callback, uintptr_t instance)
{
    this->instance.store(instance);
    this->callback.store(callback);
}

VirtualMidiLoopback::Sent VirtualMidiLoopback::send(uint64_t id, const uint8_t* bytes, uint32_t length)
{
    if (!callback.load(std::memory_order_relaxed))
        return Sent::unheard;
    MidiPassage passage = threadPassage;
    if (!passage.enter(uint16_t(id))) {
        cut.fetch_add(1, std::memory_order_relaxed);
        return Sent::cut;
    }
    // Counted before the push: a reader that finds as many delivered as sent knows that
    // nothing is under way.
    sent.fetch_add(1);
    if (!queue.push({id, 0, length, passage}, bytes)) {
        delivered.fetch_add(1);
        return Sent::full;
    }
    return Sent::queued;
}

void VirtualMidiLoopback::deliverQueued()
{
    for (uint32_t length = queue.frontLength(); length > 0; length = queue.frontLength()) {
        MidiSendQueue::Message message;
        queue.pop(message, eventBytes.data());
        const uintptr_t heardBy = instance.load();
        if (const MidiInProc heard = callback.load())
            deliver(message, heard, heardBy);
        delivered.fetch_add(1);
    }
}

// The callback gets the bytes as a device's event would bring them; sends it makes
// meanwhile carry the event's passage.
void VirtualMidiLoopback::deliver(const MidiSendQueue::Message& message, MidiInProc callback, uintptr_t instance)
{
    const uint32_t ownWord = threadPassage.senderWord;
    threadPassage = message.passage;
    forEachMidiMessage(
        eventBytes.data(), message.length,
        [&](uint32_t shortMessage) { callback(message.handle, MIM_DATA, instance, shortMessage, 0); },
        [&](const uint8_t* bytes, uint32_t length) {
            // The driver's own buffer, lent for the call.
            sysExHeader = MIDIHDR();
            sysExHeader.lpData = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
            sysExHeader.dwBufferLength = length;
            sysExHeader.dwBytesRecorded = length;
            sysExHeader.dwFlags = MHDR_DONE;
            callback(message.handle, MIM_LONGDATA, instance, reinterpret_cast<uintptr_t>(&sysExHeader), 0);
        });
    threadPassage = MidiPassage();
    threadPassage.senderWord = ownWord;
}

uint32_t VirtualMidiLoopback::senderWord()
{
    return threadPassage.senderWord;
}

uint32_t VirtualMidiLoopback::setSenderWord(uint32_t word)
{
    const uint32_t before = threadPassage.senderWord;
    threadPassage.senderWord = word;
    return before;
}
