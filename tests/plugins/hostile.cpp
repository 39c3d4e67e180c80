// Test plug-in modules that end or stop the process that loads them, as broken modules
// found on users' disks do. Built once per way from this file (CADENZIO_HOSTILE_WAY:
// "abort", "crash", "exit" or "hang"); each misbehaves while it is being loaded, before
// the host can call anything of it. Only the scan helper program loads them.

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Unchecked by the undefined-behaviour sanitizer of a sanitizer build, which would end the
// process with an exit code instead of the crash.
__attribute__((constructor, no_sanitize("undefined"))) void misbehave()
{
    const char* way = CADENZIO_HOSTILE_WAY;
    if (std::strcmp(way, "abort") == 0)
        std::abort();
    if (std::strcmp(way, "exit") == 0)
        std::exit(3);
    if (std::strcmp(way, "hang") == 0) {
        for (;;)
            pause();
    }
    // Read at run time, so that the compiler cannot drop the store as undefined.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

} // namespace
