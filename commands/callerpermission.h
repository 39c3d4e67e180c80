#pragma once

// Whether the caller of the command running on this thread may run privileged commands.
// The dispatcher sets it for each command it runs, so that a path the command takes on
// the same thread (a MIDI message played into the input path, which reaches learned
// assignments) judges what it reaches by the caller who asked. Outside any command (keys,
// MIDI devices, the GUI) every command may run.
bool callerMayRunPrivileged();

// Sets callerMayRunPrivileged for the calling thread while it lives; a scope inside
// another can only narrow it.
class CallerPermissionScope {
public:
    explicit CallerPermissionScope(bool privilegedAllowed);
    ~CallerPermissionScope();
    CallerPermissionScope(const CallerPermissionScope&) = delete;
    CallerPermissionScope& operator=(const CallerPermissionScope&) = delete;

private:
    bool previous;
};
