#include "engine/editorrunloop.h"

#include "engine/pluginguard.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

using namespace VST3;

namespace EditorHost {

namespace {

// A notifier or timer may be stopped from inside its own signal (a handler unregistering
// itself): it goes quiet at once and is deleted once that signal has returned.
void retire(QSocketNotifier* notifier)
{
    notifier->setEnabled(false);
    notifier->deleteLater();
}

void retire(QTimer* timer)
{
    timer->stop();
    timer->deleteLater();
}

// Retires and removes the entries of the handler; false when it had none.
template <typename Entry, typename Handler>
bool removeEntriesOf(std::vector<Entry>& entries, Handler* handler)
{
    const auto first = std::stable_partition(entries.begin(), entries.end(),
                                             [handler](const Entry& entry) { return entry.handler.get() != handler; });
    if (first == entries.end())
        return false;
    std::for_each(first, entries.end(), [](const Entry& entry) { retire(entry.source); });
    entries.erase(first, entries.end());
    return true;
}

} // namespace

RunLoop::RunLoop(QObject* parent)
    : QObject(parent)
{
}

RunLoop::~RunLoop()
{
    clear();
}

tresult RunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd)
{
    if (!handler || fd < 0)
        return kInvalidArgument;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, handler, fd] { onReadable(handler, fd); });
    watches.push_back({IPtr<IEventHandler>::share(handler), notifier});
    return kResultOk;
}

tresult RunLoop::unregisterEventHandler(IEventHandler* handler)
{
    return removeEntriesOf(watches, handler) ? kResultOk : kResultFalse;
}

tresult RunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds)
{
    if (!handler)
        return kInvalidArgument;
    auto* timer = new QTimer(this);
    timer->setInterval(static_cast<int>(std::clamp<TimerInterval>(milliseconds, 1, 1u << 30)));
    connect(timer, &QTimer::timeout, this, [this, handler] { onTimeout(handler); });
    timer->start();
    timers.push_back({IPtr<ITimerHandler>::share(handler), timer});
    return kResultOk;
}

tresult RunLoop::unregisterTimer(ITimerHandler* handler)
{
    return removeEntriesOf(timers, handler) ? kResultOk : kResultFalse;
}

void RunLoop::clear()
{
    for (const Watch& watch : watches)
        retire(watch.source);
    for (const Timer& timer : timers)
        retire(timer.source);
    watches.clear();
    timers.clear();
}

// The handler is held for the call: it may unregister itself, dropping the loop's reference.
void RunLoop::onReadable(IEventHandler* handler, FileDescriptor fd)
{
    const IPtr<IEventHandler> held = IPtr<IEventHandler>::share(handler);
    guardPluginCall(__LINE__, "editorrunloop", "onFDIsSet", [&] { handler->onFDIsSet(fd); });
}

void RunLoop::onTimeout(ITimerHandler* handler)
{
    const IPtr<ITimerHandler> held = IPtr<ITimerHandler>::share(handler);
    guardPluginCall(__LINE__, "editorrunloop", "onTimer", [&] { handler->onTimer(); });
}

} // namespace EditorHost
