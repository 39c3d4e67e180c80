#pragma once

#include <QString>

#include <cstdint>

// True when a socket already holds the local UDP port (this program's own included).
// description then names the holder, "Process Name: " name " PID: " id, or "PID: " id
// alone when the process gives no name; it stays as the caller passed it when no holder
// can be named (a process of another user). GUI thread; reads /proc, starts nothing.
bool isLocalPortInUse(uint16_t port, QString& description);
