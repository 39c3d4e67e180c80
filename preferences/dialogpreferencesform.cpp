/*
 * Builds the widget tree of the Preferences dialog in one pass. The eight tab pages are made
 * first, then filled by their build functions; after that the button box is made and a layout puts
 * tabs and buttons into the dialog. Texts are translated as they are set, so a translator has to
 * be installed before setupUi runs.
 */
#include "preferences/dialogpreferencesform.h"

#include "app/formbuilding.h"

#include <QApplication>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Ui {

namespace {

QWidget* addTab(QTabWidget* tabs, const char* objectName, const QString& text)
{
    auto* page = named<QWidget>(objectName);
    tabs->addTab(page, text);
    return page;
}

} // namespace

QString DialogPreferences::text(const char* source)
{
    return QApplication::translate("DialogPreferences", source);
}

void DialogPreferences::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("DialogPreferences"));
    dialog->resize(802, 538);
    dialog->setWindowTitle(text("Preferences"));
    tabWidget = named<QTabWidget>("tabWidget");
    tabWidget->setToolTip(text("Preferences Category"));
    tabPlugins = addTab(tabWidget, "tabPlugins", text("Plugins"));
    tabAudio = addTab(tabWidget, "tabAudio", text("Audio"));
    tabMidi = addTab(tabWidget, "tabMidi", text("MIDI"));
    tabOSC = addTab(tabWidget, "tabOSC", text("OSC"));
    tabGeneral = addTab(tabWidget, "tabGeneral", text("General"));
    tabShortcuts = addTab(tabWidget, "tabShortcuts", text("Shortcuts"));
    tabColors = addTab(tabWidget, "tabColors", text("Colors"));
    tabFontSizes = addTab(tabWidget, "tabFontSizes", text("Font Sizes"));
    buildPluginsPage();
    buildAudioPage();
    buildMidiPage();
    buildOscPage();
    buildGeneralPage();
    buildShortcutsPage();
    buildColorsPage();
    buildFontSizesPage();
    buttonBox = dialogButtonBox(dialog, QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(tabWidget);
    layout->addWidget(buttonBox);
    // Has to come last: it searches the dialog's children by object name, and the tab widget
    // becomes a child only when the layout takes it in.
    QMetaObject::connectSlotsByName(dialog);
}

} // namespace Ui
