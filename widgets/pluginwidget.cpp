/*
 * Connects one plug-in's buttons to the plug-in itself, to the chain strip and to the MIDI and
 * sidechain dialogs. Handlers change the plug-in first, then reread its state into this slot and,
 * where the twin shows the same state, into the twin, and finally mark the song modified. Pressing
 * the name button also begins a drag through the strip, so several handlers end that drag as part
 * of their work. Moving and removing are left to the strip, which manages the slots.
 */
#include "widgets/pluginwidget.h"

#include "ui_pluginwidget.h"

#include "app/custommessagebox.h"
#include "app/modalloops.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "engine/pluginrecycling.h"
#include "engine/sharedfields.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogmidiassign.h"
#include "midi/midilearnflow.h"
#include "preferences/widgetstyles.h"
#include "widgets/chainwidget.h"
#include "widgets/dialogchoosesidechaininputs.h"

#include <QCursor>
#include <QMenu>

#include <algorithm>

namespace {

// The learned MIDI of a plug-in, in the two kinds its slot shows.
struct LearnedKinds {
    bool editorToggle = false;
    bool parameter = false;
};

LearnedKinds learnedKinds(const PluginFx& plugin)
{
    LearnedKinds kinds;
    // With the plug-in's learned MIDI switched off, neither button is highlighted even if
    // associations are stored.
    if (!plugin.midiAssignedActive)
        return kinds;
    for (const MidiAssignment& assignment : plugin.midiAssignments) {
        // Both conditions are needed: an association with event id 0 but without the plug-in scope
        // bit counts as a parameter.
        if (assignment.eventId == 0 && (assignment.scope & MidiAssignment::pluginScope))
            kinds.editorToggle = true;
        else
            kinds.parameter = true;
        if (kinds.editorToggle && kinds.parameter)
            break;
    }
    return kinds;
}

void highlightIf(QWidget* button, bool on)
{
    if (on)
        setFlashButtonStyle(button);
    else
        clearStyleSheet(button);
}

} // namespace

PluginWidget::PluginWidget(ChainWidget* chainWidget, QWidget* parent, PluginFx* plugin, PluginCatalogue* catalogue,
                           const QString& name)
    : QWidget(parent)
    , catalogue(catalogue)
    , plugin(plugin)
    , chainWidget(chainWidget)
    , ui(std::make_unique<Ui::PluginWidget>())
{
    ui->setupUi(this);
    ui->pushButtonPluginName->setText(name);
    setAttribute(Qt::WA_Hover);
    // Visibility is decided once, here; updateStateButtons changes only the button's highlight.
    ui->sideChainButton->setVisible(plugin && plugin->sidechainState == 2);
}

// The plug-in object is not deleted here, just switched off with its editor closed, so the slot
// must go while the plug-in still exists.
PluginWidget::~PluginWidget()
{
    if (plugin) {
        plugin->setActive(false);
        plugin->closeEditor();
        plugin = nullptr;
    }
}

void PluginWidget::updateStateButtons()
{
    if (!plugin)
        return;
    // The button shows bypass, the inverse of running: a plug-in that runs leaves it unchecked.
    ui->activeButton->setChecked(!pluginRuns(*plugin));
    const LearnedKinds kinds = learnedKinds(*plugin);
    highlightIf(ui->midiAssign, kinds.parameter);
    highlightIf(ui->pushButtonPluginName, kinds.editorToggle);
    highlightIf(ui->sideChainButton, !plugin->sidechainChains.empty());
    ui->pushButtonPluginName->setChecked(!plugin->module);
}

// Needs a plug-in, whose name is read unchecked; the callers test for it first. The full stop is
// added to the blacklist text alone.
void PluginWidget::warnAboutMissingModule(bool withFullStop)
{
    QString text = tr("This plugin was not found when loading song!");
    if (isBlacklistedPlugin(plugin->Name)) {
        text = tr("This plugin is black listed! Contact Cadenzio Studio if you are the developper");
        if (withFullStop)
            text += QLatin1Char('.');
    }
    showNonModalWarningBox(this, tr("Warning"), text);
}

void PluginWidget::refreshTwin()
{
    // The twin updates its own buttons and does not call back, so the two slots cannot refresh
    // each other endlessly.
    if (twin)
        twin->updateStateButtons();
}

void PluginWidget::markSongModified()
{
    if (chainWidget)
        chainWidget->setSongModified();
}

void PluginWidget::endDrag()
{
    if (chainWidget)
        chainWidget->endPluginDrag();
}

void PluginWidget::on_pushButtonPluginName_clicked()
{
    if (!plugin)
        return;
    if (!plugin->module) {
        warnAboutMissingModule(false);
        // The click has already toggled the button, so its checked state is set again explicitly:
        // checked for a placeholder, unchecked below once a module is there.
        ui->pushButtonPluginName->setChecked(true);
        return;
    }
    ui->pushButtonPluginName->setChecked(false);
    plugin->showEditor();
    // The press that led to this click began a drag, which must not outlive it.
    endDrag();
}

