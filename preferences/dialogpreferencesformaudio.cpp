// The Audio tab: the driver's format and buttons, the installed drivers, and below them
// the input and output port mapping tables with their buttons.
#include "preferences/dialogpreferencesform.h"

#include "app/formbuilding.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Ui {

namespace {

// Sends the label through the static DialogPreferences::text, so the callers below pass a plain
// literal. No parent is given here: the button gets one when its row joins a layout that is
// installed on a widget.
QPushButton* button(const char* objectName, const char* label)
{
    return named<QPushButton>(objectName, DialogPreferences::text(label));
}

// Serves both the fixed captions, made inline in a row and not kept, and the value labels whose
// pointers go into members.
QLabel* label(const char* objectName, const char* shown)
{
    return named<QLabel>(objectName, DialogPreferences::text(shown));
}

QTableWidget* mappingTable(const char* objectName)
{
    auto* table = named<QTableWidget>(objectName);
    // With this policy Qt emits customContextMenuRequested on a right click instead of handling
    // the event in the table, so a menu appears only if that signal is connected.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    return table;
}

// A mapping group: its two buttons, one above the other (the two groups share the tab's
// width), above its table.
QGroupBox* mappingGroup(const char* objectName, const char* title, QPushButton* add, QPushButton* remove,
                        QTableWidget* table)
{
    auto* group = named<QGroupBox>(objectName, DialogPreferences::text(title));
    // Constructing the layout with the group as parent installs it there, so the buttons and the
    // table added below become children of the group and are destroyed with it.
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(rowOf({add}));
    layout->addLayout(rowOf({remove}));
    layout->addWidget(table);
    return group;
}

} // namespace

// Makes the widgets first, keeping most of them in members, then arranges them in group boxes and
// a grid. tabAudio must already exist and have no layout, because Qt does not replace a layout
// that a widget already has.
void DialogPreferences::buildAudioPage()
{
    groupBox = named<QGroupBox>("groupBox", text("ASIO Driver configuration"));
    // The numbers in these four labels are starting texts. Nothing in this method asks a driver
    // for its values.
    bufferSizePreferred = label("bufferSizePreferred", "512");
    bufferSizeMin = label("bufferSizeMin", "16");
    bufferSizeMax = label("bufferSizeMax", "2048");
    labelSampleRate = label("labelSampleRate", "44100");
    driverControlPanelButton = button("driverControlPanelButton", "Show Control Panel");
    driverControlPanelButton->setToolTip(
        text("Shows the driver's own control dialog (some drivers have none). After a change in the driver, "
             "restart it."));
    restartDriverButton = button("restartDriverButton", "Reset");
    restartDriverButton->setToolTip(text("After changing a parameter in a driver, press this button to restart it"));
    checkBoxShowResetASIOInUI = named<QCheckBox>("checkBoxShowResetASIOInUI", text("Show Reset Button"));
    checkBoxShowResetASIOInUI->setToolTip(text("Adds a Reset-ASIO button to the main window for quicker access"));
    auto* format = new QVBoxLayout(groupBox);
    // Caption and value are separate labels, so a value can change without rebuilding the
    // sentence. With the starting texts the row reads "Buffer size: 512 (Min : 16 Max: 2048 )".
    format->addLayout(
        rowOf({label("label_bufferSize", "Buffer size: "), bufferSizePreferred, label("label_min", "(Min :"),
               bufferSizeMin, label("label_max", "Max: "), bufferSizeMax, label("label_close", ")")}));
    format->addLayout(
        rowOf({label("label_sampleRate", "Sample rate: "), labelSampleRate, label("label_samples", "samples/sec")}));
    format->addLayout(rowOf({driverControlPanelButton, restartDriverButton}));
    format->addLayout(rowOf({checkBoxShowResetASIOInUI}));

    groupBoxASIODrivers = named<QGroupBox>("groupBoxASIODrivers", text("ASIO Drivers"));
    ASIOTable = named<QTableWidget>("ASIOTable");
    ASIOTable->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* drivers = new QVBoxLayout(groupBoxASIODrivers);
    drivers->addWidget(ASIOTable);

    // The mapping widgets must be assigned before the grid is filled, since mappingGroup receives
    // the pointers by value.
    pushButtonAddInputMapping = button("pushButtonAddInputMapping", "Add Input Mapping");
    pushButtonDeleteSelectedInputMapping =
        button("pushButtonDeleteSelectedInputMapping", "Delete Selected Input Mappings...");
    tableWidgetInputMapping = mappingTable("tableWidgetInputMapping");
    pushButtonAddOutputMapping = button("pushButtonAddOutputMapping", "Add Output Mapping");
    pushButtonDeleteSelectedOutputMapping =
        button("pushButtonDeleteSelectedOutputMapping", "Delete Selected Output Mappings...");
    tableWidgetOutputMapping = mappingTable("tableWidgetOutputMapping");
    checkBoxShowInAlphabeticOrder =
        named<QCheckBox>("checkBoxShowInAlphabeticOrder", text("Show in alphabetic order in lists"));
    saveAudioMappingsPushButton = button("saveAudioMappingsPushButton", "Save  Mappings... ");
    loadAudioMappingsPushButton = button("loadAudioMappingsPushButton", "Load  Mappings...");
    auto* files = named<QGroupBox>("groupBox_15", text("Mappings "));
    files->setLayout(rowOf({checkBoxShowInAlphabeticOrder, saveAudioMappingsPushButton, loadAudioMappingsPushButton}));

    // Row 0 holds the driver's format beside the drivers, row 1 the input mappings beside the
    // output mappings.
    auto* layout = new QGridLayout(tabAudio);
    layout->addWidget(groupBox, 0, 0);
    layout->addWidget(groupBoxASIODrivers, 0, 1);
    layout->addWidget(mappingGroup("groupBox_13", "Audio Input mappings", pushButtonAddInputMapping,
                                   pushButtonDeleteSelectedInputMapping, tableWidgetInputMapping),
                      1, 0);
    layout->addWidget(mappingGroup("groupBox_14", "Audio Output mappings", pushButtonAddOutputMapping,
                                   pushButtonDeleteSelectedOutputMapping, tableWidgetOutputMapping),
                      1, 1);
    // Row 2, column 0, one row high and two columns wide, so the box lies under both mapping
    // groups.
    layout->addWidget(files, 2, 0, 1, 2);
    // Row 1 alone has a stretch factor, so spare height goes to the mapping tables.
    layout->setRowStretch(1, 1);
}

} // namespace Ui
