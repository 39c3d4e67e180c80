// The Preferences dialog's frame: building, the tabs, the apply sequence and the OK,
// Apply, Cancel and close behaviour. The pages live in files of their own.
#include "preferences/dialogpreferences.h"

#include "app/myvolumeslider.h"
#include "app/textfunctions.h"
#include "engine/pluginscanner.h"
#include "mainwindow/windowtarno2.h"
#include "onboarding/dialogwelcome.h"
#include "preferences/counter.h"
#include "preferences/dialogpreferencesform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

DialogPreferences::DialogPreferences(QWidget* parent, Song* song)
    : MyQDialog(parent)
    , ui(new Ui::DialogPreferences)
    , asioFlashTimer(new QTimer)
    , pluginsFlashTimer(new QTimer)
{
    ui->setupUi(this);
    setAlwaysOnTop(true);
    this->song = song;
    fillAllPages();
    loadGeneralSettings();
    scanProgress = &DialogPreferences::setScanProgress;
    connect(&scanProgressCounter, &Counter::valueChanged, ui->pluginProgressBar, &QProgressBar::setValue);
    ui->tabWidget->installEventFilter(this);
    resize(mainWindow && mainWindow->preferencesWindowWidth != -1 ? mainWindow->preferencesWindowWidth : width(),
           mainWindow && mainWindow->preferencesWindowHeight != -1 ? mainWindow->preferencesWindowHeight : height());
    setTab(pluginsTab);
}

DialogPreferences::~DialogPreferences()
{
    delete ui;
    delete asioFlashTimer;
    delete pluginsFlashTimer;
}

void DialogPreferences::setTab(int page)
{
    if (page >= 0 && page < tabCount)
        ui->tabWidget->setCurrentIndex(page);
}

void DialogPreferences::fillAllPages()
{
    fillAsioTable();
    fillMidiMappingTables();
    fillMidiEnableTables();
    fillPluginTable();
    fillPluginFolders();
    fillShortcutTable(false);
    fillShortcutTable(true);
    fillColorTable();
    fillFontSizeTable(true);
    fillOscConnectionTable();
}

void DialogPreferences::setScanProgress(int value)
{
    scanProgressCounter.setValue(value);
}

bool DialogPreferences::applyPluginPaths()
{
    QStringList& folders = mainWindow->pluginCatalogue.pluginFolders;
    folders.clear();
    if (!ui->pluginPaths)
        return false;
    for (const QString& line : ui->pluginPaths->toPlainText().split(QLatin1Char('\n')))
        folders.append(QString::fromStdString(trimString(line.toStdString())));
    return true;
}

void DialogPreferences::applyPreferences()
{
    if (!mainWindow)
        return;
    WindowTarno2& window = *mainWindow;
    window.preferencesWindowWidth = width();
    window.preferencesWindowHeight = height();
    applyPluginPaths();
    window.refreshBrowsers();
    applyGeneralSettings();
    window.refreshLooperView();
    window.saveAllConfFiles();
    window.writeOscConnections(QDir(window.dataFolder).filePath(QStringLiteral("MyOSCConnections.xml")));
    // A newly chosen driver or scan shows on the welcome page at once.
    if (window.welcomeDialog)
        window.welcomeDialog->updateSetupStatus();
}

// --- OK, Apply, Cancel and the title bar ---

void DialogPreferences::on_buttonBox_accepted()
{
    applyPreferences();
}

void DialogPreferences::on_buttonBox_clicked(QAbstractButton* button)
{
    const QDialogButtonBox::StandardButton role = ui->buttonBox->standardButton(button);
    if (role == QDialogButtonBox::Apply)
        applyPreferences();
    else if (role == QDialogButtonBox::Cancel && ui->tabWidget->tabText(ui->tabWidget->currentIndex()) == tr("Colors"))
        revertColors();
}

void DialogPreferences::closeEvent(QCloseEvent* event)
{
    applyPreferences();
    MyQDialog::closeEvent(event);
}

// The search fields disable the button box so that Return filters instead of pressing
// OK; leaving the tabs or clicking a tab brings the buttons back.
void DialogPreferences::on_tabWidget_tabBarClicked(int)
{
    ui->buttonBox->setEnabled(true);
}

bool DialogPreferences::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->tabWidget && event->type() == QEvent::Leave)
        ui->buttonBox->setEnabled(true);
    return MyQDialog::eventFilter(watched, event);
}

// --- Settings of other tabs that take effect at once ---

void DialogPreferences::on_pushButtonRescanMidiDevices_clicked()
{
    if (mainWindow)
        mainWindow->reopenMidiDevices(true);
}

// The setting itself is stored on apply.
void DialogPreferences::on_checkBoxShowResetASIOInUI_stateChanged(int state)
{
    if (mainWindow)
        mainWindow->setResetAsioButtonVisible(state != Qt::Unchecked);
}

void DialogPreferences::on_comboBoxNbOfTrackBanks_currentIndexChanged(int)
{
    updateTrackBankFields(false);
}

void DialogPreferences::on_lineEditNbOfTracksPerBank_editingFinished()
{
    updateTrackBankFields(false);
}
