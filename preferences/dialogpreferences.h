#pragma once

#include "app/myqdialog.h"

#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <vector>

class AudioPortMapping;
class MyOscConnection;
class QAbstractButton;
class QComboBox;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class ShortcutEntry;
class Song;
struct ColorInfo;
struct MidiDeviceMapping;

namespace Ui {
class DialogPreferences;
}

// The program's one Preferences window, modeless, with eight tabs. It holds no settings of
// its own: it is filled from the main window when built (and by explicit refreshes), and
// OK, Apply and closing by the title bar write every value back, apply it and save every
// configuration file. Cancel applies nothing. Built by the main window on first use and
// kept until the window goes. GUI thread.
class DialogPreferences : public MyQDialog {
    Q_OBJECT

public:
    // The tabs, by the index setTab takes.
    enum Tab { pluginsTab, audioTab, midiTab, oscTab, generalTab, shortcutsTab, colorsTab, fontSizesTab, tabCount };

    DialogPreferences(QWidget* parent, Song* song);
    ~DialogPreferences() override;

    // Selects a tab (Tab); any other index does nothing.
    void setTab(int page);

    // Refills every page from the main window.
    void fillAllPages();
    // The General page (and the few settings of other tabs it holds) from the main window;
    // unapplied edits of the page are lost.
    void loadGeneralSettings();
    // Rebuilds the font-size table; fontTableReady takes ready (see below).
    void fillFontSizeTable(bool ready);
    // Rebuilds the colour table from the palette, through the filter.
    void fillColorTable();

    // The pages of the other tabs (their tables come with the next Preferences work).
    void fillMidiMappingTables();
    void fillMidiEnableTables();
    void fillOscConnectionTable();
    void fillShortcutTable(bool songSpecific);
    // The track bank fields of the Shortcuts tab from the main window's values, or checked
    // from what they hold.
    void updateTrackBankFields(bool fromWindow);

    // Replaces the plug-in catalogue's folder list by the lines of the folder field
    // (trimmed; an empty line is an empty entry). False when the form has no such field.
    bool applyPluginPaths();

    // The progress of a plug-in scan, relayed to the Plugins page's progress bar.
    static void setScanProgress(int value);

    // False only while the font table is being refilled: its edits then refresh nothing.
    bool fontTableReady = true;

    // Tracks per bank beyond this are refused.
    static constexpr int tracksPerBankLimit = 128;

public Q_SLOTS:
    // Writes every page back into the main window, applies it and saves the configuration
    // files. Nothing without a main window.
    void applyPreferences();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    // --- The frame ---
    void on_buttonBox_accepted();
    void on_buttonBox_clicked(QAbstractButton* button);
    void on_tabWidget_tabBarClicked(int index);
    void on_pushButtonRescanMidiDevices_clicked();
    void on_checkBoxShowResetASIOInUI_stateChanged(int state);
    void on_comboBoxNbOfTrackBanks_currentIndexChanged(int index);
    void on_lineEditNbOfTracksPerBank_editingFinished();

    // --- The General page ---
    void on_refreshRateSlider_valueChanged(int value);
    void on_refreshRateSlider_sliderMoved(int value);
    void on_displaySubSamplingSlider_valueChanged(int value);
    void on_displaySubSamplingSlider_rangeChanged(int minimum, int maximum);
    void on_maxAmpComboBox_currentIndexChanged(int index);
    void on_audioInputDisplayComboBox_currentIndexChanged(int index);
    void on_comboBoxVolumeSliderMaxScale_currentIndexChanged(int index);
    void on_pushButtonResetMouse_clicked();

    // --- The Font Sizes page ---
    void on_pushButtonDecreaseFont_clicked();
    void on_pushButtonIncreaseFont_clicked();
    void on_pushButtonEnableAllFontSizeChange_clicked();
    void on_pushButtonDisableAllFontSizeChange_clicked();
    void on_pushButtonInverseAllFontSizeChangeChoices_clicked();
    void on_tableWidgetFontSize_customContextMenuRequested(const QPoint& pos);
    void onItemChanged(QTableWidgetItem* item);

    // --- The Colors page ---
    void colorChangeButtonClick(bool checked);
    void colorRestoreButtonClick(bool checked);
    void on_lineEditFilterForColors_returnPressed();
    void on_lineEditFilterForColors_textChanged(const QString& text);
    void on_pushButtonUpdateColorsList_clicked();
    void on_pushButtonRestoreDefaultColors_clicked();
    void on_pushButtonSaveColors_clicked();
    void on_pushButtonLoadColors_clicked();

