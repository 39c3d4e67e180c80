#pragma once

#include <QObject>

#include <cstdint>

class QTimer;
class WindowTarno2;

// The heartbeat of the GUI thread. The audio and MIDI threads never touch widgets: they
// leave flags, counters and times in the window and the song, and this timer polls them
// every 10 ms. Each periodic duty has its own tick within its period, so that the 100 ms,
// 500 ms and one-second duties never fall on the same tick:
//   tick 0            the backup offer of an untitled song (once)
//   n + 1 = 0 mod 10  the watched variables go to the QML surfaces
//   n + 3 = 0 mod 10  an automatic snapshot, when the transport stop asked for one
//   n + 5 = 0 mod 50  the autosave check
//   n + 7 = 0 mod 100 the title, the temporary message, the Reset-ASIO button
//   even ticks        displays, controller queues, CPU meter, menus, the structure view,
//                     and once a second (every 50th even tick) the MIDI hot-plug poll.
// GUI thread only.
class MyTimer : public QObject {
    Q_OBJECT

public:
    // (Re)starts the timer with the interval: made once, stopped and started again later.
    void setTimer(int intervalMs);
    // Stops the timer; the tick counters keep their values.
    void stop();

    WindowTarno2* window = nullptr;
    int32_t timerTickCount = 0;               // ticks so far, counted at the very end of each tick
    int32_t midiPollCount = 0;                // even ticks so far
    int32_t lastMidiDeviceCount = 1000000000; // so that the first poll only counts

public Q_SLOTS:
    // One tick. Re-entered while a duty waits in a modal question (whose event loop keeps
    // this timer firing), a tick does nothing but count.
    void myTimerFunc();

private:
    void offerBackupOnce();
    void autoSaveWhenDue();
    void refreshEverySecond();
    void refreshEvenTick();
    void pollMidiDevices();
    void serveStructureRequests();

    QTimer* timer = nullptr; // child of this object
    bool inTick = false;
    bool lastModified = false; // the song's two modified flags at the last title refresh
    bool lastModifiedSinceAutosave = false;
    bool consoleScrollBarWasVisible = false;
};
