#pragma once

#include "platform/vst3/hostobject.h"
#include "platform/vst3/vst3gui.h"

#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace EditorHost {

// The run loop an editor window gives its plug-in view on Linux: the view's file
// descriptors (its own X11 connection, as a rule) are watched by QSocketNotifier and its
// timers run as QTimer, so the view is served on the GUI thread by the program's own
// event loop. A registered handler is held by a reference until it is unregistered or
// the loop is cleared. GUI thread only.
class RunLoop final : public QObject, public VST3::HostObject<VST3::IRunLoop> {
    Q_OBJECT

public:
    explicit RunLoop(QObject* parent = nullptr);
    ~RunLoop() override;

    // Calls handler->onFDIsSet(fd) whenever fd can be read. A handler may watch several
    // descriptors. Invalid argument for a null handler or a negative descriptor.
    VST3::tresult registerEventHandler(VST3::IEventHandler* handler, VST3::FileDescriptor fd) override;
    // Stops every watch of the handler; false when it had none.
    VST3::tresult unregisterEventHandler(VST3::IEventHandler* handler) override;
    // Calls handler->onTimer() every interval (at least 1 ms).
    VST3::tresult registerTimer(VST3::ITimerHandler* handler, VST3::TimerInterval milliseconds) override;
    // Stops every timer of the handler; false when it had none.
    VST3::tresult unregisterTimer(VST3::ITimerHandler* handler) override;

    // Drops whatever the view left registered: called once the view is removed, so that
    // nothing calls into a view that is gone.
    void clear();

    int eventHandlerCount() const { return static_cast<int>(watches.size()); }
    int timerCount() const { return static_cast<int>(timers.size()); }

private:
    struct Watch {
        VST3::IPtr<VST3::IEventHandler> handler;
        QSocketNotifier* source;
    };
    struct Timer {
        VST3::IPtr<VST3::ITimerHandler> handler;
        QTimer* source;
    };

    void onReadable(VST3::IEventHandler* handler, VST3::FileDescriptor fd);
    void onTimeout(VST3::ITimerHandler* handler);

    std::vector<Watch> watches;
    std::vector<Timer> timers;
};

} // namespace EditorHost
