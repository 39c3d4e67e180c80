// The window's chain management: adding, finding and duplicating chains, solo, the
// monitoring modes that decide which rack is live, and clearing or loading the
// persistent rack. Every chain of a rack has its strip (ChainWidget), which owns it.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/learnedlists.h"
#include "model/loop.h"
#include "model/loopmemory.h"
#include "model/track.h"
#include "onboarding/dialogwelcome.h"
#include "widgets/chainwidget.h"
#include "widgets/pluginwidget.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMutexLocker>

#include <algorithm>
#include <unordered_map>

namespace {

constexpr int persistentTab = 2;

// The copied play loops play the copied record loops of their names.
void linkCopiedPlayLoops(const std::vector<Loop*>& copies)
{
    for (Loop* loop : copies) {
        if (!loop->isPlayLoop())
            continue;
        const auto record = std::find_if(copies.begin(), copies.end(), [loop](const Loop* other) {
            return other->isRecordLoop() && other->loopName == loop->loopName;
        });
        if (record != copies.end())
            loop->setRecordLink(*record);
    }
}

} // namespace

// ---- Creating and finding ----

FxChain* WindowTarno2::addChain(const QString& name)
{
    return addChainToRack(songChains, name);
}

FxChain* WindowTarno2::addChainToRack(std::vector<FxChain*>& rack, const QString& name)
{
    if (asioDriverState.sampleRate <= 0.0) {
        showNoDriverMessage();
        return nullptr;
    }
    ChainWidget* strip = addChainStrip(rack, name);
    if (!strip)
        return nullptr;
    layoutChainRack(rack, -1);
    return strip->chain;
}

// The welcome page stays on top of the window, over the looper view that shows the hint:
// while it is open, the hint waits for it to close.
void WindowTarno2::addFirstChainWithHint()
{
    addChain(QStringLiteral("New"));
    songInfo.setModified(false);
    const auto showHint = [this] {
        showTemporaryMessage(QStringLiteral("Right-click a track name or click on its I/O button in the mixer to "
                                            "configure inputs/outputs."),
                             6000, 0.75f, 1.0f);
    };
    if (welcomeDialog && welcomeDialog->isVisible())
        connect(welcomeDialog, &QDialog::finished, this, showHint, Qt::SingleShotConnection);
    else
        showHint();
}

QString WindowTarno2::addPlugin(const QString& chainText, const QString& pluginName, bool flag)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain)
        return QString();
    PluginFx* plugin = nullptr;
    if (chain->chainWidget) {
        const PluginWidget* slot = chain->chainWidget->addPlugin(pluginName, -1, true, false, flag);
        plugin = slot ? slot->plugin : nullptr;
    } else {
        const QMutexLocker locker(&engineMutex);
        plugin = chain->addPlugin(pluginName, flag, true);
    }
    {
        const QMutexLocker locker(&engineMutex);
        chain->updateInstrumentFlag();
        chain->updateLastActivePlugin();
    }
    return plugin ? plugin->ID : QString();
}

Track* WindowTarno2::getTrackOfChain(const QString& text) const
{
    const FxChain* chain = findChainByName(text);
    return chain ? chain->track : nullptr;
}

Track* WindowTarno2::getTrackAtIndex(int index) const
{
    if (index < 0 || index >= int(songChains.size()))
        return nullptr;
    return songChains[size_t(index)]->track;
}

// A shared track always joins the song. Inserting chains from another song is the
// insertion dialog's.
void WindowTarno2::showChainMenu(const QString& action, bool persistent)
{
    if (asioDriverState.sampleRate <= 0.0) {
        showNoDriverMessage();
        return;
    }
    std::vector<FxChain*>& rack = persistent ? persistentChains : songChains;
    if (!persistent)
        songChainsActive = true;
    if (action == QLatin1String("Add new chain"))
        addChainToRack(rack, QStringLiteral("New"));
    else if (action == QLatin1String("Load chain(s) from song..."))
        showInsertChainFromSongDialog(QString());
    else if (action == QLatin1String("Load chain from file..."))
        loadChainIntoNewStrip(rack, false, false);
    else if (action == QLatin1String("Load shared chain from file..."))
        loadChainIntoNewStrip(rack, true, false);
    else if (action == QLatin1String("Load a shared track..."))
        loadChainIntoNewStrip(songChains, true, true);
    layoutChainRack(rack, -1);
    resolveNamedChainSends(rack);
}

void WindowTarno2::loadChainIntoNewStrip(std::vector<FxChain*>& rack, bool shared, bool asTrack)
{
    loadIntoNewStrip(rack, [shared, asTrack](ChainWidget* strip) { return strip->loadChainDialog(shared, asTrack); });
}

