#pragma once

#include "app/midistatus.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// One MIDI event held by a record loop (owned by its midiEvents) or by a controller queue
// of the main window. Positions are bars (1-based) and beats; a note-on and its note-off
// are linked through partner. Created with new.
class MidiEvent {
public:
    static constexpr int humanizeCount = 15;

    // Fresh humanize values: random in [-1, 1], fixed in the offline engine mode so that
    // offline renders repeat exactly.
    MidiEvent();
    // Copies every field, partner and text included. A note-off takes the humanize values
    // of the source's note-on (its partner) when it has one.
    MidiEvent(const MidiEvent& other);
    MidiEvent& operator=(const MidiEvent&) = delete;
    // Takes every field of other as the copy constructor does, for a copy made once and
    // filled again; the partner is other's, for the caller to relink.
    void copyFieldsOf(const MidiEvent& other);
    // Clears the partner's link back to this event.
    ~MidiEvent();

    bool isNoteOn() const { return status == MidiStatus::noteOn; }
    bool isNoteOff() const { return status == MidiStatus::noteOff; }

    uint64_t deviceHandle = 0;   // input device the event came from
    uint64_t deviceParam = 0;    // second word of the device record, copied along
    int32_t messageKind = 0;     // kind of the driver message it came from
    int32_t status = 0;          // a MidiStatus: without channel; system messages whole
    int32_t channel = 0;         // 0..15; -1 for system messages
    int32_t note = 0;            // note or controller number (data 1)
    float velocity = 0.0f;       // velocity or value (data 2)
    int32_t driverTime = 0;      // the driver's time stamp
    int32_t commandId = 0;       // command of a controller-queue event
    bool commandFlag = false;    // flag of the MIDI assignment that queued it
    float velocityFactor = 1.0f; // cumulative overdub factor
    float bar = 0.0f;            // position in bars
    float captureBar = 0.0f;     // bar at which the event was captured
    float beat = 0.0f;           // (bar - 1) x numerator
    float quantizedBar = 0.0f;
    float quantizedBeat = 0.0f;
    float noteLengthBar = -1.0f; // negative on a note-off; -1 while unknown
    float quantizedLengthBar = -1.0f;
    int32_t timeMs = 0; // milliseconds since start (clockMsSinceStart)
    std::array<float, humanizeCount> humanize{};
    int32_t cycleId = -1;         // the loop's cycle when the event was recorded
    // Played by a caller that may not run privileged commands (an OSC peer without the
    // permission): its playback reaches learned commands and devices with no more. Kept
    // through every copy and in the song's MIDI files.
    bool restrictedSender = false;
    QString text;                 // text of the MIDI assignment that queued it
    MidiEvent* partner = nullptr; // note-on <-> note-off link, not owned

    // Draws new humanize values (offline engine mode: the fixed value).
    void reseedHumanize();
};

// Deletes every event of a list that owns them and empties it.
void deleteEventList(std::vector<MidiEvent*>& events);
// copies[i] copies originals[i], partner included: each copy is linked to the copy of its
// original's partner instead, or to none when the partner is not among the originals.
// The originals are only compared, never read: they may be gone.
void linkCopiedPartners(const std::vector<const MidiEvent*>& originals, std::vector<MidiEvent*>& copies);
// Fresh copies of events that do not change meanwhile, in their order, linked as
// linkCopiedPartners links them, with room for that many more.
std::vector<MidiEvent*> copyLinkedEvents(const std::vector<MidiEvent*>& events, size_t room);
// How often an edit copies a loop's events aside again when the hold that would install
// its result finds that notes were recorded meanwhile (holding the recording back after the
// first time: HeldBackRecording), before it takes them under the lock.
constexpr int midiEditTries = 3;
