#pragma once

// The process-wide last resort in place of an unhandled-exception filter: fatal signals
// (segmentation fault, bus error, illegal instruction, arithmetic fault, abort) and
// std::terminate call the handler once, on the crashing thread, on an alternate stack
// (so a stack overflow can still be handled). The process then ends with the original
// signal. A second fault inside the handler ends the process at once.

using CrashCallback = void (*)();

// Installs the handler for the calling process; safe to call again with a new callback.
void installCrashHandler(CrashCallback callback);
