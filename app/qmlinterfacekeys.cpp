#include "app/qmlinterfacekeys.h"

#include <array>
#include <atomic>

namespace {

// More interface windows than this at once are not expected on a stage.
constexpr size_t places = 64;

// Owners are read and written by the GUI thread only; the ids are what other threads read.
std::array<const void*, places> owners{};
std::array<std::atomic<int32_t>, places> ids{};

size_t placeOf(const void* owner)
{
    for (size_t i = 0; i < places; ++i) {
        if (owners[i] == owner)
            return i;
    }
    return places;
}

} // namespace

bool setQmlInterfaceWindowKey(const void* owner, int32_t interfaceId)
{
    size_t place = placeOf(owner);
    if (interfaceId == 0) {
        if (place < places) {
            ids[place].store(0);
            owners[place] = nullptr;
        }
        return true;
    }
    if (place == places)
        place = placeOf(nullptr);
    if (place == places)
        return false;
    owners[place] = owner;
    ids[place].store(interfaceId);
    return true;
}

bool isQmlInterfaceMidiKey(int32_t interfaceId)
{
    if (interfaceId == 0)
        return false;
    for (const std::atomic<int32_t>& id : ids) {
        if (id.load(std::memory_order_relaxed) == interfaceId)
            return true;
    }
    return false;
}
