#pragma once

#include "app/myqdialog.h"
#include "dialogs/looppropertyselection.h"

#include <array>

class QCheckBox;

namespace Ui {
class DialogSelectLoopPropertiesChanges;
}

// Asks, after the loop properties dialog's OK with several loops selected, which
// properties of the edited loop go to the other selected loops: all of them, only those
// the dialog changed, or the ticked ones. At most one of the three ways is ticked. Always
// on top; opened modally. GUI thread.
class DialogSelectLoopPropertiesChanges : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogSelectLoopPropertiesChanges(QWidget* parent = nullptr);
    ~DialogSelectLoopPropertiesChanges() override;

    bool isAllPropertiesChecked() const;
    bool isOnlyChangedPropertiesChecked() const;
    // Whether the box of the property is ticked.
    bool isPropertyChecked(LoopProperty property) const;
    // The properties to pass on, given those the loop properties dialog changed. "All
    // properties" leaves the fade-in start and fade-out end volumes and the two script
    // argument texts as changed: they go only when they were edited.
    LoopPropertySelection selection(const LoopPropertySelection& changed) const;

private:
    Ui::DialogSelectLoopPropertiesChanges* ui;
    std::array<QCheckBox*, loopPropertyCount> propertyBoxes{};
};
