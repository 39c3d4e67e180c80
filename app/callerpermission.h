#pragma once

// Whether the caller whose work runs on this thread now may run privileged commands (an
// OSC peer only over a connection that allows it). Permission travels with what a caller
// causes: the dispatcher sets it for each command it runs, the MIDI input for each
// message by its sender, loop playback for each recorded event by whoever played it, a
// chain for what its plug-ins play by who played into them; so a path the work takes later
// (a MIDI message reaching learned assignments, a send to a device, a script a button
// starts) judges what it reaches by the caller who caused it. Outside any such scope the
// user's own thread (the GUI thread: keys, menus, clicks) may run everything, and the
// threads that are not the user's (audio, MIDI input, workers) may not. Any thread,
// without allocating.
bool callerMayRunPrivileged();

// Where a scope takes its permission from: what the work carries (a MIDI message's sender
// word, a recorded event's mark, who played into a chain's plug-ins), which narrows the
// permission of the work it happens in; or the caller itself, known whole (an OSC
// connection's setting, a script's own permission, a queued command's caller), which says
// whose work runs from here, whatever ran around it (a box a peer's command keeps open
// runs the performer's scripts in its loop).
enum class PermissionSource { carried, caller };

// Sets callerMayRunPrivileged for the calling thread while it lives. The outermost scope
// on a thread says whose work runs, whatever the thread; inside another, a scope of what
// the work carries can only narrow it, and a caller's own scope sets it.
class CallerPermissionScope {
public:
    explicit CallerPermissionScope(bool privilegedAllowed, PermissionSource source = PermissionSource::carried);
    ~CallerPermissionScope();
    CallerPermissionScope(const CallerPermissionScope&) = delete;
    CallerPermissionScope& operator=(const CallerPermissionScope&) = delete;

private:
    signed char previous;
};

// While it lives the thread is as if no scope were open: for an event loop that a command
// runs (a blocking message box), whose events come from other callers, each judged on its
// own, and not from the caller whose command opened it.
class EventLoopPermissionScope {
public:
    EventLoopPermissionScope();
    ~EventLoopPermissionScope();
    EventLoopPermissionScope(const EventLoopPermissionScope&) = delete;
    EventLoopPermissionScope& operator=(const EventLoopPermissionScope&) = delete;

private:
    signed char previous;
};
