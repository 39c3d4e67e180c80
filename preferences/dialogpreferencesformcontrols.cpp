// The pages of the tabs through which the program is controlled from outside: MIDI
// (devices and their mappings), OSC (connections and the monitor) and Shortcuts (keys and
// MIDI links of the commands, with the track banks).
#include "preferences/dialogpreferencesform.h"

#include "app/formbuilding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Ui {

namespace {

// A table in a group box of its own.
QGroupBox* boxedTable(const char* boxName, const QString& title, QTableWidget* table)
{
    // The box has no parent yet. Its layout makes the table a child of the box, so whoever places
    // the box takes over both.
    auto* box = named<QGroupBox>(boxName, title);
    (new QVBoxLayout(box))->addWidget(table);
    return box;
}

QTableWidget* tableWithMenu(const char* objectName)
{
    auto* table = named<QTableWidget>(objectName);
    // The table then reports right clicks through customContextMenuRequested. Without this line Qt
    // would send them to the table's own event handler and the signal would not be emitted.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    return table;
}

} // namespace

// Builds an inner tab widget with two pages and puts the rescan button below it. tabMidi must
// exist beforehand and have no layout yet.
void DialogPreferences::buildMidiPage()
{
    midiInEnablingTab = named<QTabWidget>("midiInEnablingTab");
    auto* mappings = named<QWidget>("Mappings");
    auto* enabling = named<QWidget>("MidiEnabling");
    // The tab widget takes ownership of both pages, which is why local pointers are enough. The
    // order of these calls fixes the indexes: 0 is the mapping page, shown first, and 1 is the
    // enabling page.
    midiInEnablingTab->addTab(mappings, text("MIDI Mapping"));
    midiInEnablingTab->addTab(enabling, text("MIDI Enabling"));

    midiInMappingTable = tableWithMenu("midiInMappingTable");
    midiOutMappingTable = tableWithMenu("midiOutMappingTable");
    auto* mappingRow = new QHBoxLayout(mappings);
    // The stretch factors 7 and 6 share the width in that ratio: of 1300 pixels, about 700 go to
    // the In side and 600 to the Out side, as far as minimum sizes allow.
    mappingRow->addWidget(boxedTable("groupBox_5", text("MIDI In mapping"), midiInMappingTable), 7);
    mappingRow->addWidget(boxedTable("groupBox_4", text("MIDI Out mapping"), midiOutMappingTable), 6);

    // The two enabling tables are made without tableWithMenu, so they keep Qt's default context
    // menu policy.
    midiInEnableTableWidget = named<QTableWidget>("midiInEnableTableWidget");
    midiOutEnableTableWidget = named<QTableWidget>("midiOutEnableTableWidget");
    auto* enablingRow = new QHBoxLayout(enabling);
    // No stretch factors here, so the split follows the size hints and policies of the two boxes.
    enablingRow->addWidget(boxedTable("groupBox_10", text("MIDI In"), midiInEnableTableWidget));
    enablingRow->addWidget(boxedTable("groupBox_11", text("MIDI Out"), midiOutEnableTableWidget));

    pushButtonRescanMidiDevices = named<QPushButton>("pushButtonRescanMidiDevices", text("Rescan All MIDI Devices"));
    pushButtonRescanMidiDevices->setMinimumWidth(200);
    auto* layout = new QVBoxLayout(tabMidi);
    layout->addWidget(midiInEnablingTab);
    layout->addLayout(rowOf({pushButtonRescanMidiDevices}));
}

// Two rows of controls above the monitor table. The table's size policy is expanding, so it takes
// the height that the rows leave. tabOSC must exist before the call.
void DialogPreferences::buildOscPage()
{
    checkBoxShowOscMessages = named<QCheckBox>("checkBoxShowOscMessages", text("Show messages in Error/Log Console"));
    labelFilterInc = named<QLabel>("labelFilterInc", text("Filter: inc."));
    lineEditOscFilterInc = named<QLineEdit>("lineEditOscFilterInc");
    // Qt shows the clear button while the field has text, so a filter can be removed with one
    // click.
    lineEditOscFilterInc->setClearButtonEnabled(true);
    labelFilterExcl = named<QLabel>("labelFilterExcl", text("excl."));
    lineEditOscFilterExcl = named<QLineEdit>("lineEditOscFilterExcl");
    lineEditOscFilterExcl->setClearButtonEnabled(true);
    pushButtonAddConnections = named<QPushButton>("pushButtonAddConnections", text("Add new..."));
    pushButtonAddConnections->setToolTip(text("Create new OSC connection"));
    checkBoxShowErrorOrUnknownOnly = named<QCheckBox>("checkBoxShowErrorOrUnknownOnly", text("Show Errors Only"));
    checkBoxHideErrorAndUnknown = named<QCheckBox>("checkBoxHideErrorAndUnknown", text("Hide Errors"));
    checkBoxHideAddress = named<QCheckBox>("checkBoxHideAddress", text("Hide Ports"));
    tableWidgetOSC = named<QTableWidget>("tableWidgetOSC");
    auto* layout = new QVBoxLayout(tabOSC);
    layout->addLayout(rowOf({checkBoxShowOscMessages, labelFilterInc, lineEditOscFilterInc, labelFilterExcl,
                             lineEditOscFilterExcl, pushButtonAddConnections}));
    layout->addLayout(rowOf({checkBoxShowErrorOrUnknownOnly, checkBoxHideErrorAndUnknown, checkBoxHideAddress}));
    layout->addWidget(tableWidgetOSC);
}

