#pragma once

#include <cstdint>

// When the looper view draws its next frame. Its frame clock ticks at the view's frame rate
// (the screen's rate divided by the swap interval), also where the swap does not wait for
// the screen. A tick draws when what the frame would show differs from the last frame
// drawn (its key: the song's change counts, the view's state, the play head's pixel), when
// the picture changes at every frame (a jam caption counts its frames) or when a frame was
// asked for; otherwise it draws nothing, apart from one frame per idle refresh period (5 s)
// that catches what the key cannot see. The time comes in as an argument, so a test can run
// the clock itself. GUI thread.
class FramePacer {
public:
    struct Tick {
        int64_t nowNs = 0;      // a monotonic clock
        bool moving = false;    // the picture changes from frame to frame
        uint64_t key = 0;       // of everything the frame shows
        bool requested = false; // a frame was asked for
    };

    // Whether this tick draws a frame (and remembers it as drawn).
    bool shouldDraw(const Tick& tick);
    // Whether what the tick sees differs from the frame drawn last (the idle refresh aside).
    bool changed(const Tick& tick) const;

    static constexpr int64_t idleRefreshNs = 5'000'000'000;

private:
    bool drawnOnce = false;
    uint64_t drawnKey = 0;
    int64_t drawnNs = 0;
};
