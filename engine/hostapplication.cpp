#include "engine/hostapplication.h"

#include "platform/vst3/plugprovider.h"

using namespace VST3;

tresult HostApplication::getName(String128 name)
{
    const char16_t hostName[] = u"Cadenzio";
    std::copy(std::begin(hostName), std::end(hostName), name);
    return kResultOk;
}

tresult HostApplication::createInstance(TUID, TUID, void** object)
{
    *object = nullptr;
    return kResultFalse;
}

void useHostApplicationAsPluginContext()
{
    static HostApplication hostApplication;
    if (!Hosting::pluginContext())
        Hosting::setPluginContext(&hostApplication);
}
