#pragma once

#include "engine/componenthandlerextensions.h"
#include "platform/vst3/vst3controller.h"

class PluginFx;

// The host's component handler of one plug-in instance: the plug-in reports the edits
// made in its own editor here, and they go to the audio path and to its controller. The
// instance owns it; plug-ins' references are not counted.
class ComponentHandler : public VST3::IComponentHandler {
public:
    explicit ComponentHandler(PluginFx* owner);

    // IComponentHandler and FUnknown answer the handler; IComponentHandler2, IProgress,
    // IVst3ToVst2Wrapper, IComponentHandlerBusActivation and IEditController2 an object
    // whose every function is not implemented; nothing else.
    VST3::tresult queryInterface(const VST3::TUID iid, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;
    VST3::tresult beginEdit(VST3::ParamID id) override;
    // Queues the value for the audio client and sets it on the controller. Any thread the
    // plug-in calls from (its editor, its own threads).
    VST3::tresult performEdit(VST3::ParamID id, VST3::ParamValue valueNormalized) override;
    VST3::tresult endEdit(VST3::ParamID id) override;
    VST3::tresult restartComponent(int32_t flags) override;

    PluginFx* plugin; // the owner, or null once it is gone

private:
    ComponentHandlerExtensions::Handler2 handler2;
    ComponentHandlerExtensions::Progress progress;
    ComponentHandlerExtensions::Vst2Wrapper vst2Wrapper;
    ComponentHandlerExtensions::BusActivation busActivation;
    ComponentHandlerExtensions::EditController2 editController2;
};
