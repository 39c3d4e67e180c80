#pragma once

// Waiting for a blinking widget. A busy event loop (a slow build, a loaded machine) may run
// a whole blink, on and off, within one pass of QTest::qWaitFor, which then samples the
// widget only after the pass; so each change is seen as the program makes it, and the
// widget is looked at between short passes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QWidget>

// True once the widget's style sheet is set (set) or cleared (!set), within timeoutMs.
inline bool waitForStyleSheet(QWidget* widget, bool set, int timeoutMs)
{
    class Watcher : public QObject {
    public:
        explicit Watcher(bool wanted)
            : wanted(wanted)
        {
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::StyleChange && hasStyleSheet(watched) == wanted)
                seen = true;
            return false;
        }
        static bool hasStyleSheet(QObject* object) { return !static_cast<QWidget*>(object)->styleSheet().isEmpty(); }
        const bool wanted;
        bool seen = false;
    };
    Watcher watcher(set);
    widget->installEventFilter(&watcher);
    // Short passes besides: a widget never shown gets no style events for its changes.
    QDeadlineTimer deadline(timeoutMs);
    bool seen = false;
    while (!(seen = watcher.seen || Watcher::hasStyleSheet(widget) == set) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    widget->removeEventFilter(&watcher);
    return seen;
}
