#pragma once

#include <atomic>

class AsioDriver;

// The loaded driver behind the ASIO host calls, or null. Written by the loader on the
// GUI thread; read by the host calls, also from inside a block.
extern std::atomic<AsioDriver*> loadedAsioDriver;
