#pragma once

#include "app/myqdialog.h"

// The browser of the QML control surfaces; the surfaces arrive with the remote-control
// work. GUI thread.
class DialogInterfaceBrowser : public MyQDialog {
    Q_OBJECT

public:
    using MyQDialog::MyQDialog;
};
