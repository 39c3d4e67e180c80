#pragma once

#include "app/myqdialog.h"

// The help window. Its pages come with the welcome and help work (issue 59);
// until then it names where the user's guide lies. GUI thread.
class DialogHelp : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogHelp(QWidget* parent = nullptr);
};
