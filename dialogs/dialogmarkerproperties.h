#pragma once

#include "app/myqdialog.h"
#include "dialogs/editedobject.h"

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
// undo (see editMarkerProperties). The dialog keeps the marker's identity, not the
// marker: OK on a marker deleted meanwhile tells so and rejects the dialog. GUI thread.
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
    // the marker's own value, with a message. A marker deleted meanwhile is told of, and
    // the dialog rejected.
    void on_buttonBox_accepted();
    // Chooses the script file.
    void on_pushButton_clicked();

private:
    void fillTrackList(const EventMarker& marker, const std::vector<FxChain*>& chains);
    void fillType(const EventMarker& marker);
    void fillFields(const EventMarker& marker, bool forceActive);
    int checkedType() const;
    void applyTypeSettings(EventMarker& marker, double destination);
    double numberOr(const EventMarker& marker, const QString& text, double fallback, const QString& what);

    Ui::DialogMarkerProperties* ui;
    EditedMarker edited;
};

// What the looper view does with a marker to edit: remembers its bar and destination,
// opens the dialog, and after OK marks the song modified, attaches a script marker's
// script again, records the change for undo and shows a section in the song structure.
// With more than one marker in selection (the view's selected markers), the user then
// picks the properties that are copied into the others. The marker and the selection are
// kept by identity while the dialogs are open. True when the marker was changed.
bool editMarkerProperties(EventMarker* marker, const std::vector<FxChain*>* chains, QWidget* parent, bool forceActive,
                          const std::vector<EventMarker*>* selection = nullptr);
