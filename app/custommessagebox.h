#pragma once

#include <QMessageBox>

// The program's message box: it stays on top of every other window, so a message is
// never hidden behind the main window or a dialog that stays on top during a
// performance. GUI thread only; the audio and MIDI threads report through logMessage.
class CustomMessageBox : public QMessageBox {
    Q_OBJECT

public:
    CustomMessageBox(const QString& title, const QString& text, QWidget* parent = nullptr);
    ~CustomMessageBox() override;
};

// An information box the user may leave open while playing: returns at once; the box
// deletes itself when closed, by any button or the window's close button.
void showNonModalMessageBox(QWidget* parent, const QString& title, const QString& text,
                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The same with the warning icon.
void showNonModalWarningBox(QWidget* parent, const QString& title, const QString& text,
                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A modal question, run through runModal (its parent is held meanwhile); returns the
// button that closed the box, NoButton when a deletion closed it.
QMessageBox::StandardButton showModalQuestionBox(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton);
