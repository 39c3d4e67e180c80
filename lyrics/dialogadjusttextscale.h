#pragma once

#include <QDialog>

class ChordsViewer;
class QLineEdit;
class QPushButton;
class QTimer;

// "Lyrics Display Settings": shrinks or grows the lyrics text scale of the chord sheet
// while the looper view shows the effect, and jumps to the place where words sit closest.
// Shows the viewer's resulting scale after every action. Non-modal, GUI thread.
class DialogAdjustTextScale : public QDialog {
    Q_OBJECT

public:
    DialogAdjustTextScale(QWidget* parent, ChordsViewer* viewer);

    QLineEdit* lineEditTextScale = nullptr;
    QPushButton* pushButtonFindDensest = nullptr;

public Q_SLOTS:
    void on_pushButtonDecreaseFont_clicked();
    void on_pushButtonIncreaseFont_clicked();
    void on_lineEditTextScale_returnPressed();
    void on_pushButtonFindDensest_clicked();
    void updateFindButtonState();

private:
    void buildForm();
    void setScale(double value);

    ChordsViewer* viewer;
    QTimer* timer;
};