// The loaded chain's play loops find their record loops again by name.
bool WindowTarno2::loadIntoNewStrip(std::vector<FxChain*>& rack, const std::function<bool(ChainWidget*)>& load)
{
    ChainWidget* strip = addChainStrip(rack, QStringLiteral("New"));
    if (!strip)
        return false;
    if (!load(strip)) {
        delete strip;
        return false;
    }
    {
        const QMutexLocker locker(&engineMutex);
        relinkPlayLoopsOfChain(strip->chain, false, false);
    }
    strip->refreshRequested = true;
    strip->resizeRequested = true;
    return true;
}

void WindowTarno2::on_actionAdd_a_new_track_chain_triggered()
{
    showChainMenu(QStringLiteral("Add new chain"), false);
}

void WindowTarno2::on_actionLoad_a_chain_triggered()
{
    showChainMenu(QStringLiteral("Load chain from file..."), false);
}

// ---- Sends, solo ----

// Unlike a document's links, a name no chain of the rack has yet stays named: the chain
// it names may still be added. Only this thread renames chains and changes their sends:
// the names are resolved and the new send and input lists built aside (as setOutputToChain
// would change them), the lists exchanged in one short hold and the old ones freed after
// it; each track's continuity is brought up to date in a hold of its own.
void WindowTarno2::resolveNamedChainSends(std::vector<FxChain*>& rack)
{
    std::unordered_map<FxChain*, std::vector<ChainSend>> sends;
    std::unordered_map<FxChain*, std::vector<FxChain*>> inputs;
    for (FxChain* chain : rack) {
        std::erase_if(chain->namedSends, [&](const ChainSendByName& named) {
            const auto target =
                std::find_if(rack.begin(), rack.end(), [&](const FxChain* other) { return other->Name == named.name; });
            if (target == rack.end())
                return false;
            std::vector<ChainSend>& list = sends.try_emplace(chain, chain->sends).first->second;
            const auto found = std::find_if(
                list.begin(), list.end(), [&](const ChainSend& send) { return send.target->Name == (*target)->Name; });
            if (found != list.end()) {
                found->gain = named.gain;
                return true;
            }
            list.push_back({*target, named.gain});
            std::vector<FxChain*>& senders = inputs.try_emplace(*target, (*target)->inputChains).first->second;
            if (std::find(senders.begin(), senders.end(), chain) == senders.end())
                senders.push_back(chain);
            return true;
        });
    }
    {
        const QMutexLocker locker(&engineMutex);
        for (auto& [chain, list] : sends)
            chain->sends.swap(list);
        for (auto& [chain, list] : inputs)
            chain->inputChains.swap(list);
    }
    for (FxChain* chain : rack) {
        if (!chain->track)
            continue;
        const QMutexLocker locker(&engineMutex);
        chain->track->updateContinuity();
    }
}

// ---- Duplicating ----

FxChain* WindowTarno2::duplicateTrack(FxChain* source)
{
    if (!source)
        return nullptr;
    if (const QString refusal = songMemoryRefusal(songInfo.tempo, {.duplicated = source->track}); !refusal.isEmpty()) {
        logMessage(QStringLiteral("The track \"%1\" was not duplicated: %2").arg(source->Name, refusal), true);
        return nullptr;
    }
    FxChain* copy = addChain(source->Name);
    if (!copy)
        return nullptr;
    copyChainSettings(*source, *copy);
    copyChainPlugins(*source, *copy);
    copyChainLoops(*source, *copy);
    {
        const QMutexLocker locker(&engineMutex);
        moveChainToIndex(songChains, copy, source->listIndex() + 1, false);
    }
    copy->setActive(source->isActive(), true);
    layoutChainRack(songChains, -1);
    copy->track->resetNoteRange();
    songInfo.setModified(true);
    return copy;
}

void WindowTarno2::copyChainSettings(const FxChain& source, FxChain& copy)
{
    // The learned list is copied in a hold of its own and swapped in: a long list copied,
    // or the copy's old one freed, would hold the block up (declared before the locker,
    // the old list is freed after the hold).
    auto learned = copyOfLearnedList(source.midiAssignments);
    const QMutexLocker locker(&engineMutex);
    copy.numInputs = source.numInputs;
    copy.numOutputs = source.numOutputs;
    copy.midiAssignedActive = source.midiAssignedActive;
    copy.minMidiNumber = source.minMidiNumber;
    copy.maxMidiNumber = source.maxMidiNumber;
    copy.midiTranspose = source.midiTranspose;
    copy.notSolo = source.notSolo;
    copy.setColor(source.chainColor);
    copy.chainType = source.chainType;
    copy.Volume = source.Volume;
    copy.volumeSmoothed = source.volumeSmoothed;
    copy.monitorModePlayRec = source.monitorModePlayRec;
    copy.monitorModePause = source.monitorModePause;
    copy.visibleInLooperView = source.visibleInLooperView;
    copy.isShared = source.isShared;
    copy.sharedAsTrack = source.sharedAsTrack;
    copy.sharedName = source.sharedName;
    for (const ChainSend& send : source.sends)
        copy.setOutputToChain(send.target, send.gain);
    copy.namedSends = source.namedSends;
    copy.midiDevicesIn = source.midiDevicesIn;
    copy.midiDevicesOut = source.midiDevicesOut;
    copy.midiAssignments.swap(learned);
    copy.taps = source.taps;
    copy.Input0 = source.Input0;
    copy.Input1 = source.Input1;
    copy.Output0 = source.Output0;
    copy.Output1 = source.Output1;
    for (size_t side = 0; side < 2; ++side) {
        copy.inputPort[side] = source.inputPort[side];
        copy.outputPort[side] = source.outputPort[side];
    }
    Track& track = *copy.track;
    const Track& from = *source.track;
    track.quantizeText = from.quantizeText;
    track.quantizeNoteOn = from.quantizeNoteOn;
    track.quantizeNoteOff = from.quantizeNoteOff;
    track.quantizeStrength = from.quantizeStrength;
    track.humanizeRange = from.humanizeRange;
    track.humanizeBias = from.humanizeBias;
    track.humanizeVelocity = from.humanizeVelocity;
}

