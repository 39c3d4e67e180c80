/*
 * Carries an editor window from creation to release and passes size, scale and visibility between
 * its Qt frame and its controller. make() enters the window in a process-wide list that keeps it
 * alive; release() takes it out and lets the controller go, after which show() and size changes do
 * nothing. Sizes set by the user arrive through the frame in onUserResize, those set by code in
 * resize().
 */
#include "engine/editorwindow.h"

#include "app/windowstacking.h"
#include "engine/editorrunloop.h"
#include "engine/editorwidget.h"
#include "engine/mywindowcontroller.h"
#include "platform/vst3/interfaceptr.h"
#include "platform/vst3/vst3gui.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>

using namespace VST3;

namespace EditorHost {

namespace {

constexpr double referenceDotsPerInch = 96.0;

std::vector<std::shared_ptr<Window>>& openWindowList()
{
    static std::vector<std::shared_ptr<Window>> windows;
    return windows;
}

} // namespace

std::shared_ptr<Window> Window::make(const QString& title, QSize size, bool resizable,
                                     std::shared_ptr<MyWindowController> controller)
{
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<Window> window(new Window);
    window->controller = std::move(controller);
    window->viewRunLoop = std::make_unique<RunLoop>();
    window->frame = new EditorWidget(window.get());
    window->frame->setWindowTitle(title);
    window->frame->move(0, 0);
    if (resizable)
        window->frame->resize(size);
    else
        window->frame->setFixedSize(size);
    // winId() forces the native window into being before the first show, because the view needs it
    // as its parent. On failure the window is not yet listed, so returning destroys it together
    // with its frame.
    if (window->frame->winId() == 0)
        return {};
    openWindowList().push_back(window);
    return window;
}

Window::~Window()
{
    // The frame may be in the middle of an event that led here, so it decides itself when it is
    // deleted.
    if (frame)
        frame->dispose();
}

void Window::show()
{
    if (!controller)
        return;
    const std::shared_ptr<Window> self = shared_from_this(); // a refusing view releases this window
    controller->onContentScaleFactorChanged(*this, scaleFactor());
    if (!controller->onShow(*this)) {
        release();
        return;
    }
    frame->show();
}

void Window::raise()
{
    frame->raise();
    frame->activateWindow();
}

void Window::close()
{
    frame->hide();
}

void Window::resize(QSize size)
{
    if (size == getContentSize())
        return;
    // A visible frame gets its resize event inside these calls, so onUserResize runs while the
    // flag is set and skips the constraint.
    resizing = true;
    // Equal limits mark a window made with a fixed size. A plain resize from 800x600 to 1000x700
    // would be held at 800x600; setFixedSize moves both limits along.
    if (frame->minimumSize() == frame->maximumSize())
        frame->setFixedSize(size);
    else
        frame->resize(size);
    resizing = false;
}

QSize Window::getContentSize() const
{
    return frame->size();
}

Window::NativePlatformWindow Window::getNativePlatformWindow() const
{
    // The handle is the X11 window's number stored in a pointer, not an address to read from.
    return {kPlatformTypeX11EmbedWindowID, reinterpret_cast<void*>(frame->winId())};
}

tresult Window::queryInterface(const TUID iid, void** object)
{
    if (offerInterface<IRunLoop>(iid, object, viewRunLoop.get()))
        return kResultOk;
    *object = nullptr;
    return kNoInterface;
}

void Window::setAlwaysOnTop(bool on)
{
    applyAlwaysOnTop(frame->windowHandle(), on);
}

bool Window::isAlwaysOnTop() const
{
    const QWindow* handle = frame->windowHandle();
    return handle && handle->flags().testFlag(Qt::WindowStaysOnTopHint);
}

void Window::release()
{
    const std::shared_ptr<Window> self = shared_from_this(); // the last holder may let go meanwhile
    frame->hide();
    auto& windows = openWindowList();
    windows.erase(std::remove(windows.begin(), windows.end(), self), windows.end());
    // The member is emptied before onClose runs, so a nested or second release() finds no
    // controller and onClose is called once.
    if (const std::shared_ptr<MyWindowController> released = std::exchange(controller, {}))
        released->onClose(*this);
}

QWidget* Window::widget() const
{
    return frame;
}

float Window::scaleFactor() const
{
    const QScreen* screen = frame->screen();
    // A screen of 144 logical dots per inch gives 144 / 96 = 1.5.
    return screen ? static_cast<float>(screen->logicalDotsPerInch() / referenceDotsPerInch) : 1.0f;
}

const std::vector<std::shared_ptr<Window>>& Window::openWindows()
{
    return openWindowList();
}

// The user's size goes to the view's constraint first; a size the view refuses is
// replaced by the one it accepts, and only that reaches the view.
void Window::onUserResize(QSize size)
{
    if (!controller)
        return;
    if (!resizing) {
        // If the user drags to 801x600 and the view accepts 800x600, resize() brings a nested
        // event that hands 800x600 to onResize; the outer call then returns, so 801x600 is never
        // passed on.
        const QSize accepted = controller->constrainSize(*this, size);
        if (accepted != size) {
            resize(accepted);
            return;
        }
    }
    controller->onResize(*this, size);
}

void Window::toggleAlwaysOnTop()
{
    setAlwaysOnTop(!isAlwaysOnTop());
    // onShow is called here for a window that may already be showing, so it must bear repeated
    // calls; unlike in show(), a refusal is ignored.
    if (controller)
        controller->onShow(*this);
}

} // namespace EditorHost
