#pragma once

#include "commands/controllerevent.h"

#include <QMutex>

#include <deque>
#include <optional>

// A first-in first-out queue of controller events. The MIDI input thread, script and QML
// threads push while the GUI thread pops: each push and each pop holds the queue's own
// lock for that moment only, never while a command runs, so a command may queue and
// serve events itself.
class ControllerEventQueue {
public:
    void push(const ControllerEvent& event);
    // The oldest event, taken out of the queue; none when the queue is empty.
    std::optional<ControllerEvent> pop();
    bool isEmpty() const;

private:
    mutable QMutex mutex;
    std::deque<ControllerEvent> events; // guarded by mutex
};
