#pragma once

#include "app/myqdialog.h"

// The script manager: the loaded scripts and the script links; its tables arrive with
// the script engine. GUI thread.
class DialogManageScripts : public MyQDialog {
    Q_OBJECT

public:
    using MyQDialog::MyQDialog;
};
