#pragma once

#include <QList>

class QObject;

// What the message commands may open at once, whoever asks: each blocking message box runs
// an event loop inside the one below it, and each other message window holds memory until
// it is closed, so outside requests get a share, not the machine. A source (an OSC
// connection) has at most one blocking box open at a time; at most maxOpenWindows other
// message windows are open. GUI thread.
class MessageBoxBudget {
public:
    static constexpr int maxOpenWindows = 32;

    // A blocking box for source may open now (null: a caller of the program's own, such as
    // a script, which is not counted).
    bool mayOpenBlocking(const QObject* source) const;
    void blockingOpened(const QObject* source);
    void blockingClosed(const QObject* source);

    bool mayOpenWindow() const { return openWindows < maxOpenWindows; }
    void windowOpened() { ++openWindows; }
    void windowClosed() { --openWindows; }

private:
    QList<const QObject*> blockingSources;
    int openWindows = 0;
};
