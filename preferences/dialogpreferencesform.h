/*
 * Gives the dialog's code direct access to its widgets through plain pointers. They are null until
 * setupUi has run, so no fill function or slot may use them earlier. The widgets mostly mirror
 * values kept elsewhere, such as the main window's fields, the palette and the audio driver's
 * state: the fill functions copy those values in, and the slots write changes back and fill again.
 */
#pragma once

#include <QString>

// Declarations are enough for pointer members; code that calls a widget's methods includes that
// widget's header itself.
class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace Ui {

// The Preferences dialog's form: one pointer per named widget under its object name (the
// dialog's on_<object>_<signal> slots are connected by these names). Each tab's page is
// built by a function of its own file. The widgets are owned by their Qt parents. Built
// once by setupUi; GUI thread.
class DialogPreferences {
public:
    // Builds the tabs and the button box into the dialog and connects the slots by name.
    void setupUi(QDialog* dialog);

    // --- The frame ---
    QTabWidget* tabWidget = nullptr;
    // Made after the pages are filled. Return in the colour filter disables it, because an enabled
    // OK would take the same key press.
    QDialogButtonBox* buttonBox = nullptr;
    // setupUi adds the pages to tabWidget in this order while they are still empty, so each one
    // exists before its contents are built.
    QWidget* tabPlugins = nullptr;
    QWidget* tabAudio = nullptr;
    QWidget* tabMidi = nullptr;
    QWidget* tabOSC = nullptr;
    QWidget* tabGeneral = nullptr;
    QWidget* tabShortcuts = nullptr;
    QWidget* tabColors = nullptr;
    QWidget* tabFontSizes = nullptr;

    // --- Plugins (dialogpreferencesformplugins.cpp) ---
    QPlainTextEdit* pluginPaths = nullptr;
    QProgressBar* pluginProgressBar = nullptr;
    QCheckBox* useRecycleBinCheckBox = nullptr;
    QPushButton* manageRecycleBinPushButton = nullptr;
    QCheckBox* includeDLLCheckBox = nullptr;
    QPushButton* pushButton_19 = nullptr; // "Deactivate duplicates"
    QPushButton* ScanOnlyNew = nullptr;
    QPushButton* pushButton = nullptr; // "Scan Plugins"
    QGroupBox* groupBox_8 = nullptr;
    QPushButton* pushButtonAddNewPath = nullptr;
    QPushButton* pushButtonAddDefaultPath = nullptr;
    QLineEdit* lineEditFilterForPlugins = nullptr;
    QPushButton* pushButtonUpdatePluginsList = nullptr;
    QTableWidget* pluginTable = nullptr;
    QLabel* pluginInfoLabel = nullptr;

    // --- Audio and the audio port mappings (dialogpreferencesformaudio.cpp) ---
    QGroupBox* groupBox = nullptr; // "ASIO Driver configuration"
    // This label takes the driver state's blockSize. Like the next three, it shows the state as of
    // the last fillAsioTable and does not follow the driver by itself.
    QLabel* bufferSizePreferred = nullptr;
    QLabel* bufferSizeMin = nullptr;
    QLabel* bufferSizeMax = nullptr;
    QLabel* labelSampleRate = nullptr;
    QPushButton* driverControlPanelButton = nullptr;
    // updateRestartDriverButton gives it the palette's error colour when no driver is loaded and
    // dark grey once one is.
    QPushButton* restartDriverButton = nullptr;
    // Flashes while no driver is loaded: one tick of the 500 ms timer sets the style, the next
    // clears it. fillAsioTable starts the timer or leaves it stopped.
    QGroupBox* groupBoxASIODrivers = nullptr;
    // Has one row per installed driver. The check mark is set by comparing names with the running
    // driver, and a completed switch refills the table, which moves the mark.
    QTableWidget* ASIOTable = nullptr;
    QCheckBox* checkBoxShowInAlphabeticOrder = nullptr;
    QCheckBox* checkBoxShowResetASIOInUI = nullptr;
    QPushButton* pushButtonAddInputMapping = nullptr;
    QPushButton* pushButtonDeleteSelectedInputMapping = nullptr;
    QTableWidget* tableWidgetInputMapping = nullptr;
    QPushButton* pushButtonAddOutputMapping = nullptr;
    QPushButton* pushButtonDeleteSelectedOutputMapping = nullptr;
    QTableWidget* tableWidgetOutputMapping = nullptr;
    QPushButton* saveAudioMappingsPushButton = nullptr;
    QPushButton* loadAudioMappingsPushButton = nullptr;

    // --- What the frame and the General settings reach on the other tabs ---
    QTabWidget* midiInEnablingTab = nullptr;
    QPushButton* pushButtonRescanMidiDevices = nullptr;
    QLineEdit* lineEditNbOfTracksPerBank = nullptr;
    QComboBox* comboBoxNbOfTrackBanks = nullptr;

