/*
 * Sizes the list once and hands out copies of events; slots past the count, left from earlier
 * blocks, stay out of reach.
 */
#include "platform/vst3/eventlist.h"

namespace VST3::Hosting {

EventList::EventList(int32_t capacity)
    : events(static_cast<size_t>(capacity > 0 ? capacity : 0))
{
}

tresult EventList::getEvent(int32_t index, Event& event)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    event = events[static_cast<size_t>(index)];
    return kResultOk;
}

} // namespace VST3::Hosting
