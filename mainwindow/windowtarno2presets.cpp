// The four chain preset buttons A to D: storing the song chains' mix, recalling it by
// chain name, the button menu and labels, and "MyPresets.xml" beside the song document.
#include "mainwindow/windowtarno2.h"

#include "app/filehelpers.h"
#include "app/modalloops.h"
#include "app/textfunctions.h"
#include "app/unreadablefiles.h"
#include "app/windowstacking.h"
#include "engine/fxchain.h"
#include "engine/sharedfields.h"
#include "mainwindow/windowtarno2form.h"
#include "model/chainpresetfile.h"
#include "model/enginelocks.h"
#include "model/loopdatapaths.h"
#include "preferences/colorpalette.h"
#include "preferences/widgetstyles.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"

#include <QCursor>
#include <QDir>
#include <QInputDialog>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>

#include <tuple>

namespace {

// Stores the song chains' state in songInfo as four lists with four labels, both indexed 0 to 3,
// and keeps the buttons in step with them. Storing copies the song chains into one list; recalling
// finds a chain for each record by name, writes the state back under engineMutex and then lays the
// rack out again. Clicks, shortcuts and loadPreset work with an index, the context menu with a
// letter that is turned into one. Reading a song's file begins by emptying all four presets, so
// that nothing of the previous song stays.
const QColor presetGrey(53, 53, 53, 255);

// Null when the chain has no widget or the widget has no mixer strip, so callers test the result
// before they touch the strip.
ConsoleWidget* mixerStripOf(const FxChain* chain)
{
    return chain->chainWidget ? chain->chainWidget->consoleWidget.data() : nullptr;
}

// The counterpart of the assignments in recallPreset: a field added here has no effect until it is
// written back there.
ChainPreset presetOf(const FxChain* chain)
{
    ChainPreset record;
    record.name = chain->Name;
    record.notSolo = chain->notSolo;
    record.activeState = chain->isActive();
    record.activeStateBeforeSolo = chain->activeStateBeforeSolo;
    record.visibleInLooperView = chain->visibleInLooperView;
    if (const ConsoleWidget* strip = mixerStripOf(chain))
        record.fxConsoleVisible = strip->fxListVisible;
    record.volume = chainVolume(*chain);
    record.volumeBeforeMute = chain->VolumeBeforeMute;
    record.pan = chain->Pan;
    // The order of the pair counts: recallPreset writes the first mode to monitorModePlayRec and
    // the second to monitorModePause.
    std::tie(record.monitorModePlayRecPause, record.monitorModeStopped) = monitorModesOf(*chain);
    return record;
}

} // namespace

// --- The file ---

bool WindowTarno2::saveSongPresets(const QString& songPath)
{
    // The presets lie in a folder named like the song without its extension: "tune.xml" gives
    // "tune/MyPresets.xml".
    const QString folder = withoutExtension(songPath);
    // Without an extension the folder would have the song file's own name. Such a path, like an
    // empty one, leaves nothing to write, which counts as success.
    if (songPath.isEmpty() || folder == songPath)
        return true;
    // mkdir also returns false when the folder exists already, so its result is not used to detect
    // a failure.
    QDir().mkdir(inDataFolder(folder));
    const QString file = folder + QStringLiteral("/MyPresets.xml");
    // A file kept as it was (it could not be read) is no failure.
    return writeSongPresetsFile(file, songInfo.presetListNames, songInfo.presetLists) || isKeptUnreadableFile(file);
}

void WindowTarno2::readSongPresets(const QString& songPath)
{
    // Done before the path is tested, so that a song without a usable path also ends up with four
    // empty presets.
    resetPresetButtons();
    const QString folder = withoutExtension(songPath);
    if (songPath.isEmpty() || folder == songPath)
        return;
    // Whatever the reader leaves untouched keeps the letter and the empty list that the reset has
    // just put there.
    readSongPresetsFile(folder + QStringLiteral("/MyPresets.xml"), songInfo.presetListNames, songInfo.presetLists);
    for (int index = 0; index < presetButtonCount; ++index) {
        showPresetButtonLabel(index);
        // A flat button stands for an empty preset. The colour stays grey from the reset, since
        // loading a song selects no preset.
        if (QPushButton* button = presetButton(index))
            button->setFlat(songInfo.presetLists[size_t(index)].empty());
    }
}

// --- Recalling and storing ---

