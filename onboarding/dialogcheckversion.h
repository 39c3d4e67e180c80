#pragma once

#include "app/myqdialog.h"

#include <QByteArray>

class QCheckBox;
class QLabel;

// Tells whether a newer release exists: the running and the latest version, one or two
// result lines, and the setting "Check for Newer Version at Startup". Given the latest
// version text it asks nothing; given none it asks the vendor and fills in the answer when
// it comes. Always on top. GUI thread.
class DialogCheckVersion : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogCheckVersion(QWidget* parent = nullptr, QByteArray latestVersion = QByteArray());

    bool isCheckAtStartupChecked() const;
    void setCheckAtStartupChecked(bool checked);

private:
    void showResult(bool ok, const QByteArray& latestVersion, int errorCode);

    QLabel* labelCurrentVersion;
    QLabel* labelAvailableVersion;
    QLabel* labelMessage1;
    QLabel* labelMessage2;
    QCheckBox* checkBoxCheckAtStartUp;
};
