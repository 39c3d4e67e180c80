/*
 * The flag starts true on each thread, and every scope saves the value it found so that nested
 * scopes unwind in order.
 */
#include "commands/callerpermission.h"

namespace {

thread_local bool privilegedAllowedHere = true;

} // namespace

bool callerMayRunPrivileged()
{
    return privilegedAllowedHere;
}

CallerPermissionScope::CallerPermissionScope(bool privilegedAllowed)
    : previous(privilegedAllowedHere)
{
    privilegedAllowedHere = previous && privilegedAllowed;
}

CallerPermissionScope::~CallerPermissionScope()
{
    privilegedAllowedHere = previous;
}
