#pragma once

#include "app/myqdialog.h"

#include <memory>

namespace Ui {
class DialogChooseMappingsCreation;
}

// Asks how the named ports of an audio driver that has none yet are made: 0 default ports
// (and those the song uses), 1 from the previous driver's ports (checked at first), 2 only
// those the song uses. The caller reads choice() after an accepted exec(), as the device
// manager's mappingCreationMode. Always on top. GUI thread.
class DialogChooseMappingsCreation : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogChooseMappingsCreation(QWidget* parent);
    ~DialogChooseMappingsCreation() override;

    int choice() const;

private:
    std::unique_ptr<Ui::DialogChooseMappingsCreation> ui;
};
