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
//   every tick        the marker list sorted aside, when markers were reordered in place
//   n + 1 = 0 mod 10  the watched variables go to the QML surfaces
//   n + 3 = 0 mod 10  an automatic snapshot, when the transport stop asked for one
//   n + 5 = 0 mod 50  the autosave check
//   n + 7 = 0 mod 100 the title, the temporary message, the Reset-ASIO button
//   even ticks        displays, controller queues, the strips' MIDI assignments, CPU
//                     meter, menus, the structure view, and once a second (every 50th even
//                     tick) the MIDI hot-plug poll.
// While the song is stopped nothing moves from tick to tick, and the timer rests: it wakes
// once for five ticks and serves them in a row, so the duties keep their periods while
// the program wakes the processor a fifth as often. It ticks every interval again as soon
// as the song plays, records or counts in.
// GUI thread only.
class MyTimer : public QObject {
    Q_OBJECT

public:
    // (Re)starts the timer with the interval of one tick: made once, stopped and started
    // again later.
    void setTimer(int intervalMs);
    // Stops the timer; the tick counters keep their values.
    void stop();
    // Stops the timer while held, and starts it again with its interval when let go if it
    // ran before (an export's render, faster than real time, holds it: nothing it shows or
    // polls can follow, and the render's event passes would serve its ticks).
    void hold(bool held);
    bool running() const;
    // The time between two wakes of the timer: a tick's interval, or five while it rests.
    int wakeIntervalMs() const;
    // One wake: the ticks it stands for, then the pace for what comes next (the timer's slot;
    // tests call it directly).
    void wake();

    static constexpr int ticksPerRestingWake = 5;

    WindowTarno2* window = nullptr;
    int32_t timerTickCount = 0;               // ticks so far, counted at the very end of each tick
    int32_t midiPollCount = 0;                // even ticks so far
    int32_t lastMidiDeviceCount = 1000000000; // so that the first poll only counts

public Q_SLOTS:
    // One tick. Re-entered while a duty waits in a modal question (whose event loop keeps
    // this timer firing), a tick does nothing but count.
    void myTimerFunc();

private:
    bool songIsAtRest() const;
    void offerBackupOnce();
    void autoSaveWhenDue();
    void refreshEverySecond();
    void refreshEvenTick();
    void pollMidiDevices();
    void serveStructureRequests();

    QTimer* timer = nullptr; // child of this object
    int tickIntervalMs = 0;
    bool resting = false; // the timer wakes once for ticksPerRestingWake ticks
    bool inTick = false;
    bool runsAfterHold = false; // it ran when held
    bool lastModified = false; // the song's two modified flags at the last title refresh
    bool lastModifiedSinceAutosave = false;
    bool consoleScrollBarWasVisible = false;
};
