#include "platform/vst3/eventlist.h"

namespace VST3::Hosting {

EventList::EventList(int32_t capacity) : events(static_cast<size_t>(capacity > 0 ? capacity : 0)) {}

int32_t EventList::getEventCount()
{
    return count;
}

tresult EventList::getEvent(int32_t index, Event& event)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    event = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult EventList::addEvent(Event& event)
{
    if (count >= capacity())
        return kResultFalse;
    events[static_cast<size_t>(count++)] = event;
    return kResultOk;
}

void EventList::clear()
{
    count = 0;
}

int32_t EventList::capacity() const
{
    return static_cast<int32_t>(events.size());
}

} // namespace VST3::Hosting
