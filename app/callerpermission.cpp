#include "app/callerpermission.h"

#include <thread>

namespace {

// The thread that runs the program's main(), which becomes the GUI thread: set while
// the program's static objects are made, before any other thread runs. Compared by id,
// since asking Qt for the current thread allocates on threads Qt did not start.
const std::thread::id userThread = std::this_thread::get_id();

constexpr signed char noScope = -1;

// -1 outside any scope, else whether the caller of the open scope may run privileged
// commands.
thread_local signed char privilegedHere = noScope;

} // namespace

bool callerMayRunPrivileged()
{
    if (privilegedHere == noScope)
        return std::this_thread::get_id() == userThread;
    return privilegedHere != 0;
}

CallerPermissionScope::CallerPermissionScope(bool privilegedAllowed, PermissionSource source)
    : previous(privilegedHere)
{
    const bool outerAllows = source == PermissionSource::caller || previous == noScope || previous != 0;
    privilegedHere = outerAllows && privilegedAllowed ? 1 : 0;
}

CallerPermissionScope::~CallerPermissionScope()
{
    privilegedHere = previous;
}

EventLoopPermissionScope::EventLoopPermissionScope()
    : previous(privilegedHere)
{
    privilegedHere = noScope;
}

EventLoopPermissionScope::~EventLoopPermissionScope()
{
    privilegedHere = previous;
}
