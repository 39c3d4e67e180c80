/*
 * Offers the driver names, builds the driver for a chosen name and puts it in the slot the host
 * calls read. The list and makeDriver share the same two name constants, so a listed name is one
 * that can be loaded. Loading removes the previous driver before the next is built.
 */
#include "platform/asio/asiodrivers.h"

#include "platform/asio/asiodriverslot.h"
#include "platform/asio/jackasiodriver.h"
#include "platform/asio/nullasiodriver.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr const char* jackDriverName = "JACK";
constexpr const char* nullDriverName = "Null";

std::unique_ptr<AsioDriver> makeDriver(const char* name)
{
    if (std::strcmp(name, jackDriverName) == 0)
        return std::make_unique<JackAsioDriver>();
    if (std::strcmp(name, nullDriverName) == 0)
        return std::make_unique<NullAsioDriver>();
    return nullptr;
}

} // namespace

AsioDriverList::AsioDriverList()
    : AsioDriverList(jackServerAnswers)
{
}

AsioDriverList::AsioDriverList(const ServerProbe& jackAnswers)
{
    if (jackAnswers && jackAnswers())
        names.emplace_back(jackDriverName);
    names.emplace_back(nullDriverName);
}

int AsioDriverList::asioGetNumDev() const
{
    return int(names.size());
}

int AsioDriverList::asioGetDriverName(int index, char* name, int size) const
{
    if (index < 0 || index >= asioGetNumDev() || !name || size < 1)
        return -1;
    // A short buffer cuts the name and still returns 0: with size 4, "JACK" arrives as "JAC".
    std::snprintf(name, size_t(size), "%s", names[size_t(index)].c_str());
    return 0;
}

bool loadAsioDriver(const char* name)
{
    removeCurrentAsioDriver();
    // A null or unknown name leaves the slot empty, as the previous driver is already gone.
    std::unique_ptr<AsioDriver> driver = name ? makeDriver(name) : nullptr;
    if (!driver)
        return false;
    loadedAsioDriver = driver.release();
    return true;
}

void removeCurrentAsioDriver()
{
    // Out of reach of the host calls first, then stopped and closed by its destructor.
    delete loadedAsioDriver.exchange(nullptr);
}
