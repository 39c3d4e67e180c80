// Which chain sets the engine monitors (song chains, persistent chains or both), the
// buttons and labels that show it, and the upkeep of the links between chains. GUI
// thread; only the sidechain pointers and the chain buffers change under engineMutex.
#include "mainwindow/windowtarno2.h"

#include "engine/audioportmapping.h"
#include "engine/chainbufferrefit.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"
#include "widgets/fxconsole.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMutexLocker>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A shown message is raised above the chain strips once the event loop has placed them.
void showMessageLabel(QLabel* label, bool shown)
{
    label->setVisible(shown);
    if (shown)
        QTimer::singleShot(0, label, [label] { label->raise(); });
}

constexpr int32_t sidechainChannels = 4;

// The chains the plug-in's sidechain names give, each once; a name no chain has gives none.
std::vector<FxChain*> sidechainSourcesByName(const SongContext& context, const PluginFx& plugin)
{
    std::vector<FxChain*> sources;
    for (const QString& name : plugin.sidechainNames) {
        FxChain* source = context.findChainByName(name);
        if (source && std::find(sources.begin(), sources.end(), source) == sources.end())
            sources.push_back(source);
    }
    return sources;
}

} // namespace

// --- The monitoring sets ---

void WindowTarno2::updateMonitoringButtons()
{
    ui->persistentChainsActiveWhenLoadingSong->setChecked(persistentChainsActiveWhenLoadingSong);
    ui->persistentChainsActiveWhenSongIsEmpty->setChecked(persistentChainsActiveWhenSongIsEmpty);
    ui->persistentInputBussesAlwaysActive->setChecked(persistentInputBussesAlwaysActive);
    ui->persistentOutputBussesAlwaysActive->setChecked(persistentOutputBussesAlwaysActive);
    if (songChainsActive && persistentChainsActive)
        ui->bothChainsOn->setChecked(true);
    else if (songChainsActive)
        ui->onlySongChainsOn->setChecked(true);
    else if (persistentChainsActive)
        ui->onlyPersistentChainsOn->setChecked(true);
    updateChainsActiveLabel();
}

void WindowTarno2::readMonitoringButtons()
{
    persistentChainsActiveWhenLoadingSong = ui->persistentChainsActiveWhenLoadingSong->isChecked();
    persistentChainsActiveWhenSongIsEmpty = ui->persistentChainsActiveWhenSongIsEmpty->isChecked();
    persistentInputBussesAlwaysActive = ui->persistentInputBussesAlwaysActive->isChecked();
    persistentOutputBussesAlwaysActive = ui->persistentOutputBussesAlwaysActive->isChecked();
    songChainsActive = ui->bothChainsOn->isChecked() || ui->onlySongChainsOn->isChecked();
    persistentChainsActive = !ui->onlySongChainsOn->isChecked();
    persistentChainsUntilPlay = false;
    updateChainsActiveLabel();
}

void WindowTarno2::updateChainsActiveLabel()
{
    QString text;
    bool songMessage = true;
    bool persistentMessage = true;
    if (songChainsActive && persistentChainsActive) {
        text = tr("All chains active");
        songMessage = persistentMessage = false;
    } else if (songChainsActive) {
        text = tr("Song chains active");
        songMessage = false;
    } else if (persistentChainsActive) {
        text = tr("Pers. chains active");
        persistentMessage = false;
    }
    if (text != chainsActiveLabelText) {
        chainsActiveLabelText = text;
        ui->labelInformation->setText(text);
    }
    if (persistentChainsActiveWhenSongIsEmpty)
        persistentMessage = persistentMessage && !songChains.empty();
    songChainsInactive = songMessage;
    showMessageLabel(ui->chainEditorMessageLabel, songMessage);
    showMessageLabel(ui->persistentChainEditorMessageLabel, persistentMessage);
}

void WindowTarno2::toggleMonitorSongAndPersistentChains()
{
    const bool song = persistentChainsUntilPlay || !songChainsActive;
    setMonitoring(song, !song);
}

void WindowTarno2::on_onlySongChainsOn_clicked()
{
    readMonitoringButtons();
}