void PluginWidget::on_activeButton_clicked()
{
    if (!plugin)
        return;
    // The warning does not end the handler: a placeholder's switch is still flipped and the song
    // marked modified.
    if (!plugin->module)
        warnAboutMissingModule(false);
    plugin->setActive(!pluginRuns(*plugin));
    if (chainWidget) {
        endDrag();
        // The chain's last active plug-in depends on the switches, so it is worked out after
        // setActive.
        if (chainWidget->chain)
            chainWidget->chain->updateLastActivePlugin();
    }
    // The state is read back from the plug-in rather than assumed from the request, so the button
    // shows what really took effect.
    ui->activeButton->setChecked(!pluginRuns(*plugin));
    refreshTwin();
    markSongModified();
}

void PluginWidget::on_pushButtonPluginName_pressed()
{
    if (chainWidget)
        chainWidget->beginPluginDrag(this, QCursor::pos());
}

// The pressed button keeps the mouse until the release, wherever the pointer went: the
// release ends the drag where it happens, as a release over the window would.
void PluginWidget::on_pushButtonPluginName_released()
{
    // Qt sends released before clicked, so a drag still active is finished here before the click
    // handler opens the editor.
    if (chainWidget && chainWidget->mainWindow && chainWidget->mainWindow->pluginDragActive)
        chainWidget->mainWindow->finishPluginDragAtCursor();
}

// The kept dialog takes in what was learned for the plug-in elsewhere before it shows
// again; a placeholder is refused.
void PluginWidget::on_midiAssign_clicked()
{
    if (!plugin)
        return;
    if (!plugin->module) {
        warnAboutMissingModule(true);
        return;
    }
    setStyleSheet(QStringLiteral(
        "QGroupBox { color: #ffffff; background-color: #353535; border: 1px solid #454545; margin-top: 6ex; }"));
    // The dialog is created and connected once; later clicks reuse it, which keeps the connections
    // from piling up.
    if (!midiAssignDialog) {
        midiAssignDialog = new DialogMidiAssign(this, plugin);
        connect(midiAssignDialog, &DialogMidiAssign::slotButtonsOutdated, this, [this](bool bothSlots) {
            updateStateButtons();
            // The dialog says whether the twin is out of date as well; otherwise this slot alone
            // is refreshed.
            if (bothSlots)
                refreshTwin();
        });
        connect(midiAssignDialog, &DialogMidiAssign::assignmentsWritten, this, &PluginWidget::markSongModified);
    } else {
        // The associations are reread before the table is filled, so the order of these two calls
        // matters.
        midiAssignDialog->rereadAssignments();
        midiAssignDialog->fillParameterTable();
    }
    midiAssignDialog->setWindowTitle(tr("MIDI learn"));
    midiAssignDialog->show();
}

// The editor toggle is learned as the plug-in's association of event id 0.
void PluginWidget::on_pushButtonPluginName_customContextMenuRequested(const QPoint&)
{
    if (!plugin)
        return;
    QMenu menu;
    const QAction* learn = menu.addAction(tr("MIDI learn..."));
    // Here the scope bit alone decides, and the unlearn entry exists only when such an association
    // is found.
    const bool learned = std::any_of(plugin->midiAssignments.begin(), plugin->midiAssignments.end(),
                                     [](const MidiAssignment& a) { return a.scope & MidiAssignment::pluginScope; });
    const QAction* unlearn = learned ? menu.addAction(tr("Unlearn/Edit...")) : nullptr;
    const QAction* chosen = runModalMenu(menu, QCursor::pos(), {this});
    // The menu runs its own event loop, in which the plug-in pointer may have been cleared, so it
    // is tested again before use.
    if (!chosen || !plugin)
        return;
    bool changed = false;
    if (chosen == learn)
        changed = learnMidiInto(this, plugin->midiLearnCapture, plugin->midiAssignments, "Show Plugin Interface", 0,
                                MidiAssignment::pluginScope, plugin->midiLearnCapture.midiLearnId);
    else if (chosen == unlearn)
        changed =
            editLearnedIn(this, plugin->midiAssignments, 0, MidiAssignment::pluginScope, plugin->midiLearnCapture);
    if (changed)
        markSongModified();
}

// The sources are chosen among the song chains, whichever rack the plug-in's chain is in.
void PluginWidget::on_sideChainButton_clicked()
{
    if (plugin && chainWidget && chainWidget->context) {
        DialogChooseSidechainInputs dialog(this, &chainWidget->context->songChains, plugin);
        if (runModal(dialog) == QDialog::Accepted)
            markSongModified();
    }
    // Both slots are refreshed even after a cancelled dialog; only acceptance marks the song
    // modified.
    updateStateButtons();
    refreshTwin();
}

void PluginWidget::on_moveUpButton_clicked()
{
    if (chainWidget)
        chainWidget->movePluginWidgetUp(this, true);
    endDrag();
}

void PluginWidget::on_moveDownButton_clicked()
{
    if (chainWidget)
        chainWidget->movePluginWidgetDown(this, true);
    endDrag();
}

// The strip deletes this slot: nothing of it is touched after the call.
void PluginWidget::on_removePluginButton_clicked()
{
    if (!chainWidget)
        return;
    // The drag is ended before the removal, unlike in the move handlers, because endDrag needs
    // this slot's members.
    endDrag();
    chainWidget->removePluginWidget(this);
}

void PluginWidget::enterEvent(QEnterEvent* event)
{
    // Hovering shows the name and latency in the main window's status text, for example "Name: "
    // followed by the latency.
    if (plugin && chainWidget && chainWidget->mainWindow)
        chainWidget->mainWindow->setStatusText(plugin->Name + QStringLiteral(": ") + plugin->latencyText());
    QWidget::enterEvent(event);
}
