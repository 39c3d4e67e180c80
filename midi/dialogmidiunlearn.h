#pragma once

#include "app/myqdialog.h"

#include <cstdint>
#include <vector>

class QLabel;
class QTableWidget;
struct MidiAssignment;

// Lists the MIDI-learn associations of one context (a command, a chain's volume or pan,
// a plug-in parameter, a script link) from the list that holds them, and removes
// ("Unlearn") or edits each. It works on the caller's list, which MIDI, OSC, scripts and
// the hot-plug poll may replace while the dialog, its question or its edit dialog is up:
// a row holds a copy of its association, which a removal or an edit finds again in the
// list (HeldAssignment) and leaves alone, telling the user, when it is gone. GUI thread;
// run modally.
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
    // Asks, then removes the association shown from the list.
    void unlearnButtonClick(const MidiAssignment& shown);
    // Edits the association shown, where it is in the list when OK is pressed.
    void editButtonClick(const MidiAssignment& shown);

    // An association was removed or an edit accepted while the dialog was up.
    bool listChanged = false;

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