void WindowTarno2::on_onlyPersistentChainsOn_clicked()
{
    readMonitoringButtons();
}

void WindowTarno2::on_bothChainsOn_clicked()
{
    readMonitoringButtons();
}

void WindowTarno2::on_persistentChainsActiveWhenLoadingSong_clicked()
{
    readMonitoringButtons();
}

void WindowTarno2::on_persistentChainsActiveWhenSongIsEmpty_clicked()
{
    readMonitoringButtons();
}

void WindowTarno2::on_persistentInputBussesAlwaysActive_clicked()
{
    readMonitoringButtons();
}

void WindowTarno2::on_persistentOutputBussesAlwaysActive_clicked()
{
    readMonitoringButtons();
}

void WindowTarno2::on_savePersistentChainsPushButton_clicked()
{
    ui->actionSave_Persistent_chains->trigger();
}

// --- Links between chains ---

// A chain destroyed without its strip (as a test or the engine may do) takes the strip
// along, so no strip is left pointing at it.
// The chain's widgets are the GUI's alone: deleting a full strip takes milliseconds, which
// no block waits for.
void WindowTarno2::removeChainReferences(const FxChain* removed)
{
    if (removed->chainWidget)
        removed->chainWidget->forgetDeletedChain();
    EngineContext::removeChainReferences(removed);
}

// A source already linked is not linked twice: after a driver restart the earlier links
// are still in place.
// Each plug-in's sources are rebuilt from its names and swapped in whole: a driver
// restart relinks again, and a source kept from before would be summed twice or linger
// after its chain was renamed. A chain's sources and the four process channels they come
// in on are made aside and go in together, in one short hold per chain: no block meets a
// sidechain without its channels.
void WindowTarno2::relinkSidechainSources()
{
    for (FxChain* chain : songChains) {
        std::vector<std::pair<PluginFx*, std::vector<FxChain*>>> relinks;
        bool linked = false;
        for (PluginFx* plugin : chain->plugins) {
            if (!plugin->sidechainNames.empty()) {
                relinks.emplace_back(plugin, sidechainSourcesByName(*this, *plugin));
                linked = linked || !relinks.back().second.empty();
            }
        }
        if (relinks.empty())
            continue;
        ChainBufferRefit refit;
        if (linked && chainsBlockSize > 0)
            refit.add(*chain, chainsBlockSize, sidechainChannels);
        const QMutexLocker lock(&engineMutex);
        for (auto& [plugin, sources] : relinks)
            plugin->sidechainChains.swap(sources);
        refit.swapIn();
    }
}

void WindowTarno2::refreshPortNames()
{
    for (size_t i = 0; i < songInfo.metronomeOutput.size(); ++i) {
        if (songInfo.metronomeOutput[i])
            songInfo.metronomeOutputNames[i] = songInfo.metronomeOutput[i]->mappedName;
    }
    for (std::vector<FxChain*>* chains : chainLists()) {
        for (FxChain* chain : *chains) {
            for (auto [port, name] :
                 {std::pair{chain->inputPort[0], &chain->Input0}, std::pair{chain->inputPort[1], &chain->Input1},
                  std::pair{chain->outputPort[0], &chain->Output0}, std::pair{chain->outputPort[1], &chain->Output1}}) {
                if (port)
                    *name = port->mappedName;
            }
            for (ChainTap& tap : chain->taps) {
                if (tap.port)
                    tap.name = tap.port->mappedName;
            }
        }
    }
}

int WindowTarno2::getTrackIndex(const Track* track) const
{
    if (!track)
        return -1;
    const auto found = std::find_if(songChains.begin(), songChains.end(),
                                    [track](const FxChain* chain) { return chain->track == track; });
    return found == songChains.end() ? -1 : int(found - songChains.begin());
}

void WindowTarno2::showChainConsoles(bool show)
{
    for (FxChain* chain : songChains) {
        ConsoleWidget* strip = chain->chainWidget ? chain->chainWidget->consoleWidget.data() : nullptr;
        if (!strip || !strip->fxConsole)
            continue;
        strip->fxConsole->setVisible(show);
        strip->fxListVisible = show;
    }
    layoutChainRack(songChains, -1);
}
