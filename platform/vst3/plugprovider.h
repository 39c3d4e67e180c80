#pragma once

#include "platform/vst3/module.h"
#include "platform/vst3/vst3controller.h"

namespace VST3::Hosting {

// The host context every new plug-in component and controller is initialised with (the
// program's host application). Set once at start-up, before the first provider.
void setPluginContext(FUnknown* context);
FUnknown* pluginContext();

// One plug-in class made ready to use: its component created and initialised with the
// plug-in context, its edit controller (a class of its own, or the component itself)
// created and initialised, the two connected to each other and the controller told the
// component's state. Released, it disconnects and terminates them. A plug-in that throws
// while it is created or released lets the exception through to the caller of the
// constructor or of releasePlugIn. GUI thread.
class PlugProvider {
public:
    // plugIsGlobal: the instance takes the process-wide plug-in context, the only kind of
    // context this host gives.
    PlugProvider(const PluginFactory& factory, ClassInfo classInfo, bool plugIsGlobal = true);
    // Releases the plug-in when releasePlugIn has not; what it throws then is swallowed,
    // since a destructor cannot pass it on.
    ~PlugProvider();
    // Disconnects, terminates and releases controller and component; once.
    void releasePlugIn();
    PlugProvider(const PlugProvider&) = delete;
    PlugProvider& operator=(const PlugProvider&) = delete;

    // Empty when the class could not be created or initialised.
    IPtr<IComponent> getComponent() const;
    // Empty when the class has no controller.
    IPtr<IEditController> getController() const;
    const ClassInfo& getClassInfo() const;

private:
    void setupPlugin();
    void createSeparateController();
    void connectComponents();
    void synchronizeControllerState();

    PluginFactory factory;
    ClassInfo classInfo;
    IPtr<IComponent> component;
    IPtr<IEditController> controller;
    bool controllerIsComponent = false;
    IPtr<IConnectionPoint> componentConnection;
    IPtr<IConnectionPoint> controllerConnection;
};

} // namespace VST3::Hosting
