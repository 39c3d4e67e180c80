// The editor of a PluginFx: its view in a window of the editor host (see editorwindow.h).

#include "engine/audioclient.h"
#include "engine/editorplatform.h"
#include "engine/editorwindow.h"
#include "engine/mywindowcontroller.h"
#include "engine/pluginfx.h"
#include "engine/pluginguard.h"
#include "platform/vst3/vst3gui.h"

using namespace VST3;

void PluginFx::showEditor()
{
    if (editorWindow) {
        // Applied before showing, which copies the window's state into alwaysOnTop.
        editorWindow->setAlwaysOnTop(alwaysOnTop);
        editorWindow->show();
        editorWindow->raise();
        editorOpen = true;
        return;
    }
    if (!editController)
        return;
    IPtr<IPlugView> view;
    ViewRect size;
    bool resizable = false;
    guardPluginCall(__LINE__, "pluginfx", "createView", [&] {
        view = IPtr<IPlugView>::adopt(editController->createView("editor"));
        if (view) {
            view->getSize(&size);
            resizable = view->canResize() == kResultTrue;
        }
    });
    if (!view)
        return;
    windowController = std::make_shared<EditorHost::MyWindowController>(this, view);
    // Held here: a view that refuses the window releases it while it is being shown.
    const std::shared_ptr<EditorHost::Window> window = EditorHost::Platform::instance().createWindow(
        editorTitle(), QSize(size.getWidth(), size.getHeight()), resizable, windowController);
    editorWindow = window;
    if (!window)
        return;
    window->setAlwaysOnTop(alwaysOnTop);
    window->show();
    editorOpen = editorWindow != nullptr;
}

void PluginFx::closeEditor()
{
    if (editorWindow)
        editorWindow->close();
    editorOpen = false;
}

QString PluginFx::editorTitle() const
{
    return Name + QStringLiteral(" - Audio: ") + QString::number(inputChannels) + QStringLiteral(" IN, ")
           + QString::number(outputChannels) + QStringLiteral(" OUT") + QStringLiteral(" - ") + latencyText();
}

// The view goes before the controller that made it is terminated.
void PluginFx::releaseEditor()
{
    editorOpen = false;
    if (windowController)
        windowController->forgetPlugin();
    if (const std::shared_ptr<EditorHost::Window> window = std::exchange(editorWindow, {}))
        window->release();
    windowController.reset();
}

void PluginFx::applyOutputParameterChanges()
{
    if (!audioClient || !editController)
        return;
    guardPluginCall(__LINE__, "pluginfx", "setParamNormalized", [&] {
        ParamID id = 0;
        ParamValue value = 0.0;
        while (audioClient->takeOutputParameterChange(id, value))
            editController->setParamNormalized(id, value);
    });
}
