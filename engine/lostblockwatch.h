#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The audio the performer lost, as they need to see it during a song: how many blocks were
// lost in the last minute (a count that falls back to nothing once the trouble is over, where
// a count since the start would only grow), and one line for the error console per
// incident, a run of losses no more than incidentGapMs apart, told once it is over with
// what it lost and why. Fed the engine's counts since the start by the window's timer.
// GUI thread.
class LostBlockWatch {
public:
    // Blocks lost since the start, by cause.
    struct Counts {
        int lockMisses = 0;      // the engine found its lock busy and played silence
        int driverOverloads = 0; // the driver missed a cycle (JACK's xruns)
        int restartSkipped = 0;  // blocks that passed while the audio driver restarted
        int total() const { return lockMisses + driverOverloads + restartSkipped; }
    };

    // Quiet this long ends an incident.
    static constexpr int64_t incidentGapMs = 2000;

    // Takes the counts as they are at nowMs (milliseconds on a steady clock); the line that
    // tells an incident that ended, else an empty text.
    QString update(const Counts& counts, int64_t nowMs);
    // Blocks lost within the minute before the last update.
    int lastMinute() const;

private:
    static constexpr int64_t secondsKept = 60;

    QString incidentLine() const;

    Counts seen;
    int64_t latestMs = 0;
    // Losses by the second they were seen in, for the last minute: slot second % 60.
    std::array<int64_t, secondsKept> slotSecond{};
    std::array<int, secondsKept> slotLost{};
    // The incident under way.
    bool inIncident = false;
    Counts incidentStart;
    int64_t incidentFirstMs = 0;
    int64_t incidentLastMs = 0;
};
