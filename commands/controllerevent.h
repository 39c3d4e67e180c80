#pragma once

#include <QString>

#include <cstdint>

// One command on its way through a controller queue: what a learned MIDI control, an MMC
// message, a script or a QML control asked for, with the MIDI values that a linked script
// receives as its arguments.
struct ControllerEvent {
    int32_t id = 0;      // 0..6 a transport code, otherwise a command id + 1000
    uint64_t device = 0; // the MIDI input handle the event came from
    int32_t message = 0; // the MIDI message code
    int32_t status = 0;
    int32_t channel = 0; // 0..15
    int32_t data1 = 0;   // note or controller number
    float value = 0.0f;  // the controller value, 0..127 unless scaled
    uint8_t toggleState = 0;
    QString text;           // the script a script link runs
    float bar = 0.0f;       // the song bar when the event was queued
    uint32_t timeStamp = 0; // milliseconds since start when the event was queued
};

// Queued events and learned assignments carry a command's id plus this.
inline constexpr int32_t commandEventBase = 1000;

// The transport codes of event ids 0..6 (the learnable transport controls -1000..-994).
enum TransportCode : int32_t {
    rewindAllCode = 0,
    rewindCode = 1,
    pauseCode = 2,
    playPauseCode = 3,
    recordPauseCode = 4,
    mainVolumeCode = 5,
    stopCode = 6,
};

// The controller events of ids 1000 + the command id that drive a continuous control
// (volumes, pan) and nothing else.
bool isValueCommandEvent(int32_t eventId);

// Which queue an event goes to: 1, served on the GUI thread, for every command that
// touches widgets, dialogs or files or acts on the selected track (the GUI thread's); 0,
// run at once on the thread that queued it, for the commands that only drive a value or
// raise the pause request, and for ids nothing answers (they are only logged).
int controllerQueueOf(int32_t eventId);
