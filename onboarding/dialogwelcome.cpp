/*
 * Shows whether an audio driver and plug-ins are present and starts the tutorials from there. The
 * constructor builds the widgets once, and updateSetupStatus then fills them from the main window,
 * which holds the state shown here. Preferences are opened through the main window too, so the
 * methods that need it return early while it is null. Clicks reach their slots by object name,
 * which ties the names given in buildForm to the slot names. The startup tick travels back to the
 * main window when a dialog button is clicked or the page closes.
 */
#include "onboarding/dialogwelcome.h"

#include "mainwindow/windowtarno2.h"
#include "onboarding/builtintutorials.h"
#include "onboarding/onboardingwidgets.h"
#include "preferences/colorpalette.h"
#include "preferences/dialogpreferences.h"
#include "preferences/widgetstyles.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The 40 px here matches the fixed size set in makeIndicator; change both together, or the square
// is clipped or leaves a gap.
const QString indicatorStyle = QStringLiteral(
    "QCheckBox::indicator {\n    width: 40px;  /* Adjust checkbox indicator (square) width */\n"
    "    height: 40px; /* Adjust checkbox indicator (square) height */\n}");

// The box is a display, not an input: disabling it keeps the user from toggling it, while
// setChecked from code still works.
QCheckBox* makeIndicator(QWidget* parent, const char* name)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEnabled(false);
    box->setFocusPolicy(Qt::NoFocus);
    box->setFixedSize(40, 40);
    box->setStyleSheet(indicatorStyle);
    return box;
}

// The minimum height leaves room for captions of up to three lines, such as the one for the song
// with lyrics.
QPushButton* makeTutorialButton(QWidget* parent, const char* name, const QString& text)
{
    QPushButton* button = makeNamedButton(parent, QString::fromLatin1(name), text);
    button->setMinimumHeight(80);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Ticks the indicator and paints its tick in the status colour.
// The driver that runs without hardware or sound server (platform/asio).
constexpr QLatin1String silentDriverName("Null");

// The base sheet goes on first because setStyleSheet replaces the whole sheet: set after the
// colour call, it would discard any sheet that call had applied. The colour is looked up by name
// on each call, so a changed palette shows at the next update.
void showStatus(QCheckBox* indicator, const QString& colourName)
{
    indicator->setStyleSheet(indicatorStyle);
    indicator->setChecked(true);
    setCheckBoxCheckedColor(indicator, colorPalette.color(colourName));
}

} // namespace

// buildForm has to come first, since updateSetupStatus writes to the widgets it creates without
// checking them for null.
DialogWelcome::DialogWelcome(QWidget* parent)
    : MyQDialog(parent)
{
    buildForm();
    setAlwaysOnTop(true);
    updateSetupStatus();
}

DialogWelcome::~DialogWelcome()
{
    if (mainWindow && mainWindow->preferencesDialog)
        mainWindow->preferencesDialog->stopAsioFlash();
}