void WindowTarno2::recallPreset(ChainPresetList& presetList)
{
    bool activityChanged = false;
    for (const ChainPreset& record : presetList) {
        FxChain* chain = nullptr;
        {
            // Taken anew for each record, so that the engine can run between two chains, while no
            // block sees a chain half recalled. Leaving the scope releases it, also through the
            // continue.
            const QMutexLocker locker(&engineMutex);
            chain = findChainByName(record.name);
            // A chain renamed or removed since the preset was stored is skipped silently. If two
            // records carry the same name, both go to the one chain the look-up returns, and the
            // later record wins.
            if (!chain)
                continue;
            // Compared before setActive overwrites the old state. The |= keeps a change found
            // earlier: false, true, false over three chains still leads to the wait.
            activityChanged |= chain->isActive() != record.activeState;
            // No wait here: the engine cannot run a block while this thread holds the lock.
            chain->setActive(record.activeState, false);
            chain->activeStateBeforeSolo = record.activeStateBeforeSolo;
            chain->notSolo = record.notSolo;
            chain->visibleInLooperView = record.visibleInLooperView;
            // Sets the flag alone; the layout after the loop makes room for the plug-in list or
            // takes it away.
            if (ConsoleWidget* strip = mixerStripOf(chain))
                strip->fxListVisible = record.fxConsoleVisible;
            chain->Volume = record.volume;
            chain->VolumeBeforeMute = record.volumeBeforeMute;
            chain->setPan(record.pan);
            chain->monitorModePlayRec = record.monitorModePlayRecPause;
            chain->monitorModePause = record.monitorModeStopped;
        }
    }
    // One wait for all the chains' changes, with the lock released.
    if (activityChanged)
        FxChain::waitForEngineBlock(&songInfo);
    requestViewRepaint();
    // -1 keeps the stored number of rows, as only a value of 1 or more replaces it.
    layoutChainRack(songChains, -1);
}

// Null for an index outside 0 to 3, which lets handlePresetAction pass on the index of an unknown
// name. The order of the buttons must agree with presetLetter.
QPushButton* WindowTarno2::presetButton(int index) const
{
    QPushButton* const buttons[presetButtonCount] = {ui->pushButtonPresetA, ui->pushButtonPresetB,
                                                     ui->pushButtonPresetC, ui->pushButtonPresetD};
    return index >= 0 && index < presetButtonCount ? buttons[index] : nullptr;
}

// The label is read after the button test, so an index out of range reaches no array.
void WindowTarno2::showPresetButtonLabel(int index)
{
    if (QPushButton* button = presetButton(index))
        setButtonTextWrapped(button, songInfo.presetListNames[size_t(index)]);
}

// An index that matches no button, such as the -1 from showPresetMenu, turns all four grey.
void WindowTarno2::markSelectedPresetButton(int index)
{
    for (int other = 0; other < presetButtonCount; ++other) {
        if (QPushButton* button = presetButton(other))
            setButtonColor(button, other == index ? colorPalette.color(QStringLiteral("Selected Preset")) : presetGrey);
    }
}

// The index goes into the array unchecked and must be 0 to 3; the callers here pass constants or a
// loop index.
void WindowTarno2::recallPresetButton(int index)
{
    ChainPresetList& list = songInfo.presetLists[size_t(index)];
    recallPreset(list);
    // An empty preset changes no chain, so the mark stays on the button that had it.
    if (!list.empty())
        markSelectedPresetButton(index);
}

void WindowTarno2::storePresetButton(int index)
{
    handlePresetAction(presetLetter(index), QStringLiteral("Save"));
    // Saving colours its own button alone; this call also turns the other three grey.
    markSelectedPresetButton(index);
}

// Leaves the song's modified flag alone, unlike the Delete action, which is an edit by the user.
void WindowTarno2::resetPresetButtons()
{
    for (int index = 0; index < presetButtonCount; ++index) {
        songInfo.presetLists[size_t(index)].clear();
        songInfo.presetListNames[size_t(index)] = presetLetter(index);
        showPresetButtonLabel(index);
        if (QPushButton* button = presetButton(index)) {
            button->setFlat(true);
            setButtonColor(button, presetGrey);
        }
    }
}

