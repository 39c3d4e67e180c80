#pragma once

#include "platform/vst3/interfaceptr.h"
#include "platform/vst3/vst3gui.h"

#include <QSize>

class PluginFx;

namespace EditorHost {

class Window;

// Between one plug-in view and the editor window that shows it: it attaches the view to
// the window once the window is first shown, passes the window's resizing and scaling on
// to the view and the view's own size requests to the window, and is the view's frame
// (IPlugFrame, which also answers the window's run loop). The owning plug-in and the
// window share it; plug-ins' references are not counted. GUI thread only.
class MyWindowController final : public VST3::IPlugFrame {
public:
    // view: the plug-in's view, of which the controller holds one reference.
    MyWindowController(PluginFx* owner, VST3::IPtr<VST3::IPlugView> view);
    // Detaches and removes the view (frame null, removed, release) and forgets the window.
    ~MyWindowController();
    MyWindowController(const MyWindowController&) = delete;
    MyWindowController& operator=(const MyWindowController&) = delete;

    // The window is shown. The first time, the view is attached to it, unless the view does
    // not support the window's platform type: that is reported (a message and a log line)
    // and false returned, and the window must not show. Every time, the plug-in's
    // alwaysOnTop takes the window's state.
    bool onShow(Window& window);
    // The window closes for good: the view is removed and released, what it left in the
    // run loop dropped, and the plug-in forgets the window (editorOpen false).
    void onClose(Window& window);
    // The window's content got this size: the view follows.
    void onResize(Window& window, QSize size);
    void onContentScaleFactorChanged(Window& window, float factor);
    // The size nearest to the wanted one that the view accepts.
    QSize constrainSize(Window& window, QSize size);
    // Hands the values the plug-in reported for its output parameters to its controller.
    void onIdle();
    // Called by the owning plug-in when it goes.
    void forgetPlugin() { plugin = nullptr; }

    // IPlugFrame: IPlugFrame and FUnknown answer the controller; other interfaces (the run
    // loop) are the window's.
    VST3::tresult queryInterface(const VST3::TUID iid, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;
    // The view asks for another size. Refused (false) while a resize is under way.
    VST3::tresult resizeView(VST3::IPlugView* view, VST3::ViewRect* newSize) override;

private:
    void detachView();
    void reportUnsupportedPlatform(const char* type);

    Window* window = nullptr; // the window that showed the view; not owned
    PluginFx* plugin = nullptr;
    VST3::IPtr<VST3::IPlugView> plugView;
    bool attached = false;
    bool resizeRecursionGuard = false;
};

} // namespace EditorHost
