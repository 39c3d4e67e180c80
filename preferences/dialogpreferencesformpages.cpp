// The pages of the Plugins and Audio tabs. Their tables, buttons and fields come with the
// Preferences pages' work (issue 54); each page holds for now the widgets that the
// dialog's load and apply reach (general settings kept on those tabs).
#include "preferences/dialogpreferencesform.h"

#include "app/formbuilding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Ui {

void DialogPreferences::buildPluginsPage()
{
    pluginPaths = named<QPlainTextEdit>("pluginPaths");
    pluginPaths->setToolTip(text("Plugin folders. Each folder must be on a separate line."));
    pluginProgressBar = named<QProgressBar>("pluginProgressBar");
    pluginProgressBar->setValue(24);
    useRecycleBinCheckBox = named<QCheckBox>("useRecycleBinCheckBox", text("Use Plugin Recycle Bin"));
    manageRecycleBinPushButton = named<QPushButton>("manageRecycleBinPushButton", text("Manage Recycle bin..."));
    auto* layout = new QVBoxLayout(tabPlugins);
    layout->addWidget(pluginPaths);
    layout->addWidget(pluginProgressBar);
    layout->addLayout(rowOf({useRecycleBinCheckBox, manageRecycleBinPushButton}));
}

void DialogPreferences::buildAudioPage()
{
    groupBoxASIODrivers = named<QGroupBox>("groupBoxASIODrivers", text("ASIO Drivers"));
    checkBoxShowResetASIOInUI = named<QCheckBox>("checkBoxShowResetASIOInUI", text("Show Reset Button"));
    checkBoxShowResetASIOInUI->setToolTip(text("Adds a Reset-ASIO button to the main window for quicker access"));
    checkBoxShowInAlphabeticOrder =
        named<QCheckBox>("checkBoxShowInAlphabeticOrder", text("Show in alphabetic order in lists"));
    auto* drivers = new QVBoxLayout(groupBoxASIODrivers);
    drivers->addWidget(checkBoxShowResetASIOInUI);
    auto* layout = new QVBoxLayout(tabAudio);
    layout->addWidget(groupBoxASIODrivers);
    layout->addWidget(checkBoxShowInAlphabeticOrder);
    layout->addStretch();
}

} // namespace Ui
