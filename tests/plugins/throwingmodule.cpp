// Test plug-in modules whose entry points throw a C++ exception, as broken modules found
// on users' disks do. Built once per entry point and kind of exception from this file
// (CADENZIO_THROWING_ENTRY: "ModuleEntry" or "GetPluginFactory"; CADENZIO_THROWN_TYPE:
// "standard" for a std::runtime_error, "own" for a type of the module's own that derives
// from nothing the host knows); the other entry points behave. Only the scan helper
// program loads them.

#include "platform/vst3/vst3base.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Its type information lives in this module alone.
struct RefusalOfItsOwn {
    std::string entryPoint;
};

void throwWhenCalledFrom(const char* entryPoint)
{
    if (std::strcmp(CADENZIO_THROWING_ENTRY, entryPoint) != 0)
        return;
    if (std::strcmp(CADENZIO_THROWN_TYPE, "own") == 0)
        throw RefusalOfItsOwn{entryPoint};
    throw std::runtime_error(std::string(entryPoint) + " refused");
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) bool ModuleEntry(void*)
{
    throwWhenCalledFrom("ModuleEntry");
    return true;
}
__attribute__((visibility("default"))) bool ModuleExit()
{
    return true;
}
__attribute__((visibility("default"))) VST3::IPluginFactory* GetPluginFactory()
{
    throwWhenCalledFrom("GetPluginFactory");
    return nullptr;
}
}
