#pragma once

#include "app/myqdialog.h"

// The browser of the QML control surfaces; the surfaces arrive with the remote-control
// work. GUI thread.
class DialogInterfaceBrowser : public MyQDialog {
    Q_OBJECT

public:
    using MyQDialog::MyQDialog;

    // Shows the tab of that index; the tabs come with the surfaces.
    void setCurrentTab(int index) { currentTab = index; }

    int currentTab = 0;
};
