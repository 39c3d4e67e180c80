#pragma once

#include <functional>
#include <string>
#include <vector>

// The installed drivers and the loading of one of them, in the shape of the ASIO host's
// driver list and loader. Two drivers exist: "JACK", offered only while a JACK server
// answers, and "Null", always offered. GUI thread.

// A snapshot of the installed drivers, read when it is made.
class AsioDriverList {
public:
    // Whether a JACK server answers; asked once, when the list is made.
    using ServerProbe = std::function<bool()>;

    // Asks the JACK server itself (jackServerAnswers).
    AsioDriverList();
    explicit AsioDriverList(const ServerProbe& jackAnswers);

    int asioGetNumDev() const;
    // Copies the name of driver index into name (at most size - 1 bytes, terminated);
    // returns 0, or -1 for an index out of range.
    int asioGetDriverName(int index, char* name, int size) const;

private:
    std::vector<std::string> names;
};

// Releases the loaded driver (stopping and closing it) and loads the named one for the
// ASIO host calls; false for an unknown name.
bool loadAsioDriver(const char* name);

// Releases the loaded driver, stopping and closing it first; the host calls then find none.
void removeCurrentAsioDriver();
