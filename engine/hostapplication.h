#pragma once

#include "platform/vst3/hostobject.h"

// The host context every plug-in component and controller is initialised with: it tells
// plug-ins the host's name. One per process, alive for the process's lifetime.
class HostApplication : public VST3::HostObject<VST3::IHostApplication> {
public:
    // Writes "Cadenzio".
    VST3::tresult getName(VST3::String128 name) override;
    // The host makes no objects for plug-ins yet: every request is refused.
    VST3::tresult createInstance(VST3::TUID cid, VST3::TUID iid, void** object) override;
};

// Makes the process's host application the plug-in context, unless one is set already.
// GUI thread, before a plug-in is created.
void useHostApplicationAsPluginContext();
