#pragma once

#include "platform/vst3/hostobject.h"

// The host context every plug-in component and controller is initialised with: it tells
// plug-ins the host's name and makes the messages (IMessage, IAttributeList) that a
// component and its controller send each other. One per process, alive for the process's
// lifetime. Any thread.
class HostApplication : public VST3::HostObject<VST3::IHostApplication> {
public:
    // Writes "Cadenzio".
    VST3::tresult getName(VST3::String128 name) override;
    // A new IMessage or IAttributeList (class id and interface id alike), owned by the
    // caller's reference; any other class is refused (kResultFalse).
    VST3::tresult createInstance(VST3::TUID cid, VST3::TUID iid, void** object) override;
};

// Makes the process's host application the plug-in context, unless one is set already.
// GUI thread, before a plug-in is created.
void useHostApplicationAsPluginContext();
