#pragma once

#include <cstdint>

// How far the monotonic clock (queryPerformanceCounter, ns) runs ahead of JACK's clock
// (jack_get_time, µs, here in ns): JACK's clock may count from another base. The two are
// read back to back, and a reading that the thread lost the processor in between is taken
// again, so that a time moved from one clock to the other stays within microseconds. Any
// thread, the real-time ones included: it only reads the clocks.
int64_t jackClockOffsetNs();
