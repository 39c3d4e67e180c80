/*
 * Makes editor windows, reports editors that fail, and releases the open ones when logind
 * announces a suspend. The first call of instance() creates the object and subscribes it to that
 * signal, so nothing is heard before then. It keeps no windows itself: releaseAllWindows works on
 * the list that Window holds.
 */
#include "engine/editorplatform.h"

#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "engine/editorwindow.h"
#include "engine/mywindowcontroller.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>

namespace EditorHost {

// Owned by the application object, so that it goes before the D-Bus connections do.
Platform& Platform::instance()
{
    // The QPointer turns null when the application object deletes the platform, so a later call
    // makes a new one instead of returning a dangling reference.
    static QPointer<Platform> platform;
    if (!platform)
        platform = new Platform;
    return *platform;
}

Platform::Platform()
    : QObject(QCoreApplication::instance())
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The slot is found by its text at run time: renaming it or changing its bool parameter still
    // compiles, but the signal is then lost.
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(onPrepareForSleep(bool)));
}

std::shared_ptr<Window> Platform::createWindow(const QString& title, QSize size, bool resizable,
                                               std::shared_ptr<MyWindowController> controller)
{
    return Window::make(title, size, resizable, std::move(controller));
}

void Platform::reportEditorFailure(const QString& pluginName, const QString& reason)
{
    logMessage(pluginName + QStringLiteral(": ") + reason, true);
    showNonModalWarningBox(nullptr, pluginName, reason);
}

void Platform::releaseAllWindows()
{
    // A copy: each release takes its window out of the list.
    const std::vector<std::shared_ptr<Window>> windows = Window::openWindows();
    for (const std::shared_ptr<Window>& window : windows)
        window->release();
}

void Platform::onPrepareForSleep(bool starting)
{
    // logind sends true before the suspend and false after the resume; on false nothing is
    // reopened.
    if (starting)
        releaseAllWindows();
}

} // namespace EditorHost
