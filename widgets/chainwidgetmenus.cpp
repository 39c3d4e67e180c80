// The chain strip's menus: the fader's, the plug-in area's, the name-and-colour dialog and
// the delete confirmation.
#include "widgets/chainwidget.h"

#include "ui_chainwidget.h"

#include "app/custommessagebox.h"
#include "app/modalloops.h"
#include "app/myvolumeslider.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "midi/midilearnflow.h"
#include "widgets/dialogchoosecolor.h"
#include "widgets/pluginchooser.h"

#include <QCursor>
#include <QMenu>

namespace {

// Learning, the test for a learned control and editing must all use this same index, or the menu
// would look for the volume's assignment under another target.
constexpr int volumeLearnIndex = 0;

// Takes the menu over, so it is destroyed once runModalMenu has returned; its actions must not
// rely on the menu itself after that.
void runAtCursor(std::unique_ptr<QMenu> menu)
{
    runModalMenu(*menu, QCursor::pos());
}

} // namespace

// The menu is built anew for each opening, so its entries fit the chain's state at that moment.
// The actions test the chain again because they run later than the building.
std::unique_ptr<QMenu> ChainWidget::createVolumeMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    connect(menu->addAction(tr("Reset to 0 db")), &QAction::triggered, this, [this] {
        // Gain is a linear factor, so 1.0 is 0 dB.
        editVolume(1.0f);
        refreshRequested = true;
        resizeRequested = true;
    });
    connect(menu->addAction(tr("Set volume...")), &QAction::triggered, this, [this] {
        askVolumeInDb(ui->gainSlider);
        // The value is read back from the slider that the question worked on, so editVolume runs
        // whatever the answer was.
        editVolume(ui->gainSlider->gain());
        refreshRequested = true;
        resizeRequested = true;
    });
    connect(menu->addAction(tr("MIDI learn...")), &QAction::triggered, this, [this] {
        if (chain
            && learnMidiInto(this, chain->midiLearnCapture, chain->midiAssignments, "Control Chain Volume",
                             volumeLearnIndex, MidiAssignment::chainScope, chain->midiLearnCapture.midiLearnId))
            setSongModified();
    });
    // The entry appears only when a control is already learned for the volume; otherwise there is
    // nothing to edit or unlearn.
    if (chain && learnsChainTarget(*chain, volumeLearnIndex))
        connect(menu->addAction(tr("Unlearn/Edit...")), &QAction::triggered, this, [this] {
            if (chain
                && editLearnedIn(this, chain->midiAssignments, volumeLearnIndex, MidiAssignment::chainScope,
                                 chain->midiLearnCapture))
                setSongModified();
        });
    return menu;
}

// Sharing depends on the state: a shared chain is offered unsharing, an unshared one sharing, and
// a persistent chain or a strip without a chain neither.
std::unique_ptr<QMenu> ChainWidget::createPluginAreaMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    connect(menu->addAction(tr("Add plugin...")), &QAction::triggered, this, [this] {
        // The audio device is checked before the chooser opens, so the user does not pick a
        // plug-in that could not be added.
        if (!audioDeviceRunsOrTell(this))
            return;
        const QString name = choosePluginFromCatalogue(pluginCatalogue, this);
        // An empty name means that nothing was chosen. The position -1 puts the new slot at the
        // end.
        if (!name.isEmpty())
            addPlugin(name, -1, true, false, false);
    });
    connect(menu->addAction(tr("Save chain...")), &QAction::triggered, this, [this] {
        // Saves under the chain's own name even if it is shared, with the file dialog and the
        // overwrite question, and without the loops.
        if (chain)
            saveChainFile(folderOfKind(chain->sharedAsTrack), false, true, false, false);
    });
    if (!persistent && chain && chain->isShared)
        connect(menu->addAction(tr("Unshare this chain")), &QAction::triggered, this, &ChainWidget::unshare);
    else if (!persistent && chain)
        connect(menu->addAction(tr("Share this chain...")), &QAction::triggered, this,
                [this] { saveAsSharedDialog(false, true, false); });
    connect(menu->addAction(tr("Change track name and color...")), &QAction::triggered, this,
            &ChainWidget::showNameAndColorDialog);
    connect(menu->addAction(tr("Delete track...")), &QAction::triggered, this, [this] {
        if (chain && mainWindow)
            mainWindow->closeChainWindow(chain, true, false);
    });
    return menu;
}

void ChainWidget::on_gainSlider_customContextMenuRequested(const QPoint&)
{
    runAtCursor(createVolumeMenu());
}

void ChainWidget::on_pluginArea_customContextMenuRequested(const QPoint&)
{
    runAtCursor(createPluginAreaMenu());
}

void ChainWidget::on_pushButtonChainNumber_clicked()
{
    showNameAndColorDialog();
}

// Clearing isShared frees the name for others, since makeUniqueSharedName and saveAsSharedDialog
// look at shared chains only. Giving the chain its unchanged name again lets setChainName act on
// the new state.
bool ChainWidget::unshare()
{
    if (!chain)
        return false;
    chain->isShared = false;
    chain->sharedAsTrack = false;
    chain->sharedName.clear();
    return setChainName(chain->Name);
}

// The dialog stays open beside the strip while the musician plays on; it deletes itself
// when closed.
void ChainWidget::showNameAndColorDialog()
{
    if (!chain)
        return;
    auto* dialog = new DialogChooseColor(this, chain->chainColor);
    dialog->setText(chain->Name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The strip is the connection's context, so the call cannot reach a strip that has gone. Name
    // and colour are read from the dialog on acceptance, while it still exists.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { applyNameAndColor(dialog->text(), dialog->colorName()); });
    dialog->show();
}

// An empty colour leaves the colour as it was.
void ChainWidget::applyNameAndColor(const QString& name, const QString& color)
{
    // Tested again although showNameAndColorDialog did so: the dialog is not modal, and the chain
    // may have changed since it opened.
    if (!chain)
        return;
    if (!color.isEmpty()) {
        chain->setColor(color);
        setSongModified();
    }
    setChainName(name);
    refreshRequested = true;
    setSongModified();
}

void ChainWidget::on_pushButtonCloseWindow_clicked()
{
    // A running audio export blocks deletion before the question is even asked.
    if (mainWindow && mainWindow->audioExportRunning())
        return;
    const QMessageBox::StandardButton answer = showModalQuestionBox(
        this, tr("Message"), tr("Are you sure you want to delete this fx chain? This can not be undone!"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // Only a clear Yes deletes the chain; another answer leaves the strip as it was.
    if (answer == QMessageBox::Yes)
        closeWindow();
}
