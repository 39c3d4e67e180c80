#include "midi/midilearnflow.h"

#include "app/midiassignment.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogmidilearn.h"
#include "midi/dialogmidiunlearn.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

bool learnMidiInto(QWidget* parent, MidiAssignment& capture, std::vector<MidiAssignment>& list, const QByteArray& name,
                   int32_t eventId, int32_t scope, uint32_t learnId)
{
    capture.name = name;
    {
        DialogMidiLearn dialog(parent, &capture);
        dialog.exec();
    }
    if (!capture.learned)
        return false;
    std::vector<MidiAssignment> assignments = list;
    {
        const QMutexLocker locker(&engineMutex);
        capture.eventId = eventId;
        capture.scope = scope;
        capture.midiLearnId = learnId;
        assignments.push_back(capture);
        list.swap(assignments);
        capture.scope = MidiAssignment::generalScope;
    }
    return true;
}

void editLearnedIn(QWidget* parent, std::vector<MidiAssignment>& list, int32_t eventId, int32_t scope,
                   MidiAssignment& capture)
{
    DialogMidiUnlearn dialog(parent, &list, eventId, 0, scope, &capture, false);
    suspendAlwaysOnTop();
    dialog.exec();
    restoreAlwaysOnTop();
}

QString interfaceDisplayPathOf(const MidiAssignment& assignment)
{
    if (assignment.interfacePathId == 0 || !mainWindow)
        return QString();
    return mainWindow->interfaceDisplayPath(assignment.scope, assignment.interfacePathId, false);
}
