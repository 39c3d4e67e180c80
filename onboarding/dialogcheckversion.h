#pragma once

#include "app/myqdialog.h"

#include <QByteArray>

class QCheckBox;
class QLabel;

// Tells whether a newer release exists: the running and the latest version, one or two
// result lines, and the setting "Check for Newer Version at Startup". Given the latest
// version text it asks nothing; given none it asks the vendor (never blocking: the answer
// is filled in when it comes, within a few seconds). The answer shows as one line of at
// most 40 characters, whatever the server sent. Always on top. GUI thread.
class DialogCheckVersion : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogCheckVersion(QWidget* parent = nullptr, QByteArray latestVersion = QByteArray());

    bool isCheckAtStartupChecked() const;
    void setCheckAtStartupChecked(bool checked);

private Q_SLOTS:
    void on_pushButtonShowDownloadPage_clicked();

private:
    void showResult(bool ok, const QByteArray& latestVersion, int errorCode);

    QLabel* labelCurrentVersion = nullptr;
    QLabel* labelAvailableVersion = nullptr;
    QLabel* labelMessage1 = nullptr;
    QLabel* labelMessage2 = nullptr;
    QCheckBox* checkBoxCheckAtStartUp = nullptr;
};
