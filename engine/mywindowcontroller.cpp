/*
 * Connects a plug-in's editor view with the window that shows it. The first onShow attaches the
 * view to the native window, and onClose or the destructor detaches it. Size changes travel both
 * ways: the window reports them through onResize, and the plug-in asks for them through
 * resizeView, which can lead back into onResize. The window and plugView pointers tell the methods
 * what is still there.
 */
#include "engine/mywindowcontroller.h"

#include "engine/editorplatform.h"
#include "engine/editorrunloop.h"
#include "engine/editorwindow.h"
#include "engine/pluginfx.h"
#include "engine/pluginguard.h"

using namespace VST3;

namespace EditorHost {

namespace {

// What addRef and release answer: the shared handles own the controller, not the plug-in.
constexpr uint32_t uncountedReferences = 1000;

// Compares width and height only; the position does not count.
bool sameSize(const ViewRect& rect, QSize size)
{
    return rect.getWidth() == size.width() && rect.getHeight() == size.height();
}

ViewRect rectOfSize(QSize size)
{
    return {0, 0, size.width(), size.height()};
}

} // namespace

MyWindowController::MyWindowController(PluginFx* owner, IPtr<IPlugView> view)
    : plugin(owner)
    , plugView(std::move(view))
{
}

MyWindowController::~MyWindowController()
{
    // Does nothing after onClose, which has already emptied plugView; it matters when the
    // controller goes while its view is still attached.
    detachView();
    window = nullptr;
}

bool MyWindowController::onShow(Window& shown)
{
    // Only the first show attaches the view; later ones just refresh alwaysOnTop below.
    if (!window) {
        window = &shown;
        if (plugView) {
            const Window::NativePlatformWindow native = shown.getNativePlatformWindow();
            tresult supported = kResultFalse;
            guardPluginCall(__LINE__, "mywindowcontroller", "isPlatformTypeSupported",
                            [&] { supported = plugView->isPlatformTypeSupported(native.type); });
            if (supported != kResultTrue) {
                reportUnsupportedPlatform(native.type);
                return false;
            }
            guardPluginCall(__LINE__, "mywindowcontroller", "attached", [&] {
                // The frame is set first, so the view can already ask for a size through
                // resizeView while it is being attached.
                plugView->setFrame(this);
                // Set before the call, so detachView still sends removed if attached does not run
                // to its end.
                attached = true;
                plugView->attached(native.handle, native.type);
            });
        }
    }
    if (plugin)
        plugin->alwaysOnTop = shown.isAlwaysOnTop();
    return true;
}

void MyWindowController::reportUnsupportedPlatform(const char* type)
{
    const QString reason = QStringLiteral("PlugView does not support platform type:") + QString::fromLatin1(type);
    Platform::instance().reportEditorFailure(plugin ? plugin->Name : QString(), reason);
}

void MyWindowController::onClose(Window& closed)
{
    // The view is detached while the native window it was attached to still exists.
    detachView();
    closed.runLoop().clear();
    window = nullptr;
    if (plugin) {
        plugin->editorOpen = false;
        // Comes last, after the final use of the closed window and of this controller's members.
        plugin->editorWindow.reset();
    }
}

void MyWindowController::onResize(Window&, QSize size)
{
    if (!plugView)
        return;
    guardPluginCall(__LINE__, "mywindowcontroller", "onSize", [&] {
        ViewRect current;
        if (plugView->getSize(&current) != kResultTrue)
            return;
        ViewRect wanted = rectOfSize(size);
        // A view already at the origin with the window's size is not told again, which keeps a
        // resize the view has already followed from echoing back to it.
        if (current.left != 0 || current.top != 0 || !sameSize(current, size))
            plugView->onSize(&wanted);
    });
}

void MyWindowController::onContentScaleFactorChanged(Window&, float factor)
{
    guardPluginCall(__LINE__, "mywindowcontroller", "setContentScaleFactor", [&] {
        if (const auto scaling = VST3::queryInterface<IPlugViewContentScaleSupport>(plugView.get()))
            scaling->setContentScaleFactor(factor);
    });
}

// Asked for 500 x 400, a view that changes the rectangle to 480 x 360 and accepts gets 480 x 360.
// If it refuses, its present size is used; without a view the size passes unchanged.
QSize MyWindowController::constrainSize(Window&, QSize size)
{
    ViewRect rect = rectOfSize(size);
    if (!plugView)
        return size;
    guardPluginCall(__LINE__, "mywindowcontroller", "checkSizeConstraint", [&] {
        if (plugView->checkSizeConstraint(&rect) != kResultTrue)
            plugView->getSize(&rect);
    });
    return {rect.getWidth(), rect.getHeight()};
}

void MyWindowController::onIdle()
{
    if (plugin)
        plugin->applyOutputParameterChanges();
}

tresult MyWindowController::queryInterface(const TUID iid, void** object)
{
    if (offerInterface<IPlugFrame>(iid, object, this) || offerInterface<FUnknown>(iid, object, this))
        return kResultOk;
    // Interfaces the controller lacks are looked for in the window, so the plug-in can reach both
    // through the one frame pointer.
    if (window)
        return window->queryInterface(iid, object);
    *object = nullptr;
    return kNoInterface;
}

// Nothing is counted, so a plug-in that releases the frame too often cannot delete it.
uint32_t MyWindowController::addRef()
{
    return uncountedReferences;
}

uint32_t MyWindowController::release()
{
    return uncountedReferences;
}

tresult MyWindowController::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!newSize || !view || view != plugView.get())
        return kInvalidArgument;
    if (!window)
        return kInternalError;
    // The resize below may make the view call in here again; that inner request is turned down
    // instead of recursing.
    if (resizeRecursionGuard)
        return kResultFalse;
    ViewRect current;
    if (plugView->getSize(&current) != kResultTrue)
        return kInternalError;
    const QSize wanted(newSize->getWidth(), newSize->getHeight());
    // A request for the size the view already has succeeds without touching the window.
    if (sameSize(current, wanted))
        return kResultTrue;
    resizeRecursionGuard = true;
    window->resize(wanted);
    resizeRecursionGuard = false;
    if (plugView->getSize(&current) != kResultTrue)
        return kInternalError;
    // The window's resize may have reached the view through onResize already; onSize is sent only
    // if the view still reports another size.
    if (!sameSize(current, wanted))
        plugView->onSize(newSize);
    return kResultTrue;
}

// Removed only when it was attached; a view refused before it was attached is released.
void MyWindowController::detachView()
{
    // Emptying the member first makes a second call harmless and lets resizeView reject requests
    // made during removal. The local handle keeps the view alive until removed has returned.
    const IPtr<IPlugView> view = std::exchange(plugView, {});
    if (!view)
        return;
    if (std::exchange(attached, false)) {
        guardPluginCall(__LINE__, "mywindowcontroller", "removed", [&] {
            // Taken away before removed, so the view keeps no pointer to a controller that may
            // soon be gone.
            view->setFrame(nullptr);
            view->removed();
        });
    }
}

} // namespace EditorHost
