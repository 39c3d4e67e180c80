#pragma once

#include "app/myqdialog.h"

class QLabel;

// The About box: the program's name and the running version. Its artwork and credits
// come with the welcome and help work (issue 59). GUI thread.
class DialogAbout : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogAbout(QWidget* parent = nullptr);

    void setVersionText(const QString& version);
    QString versionText() const;

private:
    QLabel* labelVersion;
};
