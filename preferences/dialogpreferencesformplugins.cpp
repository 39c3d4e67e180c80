// The Plugins tab: the scan buttons and progress, the plug-in folders and the searchable
// table of the catalogue.
#include "preferences/dialogpreferencesform.h"

#include "app/formbuilding.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Ui {

namespace {

// Here the tool tip has no default, so callers without one pass nullptr, and the button is then
// left without a tip.
QPushButton* button(const char* objectName, const char* label, const char* toolTip)
{
    auto* made = named<QPushButton>(objectName, DialogPreferences::text(label));
    if (toolTip)
        made->setToolTip(DialogPreferences::text(toolTip));
    return made;
}

} // namespace

// Makes the widgets by subject, then stacks them in display order at the end, so moving something
// on the page means changing the layout calls, not the order of creation. tabPlugins must exist
// beforehand and have no layout.
void DialogPreferences::buildPluginsPage()
{
    pluginProgressBar = named<QProgressBar>("pluginProgressBar");
    pluginProgressBar->setValue(24);
    includeDLLCheckBox = named<QCheckBox>("includeDLLCheckBox", text("Include loose .so files"));
    includeDLLCheckBox->setToolTip(
        text("If checked, the scan also loads VST3 modules found as .so files outside a .vst3 bundle"));
    pushButton_19 = button("pushButton_19", "Deactivate duplicates",
                           "Uncheck all the plugins of the same name but one, so that a plugin shows only once in "
                           "the plugin tree view");
    ScanOnlyNew = button("ScanOnlyNew", "Scan new Plugins only",
                         "Scan only the files newly added to the plugin folders: much faster than a whole scan");
    pushButton = button("pushButton", "Scan Plugins", "Clear the plugin list and scan all the plugin folders");

    groupBox_8 = named<QGroupBox>("groupBox_8", text("VST3 plugin paths"));
    pushButtonAddNewPath = button("pushButtonAddNewPath", "Add new path...", nullptr);
    pushButtonAddDefaultPath = button("pushButtonAddDefaultPath", "Add default path", nullptr);
    pluginPaths = named<QPlainTextEdit>("pluginPaths");
    pluginPaths->setToolTip(text("Plugin folders. Each folder must be on a separate line."));
    // A plain text edit would otherwise compete with the plug-in table for height. With the cap of
    // 90 pixels a longer folder list scrolls inside the field.
    pluginPaths->setMaximumHeight(90);
    // Installed on the group box, which thereby becomes the parent of both path buttons and the
    // folder field.
    auto* folders = new QVBoxLayout(groupBox_8);
    folders->addLayout(rowOf({pushButtonAddNewPath, pushButtonAddDefaultPath}));
    folders->addWidget(pluginPaths);

    lineEditFilterForPlugins = named<QLineEdit>("lineEditFilterForPlugins");
    lineEditFilterForPlugins->setClearButtonEnabled(true);
    pushButtonUpdatePluginsList = button("pushButtonUpdatePluginsList", "Update list", nullptr);
    pluginTable = named<QTableWidget>("pluginTable");
    // Right clicks are passed on as customContextMenuRequested, so the menu itself has to come
    // from a connected slot.
    pluginTable->setContextMenuPolicy(Qt::CustomContextMenu);
    pluginInfoLabel = named<QLabel>("pluginInfoLabel");

    useRecycleBinCheckBox = named<QCheckBox>("useRecycleBinCheckBox", text("Use Plugin Recycle Bin"));
    manageRecycleBinPushButton = named<QPushButton>("manageRecycleBinPushButton", text("Manage Recycle bin..."));
    // An explicit hide outlasts the showing of the dialog: although the button is placed in the
    // last row, it takes no space there until something calls show or setVisible(true) on it.
    manageRecycleBinPushButton->hide();

    auto* layout = new QVBoxLayout(tabPlugins);
    layout->addLayout(rowOf({pushButton, ScanOnlyNew, includeDLLCheckBox, pushButton_19}));
    layout->addWidget(pluginProgressBar);
    layout->addWidget(pluginInfoLabel);
    layout->addWidget(groupBox_8);
    layout->addLayout(
        rowOf({named<QLabel>("label_13", text("Search:")), lineEditFilterForPlugins, pushButtonUpdatePluginsList}));
    // The stretch factor of 1 gives the table the height left over by the rows around it, which
    // have none.
    layout->addWidget(pluginTable, 1);
    layout->addLayout(rowOf({useRecycleBinCheckBox, manageRecycleBinPushButton}));
}

} // namespace Ui
