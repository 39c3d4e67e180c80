#pragma once

#include "platform/vst3/vst3base.h"

#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace EditorHost {

class EditorWidget;
class MyWindowController;
class RunLoop;

// The top-level window of one plug-in editor. The view is embedded as an X11 child of
// the window's own native window (platform type "X11EmbedWindowID") and served by the
// window's run loop. Closing it by its title bar (or a system suspend) releases the
// editor; hiding it (close) keeps it for the next show. Alt+T toggles staying on top.
// While open it is in the process-wide list of open windows, which keeps it alive; the
// object stays valid until its event handling has returned. GUI thread only.
class Window : public std::enable_shared_from_this<Window> {
public:
    struct NativePlatformWindow {
        const char* type;
        void* handle;
    };

    // A window of that title whose content has the size, resizable by the user or not,
    // not shown yet. Null when no native window could be made.
    static std::shared_ptr<Window> make(const QString& title, QSize size, bool resizable,
                                        std::shared_ptr<MyWindowController> controller);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Tells the controller the scale factor and that the window shows (it attaches the
    // view the first time), then shows the window without moving it. A view that refuses
    // the window releases the window instead, which then never shows.
    void show();
    // Shows a window that was hidden and brings it to the front.
    void raise();
    // Hides the window; view and window stay.
    void close();
    // Gives the content that size, not constrained by the view (the view asked for it).
    void resize(QSize size);
    QSize getContentSize() const;
    NativePlatformWindow getNativePlatformWindow() const;
    // The run loop (IRunLoop) for the view; nothing else.
    VST3::tresult queryInterface(const VST3::TUID iid, void** object);
    void setAlwaysOnTop(bool on);
    bool isAlwaysOnTop() const;
    // The editor closes for good: as closing by the title bar, the window hides, leaves
    // the list of open windows, the controller releases the view, the window drops it.
    void release();

    RunLoop& runLoop() { return *viewRunLoop; }
    QWidget* widget() const;
    float scaleFactor() const;

    // Every open editor window.
    static const std::vector<std::shared_ptr<Window>>& openWindows();

private:
    friend class EditorWidget;

    Window() = default;
    void onUserResize(QSize size);
    void toggleAlwaysOnTop();

    std::shared_ptr<MyWindowController> controller;
    EditorWidget* frame = nullptr; // the Qt window; deleted with this object
    std::unique_ptr<RunLoop> viewRunLoop;
    bool resizing = false; // resize() is under way: the size is not constrained again
};

} // namespace EditorHost
