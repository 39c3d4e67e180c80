#pragma once

#include "app/myqdialog.h"

#include <QPointer>

class MyScriptButton;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTextEdit;

// Creates a script button or edits one: its label, row, script file or one command of the
// script language, arguments, description, song or global, OSC address and colour, with
// a live example. OK applies the values (to the edited copy, or as a new pair) and saves
// the button file of the button's kind; a button deleted while the dialog is up (a song
// load drops the song's buttons) is not brought back: OK then changes nothing and tells
// the user. Run modally. GUI thread.
class DialogScriptButton : public MyQDialog {
    Q_OBJECT

public:
    // Edits the button (its caller brings the twin and the row up to date).
    DialogScriptButton(QWidget* parent, MyScriptButton* button);
    // A new button for the script file (shown relative to the scripts folder when inside
    // it) with the argument line.
    DialogScriptButton(QWidget* parent, const QString& scriptFile, const QString& arguments);

    QString buttonColor; // the colour chosen so far, six hex digits without "#"

public Q_SLOTS:
    void on_lineEditButtonText_textChanged(const QString& text);
    void on_lineEditScriptFilename_textChanged(const QString& text);
    void on_lineEditScriptCommand_textChanged(const QString& text);
    void on_pushButtonBrowse_clicked();
    void on_pushButtonExample_clicked();
    void on_buttonBox_accepted();
    // The example takes the chosen colour; nothing changes while none is chosen.
    void showExampleColor();

private:
    void buildForm();
    void updateOkState();

    QPointer<MyScriptButton> scriptButton; // not owned; null for a new button or once deleted
    bool editsAButton = false;
    QLineEdit* lineEditButtonText = nullptr;
    QComboBox* comboBoxPosition = nullptr;
    MyScriptButton* pushButtonExample = nullptr;
    QLineEdit* lineEditScriptFilename = nullptr;
    QLineEdit* lineEditScriptCommand = nullptr;
    QLineEdit* lineEditScriptArguments = nullptr;
    QTextEdit* textEditDescription = nullptr;
    QCheckBox* checkBoxSongSpecific = nullptr;
    QLineEdit* lineEditOscAddress = nullptr;
    QLabel* labelWarningProvideAAcript = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};