    // ---- The Plugins, Audio and audio port mapping pages (dialogpreferencesplugins.cpp,
    // dialogpreferencesaudio.cpp, dialogpreferencesportmapping.cpp) ----
public:
    // The catalogue's records through the filter, and the "Scan Plugins" flash while the
    // catalogue is empty.
    void fillPluginTable();
    // The catalogue's folders, one a line.
    void fillPluginFolders();
    // Scans the folders of the folder field (all, or only files not known yet) and shows
    // the count found.
    void scanPlugins(bool onlyNew);
    void stopPluginsFlash();
    // The installed drivers, the driver's format, the Reset-ASIO box, both port tables and
    // the driver box's flash while no driver runs.
    void fillAsioTable();
    // Stops the flashing of the audio driver box.
    void stopAsioFlash();
    // The Reset button red while no driver runs, grey once one does (the main window's
    // timer calls it once a second).
    void updateRestartDriverButton(bool driverLoaded);
    void fillInputMappingTable();
    void fillOutputMappingTable();
    // Edits a port's name and channel in the port dialog and applies an accepted edit to
    // the live port list (a new port joins it); a refused new port is deleted. True when
    // accepted.
    bool editPortMapping(AudioPortMapping* port, bool isNew);
    // Removes the current driver's ports of these names in direction, in one hold of
    // engineMutex with the chains re-bound in it; a port in use stays, and each such use
    // is shown in an "Unable to remove IO" warning over warnOver. Refills the page.
    void removePortMappings(const QStringList& names, int direction, QWidget* warnOver);

private Q_SLOTS:
    void on_pushButton_clicked();
    void on_ScanOnlyNew_clicked();
    void on_pushButton_19_clicked();
    void on_pushButtonUpdatePluginsList_clicked();
    void on_lineEditFilterForPlugins_returnPressed();
    void on_lineEditFilterForPlugins_textChanged(const QString& text);
    void on_pluginTable_cellClicked(int row, int column);
    void on_pluginTable_customContextMenuRequested(const QPoint& pos);
    void on_pushButtonAddNewPath_clicked();
    void on_pushButtonAddDefaultPath_clicked();
    void onPluginsFlashTimeout();
    void on_ASIOTable_cellClicked(int row, int column);
    void on_ASIOTable_customContextMenuRequested(const QPoint& pos);
    void on_driverControlPanelButton_clicked();
    void on_restartDriverButton_clicked();
    void onAsioFlashTimeout();
    void on_tableWidgetInputMapping_cellClicked(int row, int column);
    void on_tableWidgetOutputMapping_cellClicked(int row, int column);
    void on_tableWidgetInputMapping_customContextMenuRequested(const QPoint& pos);
    void on_tableWidgetOutputMapping_customContextMenuRequested(const QPoint& pos);
    void on_pushButtonAddInputMapping_clicked();
    void on_pushButtonAddOutputMapping_clicked();
    void on_pushButtonDeleteSelectedInputMapping_clicked();
    void on_pushButtonDeleteSelectedOutputMapping_clicked();
    void on_saveAudioMappingsPushButton_clicked();
    void on_loadAudioMappingsPushButton_clicked();
    void onMappingHeaderClicked(int column);

private:
    void setPluginActive(int row);
    void askPluginCategory(int row);
    void fillMappingTable(QTableWidget* table, int direction);
    void showMappingRow(QTableWidget* table, int row, const AudioPortMapping& port, int channelCount);
    void mappingCellClicked(QTableWidget* table, int direction, int row, int column);
    void showMappingContextMenu(QTableWidget* table, const QPoint& pos, int direction);
    void addPortMapping(int direction);
    void deleteSelectedPortMappings(QTableWidget* table, int direction);
    void switchDriver(const QString& name);

