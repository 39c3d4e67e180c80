#include "platform/vst3/plugprovider.h"

#include "platform/vst3/memorystream.h"

#include <atomic>
#include <cstring>

namespace VST3::Hosting {

namespace {

std::atomic<FUnknown*> context{nullptr};

} // namespace

void setPluginContext(FUnknown* hostContext)
{
    context = hostContext;
}

FUnknown* pluginContext()
{
    return context;
}

PlugProvider::PlugProvider(const PluginFactory& pluginFactory, ClassInfo info, bool /*plugIsGlobal*/)
    : factory(pluginFactory)
    , classInfo(std::move(info))
{
    factory.setHostContext(pluginContext());
    setupPlugin();
}

void PlugProvider::setupPlugin()
{
    component = factory.createInstance<IComponent>(classInfo.ID);
    if (!component)
        return;
    if (component->initialize(pluginContext()) != kResultOk) {
        component.reset();
        return;
    }
    createSeparateController();
    if (!controller) {
        controller = queryInterface<IEditController>(component.get());
        controllerIsComponent = static_cast<bool>(controller);
        return;
    }
    connectComponents();
    synchronizeControllerState();
}

void PlugProvider::createSeparateController()
{
    TUID controllerId{};
    if (component->getControllerClassId(controllerId) != kResultOk)
        return;
    Uid id{};
    std::memcpy(id.bytes, controllerId, 16);
    controller = factory.createInstance<IEditController>(id);
    if (controller && controller->initialize(pluginContext()) != kResultOk)
        controller.reset();
}

// Component and controller talk directly: both live in this process and the host has
// nothing to add to their messages.
void PlugProvider::connectComponents()
{
    componentConnection = queryInterface<IConnectionPoint>(component.get());
    controllerConnection = queryInterface<IConnectionPoint>(controller.get());
    if (!componentConnection || !controllerConnection) {
        componentConnection.reset();
        controllerConnection.reset();
        return;
    }
    componentConnection->connect(controllerConnection.get());
    controllerConnection->connect(componentConnection.get());
}

void PlugProvider::synchronizeControllerState()
{
    MemoryStream stream;
    if (component->getState(&stream) != kResultOk)
        return;
    stream.seek(0, kIBSeekSet, nullptr);
    controller->setComponentState(&stream);
}

PlugProvider::~PlugProvider()
{
    try {
        releasePlugIn();
    } catch (...) {
        // Owners that want to hear of a plug-in's faults call releasePlugIn themselves.
    }
}

void PlugProvider::releasePlugIn()
{
    if (componentConnection && controllerConnection) {
        componentConnection->disconnect(controllerConnection.get());
        controllerConnection->disconnect(componentConnection.get());
    }
    componentConnection.reset();
    controllerConnection.reset();
    // Forgotten before the calls, so that a throwing plug-in is released only once.
    IPtr<IEditController> oldController = std::exchange(controller, {});
    IPtr<IComponent> oldComponent = std::exchange(component, {});
    if (oldController && !controllerIsComponent)
        oldController->terminate();
    if (oldComponent)
        oldComponent->terminate();
    // The controller goes first: a plug-in whose controller is its component's other face
    // expects the component to outlive it.
    oldController.reset();
    oldComponent.reset();
}

IPtr<IComponent> PlugProvider::getComponent() const
{
    return component;
}

IPtr<IEditController> PlugProvider::getController() const
{
    return controller;
}

const ClassInfo& PlugProvider::getClassInfo() const
{
    return classInfo;
}

} // namespace VST3::Hosting
