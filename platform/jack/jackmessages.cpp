/*
 * Registers an empty callback as libjack's error and info handler, once per process, so that its
 * messages are discarded.
 */
#include "platform/jack/jackmessages.h"

#include <jack/jack.h>

#include <mutex>

namespace {

void dropJackMessage(const char*)
{
}

} // namespace

void silenceJackMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(dropJackMessage);
        jack_set_info_function(dropJackMessage);
    });
}
