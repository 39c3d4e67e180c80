#pragma once

#include <chrono>

// The process-wide last resort in place of an unhandled-exception filter: fatal signals
// (segmentation fault, bus error, illegal instruction, arithmetic fault, abort) and
// std::terminate call the handler once, on the crashing thread, on an alternate stack
// (so a stack overflow can still be handled). The process then ends with the original
// signal. A second fault inside the handler ends the process at once.

using CrashCallback = void (*)();

// How long the callback may run. A crash inside the allocator or under another lock the
// callback needs leaves it waiting for ever: a thread of the handler's own, which needs
// neither, ends the process with the original signal once this time has passed.
inline constexpr std::chrono::seconds crashCallbackDeadline{15};

// Installs the handler for the calling process; safe to call again with a new callback.
void installCrashHandler(CrashCallback callback);
