#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

namespace EditorHost {

class MyWindowController;
class Window;

// The process-wide editor host: it makes the editor windows and reports an editor that
// cannot be shown, and before the system suspends it releases every open editor (plug-in
// views rarely survive a suspend with their windows). It is made on first use; the
// suspend is heard from logind over the system bus, when there is one. GUI thread only.
class Platform final : public QObject {
    Q_OBJECT

public:
    static Platform& instance();

    // A window for an editor (see Window::make); null when none could be made.
    std::shared_ptr<Window> createWindow(const QString& title, QSize size, bool resizable,
                                         std::shared_ptr<MyWindowController> controller);
    // An editor that cannot be shown: the reason as an error line in the message log and
    // in a message box titled with the plug-in's name. The program goes on.
    void reportEditorFailure(const QString& pluginName, const QString& reason);
    // Releases every open editor window, as closing each one does.
    void releaseAllWindows();

private Q_SLOTS:
    void onPrepareForSleep(bool starting);

private:
    Platform();
};

} // namespace EditorHost
