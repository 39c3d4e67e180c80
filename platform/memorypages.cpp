/*
 * Maps and unmaps anonymous memory in whole pages. Reserving and releasing round the byte count
 * alike, so both must be given the same count.
 */
#include "platform/memorypages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

std::size_t roundedToPages(std::size_t bytes)
{
    const std::size_t page = memoryPageSize();
    // With pages of 4096 bytes, 1 gives 4096, 4096 stays and 4097 gives 8192.
    return (bytes + page - 1) / page * page;
}

} // namespace

void* reserveAddressRange(std::size_t bytes)
{
    // mmap refuses a length of zero.
    if (bytes == 0)
        return nullptr;
    const std::size_t length = roundedToPages(bytes);
    void* range = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED)
        return nullptr;
    // Advice only: without large pages the range works the same, page by page.
    madvise(range, length, MADV_HUGEPAGE);
    return range;
}

void releaseAddressRange(void* range, std::size_t bytes)
{
    if (range)
        munmap(range, roundedToPages(bytes));
}

std::size_t memoryPageSize()
{
    static const std::size_t size = [] {
        const long reported = sysconf(_SC_PAGESIZE);
        // sysconf reports failure as -1, which would become a huge unsigned size.
        return reported > 0 ? std::size_t(reported) : std::size_t(4096);
    }();
    return size;
}
