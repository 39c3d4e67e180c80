#pragma once

#include "app/myqdialog.h"

// The welcome dialog that starts the tutorials; its pages arrive with the tutorials.
// GUI thread.
class DialogWelcome : public MyQDialog {
    Q_OBJECT

public:
    using MyQDialog::MyQDialog;
};
