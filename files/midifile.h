#pragma once

#include "app/fileaccess.h"

#include <cstdint>
#include <string>
#include <vector>

class MidiEvent;
class QIODevice;

// Converts between the MIDI events of a loop (or of a track export) and a Standard MIDI
// File of format 1 with 32000 ticks per quarter note: one track per MIDI input, named
// after the input, so the reader can give every event back its device. Positions are
// bars in the program and ticks in the file; the events a caller without the permission
// to run privileged commands played (MidiEvent::restrictedSender) go to tracks of their
// own, marked so; the caller gives the start bar and the
// offset of the file's origin before it. GUI thread (or the crash-time song save); no lock.
// Paths are UTF-8. The reader gives its result as a FileReadResult and logs damaged files;
// the writer saves through a temporary file and logs why it failed.
class MidiFile {
public:
    static constexpr int ticksPerQuarterNote = 32000;

    // Binds to the event list: read appends new events to it (the list's owner owns
    // them), write sorts it in place.
    explicit MidiFile(std::vector<MidiEvent*>& events);

    // Appends the file's channel events, placed from startBar with offsetBar added
    // (a loop's stored MIDI offset). Ticks become bars at 4 quarter notes per bar until a
    // time-signature event is met, then at numerator x 4 / denominator quarter notes.
    // Each track's device is the input named by its name event (findMidiInHandleByName).
    // A track ends at its end-of-track event or, without one, at the end of its chunk.
    // Sets positionBar. Fails for a file that cannot be opened (not logged), is damaged (an
    // event cut short, a delta time or length of more than 4 bytes, a chunk that does not
    // fit), is not a regular file or is beyond 64 MiB (logged); events read before the
    // damage stay in the list. A track holding data without a status is logged and read up
    // to there. A file of 32000 ticks per quarter note without this program's mark is read
    // with the earlier versions' two data bytes only where its tracks show that form.
    FileReadResult<> read(const std::string& path, double startBar, int numerator, int denominator, double offsetBar,
                          double tempo);

    // Sorts the events and writes one track per device, in the order the devices first
    // appear; positions go to the nearest tick, and a gap longer than a 4-byte delta time
    // holds is bridged by empty text events. The file's origin lies at startBar + offsetBar, where offsetBar is written
    // back: the earliest event's distance before startBar, or 0. A denominator below 1
    // writes no time signature (a bar is then 4 quarter notes in the file). Channel
    // pressure is left out when skipChannelPressure is set; system messages never go to
    // the file. False (and logged) when the file cannot be written.
    bool write(const std::string& path, double startBar, double& offsetBar, double tempo, int numerator,
               int denominator, bool skipChannelPressure);

    // The events of one track: one device's, played by callers with the permission or
    // without it.
    struct TrackKey {
        uint64_t device = 0;
        bool restrictedSender = false;
        bool operator==(const TrackKey&) const = default;
    };

    // Writes the track chunk of one key's events (the list sorted); false when the stream
    // fails.
    bool writeTrack(QIODevice& stream, TrackKey key, double origin, double ticksPerBar, double tempo, int numerator,
                    int denominator, bool skipChannelPressure);

    // The order of write: earlier bar first; at one bar a note-off before the rest, so a
    // note repeated at the same position is not cut.
    static bool eventComesBefore(const MidiEvent* a, const MidiEvent* b);

    float positionBar = 0.0f; // after read: the latest position reached, in bars, without the offset
    std::vector<MidiEvent*>& events;
};
