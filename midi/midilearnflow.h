#pragma once

#include "midi/dialogmidilearn.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class QWidget;
struct MidiAssignment;

// The learn and unlearn steps that the chain strips and plug-in slots share: learning
// runs the learn dialog on the owner's capture record and keeps a copy of a learned event
// in the owner's list; unlearning opens the edit/unlearn dialog on that list.

// What the learned event drives, by its event id and scope: a chain's volume or pan and
// the value commands are continuous, the rest is triggered.
DialogMidiLearn::Target learnTargetOf(int32_t eventId, int32_t scope);
// Names the capture, runs the learn dialog (for the target of the event id and scope)
// and, when an event was learned, gives the record the event id, scope and learned id and
// appends a copy to the list (a new list swapped in under engineMutex); the capture's
// scope goes back to general. True when one was learned.
bool learnMidiInto(QWidget* parent, MidiAssignment& capture, std::vector<MidiAssignment>& list, const QByteArray& name,
                   int32_t eventId, int32_t scope, uint32_t learnId);
// The edit/unlearn dialog on the list's associations of the event id and scope, with the
// always-on-top windows lowered meanwhile. True when an association was removed or edited.
bool editLearnedIn(QWidget* parent, std::vector<MidiAssignment>& list, int32_t eventId, int32_t scope,
                   MidiAssignment& capture);
// Appends a copy of added to a list the MIDI thread reads and updates in place (toggle
// states, values), all under engineMutex: the room is made aside, then the entries move
// into it and the copy goes in, in one hold that reads nothing outside the lock and
// allocates nothing. GUI thread.
void appendAssignment(std::vector<MidiAssignment>& list, const MidiAssignment& added);
// The display path ("{Factory}/..." or "{User}/...") of the QML interface file the
// association belongs to, found by its interface id in the Interfaces folder of its scope;
// empty without an interface, a main window or a matching file. GUI thread.
QString interfaceDisplayPathOf(const MidiAssignment& assignment);
