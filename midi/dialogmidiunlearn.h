#pragma once

#include "app/myqdialog.h"

#include <cstdint>
#include <vector>

class QLabel;
class QTableWidget;
struct MidiAssignment;

// Lists the MIDI-learn associations of one context (a command, a chain's volume or pan,
// a plug-in parameter, a script link) from the list that holds them, and removes
// ("Unlearn") or edits each. It works on the caller's list: a removal takes the
// association out under engineMutex, as the MIDI and audio threads walk the list under
// it; an edit goes through the edit dialog, which writes under the same lock. GUI
// thread; run modally.
class DialogMidiUnlearn : public MyQDialog {
    Q_OBJECT

public:
    // targetIndex: the event id a row must have (outside script mode); interfaceFilter:
    // when not 0, the interface a row must drive; scopeMask: a row's scope must share a
    // bit with it. In script mode rows are matched by script file and arguments instead.
    DialogMidiUnlearn(QWidget* parent, std::vector<MidiAssignment>* list, int32_t targetIndex, int32_t interfaceFilter,
                      int32_t scopeMask, MidiAssignment* captureRecord, bool scriptMode,
                      const QString& scriptName = QString(), const QString& scriptArguments = QString());

    bool belongsToContext(const MidiAssignment& assignment) const;
    void fillTable();
    // Asks, then removes the association at that index of the list.
    void unlearnButtonClick(size_t index);
    // Edits the association at that index of the list in place.
    void editButtonClick(size_t index);

private:
    QString resolvedScript(const QString& name) const;
    QStringList rowTexts(const MidiAssignment& assignment, QString& interfacePath) const;

    std::vector<MidiAssignment>* assignmentList;
    MidiAssignment* learnCaptureRecord;
    int32_t targetIndex;
    int32_t scopeMask;
    int32_t interfaceFilter;
    bool scriptMode;
    QString linkScriptName;
    QString linkScriptArguments;
    QLabel* labelEventCategory;
    QTableWidget* midiAssignedTableWidget;
};
