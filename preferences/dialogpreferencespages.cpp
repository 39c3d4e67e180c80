// The fills of the Plugins and Audio tabs. Their tables come with the Preferences pages'
// work (issue 54); what the dialog's load and apply rely on of those tabs (the plug-in
// folders, the Reset-ASIO box) is filled here already.
#include "preferences/dialogpreferences.h"

#include "mainwindow/windowtarno2.h"
#include "preferences/dialogpreferencesform.h"
#include "preferences/widgetstyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>

// The plug-in table comes with the Plugins page (issue 54).
void DialogPreferences::fillPluginTable()
{
}

void DialogPreferences::fillPluginFolders()
{
    if (mainWindow)
        ui->pluginPaths->setPlainText(mainWindow->pluginCatalogue.pluginFolders.join(QLatin1Char('\n')));
}

// The driver and port tables and the driver box's flashing come with the Audio page
// (issue 54).
void DialogPreferences::fillAsioTable()
{
    stopAsioFlash();
    if (mainWindow)
        ui->checkBoxShowResetASIOInUI->setChecked(mainWindow->showResetASIOInUI);
}

void DialogPreferences::stopAsioFlash()
{
    asioFlashTimer->stop();
    asioFlashTimer->disconnect(this);
    clearStyleSheet(ui->groupBoxASIODrivers);
    asioFlashOn = false;
}
