#pragma once

#include "app/myqdialog.h"

// The help window: where the vendor's online help, FAQ, video tutorials and download page
// are (each opened in the user's browser by its button) and the support address. Modal,
// always on top. GUI thread.
class DialogHelp : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogHelp(QWidget* parent = nullptr);

private Q_SLOTS:
    void on_gotoHelpButton_clicked();
    void on_gotoFAQButton_clicked();
    void on_gotoTutorialsButton_clicked();
    void on_gotoDownloadButton_clicked();
};