// Puts the bank settings, the search row and both shortcut tables into one widget that scrolls as
// a whole. tabShortcuts must exist before the call.
void DialogPreferences::buildShortcutsPage()
{
    auto* banks = named<QGroupBox>("groupBoxTrackBanks", text("Track Banks"));
    banks->setToolTip(text("The Track Banks setting affects only the commands \"Next track bank\", \"Previous track "
                           "bank\", \"Toggle Mute track (1-8)\", \"Select track (1-8)\" and \"Set volume for track "
                           "(1-8)\""));
    lineEditNbOfTracksPerBank = named<QLineEdit>("lineEditNbOfTracksPerBank");
    lineEditNbOfTracksPerBank->setMaximumWidth(60);
    comboBoxNbOfTrackBanks = named<QComboBox>("comboBoxNbOfTrackBanks");
    comboBoxNbOfTrackBanks->setMaximumWidth(60);
    // Qt ignores items added beyond the maximum count, so this limit and the loop's upper bound
    // must be changed together: raising the loop alone to 20 would still give 16 entries.
    comboBoxNbOfTrackBanks->setMaxCount(16);
    // Entries run from "1" to "16" while indexes start at 0, so the number of banks is the index
    // plus one: index 7 shows "8".
    for (int bank = 1; bank <= 16; ++bank)
        comboBoxNbOfTrackBanks->addItem(QString::number(bank));
    // Starts empty, as nothing in this method computes the total.
    labelNbTotalTracks = named<QLabel>("labelNbTotalTracks");
    pushButtonCreateShortcuts = named<QPushButton>("pushButtonCreateShortcuts", text("Update shortcuts list"));
    banks->setLayout(rowOf({named<QLabel>("label_12", text("Number of tracks per Bank : ")), lineEditNbOfTracksPerBank,
                            named<QLabel>("label_11", text("Number of track Banks :")), comboBoxNbOfTrackBanks,
                            named<QLabel>("label_10", text("Max number of tracks : ")), labelNbTotalTracks,
                            pushButtonCreateShortcuts}));

    lineEditFilterForShortcuts = named<QLineEdit>("lineEditFilterForShortcuts");
    lineEditFilterForShortcuts->setToolTip(text("Type text to only display lines containg this text "));
    pushButtonUpdateShortcutList = named<QPushButton>("pushButtonUpdateShortcutList", text("Update list"));
    auto* search = new QHBoxLayout;
    // The stretch comes before the widgets and takes the spare width, which pushes the search
    // field and its button to the right edge.
    search->addStretch();
    search->addWidget(named<QLabel>("label_14", text("Search:")));
    search->addWidget(lineEditFilterForShortcuts);
    search->addWidget(pushButtonUpdateShortcutList);

    shortcutTableWidget = tableWithMenu("shortcutTableWidget");
    shortcutTableWidgetSongSpecific = tableWithMenu("shortcutTableWidgetSongSpecific");

    auto* contents = named<QWidget>("scrollAreaWidgetContents");
    // Passing contents as the parent installs the grid on it, so everything added below becomes
    // its child.
    auto* grid = named<QGridLayout>("gridLayout_9", contents);
    // Rows 0 to 2 and row 4 stay empty. What shows on the page is the order of the row numbers,
    // not their values.
    grid->addWidget(banks, 3, 0);
    grid->addLayout(search, 5, 0);
    // The row number 6 is used again for the stretch below, so moving this table means changing
    // both.
    grid->addWidget(shortcutTableWidget, 6, 0);
    grid->addWidget(named<QLabel>("label_17", text("Song specific shortcuts")), 7, 0);
    grid->addWidget(shortcutTableWidgetSongSpecific, 8, 0);
    // The standard table takes the height the song's table does not need.
    grid->setRowStretch(6, 1);
    scrollArea = named<QScrollArea>("scrollArea");
    // Lets the scroll area resize the contents to its viewport. Without it they would keep their
    // own size, and the row stretch would have no spare height to give out.
    scrollArea->setWidgetResizable(true);
    // The scroll area takes ownership of the contents. Qt asks that the layout be installed before
    // this call, since a widget laid out later may not become visible.
    scrollArea->setWidget(contents);
    (new QVBoxLayout(tabShortcuts))->addWidget(scrollArea);
}

} // namespace Ui
