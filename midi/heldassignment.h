#pragma once

#include "app/midiassignment.h"

#include <QPointer>

#include <cstddef>
#include <functional>
#include <vector>

class QWidget;

// One learned assignment or script link that a dialog shows, held as a copy while the
// dialog runs its own event loop (an edit dialog, a question): MIDI, OSC, scripts, song
// loads and the hot-plug poll go on meanwhile and replace the list that holds it, so no
// pointer or position into the list is kept. When the dialog applies, the entry is found
// again by identity (sameEntry) under engineMutex, as the MIDI and audio threads walk these
// lists under it; when it is gone, nothing changes and the user is told. GUI thread (the
// only thread that changes these lists).
class HeldAssignment {
public:
    // teller: the window over which the user is told that the entry is gone.
    HeldAssignment(std::vector<MidiAssignment>& list, const MidiAssignment& shown, QWidget* teller);

    // The entry as shown, or as last written.
    const MidiAssignment& entry() const { return held; }

    // Whether a listed entry is the one shown: the same event, range, context, interface and
    // script. The device handle (resolved again when devices come and go) and what the MIDI
    // thread updates as events arrive (a toggle's state, a plug-in parameter's value) are
    // left out.
    static bool sameEntry(const MidiAssignment& listed, const MidiAssignment& shown);

    // Writes edited in the entry's place, keeping the device handle (for the same mapped
    // name) and the toggle bookkeeping the list has now; the held copy becomes what was
    // written. False, and the user told, when the entry is gone.
    bool write(const MidiAssignment& edited);
    // Takes the entry out of the list. False, and the user told, when it is gone.
    bool erase();
    // The same through the list owner's own removal (which also drops what goes with the
    // entry), handed the entry's position as it is now; eraseAt runs no event loop before
    // using it.
    bool eraseThrough(const std::function<void(size_t)>& eraseAt);

private:
    // Finds the entry again and runs act on it, both under engineMutex; tells the user
    // when it is gone.
    bool atEntry(const std::function<void(std::vector<MidiAssignment>::iterator)>& act);
    void tellGone() const;

    std::vector<MidiAssignment>& list;
    MidiAssignment held;
    QPointer<QWidget> teller;
};