    // --- General ---
    QComboBox* autoSaveComboBox = nullptr;
    QCheckBox* autoSaveSnapshotCheckBox = nullptr;
    QComboBox* comboBoxVolumeSliderMaxScale = nullptr;
    QCheckBox* checkBoxShowNameInsideLoop = nullptr;
    QComboBox* comboBoxLoopNameChoice = nullptr;
    QCheckBox* checkBoxForceTrackColorForLinkedLoopToOtherTrack = nullptr;
    QSlider* refreshRateSlider = nullptr;
    QLabel* refreshRateLabel = nullptr;
    QLineEdit* lineEditMaxZoom = nullptr;
    QSlider* displaySubSamplingSlider = nullptr;
    QLabel* subSamplingLabel = nullptr;
    QLineEdit* lineEditDefaultZoom = nullptr;
    QCheckBox* checkBoxDisableScreenSaver = nullptr;
    QComboBox* maxAmpComboBox = nullptr;
    QCheckBox* midiTransparencyCheckBox = nullptr;
    QLineEdit* lineEditLyricsZoom = nullptr;
    QComboBox* audioInputDisplayComboBox = nullptr;
    QComboBox* comboBoxScroll = nullptr;
    QComboBox* comboBoxShiftScroll = nullptr;
    QComboBox* comboBoxCtrlScroll = nullptr;
    QComboBox* comboBoxAltScroll = nullptr;
    QPushButton* pushButtonResetMouse = nullptr;
    QCheckBox* checkBoxClearAllLoopsAtStartRecordBar1 = nullptr;
    QCheckBox* checkBoxClearJamLoopsWhenStartAtOrBefore = nullptr;
    QCheckBox* checkBoxIncludeResume = nullptr;
    QCheckBox* checkBoxActivateAllGotoMarkersAtStartRecordBar1 = nullptr;
    QCheckBox* checkBoxEnableConsoleCommandInput = nullptr;
    QCheckBox* checkBoxTrackSharing = nullptr;

    // --- Font Sizes ---
    QPushButton* pushButtonEnableAllFontSizeChange = nullptr;
    QPushButton* pushButtonDisableAllFontSizeChange = nullptr;
    QPushButton* pushButtonInverseAllFontSizeChangeChoices = nullptr;
    QPushButton* pushButtonDecreaseFont = nullptr;
    QPushButton* pushButtonIncreaseFont = nullptr;
    // Its size and button cells hold addresses of main window fields under Qt::UserRole, so they
    // can be edited only while that window exists.
    QTableWidget* tableWidgetFontSize = nullptr;

    // --- Colors ---
    QLineEdit* lineEditFilterForColors = nullptr;
    // Refills the colour table with the current filter text, as Return does, but leaves the button
    // box as it is.
    QPushButton* pushButtonUpdateColorsList = nullptr;
    // Rebuilt as a whole after a palette change. The swatch and restore buttons are cell widgets
    // that carry the colour's name, not its row.
    QTableWidget* colorTableWidget = nullptr;
    // Asks before it acts; an answer other than Yes leaves the palette untouched.
    QPushButton* pushButtonRestoreDefaultColors = nullptr;
    // Shares selectPaletteFile with the load button. Both start in the ColorPalettes folder under
    // the data folder, and only loading changes the palette.
    QPushButton* pushButtonSaveColors = nullptr;
    QPushButton* pushButtonLoadColors = nullptr;

    // --- The MIDI, OSC and Shortcuts tabs (dialogpreferencesformcontrols.cpp) ---
    QTableWidget* midiInMappingTable = nullptr;
    QTableWidget* midiOutMappingTable = nullptr;
    QTableWidget* midiInEnableTableWidget = nullptr;
    QTableWidget* midiOutEnableTableWidget = nullptr;
    QCheckBox* checkBoxShowOscMessages = nullptr;
    QLabel* labelFilterInc = nullptr;
    QLineEdit* lineEditOscFilterInc = nullptr;
    QLabel* labelFilterExcl = nullptr;
    QLineEdit* lineEditOscFilterExcl = nullptr;
    QPushButton* pushButtonAddConnections = nullptr;
    QCheckBox* checkBoxShowErrorOrUnknownOnly = nullptr;
    QCheckBox* checkBoxHideErrorAndUnknown = nullptr;
    QCheckBox* checkBoxHideAddress = nullptr;
    QTableWidget* tableWidgetOSC = nullptr;
    QScrollArea* scrollArea = nullptr;
    QLabel* labelNbTotalTracks = nullptr;
    QPushButton* pushButtonCreateShortcuts = nullptr;
    QLineEdit* lineEditFilterForShortcuts = nullptr;
    QPushButton* pushButtonUpdateShortcutList = nullptr;
    QTableWidget* shortcutTableWidget = nullptr;
    QTableWidget* shortcutTableWidgetSongSpecific = nullptr;

    // A text of the form, translated in the dialog's context.
    static QString text(const char* source);

private:
    // setupUi calls each build function once, after the tab pages exist and before the slots are
    // connected. connectSlotsByName would not find a widget made later than that.
    void buildPluginsPage();
    void buildAudioPage();
    void buildMidiPage();
    void buildOscPage();
    void buildGeneralPage();
    void buildShortcutsPage();
    void buildColorsPage();
    void buildFontSizesPage();
};

} // namespace Ui
