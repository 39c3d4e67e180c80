#pragma once

#include <exception>
#include <utility>

// Calls into plug-ins are guarded: whatever a plug-in throws is caught and reported, and
// the program goes on. fileName names the guarding source ("fxchain", "audioclient") as
// the log has always shown it.

// Reports a caught exception: "Catched exception at <line> <fileName>" to the message log,
// and a debug line naming the exception's kind, the plug-in function and its text (or
// that an unknown object came from the function when exception is null). Any thread; the
// audio thread only for a fault that stops the plug-in.
void reportPluginException(int line, const char* fileName, const char* function, const std::exception* exception);

// The same from what was kept of an exception: kind is the type's name as the compiler
// writes it (null for an object that is no standard exception), text its what(). GUI
// thread, for faults kept by the audio thread.
void reportPluginFault(int line, const char* fileName, const char* function, const char* kind, const char* text);

// Runs call; returns false when it threw (after reporting it).
template <typename Call>
bool guardPluginCall(int line, const char* fileName, const char* function, Call&& call)
{
    try {
        std::forward<Call>(call)();
        return true;
    } catch (const std::exception& exception) {
        reportPluginException(line, fileName, function, &exception);
    } catch (...) {
        reportPluginException(line, fileName, function, nullptr);
    }
    return false;
}
