/*
 * Numbers come from one process-wide atomic counter; the first is 1.
 */
#include "model/objectidentity.h"

#include <atomic>

ObjectIdentity newObjectIdentity()
{
    static std::atomic<ObjectIdentity> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
