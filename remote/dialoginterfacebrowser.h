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
    // A line for the QML log; its view comes with the surfaces.
    void appendQmlLog(const QString& line) { qmlLog.append(line); }

    int currentTab = 0;
    QStringList qmlLog;
};