// Creates the widgets and lays them out, with texts that stand until updateSetupStatus replaces
// them. Without a main window that update does nothing, so the driver label set here stays as it
// is.
void DialogWelcome::buildForm()
{
    setObjectName(QStringLiteral("DialogWelcome"));
    setWindowTitle(QStringLiteral("Welcome to Cadenzio"));
    resize(729, 472);
    auto* groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* logo = makeNamedLabel(groupBox, QStringLiteral("label_4"), QString());
    logo->setPixmap(QPixmap(QStringLiteral(":/Graphics/logo.ico")));
    logo->setFixedSize(50, 50);
    logo->setScaledContents(true);
    auto* welcome = makeNamedLabel(groupBox, QStringLiteral("label"), QStringLiteral("Welcome to Cadenzio 3!"), 22);
    welcome->setAlignment(Qt::AlignCenter);
    auto* setup = makeNamedLabel(groupBox, QStringLiteral("label_3"), QStringLiteral("Basic Setup"), 14);
    setup->setAlignment(Qt::AlignCenter);

    checkBoxASIO = makeIndicator(groupBox, "checkBoxASIO");
    labelASIO = makeNamedLabel(groupBox, QStringLiteral("labelASIO"),
                               QStringLiteral("You must select an ASIO driver\nYou have no ASIO driver Selected"), 12);
    labelASIO->setAlignment(Qt::AlignCenter);
    pushButtonSelectASIO =
        makeNamedButton(groupBox, QStringLiteral("pushButtonSelectASIO"), QStringLiteral("Select Your ASIO Driver"), 11);
    pushButtonSelectASIO->setMinimumHeight(70);
    pushButtonSelectASIO->setFocusPolicy(Qt::NoFocus);
    checkBoxPlugins = makeIndicator(groupBox, "checkBoxPlugins");
    labelPlugins = makeNamedLabel(groupBox, QStringLiteral("labelPlugins"), QString());
    labelPlugins->setAlignment(Qt::AlignCenter);
    auto* scan = makeNamedButton(groupBox, QStringLiteral("pushButtonScanPlugins"), QStringLiteral("Scan for plugins"));
    scan->setMinimumHeight(70);
    scan->setFocusPolicy(Qt::NoFocus);
    // This layout and the tutorial row start without a parent; adding them to the group box's
    // layout further down hands over their ownership.
    auto* status = new QGridLayout;
    status->addWidget(checkBoxASIO, 0, 0);
    status->addWidget(labelASIO, 0, 1);
    status->addWidget(pushButtonSelectASIO, 0, 2);
    status->addWidget(checkBoxPlugins, 1, 0);
    status->addWidget(labelPlugins, 1, 1);
    status->addWidget(scan, 1, 2);

    // updateSetupStatus walks this row to enable or disable what is in it, so a tutorial button
    // added here follows the driver state with no further code.
    horizontalLayoutTutorials = new QHBoxLayout;
    horizontalLayoutTutorials->setObjectName(QStringLiteral("horizontalLayoutTutorials"));
    QPushButton* tracks = makeTutorialButton(groupBox, "pushButtonCreateTracks", QStringLiteral("Create\nAudio Track"));
    QFont font = tracks->font();
    font.setPointSize(10);
    tracks->setFont(font);
    horizontalLayoutTutorials->addWidget(tracks);
    horizontalLayoutTutorials->addWidget(
        makeTutorialButton(groupBox, "pushButtonCreateMidiTrack", QStringLiteral("Create \nMIDI Track")));
    horizontalLayoutTutorials->addWidget(
        makeTutorialButton(groupBox, "pushBuildSimpleSong", QStringLiteral("Build a\nSimple Song")));
    horizontalLayoutTutorials->addWidget(
        makeTutorialButton(groupBox, "pushButtonBuildSongWithLyrics", QStringLiteral("Build a\nSong with\nLyrics ")));
    horizontalLayoutTutorials->addWidget(makeTutorialButton(groupBox, "pushButtonStandardLooper",
                                                            QStringLiteral("Emulate a\nHardware\nLooping Pedal")));
    checkBoxShowAtStartup = new QCheckBox(QStringLiteral("Show this window at startup"), groupBox);
    checkBoxShowAtStartup->setObjectName(QStringLiteral("checkBoxShowAtStartup"));
    checkBoxShowAtStartup->setFocusPolicy(Qt::NoFocus);

    auto* content = new QVBoxLayout(groupBox);
    auto* head = new QHBoxLayout;
    head->addWidget(logo);
    head->addWidget(welcome, 1);
    content->addLayout(head);
    content->addWidget(setup);
    content->addLayout(status);
    content->addWidget(makeNamedLabel(groupBox, QStringLiteral("label_2"), QStringLiteral("Tutorials")));
    content->addLayout(horizontalLayoutTutorials);
    content->addWidget(checkBoxShowAtStartup);
    QDialogButtonBox* buttonBox = makeDialogButtons(this, QDialogButtonBox::Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox);
    layout->addWidget(buttonBox);
    // Connects children to slots named on_<objectName>_<signal>, so it must run after the children
    // exist and have their names. For example, pushBuildSimpleSong reaches
    // on_pushBuildSimpleSong_clicked. Renaming just one side still compiles, but the button then
    // does nothing.
    QMetaObject::connectSlotsByName(this);
}

