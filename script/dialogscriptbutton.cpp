/*
 * Builds the form for one script button, fills it from an existing button or from a script file
 * and argument line, and turns it into a button when the user presses OK. Both constructors build
 * the form before they fill it, so filling runs the text slots that keep the example's label, the
 * OK button and the warning in step. The file and colour choosers change only the form and
 * buttonColor. Everything leaves the dialog in on_buttonBox_accepted, which checks the input,
 * updates the edited button or asks the main window for a new one, saves the button file and
 * closes.
 */
#include "script/dialogscriptbutton.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/filehelpers.h"
#include "app/formbuilding.h"
#include "app/modalloops.h"
#include "mainwindow/windowtarno2.h"
#include "script/myscriptaction.h"
#include "script/myscriptbutton.h"
#include "script/scriptfiledialog.h"
#include "widgets/dialogchoosecolor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Rows made with rowOf are separate layouts, so it is the minimum width of 100 shared by several
// labels that lines up the fields beside them.
QLabel* rightLabel(const char* objectName, const QString& text, int minimumWidth)
{
    auto* label = named<QLabel>(objectName, text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(minimumWidth);
    return label;
}

// One word of the script language that runs a command: the word alone, neither "alias"
// nor the words that run nothing ("endScript", "doNothing").
bool isButtonCommand(const QString& text)
{
    // The action is a throwaway: only the success of the parse and the code it leaves behind
    // count.
    MyScriptAction action;
    return action.parseCommandName(text.toUtf8(), QString(), 0, false) && action.code > 0;
}

} // namespace

// editsAButton is taken once, at construction, because scriptButton turns null when the button is
// deleted; the two together let OK tell a deleted button from a new one. A null button here gives
// an empty form that creates a button.
DialogScriptButton::DialogScriptButton(QWidget* parent, MyScriptButton* button)
    : MyQDialog(parent)
    , scriptButton(button)
    , editsAButton(button != nullptr)
{
    // Must come first: it creates the widgets that the lines below write to and connects their
    // slots.
    buildForm();
    setAlwaysOnTop(true);
    if (button) {
        lineEditButtonText->setText(button->buttonLabel);
        (button->isACommand ? lineEditScriptCommand : lineEditScriptFilename)->setText(button->filename);
        lineEditScriptArguments->setText(button->arguments);
        comboBoxPosition->setCurrentIndex(button->position);
        textEditDescription->setPlainText(button->description);
        lineEditOscAddress->setText(button->oscAddress);
        checkBoxSongSpecific->setChecked(button->songSpecific);
        // A copy, so a colour picked later reaches the button only through OK.
        buttonColor = button->buttonColor;
    }
    // Called explicitly because setText emits textChanged only when the text changes: a form whose
    // script fields stay empty would otherwise keep OK enabled.
    updateOkState();
    showExampleColor();
}

// Leaves scriptButton null and editsAButton false, which sends OK down the path that creates a
// button. buttonColor stays empty, so the example keeps its default look until a colour is chosen.
DialogScriptButton::DialogScriptButton(QWidget* parent, const QString& scriptFile, const QString& arguments)
    : MyQDialog(parent)
{
    buildForm();
    setAlwaysOnTop(true);
    // The path is tidied before it is compared with the folder: "./Scripts/a/../b.cdzs" first
    // becomes "Scripts/b.cdzs". An empty name skips this and leaves the field empty, so that OK
    // stays disabled until a script or a command is given.
    lineEditScriptFilename->setText(
        scriptFile.isEmpty() ? QString()
                             : pathRelativeToFolder(QDir::cleanPath(scriptFile), QStringLiteral("./Scripts")));
    lineEditButtonText->setText(QStringLiteral("Script"));
    lineEditScriptArguments->setText(arguments);
    updateOkState();
}

