/*
 * Copies, links and deletes MIDI events that may point at a partner event. A copied event still
 * points at the original's partner, so copyLinkedEvents copies the whole list first and
 * linkCopiedPartners then turns those pointers to the copies. An event being destroyed clears its
 * partner's link back to it.
 */
#include "model/midievent.h"

#include "app/numberfunctions.h"
#include "model/enginemode.h"

#include <unordered_map>

namespace {

float humanizeValue(int random15)
{
    // Centred on 16383.5, so 0 gives -1 and 32767 gives 1.
    return float((double(random15) - 16383.5) / 16383.5);
}

} // namespace

MidiEvent::MidiEvent()
{
    reseedHumanize();
}

MidiEvent::MidiEvent(const MidiEvent& other)
{
    copyFieldsOf(other);
}

void MidiEvent::copyFieldsOf(const MidiEvent& other)
{
    deviceHandle = other.deviceHandle;
    deviceParam = other.deviceParam;
    messageKind = other.messageKind;
    status = other.status;
    channel = other.channel;
    note = other.note;
    velocity = other.velocity;
    driverTime = other.driverTime;
    commandId = other.commandId;
    commandFlag = other.commandFlag;
    velocityFactor = other.velocityFactor;
    bar = other.bar;
    captureBar = other.captureBar;
    beat = other.beat;
    quantizedBar = other.quantizedBar;
    quantizedBeat = other.quantizedBeat;
    noteLengthBar = other.noteLengthBar;
    quantizedLengthBar = other.quantizedLengthBar;
    timeMs = other.timeMs;
    // A note-off takes its partner's values over its own, so the partner must still be alive here.
    humanize = other.isNoteOff() && other.partner ? other.partner->humanize : other.humanize;
    cycleId = other.cycleId;
    restrictedSender = other.restrictedSender;
    text = other.text;
    partner = other.partner;
}

MidiEvent::~MidiEvent()
{
    // Only a mutual link is cleared: the partner of a copy not yet relinked may point at the
    // original, and that link must outlive the copy.
    if (partner && partner->partner == this)
        partner->partner = nullptr;
}

void MidiEvent::reseedHumanize()
{
    for (float& value : humanize)
        value = humanizeValue(engineRandom15(8191));
}

void deleteEventList(std::vector<MidiEvent*>& events)
{
    for (MidiEvent* event : events)
        delete event;
    events.clear();
}

std::vector<MidiEvent*> copyLinkedEvents(const std::vector<MidiEvent*>& events, size_t room)
{
    std::vector<MidiEvent*> copies;
    // Up to room more events can be appended without the vector reallocating.
    copies.reserve(events.size() + room);
    for (const MidiEvent* event : events)
        copies.push_back(new MidiEvent(*event));
    linkCopiedPartners({events.begin(), events.end()}, copies);
    return copies;
}

void linkCopiedPartners(const std::vector<const MidiEvent*>& originals, std::vector<MidiEvent*>& copies)
{
    Q_ASSERT(originals.size() == copies.size());
    std::unordered_map<const MidiEvent*, MidiEvent*> copyOf;
    copyOf.reserve(originals.size());
    for (size_t i = 0; i < originals.size(); ++i)
        copyOf.emplace(originals[i], copies[i]);
    for (MidiEvent* copy : copies) {
        const auto partner = copy->partner ? copyOf.find(copy->partner) : copyOf.end();
        // A partner outside the copied list becomes null; otherwise the copy would keep pointing
        // at an original.
        copy->partner = partner != copyOf.end() ? partner->second : nullptr;
    }
}
