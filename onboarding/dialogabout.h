#pragma once

#include "app/myqdialog.h"

class QLabel;
class QPushButton;

// The About box: the program's name, maker, release and credits; the licences of the
// libraries the program ships with, the vendor's home page and the version check. Modal,
// always on top; its licence windows are non-modal children. GUI thread.
class DialogAbout : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogAbout(QWidget* parent = nullptr);

    // The running version text shown after "Release: ".
    void setReleaseText(const QString& version);
    QString releaseText() const;

private Q_SLOTS:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButtonRapidXMLLicenceDetails_clicked();
    void on_pushButtonLAMELicenceDetails_clicked();

private:
    QPushButton* addCredit(QWidget* parent, const QString& labelName, const QString& text,
                           const QString& buttonName);

    QLabel* labelRelease;
};
