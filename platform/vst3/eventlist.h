#pragma once

#include "platform/vst3/hostobject.h"
#include "platform/vst3/vst3processing.h"

#include <vector>

namespace VST3::Hosting {

// A list of events of one block with room fixed at creation, so adding never allocates.
// Filled and read by the thread that processes the plug-in.
class EventList final : public HostObject<IEventList> {
public:
    explicit EventList(int32_t capacity);

    int32_t getEventCount() override { return count; }
    tresult getEvent(int32_t index, Event& event) override;
    // kResultFalse when the list is full.
    tresult addEvent(Event& event) override
    {
        Event* slot = appendEvent();
        if (!slot)
            return kResultFalse;
        *slot = event;
        return kResultOk;
    }

    // The next free slot, now counted as an event for the caller to fill; null when the
    // list is full.
    Event* appendEvent() { return count < capacity() ? &events[static_cast<size_t>(count++)] : nullptr; }
    void clear() { count = 0; }
    int32_t capacity() const { return static_cast<int32_t>(events.size()); }

private:
    std::vector<Event> events;
    int32_t count = 0;
};

} // namespace VST3::Hosting
