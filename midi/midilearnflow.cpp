/*
 * Runs the learn and unlearn dialogs and stores what was learned. learnMidiInto lets the dialog
 * fill the capture, completes it under engineMutex and passes a copy to appendAssignment, which
 * adds it to the list without growing the list's storage under the lock.
 */
#include "midi/midilearnflow.h"

#include "app/midiassignment.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"
#include "commands/controllerevent.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogmidilearn.h"
#include "midi/dialogmidiunlearn.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

// A chain's volume and pan, and the value commands (volumes, the main volume), follow a
// knob; a plug-in's editor toggle (event id 0) and the other commands are triggered.
DialogMidiLearn::Target learnTargetOf(int32_t eventId, int32_t scope)
{
    const bool continuous = (scope & MidiAssignment::chainScope) || isValueCommandEvent(eventId);
    return continuous ? DialogMidiLearn::Target::continuous : DialogMidiLearn::Target::trigger;
}

bool learnMidiInto(QWidget* parent, MidiAssignment& capture, std::vector<MidiAssignment>& list, const QByteArray& name,
                   int32_t eventId, int32_t scope, uint32_t learnId)
{
    capture.name = name;
    {
        DialogMidiLearn dialog(parent, &capture, learnTargetOf(eventId, scope));
        runModal(dialog);
    }
    // Without a learned message the list is untouched, though the capture keeps its new name.
    if (!capture.learned)
        return false;
    MidiAssignment learned;
    {
        const QMutexLocker locker(&engineMutex);
        capture.eventId = eventId;
        capture.scope = scope;
        capture.midiLearnId = learnId;
        learned = capture;
        // The copy has taken the scope by now, so the capture goes back to general scope. The
        // append follows after this hold, because it takes the lock itself.
        capture.scope = MidiAssignment::generalScope;
    }
    appendAssignment(list, learned);
    return true;
}

void appendAssignment(std::vector<MidiAssignment>& list, const MidiAssignment& added)
{
    MidiAssignment entry = added;
    {
        const QMutexLocker locker(&engineMutex);
        if (list.size() < list.capacity()) {
            list.push_back(std::move(entry));
            return;
        }
    }
    // Only the GUI thread adds or removes entries: the size read above holds until the
    // hold below.
    std::vector<MidiAssignment> room;
    // Doubling leaves room for later appends to take the short path above: 8 entries reserve 17.
    room.reserve(2 * list.size() + 1);
    const QMutexLocker locker(&engineMutex);
    for (MidiAssignment& listed : list)
        room.push_back(std::move(listed));
    room.push_back(std::move(entry));
    // The old storage leaves with room. The locker is declared after room and so destroyed before
    // it, which frees that storage with the lock already released; keep this order.
    list.swap(room);
}

bool editLearnedIn(QWidget* parent, std::vector<MidiAssignment>& list, int32_t eventId, int32_t scope,
                   MidiAssignment& capture)
{
    DialogMidiUnlearn dialog(parent, &list, eventId, 0, scope, &capture, false);
    suspendAlwaysOnTop();
    runModal(dialog);
    restoreAlwaysOnTop();
    return dialog.listChanged;
}

QString interfaceDisplayPathOf(const MidiAssignment& assignment)
{
    // An empty string also covers calls made while there is no main window.
    if (assignment.interfacePathId == 0 || !mainWindow)
        return QString();
    return mainWindow->interfaceDisplayPath(assignment.scope, assignment.interfacePathId, false);
}
