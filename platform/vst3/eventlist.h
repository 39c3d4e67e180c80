#pragma once

#include "platform/vst3/hostobject.h"
#include "platform/vst3/vst3processing.h"

#include <vector>

namespace VST3::Hosting {

// A list of events of one block with room fixed at creation, so adding never allocates.
// Filled and read by the thread that processes the plug-in.
class EventList : public HostObject<IEventList> {
public:
    explicit EventList(int32_t capacity);

    int32_t getEventCount() override;
    tresult getEvent(int32_t index, Event& event) override;
    // kResultFalse when the list is full.
    tresult addEvent(Event& event) override;

    void clear();
    int32_t capacity() const;

private:
    std::vector<Event> events;
    int32_t count = 0;
};

} // namespace VST3::Hosting
