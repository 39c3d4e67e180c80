#pragma once

#include "app/myqdialog.h"

#include <vector>

class EventMarker;
class FxChain;

namespace Ui {
class DialogMarkerProperties;
}

// Edits one song marker: its name, bar, activity and shown name, and its type with the
// type's own settings (goto destination, Jam track and options, script file and
// arguments). Always on top; opened modally. On OK the fields go into the marker under
// engineMutex and the song's markers are sorted again; the caller records the change for
// undo (see editMarkerProperties). GUI thread.
class DialogMarkerProperties : public MyQDialog {
    Q_OBJECT

public:
    // chains: the song's chains in the order the looper view shows them, for the Jam
    // track list; null leaves the list empty. forceActive: the active box starts checked.
    DialogMarkerProperties(EventMarker* marker, const std::vector<FxChain*>* chains, QWidget* parent = nullptr,
                           bool forceActive = false);
    ~DialogMarkerProperties() override;

public Q_SLOTS:
    // Writes the form into the marker. A bar or destination that is not a number leaves
    // the marker's own value, with a message.
    void on_buttonBox_accepted();
    // Chooses the script file.
    void on_pushButton_clicked();

private:
    void fillTrackList(const std::vector<FxChain*>& chains);
    void fillType();
    void fillFields(bool forceActive);
    int checkedType() const;
    void applyTypeSettings(double destination);
    double numberOr(const QString& text, double fallback, const QString& what);

    Ui::DialogMarkerProperties* ui;
    EventMarker* marker;
};

// What the looper view does with a marker to edit: remembers its bar and destination,
// opens the dialog, and after OK marks the song modified, attaches a script marker's
// script again, records the change for undo and shows a section in the song structure.
// With more than one marker in selection (the view's selected markers), the user then
// picks the properties that are copied into the others. True when the marker was changed.
bool editMarkerProperties(EventMarker* marker, const std::vector<FxChain*>* chains, QWidget* parent, bool forceActive,
                          const std::vector<EventMarker*>* selection = nullptr);
