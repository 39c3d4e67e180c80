#pragma once

#include "app/myqdialog.h"
#include "dialogs/markerpropertycopy.h"

#include <array>

class QCheckBox;

namespace Ui {
class DialogManyMarkersSelected;
}

// Asks, after the marker properties dialog's OK with several markers selected, which
// properties of the edited marker are copied into the other selected markers: all of
// them, only those the dialog changed, or the ticked ones. Always on top; opened modally.
// GUI thread.
class DialogManyMarkersSelected : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogManyMarkersSelected(QWidget* parent = nullptr);
    ~DialogManyMarkersSelected() override;

    bool isAllPropertiesChecked() const;
    bool isOnlyPropertiesChangedChecked() const;
    // Whether the box of the property is ticked.
    bool isPropertyChecked(MarkerProperty property) const;
    // The properties to copy, given those the marker properties dialog changed.
    MarkerPropertySelection selection(const MarkerPropertySelection& changed) const;

private:
    Ui::DialogManyMarkersSelected* ui;
    std::array<QCheckBox*, markerPropertyCount> propertyBoxes{};
};