// The action is matched by its exact text, and an unknown one has no effect. Save and Delete both
// leave the label as it is, so a renamed button keeps its text when it is stored again.
void WindowTarno2::handlePresetAction(const QString& presetName, const QString& action)
{
    const int index = presetIndexOf(presetName);
    QPushButton* button = presetButton(index);
    // Has to come before the array access below, as an unknown name gives no valid index.
    if (!button)
        return;
    ChainPresetList& list = songInfo.presetLists[size_t(index)];
    // The presets and their labels are stored with the song.
    if (action == QLatin1String("Save")) {
        songInfo.setModified(true);
        button->setFlat(false);
        setButtonColor(button, colorPalette.color(QStringLiteral("Selected Preset")));
        // Emptied first, so that storing replaces the old records instead of adding to them.
        list.clear();
        for (const FxChain* chain : songChains)
            list.push_back(presetOf(chain));
    } else if (action == QLatin1String("SetLabel")) {
        bool accepted = false;
        // This call and restoreAlwaysOnTop bracket the dialog; a return between them would leave
        // the suspension in force.
        suspendAlwaysOnTop();
        const QString label = QInputDialog::getText(this, QStringLiteral("Change Button Label"),
                                                    QStringLiteral("Enter new button label:"), QLineEdit::Normal,
                                                    songInfo.presetListNames[size_t(index)], &accepted);
        restoreAlwaysOnTop();
        // Cancelling and an empty text both keep the old label, so the button never goes blank
        // here.
        if (accepted && !label.isEmpty()) {
            songInfo.presetListNames[size_t(index)] = label;
            songInfo.setModified(true);
            showPresetButtonLabel(index);
        }
    } else if (action == QLatin1String("Delete")) {
        songInfo.setModified(true);
        button->setFlat(true);
        setButtonColor(button, presetGrey);
        list.clear();
    }
}

// The point is ignored, as the signal gives it relative to the button while a menu opens at a
// screen position.
void WindowTarno2::showPresetMenu(const QString& presetName, const QPoint&)
{
    const int index = presetIndexOf(presetName);
    if (index < 0)
        return;
    QMenu menu(this);
    QAction* save = menu.addAction(QStringLiteral("Save Preset %1").arg(presetName));
    QAction* label = menu.addAction(QStringLiteral("Set label for button %1...").arg(presetName));
    QAction* remove = menu.addAction(QStringLiteral("Delete Preset %1").arg(presetName));
    QAction* chosen = runModalMenu(menu, QCursor::pos());
    if (chosen == save) {
        markSelectedPresetButton(-1);
        handlePresetAction(presetName, QStringLiteral("Save"));
    } else if (chosen == label) {
        handlePresetAction(presetName, QStringLiteral("SetLabel"));
    } else if (chosen == remove) {
        handlePresetAction(presetName, QStringLiteral("Delete"));
        // Delete keeps the label, so the letter is put back here. After B, labelled "Verse", is
        // deleted, it reads B again.
        songInfo.presetListNames[size_t(index)] = presetName;
        showPresetButtonLabel(index);
    }
}

// --- The buttons and commands ---

void WindowTarno2::on_pushButtonPresetA_clicked()
{
    recallPresetButton(0);
}

void WindowTarno2::on_pushButtonPresetB_clicked()
{
    recallPresetButton(1);
}

void WindowTarno2::on_pushButtonPresetC_clicked()
{
    recallPresetButton(2);
}

void WindowTarno2::on_pushButtonPresetD_clicked()
{
    recallPresetButton(3);
}

void WindowTarno2::on_pushButtonPresetA_customContextMenuRequested(const QPoint& pos)
{
    showPresetMenu(QStringLiteral("A"), pos);
}

void WindowTarno2::on_pushButtonPresetB_customContextMenuRequested(const QPoint& pos)
{
    showPresetMenu(QStringLiteral("B"), pos);
}

void WindowTarno2::on_pushButtonPresetC_customContextMenuRequested(const QPoint& pos)
{
    showPresetMenu(QStringLiteral("C"), pos);
}

void WindowTarno2::on_pushButtonPresetD_customContextMenuRequested(const QPoint& pos)
{
    showPresetMenu(QStringLiteral("D"), pos);
}

// Replaces what the button held at once, without a question.
void WindowTarno2::onShortcutStorePresetA()
{
    storePresetButton(0);
}

void WindowTarno2::onShortcutStorePresetB()
{
    storePresetButton(1);
}

void WindowTarno2::onShortcutStorePresetC()
{
    storePresetButton(2);
}

void WindowTarno2::onShortcutStorePresetD()
{
    storePresetButton(3);
}

// The command loadPreset: a preset by its letter or its name, A before B, C and D.
void WindowTarno2::loadPreset(const QString& name)
{
    for (int index = 0; index < presetButtonCount; ++index) {
        // Letter and label are tested together for each button: if A is labelled "C", loading "C"
        // recalls A and never reaches the third button. An unknown name changes nothing.
        if (name == presetLetter(index) || name == songInfo.presetListNames[size_t(index)]) {
            recallPresetButton(index);
            return;
        }
    }
}