// The copies go through the strip, which gives each its slots.
void WindowTarno2::copyChainPlugins(const FxChain& source, FxChain& copy)
{
    for (PluginFx* plugin : source.plugins)
        addPluginLike(*copy.chainWidget, *plugin, -1, true);
    const QMutexLocker locker(&engineMutex);
    copy.updateInstrumentFlag();
    copy.updateLastActivePlugin();
}

// Each copy gets a new id and an undo record, and its play loops play the copied record
// loops, not the source's. The copies (audio, notes, curves) are made in loops the block
// does not see yet; each then joins the track in a short hold of its own.
void WindowTarno2::copyChainLoops(const FxChain& source, FxChain& copy)
{
    Track* track = copy.track;
    std::vector<Loop*> copies;
    for (const Loop* loop : source.track->loops) {
        Loop* aside = loop->isAutomationLoop() ? new AutomationLoop(&songInfo, track) : new Loop(&songInfo, track);
        // The copy keeps a play loop's name (the one it plays) as it is.
        aside->loopType = loop->loopType;
        aside->loopName = loop->loopName;
        aside->copyFrom(loop, {.lock = true});
        aside->loopID = QString::fromStdString(makeUniqueId());
        copies.push_back(aside);
    }
    linkCopiedPlayLoops(copies);
    for (Loop* loop : copies)
        track->insertLoop(loop, {.lockEngine = true});
    {
        const QMutexLocker locker(&engineMutex);
        track->updateContinuity();
    }
    for (Loop* loop : copies)
        songInfo.undoList.pushLoopAction(0, loop, QString(), -1.0);
}

// ---- Monitoring ----

void WindowTarno2::setMonitoring(bool songChainsOn, bool persistentChainsOn)
{
    {
        const QMutexLocker locker(&engineMutex);
        songChainsActive = songChainsOn;
        persistentChainsActive = persistentChainsOn;
        persistentChainsUntilPlay = false;
    }
    updateMonitoringButtons();
}

void WindowTarno2::monitorSongChainsOnly()
{
    setMonitoring(true, false);
}

void WindowTarno2::monitorPersistentChainsOnly()
{
    setMonitoring(false, true);
}

void WindowTarno2::monitorBothSongAndPersistentChains()
{
    setMonitoring(true, true);
}

// ---- The persistent rack ----

void WindowTarno2::on_actionPersistentl_chain_editor_triggered()
{
    const bool visible = !ui->tabWidgetMain->isTabVisible(persistentTab);
    ui->tabWidgetMain->setTabVisible(persistentTab, visible);
    ui->actionPersistentl_chain_editor->setChecked(visible);
    if (visible)
        ui->tabWidgetMain->setCurrentIndex(persistentTab);
}

void WindowTarno2::clearPersistentChains()
{
    deleteRackChains(persistentChains);
    layoutChainRack(persistentChains, -1);
}

void WindowTarno2::on_clearPersistentChainsPushButton_clicked()
{
    const QMessageBox::StandardButton answer = showModalQuestionBox(
        this, QStringLiteral("Message"),
        QStringLiteral("Are you sure you want to clear all persistent chains? This can not be undone!"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return;
    clearPersistentChains();
    monitorSongChainsOnly();
}

void WindowTarno2::on_actionLoad_Persistent_chains_triggered()
{
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("PersistentChains"));
    QDir().mkpath(folder);
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Load Persistent chains"), folder,
                                                      QStringLiteral("Persistent chain Files (*.xml)"));
    if (file.isEmpty())
        return;
    clearPersistentChains();
    openPersistentChains(file);
    ui->labelInformation->setText(QStringLiteral("Pers. chains loaded"));
}

void WindowTarno2::on_loadPersistentChainsPushButton_clicked()
{
    on_actionLoad_Persistent_chains_triggered();
}
