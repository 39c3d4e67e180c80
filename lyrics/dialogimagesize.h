#pragma once

#include "app/myqdialog.h"

#include <QTextImageFormat>

class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QTextEdit;

// "Resize image": the displayed width and height of one image of the chord sheet, typed
// or reset to the image's own size, optionally keeping its aspect ratio. Apply writes the
// size into the document at once; the dialog stays open. Sizes are whole pixels from 1 to
// largestSide; the proportional updates need the image's own size and are skipped without
// it. Modal, GUI thread.
class DialogImageSize : public MyQDialog {
    Q_OBJECT

public:
    static constexpr int largestSide = 100000;

    // The format is the caller's and changed in place by Apply; the image lies at position
    // over length characters of the editor's document.
    DialogImageSize(QWidget* parent, QTextEdit* editor, QTextImageFormat* imageFormat, int position, int length,
                    int imageWidth, int imageHeight);

    QLineEdit* widthLineEdit = nullptr;
    QLineEdit* heightLineEdit = nullptr;
    QCheckBox* aspectRatioCheckBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

public Q_SLOTS:
    void on_widthLineEdit_textEdited(const QString& text);
    void on_heightLineEdit_textEdited(const QString& text);
    void on_aspectRatioCheckBox_stateChanged(int state);
    void on_resetSizePushButton_clicked();
    void on_buttonBox_clicked(QAbstractButton* button);

private:
    void buildForm();
    void applySize();

    QTextEdit* editor;
    QTextImageFormat* imageFormat;
    int position;
    int length;
    int imageWidth;
    int imageHeight;
};
