// Test plug-in modules whose entry points throw a C++ exception, as broken modules found
// on users' disks do. Built once per entry point from this file (CADENZIO_THROWING_ENTRY:
// "ModuleEntry" or "GetPluginFactory"); the other entry points behave. Only the scan
// helper program loads them.

#include "platform/vst3/vst3base.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

void throwWhenCalledFrom(const char* entryPoint)
{
    if (std::strcmp(CADENZIO_THROWING_ENTRY, entryPoint) == 0)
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