// The object names are more than labels: connectSlotsByName at the end matches them with the
// on_name_signal slots, so renaming a widget without its slot cuts the connection, which the
// compiler does not notice.
void DialogScriptButton::buildForm()
{
    setObjectName(QStringLiteral("DialogScriptButton"));
    setWindowTitle(tr("Script Button Dialog"));
    resize(574, 406);
    auto* group = named<QGroupBox>("groupBox", tr("Script button"));
    auto* rows = new QVBoxLayout(group);

    lineEditButtonText = named<QLineEdit>("lineEditButtonText");
    lineEditButtonText->setToolTip(tr("Button label"));
    comboBoxPosition = named<QComboBox>("comboBoxPosition");
    // The order is part of the data: the index is stored as the button's position, 0 for top, 1
    // for middle and 2 for bottom.
    comboBoxPosition->addItems({tr("Top"), tr("Middle"), tr("Bottom")});
    comboBoxPosition->setToolTip(tr("Button position on the button section"));
    comboBoxPosition->setMinimumWidth(75);
    pushButtonExample = new MyScriptButton;
    pushButtonExample->setObjectName(QStringLiteral("pushButtonExample"));
    pushButtonExample->setText(tr("Script"));
    pushButtonExample->setToolTip(tr("How the button will be displayed. Click to choose color."));
    pushButtonExample->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pushButtonExample->setMinimumSize(65, 45);
    // Clicking the example must not take the keyboard focus from the field being edited.
    pushButtonExample->setFocusPolicy(Qt::NoFocus);
    auto* textLabel = rightLabel("label_3", tr("Text:"), 60);
    textLabel->setMaximumWidth(75);
    rows->addLayout(rowOf({textLabel, lineEditButtonText, named<QLabel>("label_5", tr("Position: ")), comboBoxPosition,
                           named<QLabel>("label_4", tr("Example: ")), pushButtonExample}));

    auto* scriptGroup = named<QGroupBox>("groupBox_2");
    auto* scriptRows = new QGridLayout(scriptGroup);
    lineEditScriptFilename = named<QLineEdit>("lineEditScriptFilename");
    lineEditScriptFilename->setToolTip(tr("Script filename"));
    auto* browse = named<QPushButton>("pushButtonBrowse", tr("Browse"));
    browse->setToolTip(tr("Click to choose script filename"));
    auto* orLabel = named<QLabel>("label_10", tr("or"));
    orLabel->setAlignment(Qt::AlignCenter);
    lineEditScriptCommand = named<QLineEdit>("lineEditScriptCommand");
    scriptRows->addWidget(rightLabel("label", tr("Script File: "), 125), 0, 0);
    scriptRows->addWidget(lineEditScriptFilename, 0, 1);
    scriptRows->addWidget(browse, 0, 2);
    scriptRows->addWidget(orLabel, 1, 0, 1, 3);
    scriptRows->addWidget(rightLabel("label_9", tr("Script Command: "), 125), 2, 0);
    scriptRows->addWidget(lineEditScriptCommand, 2, 1);
    scriptRows->addWidget(named<QLabel>("label_11", tr("Complete list in Webpage")), 2, 2);
    rows->addWidget(scriptGroup);

    lineEditScriptArguments = named<QLineEdit>("lineEditScriptArguments");
    lineEditScriptArguments->setToolTip(tr("Arguments that will be passed to the script"));
    rows->addLayout(rowOf({rightLabel("label_2", tr("Arguments: "), 100), lineEditScriptArguments}));
    textEditDescription = named<QTextEdit>("textEditDescription");
    textEditDescription->setToolTip(tr("Will be shown in the tooltip"));
    auto* descriptionLabel = rightLabel("label_6", tr("Description: "), 100);
    // Replaces the vertical centring of rightLabel, so the caption sits beside the first line of
    // the tall text box.
    descriptionLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    rows->addLayout(rowOf({descriptionLabel, textEditDescription}));
    checkBoxSongSpecific = named<QCheckBox>("checkBoxSongSpecific", tr("Song specific"));
    checkBoxSongSpecific->setToolTip(tr("When checked, this button will be shown only with the current song"));
    auto* contextLabel = rightLabel("label_7", tr("Context:"), 0);
    contextLabel->setMaximumWidth(100);
    rows->addLayout(rowOf({contextLabel, checkBoxSongSpecific}));
    lineEditOscAddress = named<QLineEdit>("lineEditOscAddress");
    lineEditOscAddress->setToolTip(tr("OSC address to remotley click on this button from an OSC client. At least one "
                                      "OSC communication must have been created"));
    rows->addLayout(rowOf({rightLabel("label_8", tr("OSC Address: "), 100), lineEditOscAddress}));

    labelWarningProvideAAcript =
        named<QLabel>("labelWarningProvideAAcript", tr("You must provide a script or a commandbefore hitting ok! "));
    // OK applies only after the checks: the box's accepted signal is bound by name alone.
    buttonBox = named<QDialogButtonBox>("buttonBox", QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(labelWarningProvideAAcript);
    bottom->addWidget(buttonBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(bottom);
    // Runs last because it searches the dialog's children: the widgets become children only once
    // their layouts are installed in the dialog.
    QMetaObject::connectSlotsByName(this);
}

// Script file and command are alternatives, so one of them is enough for OK. Only emptiness is
// tested here; whether the command exists is checked when OK is pressed.
void DialogScriptButton::updateOkState()
{
    const bool empty = lineEditScriptFilename->text().isEmpty() && lineEditScriptCommand->text().isEmpty();
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!empty);
    labelWarningProvideAAcript->setVisible(empty);
}

void DialogScriptButton::on_lineEditButtonText_textChanged(const QString& text)
{
    // Also reached from the constructors and the colour chooser, when their setText calls change
    // the label.
    pushButtonExample->setLabel(text);
}

void DialogScriptButton::on_lineEditScriptFilename_textChanged(const QString&)
{
    updateOkState();
}

void DialogScriptButton::on_lineEditScriptCommand_textChanged(const QString&)
{
    updateOkState();
}

void DialogScriptButton::on_pushButtonBrowse_clicked()
{
    const QString chosen = openScriptFileDialog(this, lineEditScriptFilename->text());
    // An empty answer keeps the current file name. A chosen file leaves the command field alone;
    // with both filled in, OK uses the file.
    if (!chosen.isEmpty())
        lineEditScriptFilename->setText(chosen);
}

void DialogScriptButton::on_pushButtonExample_clicked()
{
    auto* chooser = new DialogChooseColor(this, buttonColor);
    chooser->setText(lineEditButtonText->text());
    // The chooser edits label and colour together, and both are taken over only when it is
    // accepted.
    if (runModal(*chooser) == QDialog::Accepted) {
        lineEditButtonText->setText(chooser->text());
        // An accepted chooser without a colour keeps the one chosen before.
        if (!chooser->colorName().isEmpty())
            buttonColor = chooser->colorName();
        showExampleColor();
    }
    // As a child of this dialog the chooser would otherwise stay until the dialog goes, one more
    // for each click.
    delete chooser;
}

void DialogScriptButton::showExampleColor()
{
    if (buttonColor.isEmpty())
        return;
    // buttonColor holds no "#", which QColor needs to read hex digits: "ff8000" is passed as
    // "#ff8000".
    const QColor background(QLatin1Char('#') + buttonColor);
    QPalette palette = pushButtonExample->palette();
    palette.setColor(QPalette::Button, background);
    palette.setColor(QPalette::ButtonText, contrastingTextColor(background));
    pushButtonExample->setPalette(palette);
    // Some styles paint push buttons without regard to the palette's button colour; filling the
    // background makes it show.
    pushButtonExample->setAutoFillBackground(true);
}

void DialogScriptButton::on_buttonBox_accepted()
{
    // Checked before anything is read: without editsAButton a deleted button would look like a new
    // one and be created again.
    if (editsAButton && !scriptButton) {
        // The box belongs to the parent window, since this dialog closes right after.
        showNonModalWarningBox(parentWidget(), tr("Warning"),
                               tr("The script button was deleted while the dialog was open; nothing was changed."));
        reject();
        return;
    }
    // The file name wins when both fields are filled; the command is looked at, and checked, only
    // when there is no file name.
    QString script = lineEditScriptFilename->text();
    bool isACommand = false;
    if (script.isEmpty()) {
        script = lineEditScriptCommand->text();
        if (!isButtonCommand(script)) {
            showNonModalWarningBox(this, tr("Warning"), tr("The Script Command provided is not a command!"));
            // Returning without accept or reject keeps the dialog open with the input intact.
            return;
        }
        isACommand = true;
    }
    // The song specific and command flags travel outside this record: they are set on the edited
    // button directly or passed to addUIScriptButton.
    ScriptButtonRecord settings;
    settings.buttonLabel = lineEditButtonText->text();
    settings.filename = script;
    settings.arguments = lineEditScriptArguments->text();
    settings.position = comboBoxPosition->currentIndex();
    settings.description = textEditDescription->toPlainText();
    settings.oscAddress = lineEditOscAddress->text();
    settings.buttonColor = buttonColor;
    const bool songSpecific = checkBoxSongSpecific->isChecked();
    if (scriptButton) {
        // The form has no field for these, so they are carried over from the button before it
        // takes the new record.
        settings.otherAttributes = scriptButton->otherAttributes;
        scriptButton->takeRecord(settings);
        scriptButton->setLabel(settings.buttonLabel);
        scriptButton->songSpecific = songSpecific;
        scriptButton->isACommand = isACommand;
        MyScriptButton::applyAppearance(scriptButton, true);
    } else if (mainWindow && !mainWindow->addUIScriptButton(settings, songSpecific, isACommand)) {
        // A refused creation leaves the dialog open, and nothing is saved.
        return;
    }
    // Saving has to follow the change or the addition, or the file would miss it.
    if (mainWindow)
        mainWindow->saveScriptWidgets(mainWindow->scriptWidgetsPath(songSpecific), songSpecific);
    accept();
}