// Can be called again whenever the driver or the plug-ins change. Three driver states are told
// apart: none (index below 0), silent (a driver is selected and it is "Null") and usable. With
// index 0 and the name "Null", the label warns that nothing is heard and the indicator takes the
// warning colour, yet the tutorial buttons are enabled, because they depend on hasDriver alone.
void DialogWelcome::updateSetupStatus()
{
    if (!mainWindow)
        return;
    const WindowTarno2& window = *mainWindow;
    checkBoxShowAtStartup->setChecked(window.showTutorialAtStartup);
    const QString& driverName = window.asioDeviceManager.currentDriverName;
    // Index 0 is a valid driver, so the test is for negative values, not for zero.
    const bool hasDriver = window.asioDeviceManager.driverIndex >= 0;
    // The "Null" driver keeps the program running without a sound server: nothing is heard
    // through it, so the set-up is not finished.
    const bool silent = hasDriver && driverName == silentDriverName;
    if (silent) {
        labelASIO->setText(QStringLiteral("ASIO Driver Used: %1 (no sound is heard)\n"
                                          "Start a JACK server and select its driver")
                               .arg(driverName));
        pushButtonSelectASIO->setText(QStringLiteral("Select an ASIO Driver"));
    } else if (hasDriver) {
        labelASIO->setText(QStringLiteral("ASIO Driver Used:\n") + driverName);
        pushButtonSelectASIO->setText(QStringLiteral("Select a New ASIO Driver"));
    } else {
        labelASIO->setText(QStringLiteral("You have no ASIO driver Selected\nYou must select an ASIO driver"));
    }
    for (int i = 0; i < horizontalLayoutTutorials->count(); ++i) {
        // widget() returns null for layout items that are spacers or nested layouts, hence the
        // check.
        if (QWidget* button = horizontalLayoutTutorials->itemAt(i)->widget())
            button->setEnabled(hasDriver);
    }
    // The box is ticked in all three cases; the colour alone carries the status.
    showStatus(checkBoxASIO, !hasDriver ? QStringLiteral("Error/Missing Indicator")
                             : silent   ? QStringLiteral("Warning Indicator")
                                        : QStringLiteral("Success Indicator"));
    const size_t plugins = window.pluginCatalogue.records.size();
    if (plugins > 0) {
        labelPlugins->setText(QStringLiteral("Congratulations!\nNumber of Installed plugins: %1").arg(plugins));
    } else {
        labelPlugins->setText(QStringLiteral(
            "To add effects to your instruments\nyou need to install VST3 plugins\nNumber of Installed plugins: 0"));
    }
    // Having no plug-ins is a warning rather than an error, and the tutorial buttons do not depend
    // on it.
    showStatus(checkBoxPlugins, plugins > 0 ? QStringLiteral("Success Indicator") : QStringLiteral("Warning Indicator"));
}

// The action runs before the dialog pointer is tested, so a dialog created by that action is found
// as well. If there is still none afterwards, no tab is selected.
void DialogWelcome::openPreferencesTab(int tab)
{
    if (!mainWindow)
        return;
    mainWindow->on_actionPreferences_triggered();
    if (mainWindow->preferencesDialog)
        mainWindow->preferencesDialog->setTab(tab);
}

void DialogWelcome::on_pushButtonSelectASIO_clicked()
{
    openPreferencesTab(DialogPreferences::audioTab);
}

void DialogWelcome::on_pushButtonScanPlugins_clicked()
{
    openPreferencesTab(DialogPreferences::pluginsTab);
}

// Copies the tick to the main window, where updateSetupStatus reads it back, and ends the flashing
// in Preferences, as the destructor also does.
void DialogWelcome::storeStartupChoice()
{
    if (!mainWindow)
        return;
    mainWindow->showTutorialAtStartup = checkBoxShowAtStartup->isChecked();
    if (mainWindow->preferencesDialog)
        mainWindow->preferencesDialog->stopAsioFlash();
}

// Which button was clicked does not matter, so the argument is ignored.
void DialogWelcome::on_buttonBox_clicked(QAbstractButton*)
{
    storeStartupChoice();
}

// Covers closing by other means than the button box, such as the title bar. When both paths run,
// the second stores the same value again.
void DialogWelcome::closeEvent(QCloseEvent* event)
{
    storeStartupChoice();
    MyQDialog::closeEvent(event);
}

// The five tutorial slots differ just in the function that supplies the tutorial; each passes this
// page along as the first argument.
void DialogWelcome::on_pushButtonCreateTracks_clicked()
{
    launchTutorial(this, audioTrackTutorial());
}

void DialogWelcome::on_pushButtonCreateMidiTrack_clicked()
{
    launchTutorial(this, midiTrackTutorial());
}

void DialogWelcome::on_pushBuildSimpleSong_clicked()
{
    launchTutorial(this, simpleSongTutorial());
}

void DialogWelcome::on_pushButtonBuildSongWithLyrics_clicked()
{
    launchTutorial(this, songWithLyricsTutorial());
}

void DialogWelcome::on_pushButtonStandardLooper_clicked()
{
    launchTutorial(this, hardwareLooperTutorial());
}