    // ---- (end of the Plugins, Audio and port mapping pages) ----

private Q_SLOTS:
    // --- The MIDI, OSC and Shortcuts pages (dialogpreferencesmidi.cpp,
    // dialogpreferencesosc.cpp, dialogpreferencesshortcuts.cpp). Their edits act on the
    // main window's lists at once; those read by other threads change under engineMutex.
    // MIDI: the enable tables open and close devices, the mapping tables edit
    // midiInMappings and midiOutMappings.
    void on_midiInEnableTableWidget_cellClicked(int row, int column);
    void on_midiOutEnableTableWidget_cellClicked(int row, int column);
    void on_midiInMappingTable_cellClicked(int row, int column);
    void on_midiOutMappingTable_cellClicked(int row, int column);
    void on_midiInMappingTable_customContextMenuRequested(const QPoint& position);
    void on_midiOutMappingTable_customContextMenuRequested(const QPoint& position);
    void midiInChannelChanged(QComboBox* comboBox);
    void midiOutChannelChanged(QComboBox* comboBox);
    void midiInChangeToChannelChanged(QComboBox* comboBox);
    // The "Filter..." button of an input mapping row: the event filter dialog on it.
    void filterButtonClick(bool checked);
    // OSC: the connections and the monitor's switches.
    void on_pushButtonAddConnections_clicked();
    void editOSCConnection(bool checked);
    void deleteOSCConnection(bool checked);
    void testOSCConnection(bool checked);
    void on_checkBoxShowOscMessages_stateChanged(int state);
    void on_checkBoxShowErrorOrUnknownOnly_stateChanged(int state);
    void on_checkBoxHideErrorAndUnknown_stateChanged(int state);
    void on_checkBoxHideAddress_stateChanged(int state);
    void on_lineEditOscFilterInc_textChanged(const QString& text);
    void on_lineEditOscFilterExcl_textChanged(const QString& text);
    // Shortcuts: keys, MIDI links, the filter and the track banks.
    void on_shortcutTableWidget_cellClicked(int row, int column);
    void on_shortcutTableWidgetSongSpecific_cellClicked(int row, int column);
    void midiLearnButtonClickStandard(bool checked);
    void midiLearnButtonClickSongSpecific(bool checked);
    void shortcutUnlearnButtonClickStandard(bool checked);
    void shortcutUnlearnButtonClickSongSpecific(bool checked);
    void on_shortcutTableWidget_customContextMenuRequested(const QPoint& position);
    void on_shortcutTableWidgetSongSpecific_customContextMenuRequested(const QPoint& position);
    void on_lineEditFilterForShortcuts_returnPressed();
    void on_lineEditFilterForShortcuts_textChanged(const QString& text);
    void on_pushButtonUpdateShortcutList_clicked();
    void on_pushButtonCreateShortcuts_clicked();

private:
    // MIDI page helpers. The row of a mapping table appended for the mapping.
    void addMidiMappingRow(QTableWidget* table, int& row, const MidiDeviceMapping& mapping);
    // A click on the mapped-name cell: asks for a new name, unique within the list.
    void editMidiMappedName(QTableWidget* table, std::vector<MidiDeviceMapping>& list, int row, int column);
    void execMidiMappingContextMenu(QTableWidget* table, std::vector<MidiDeviceMapping>& list,
                                    const QPoint& position);
    // Carries out a context-menu entry (by its text) on the table's current row.
    void runMidiMappingMenuEntry(QTableWidget* table, std::vector<MidiDeviceMapping>& list, const QString& entry);
    void addNumberedMidiMapping(QTableWidget* table, std::vector<MidiDeviceMapping>& list, int row);
    void addVirtualMidiMappingPair(std::vector<MidiDeviceMapping>& list);
    void removeSelectedMidiMappings(QTableWidget* table, std::vector<MidiDeviceMapping>& list);
    // The twin of a virtual mapping takes its name (references included), crossed
    // handles, channel and filter; the tables are refilled.
    void syncVirtualMidiTwin(const MidiDeviceMapping& source, MidiDeviceMapping& twin);
    // Stores a channel combo's choice into the field of its row's mapping.
    void setMappingChannelFromCombo(QComboBox* comboBox, QTableWidget* table, std::vector<MidiDeviceMapping>& list,
                                    uint16_t MidiDeviceMapping::*field);
    // The mapping a row of a mapping table shows (by its two names), or null.
    MidiDeviceMapping* mappingOfRow(QTableWidget* table, std::vector<MidiDeviceMapping>& list, int row) const;
    void toggleMidiDevice(QTableWidget* table, int row, int column, bool input);
    // OSC page helpers.
    void addOscConnectionRow(MyOscConnection* connection);
    void showOscMonitorWidgets(bool shown);
    void copyOscMonitorSwitches();
    // The connection a table button names through its "myName" property, or null.
    MyOscConnection* oscConnectionOfSender() const;
    // Shortcuts page helpers.
    void addShortcutRow(QTableWidget* table, const ShortcutEntry& entry, bool songSpecific);
    static void fitSongShortcutTableHeight(QTableWidget* table);
    void handleShortcutCellClick(int row, int column, bool songSpecific);
    void midiLearnButtonClick(QPushButton* button, bool checked, bool songSpecific);
    void shortcutUnlearnButtonClick(QPushButton* button, bool checked, bool songSpecific);
    // The command id in column 0 of the row under the button, or -1.
    int32_t commandIdUnder(QPushButton* button, bool songSpecific) const;
    void refillShortcutTables();
    // The tracks per bank the field holds; 0 when it holds no number within 1..128.
    int tracksPerBankField() const;

private:
    // The General page's part of the apply sequence (steps 6 to 18).
    void applyGeneralSettings();
    void applyZoomSettings();
    void applyTrackBanks();
    // The frame rate the refresh slider's position stands for.
    double frameRateOfSlider(int position) const;
    // The main window's screen rate; 60 when the screen reports none.
    double screenRate() const;
    void fillMouseComboBoxes();
    void addFontSizeRow(int& row, const char* label, float* size, bool* changeEnabled);
    void refillFontSizeTable();
    void addColorRow(int row, const ColorInfo& info);
    // The palette entry a swatch or restore button names through its "myName" property.
    ColorInfo* colorOfSender();
    // The colours in the main window after a change of the palette.
    void showPaletteChange();
    // Undoes unsaved colour edits: the last saved palette again.
    void revertColors();
    void selectPaletteFile(bool saving);

    Ui::DialogPreferences* ui;
    Song* song = nullptr;
    bool displaySettingsChanged = false;
    float pendingVolumeSliderMaxScale = 2.0f; // the volume-slider scale chosen, until applied
    QTimer* asioFlashTimer;                   // flashes the audio driver box
    QTimer* pluginsFlashTimer;                // flashes the "Scan Plugins" button
    bool asioFlashOn = false;
    bool pluginsFlashOn = false;
    bool fontTableConnected = false;
};
