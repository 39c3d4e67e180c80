#include "commands/controllereventqueue.h"

#include <QMutexLocker>

#include <algorithm>
#include <array>

namespace {

// Volumes and pan driven by a learned knob or slider (the registry's value commands).
constexpr std::array<int32_t, 7> valueCommandIds{45, 46, 47, 67, 68, 107, 108};
// The selected track's volume and pan: the selection is the GUI thread's.
constexpr std::array<int32_t, 2> selectedTrackCommandIds{67, 68};

} // namespace

bool isValueCommandEvent(int32_t eventId)
{
    if (eventId == mainVolumeCode)
        return true;
    const int32_t command = eventId - commandEventBase;
    for (int32_t id : valueCommandIds) {
        if (id == command)
            return true;
    }
    return false;
}

// Ids 7..999 and negative ones name no command: the dispatcher only logs them. A pause
// only raises the engine's request under engineMutex.
int controllerQueueOf(int32_t eventId)
{
    const bool namesNothing = eventId < 0 || (eventId > stopCode && eventId < commandEventBase);
    const int32_t command = eventId - commandEventBase;
    const bool onTheSelection = std::find(selectedTrackCommandIds.begin(), selectedTrackCommandIds.end(), command)
                                != selectedTrackCommandIds.end();
    return namesNothing || eventId == pauseCode || (isValueCommandEvent(eventId) && !onTheSelection) ? 0 : 1;
}

void ControllerEventQueue::push(const ControllerEvent& event)
{
    QMutexLocker locker(&mutex);
    events.push_back(event);
}

std::optional<ControllerEvent> ControllerEventQueue::pop()
{
    QMutexLocker locker(&mutex);
    if (events.empty())
        return std::nullopt;
    ControllerEvent event = std::move(events.front());
    events.pop_front();
    return event;
}

bool ControllerEventQueue::isEmpty() const
{
    QMutexLocker locker(&mutex);
    return events.empty();
}
