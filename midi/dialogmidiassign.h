#pragma once

#include "app/midiassignment.h"
#include "app/myqdialog.h"

#include <vector>

class PluginFx;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;

// Lists the parameters of one hosted plug-in with their values, learns a MIDI event for a
// parameter, opens the edit/unlearn dialog on a parameter's associations and switches all
// of the plug-in's associations on or off. It edits a working copy of the plug-in's list
// and writes it back on Apply or OK. The slot widget keeps the dialog and shows it again
// without modal state. GUI thread; the MIDI thread reads the plug-in's list and flag under
// engineMutex, which the write-back takes.
class DialogMidiAssign : public MyQDialog {
    Q_OBJECT

public:
    DialogMidiAssign(QWidget* parent, PluginFx* plugin);

    // The table from the plug-in's parameters and the working list, within the index range
    // and filter (assigned parameters always listed).
    void fillParameterTable();
    // Before a new showing: takes in what was learned for the plug-in elsewhere since the
    // working list was taken (its editor toggle, say), keeping the dialog's own edits.
    void rereadAssignments();

    std::vector<MidiAssignment> workingAssignments;

Q_SIGNALS:
    // The slot widget refreshes its buttons (and with bothSlots its twin's).
    void slotButtonsOutdated(bool bothSlots);
    // The plug-in took edited associations (or their switch): what its song stores changed.
    void assignmentsWritten();

public Q_SLOTS:
    void on_refreshButton_clicked();
    void on_minIndex_returnPressed();
    void on_maxIndex_returnPressed();
    void on_filterText_returnPressed();
    void on_parameterTableWidget_cellClicked(int row, int column);
    void on_pushButton_clicked();
    void on_okButton_clicked();
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

private:
    void buildForm();
    void takePluginAssignments();
    bool isAssignedParameter(int32_t index) const;
    void learnParameter(int32_t index, const QString& title, double normalized);

    PluginFx* plugin;
    // The plug-in's list as last taken or written: what is new in the plug-in's list beside it
    // was learned elsewhere.
    std::vector<MidiAssignment> takenAssignments;
    bool workingEdited = false; // learned or unlearned since the last take or write-back

    QLabel* pluginLabelName = nullptr;
    QLabel* parameterCount = nullptr;
    QLabel* labelPluginId = nullptr;
    QCheckBox* midiAssignedActive = nullptr;
    QLabel* labelPc = nullptr;
    QLabel* labelPreset = nullptr;
    QLineEdit* minIndex = nullptr;
    QLineEdit* maxIndex = nullptr;
    QLineEdit* filterText = nullptr;
    QTableWidget* parameterTableWidget = nullptr;
};
