#pragma once

#include <cstdint>
#include <functional>

// Turns the engine's coarse song position (advanced once per audio block) into a play head
// that moves by the same amount every frame: it predicts the position from the frame
// number since its last restart and the tempo, falls back to the engine's position after
// a jump, a wrong prediction or a stall of 6 frames, and low-passes the horizontal scroll
// that follows the play head. The time comes in as an argument so that a test can step
// frames on a simulated clock. GUI thread.
class PlayheadFollower {
public:
    // What the follower reads each frame.
    struct Frame {
        bool running = false;    // playing or recording, and past any count-in
        double tick = 0.0;       // the engine's song position in beats
        double tempo = 120.0;    // beats per minute in force
        double refreshRate = 60; // of the screen; below 1 counts as 60
        int swapInterval = 1;
        int64_t nowNs = 0; // a monotonic clock
    };
    // What the follower moves: the position and the scroll the view shows.
    struct View {
        double displayTick = 0.0;
        double displayOffsetX = 0.0;
        double smoothedOffsetX = 0.0;
        double pixelsPerBar = 80.0;
        int beatsPerBar = 4;
        double windowWidth = 0.0;
    };
    // The scroll the view would take to follow the play head at view.displayTick.
    using ScrollTarget = std::function<double(const View&)>;

    // One frame: moves view.displayTick and, on a new frame, the scroll.
    void step(const Frame& frame, View& view, const ScrollTarget& target);
    // Counts frames from now on, predicting from tick.
    void restart(double tick, int64_t nowNs);

    static constexpr int stallFrames = 6;

    int64_t timerOriginNs = 0;        // the frame timer's start
    double frameTimerStartTick = 0.0; // the position the prediction starts from
    double lastEngineTick = 0.0;      // the engine position at the previous frame
    int framesSinceEngineMoved = 0;   // at most stallFrames
    bool wasRunning = false;
    int64_t lastFrameIndex = 0;
    int64_t lastFrameNs = 0; // frame timer time at the previous frame
    int regularFrames = 0;   // consecutive frames on the expected period, at most 5

private:
    void restartAfterFault(double tick, int64_t nowNs);
    void followScroll(View& view, const ScrollTarget& target) const;
};
