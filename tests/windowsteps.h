/*
 * Captures Qt log messages through a message handler so that a test can compare the main window's
 * start and end with the expected step lists below. The constructor switches the trace category on
 * and installs the handler, which appends to the living object; of() then picks out one phase. One
 * object may live at a time, because the handler finds it through a single static pointer.
 */
#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

// The main window's construction and teardown trace ("construction: <step>",
// "teardown: <step>"), collected while an object of this class lives.
class WindowSteps {
public:
    // The pointer is set before the handler is installed, so the first message already finds its
    // collector.
    WindowSteps()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("cadenzio.startup.debug=true"));
        collector() = this;
        previous = qInstallMessageHandler(&WindowSteps::handle);
    }
    // The former handler returns before the pointer is cleared, the reverse of the constructor's
    // order.
    ~WindowSteps()
    {
        qInstallMessageHandler(previous);
        collector() = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    WindowSteps(const WindowSteps&) = delete;
    WindowSteps& operator=(const WindowSteps&) = delete;

    // The steps of one phase, in order.
    QStringList of(const QString& phase) const
    {
        // Messages can arrive from other threads, so reading takes the same lock as the handler.
        QMutexLocker locker(&mutex);
        QStringList steps;
        const QString prefix = phase + QStringLiteral(": ");
        for (const QString& line : lines) {
            // For the phase "construction", the line "construction: form built" gives "form
            // built"; other messages are passed over.
            if (line.startsWith(prefix))
                steps.append(line.mid(prefix.size()));
        }
        return steps;
    }

private:
    // A static inside a function gives this header one shared pointer without a definition in a
    // source file.
    static WindowSteps*& collector()
    {
        static WindowSteps* current = nullptr;
        return current;
    }
    // Qt takes a plain function pointer here, hence the static method and the detour through
    // collector(). Messages are kept without being passed to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (WindowSteps* steps = collector()) {
            QMutexLocker locker(&steps->mutex);
            steps->lines.append(message);
        }
    }

    mutable QMutex mutex;
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

// The window's construction, step by step.
inline const QStringList constructionSteps{"members set",
                                           "folders known",
                                           "configuration folder chosen",
                                           "form built",
                                           "looper view created",
                                           "screen rate taken",
                                           "plug-in catalogue read",
                                           "audio configuration read",
                                           "splitter sizes recorded",
                                           "audio driver opened",
                                           "MIDI devices, browsers and chords viewer ready",
                                           "looper view wired",
                                           "panels set",
                                           "MIDI monitor created",
                                           "timers started",
                                           "commands registered",
                                           "menus checked",
                                           "built-in variables registered",
                                           "icons loaded",
                                           "event filters installed",
                                           "metronome created",
                                           "panels hidden",
                                           "drag indicator created",
                                           "OSC connections and script buttons read",
                                           "song timing set",
                                           "views saved and main volume reset",
                                           "persistent variables restored",
                                           "script thread started"};

// The window's teardown; a modified song is autosaved before the chains go.
inline QStringList teardownSteps(bool songAutosaved)
{
    QStringList steps{"OSC connections saved", "one-playlist view left",  "timers stopped",
                      "MIDI inputs closed",    "dialogs closed",          "configuration saved",
                      "script buttons saved",  "persistent chains saved", "MIDI outputs closed"};
    if (songAutosaved)
        steps.append("modified song autosaved");
    // These two steps close the list in either case, giving 11 steps without an autosave and 12
    // with one.
    steps.append({"chains deleted", "driver stopped and form deleted"});
    return steps;
}
