#pragma once

#include <QPolygonF>
#include <QString>

#include <cstdint>

class EventMarker;
class Loop;

// What the looper view decides about a loop or a marker before it draws anything: which
// pen tells the loop's kind and state, where its content comes from, the peak of a
// waveform column, the captions. Kept apart from the OpenGL window so that tests can ask
// without a display. GUI thread.

// The pen a loop's outline takes, by the first rule that applies.
enum class LoopPen {
    none, // the loop is not drawn
    locked,
    temporaryLocked,
    audioLocked,
    midiLocked,
    overdub,
    record,
    play,
    muteWhileRecord,
    muteWhileRecordAndPlay,
    automationActive,
    automationInactive,
    automationEditing,
};

struct LoopPenChoice {
    LoopPen pen = LoopPen::none;
    bool ownContent = false; // a lock, jam-done, overdub or record rule chose it: the loop shows its own buffers
};

// Loop types of loops the mouse is drawing (not yet real loops).
enum DrawnLoopType { drawnRecordLoop = 1, drawnPlayLoop = 2, drawnAutomationLoop = 5 };

// The outline pen of a loop; editingBlink: the loop is edited directly and its blink is in
// the editing phase.
LoopPenChoice chooseLoopPen(const Loop* loop, bool editingBlink);

// The largest absolute sample of channel over [first, first + count) of a loop's buffer.
// Above 64 samples per pixel whole 64-sample blocks come from the peak cache (a stale
// entry is computed and stored first) and the rest is scanned; at or below, every
// subSampling-th sample is read. Needs loopBufferMutex held.
float waveformColumnPeak(Loop* source, int channel, int32_t first, int32_t count, double samplesPerPixel,
                         int subSampling);

// The text beside a marker: a tempo marker's tempo and " BPM", else its name when shown.
QString markerCaption(const EventMarker* marker);
// The caption of a pending jam state ("Off", "Record", "Overdub", "Unlock", "Lock",
// "Resume"); empty for other states.
QString pendingJamCaption(int nextState);
// What a loop's label gets after its name: " [delay:..., speed:..., tr:...]" for the
// parts that differ from their defaults; empty when none does.
QString loopLabelSuffix(const Loop* loop);
// The width of a loop's MIDI lines for its track's note range and the lane's height.
int midiLineWidth(float rowInnerHeight, int noteMin, int noteMax);
// The polyline through points (x ascending) with every run of points inside one pixel
// column reduced to its first, lowest, highest and last point, in their order: the same
// stroke for a fraction of the points when a curve has more points than pixels.
QPolygonF columnReducedPolyline(const QPolygonF& points);
