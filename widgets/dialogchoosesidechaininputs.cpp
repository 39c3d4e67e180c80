#include "widgets/dialogchoosesidechaininputs.h"

#include "app/channelselectiongrid.h"
#include "engine/chainbufferrefit.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "engine/sidechainchannels.h"
#include "model/enginelocks.h"

#include "ui_dialogchoosesidechaininputs.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

bool canFeedSidechain(const FxChain* chain)
{
    return chain->chainType == FxChain::Kind::standardChain || chain->chainType == FxChain::Kind::outputToOtherChain;
}

} // namespace

DialogChooseSidechainInputs::DialogChooseSidechainInputs(QWidget* parent)
    : MyQDialog(parent)
{
    setUpForm();
}

DialogChooseSidechainInputs::DialogChooseSidechainInputs(QWidget* parent, const std::vector<FxChain*>* songChains,
                                                         PluginFx* plugin)
    : MyQDialog(parent)
{
    if (!plugin || !plugin->chain || !songChains)
        return;
    this->plugin = plugin;
    setUpForm();
    QList<ChannelSelectionEntry> entries;
    for (const FxChain* chain : *songChains) {
        if (chain == plugin->chain || !canFeedSidechain(chain))
            continue;
        ChannelSelectionEntry entry;
        entry.channelId = 0;
        entry.name = chain->Name;
        const auto& sources = plugin->sidechainChains;
        entry.checkState =
            std::find(sources.begin(), sources.end(), chain) != sources.end() ? Qt::Checked : Qt::Unchecked;
        entries.append(entry);
    }
    buildChannelSelectionGrid(true, ui->sidechainListWidget, entries, tr("Select chain as sidechain Inputs"), false,
                              false);
}

DialogChooseSidechainInputs::~DialogChooseSidechainInputs() = default;

void DialogChooseSidechainInputs::setUpForm()
{
    ui = std::make_unique<Ui::DialogChooseSidechainInputs>();
    ui->setupUi(this);
    setAlwaysOnTop(true);
}

// The names go along with the chains: a driver restart links the sources again from them,
// and the song stores them.
void DialogChooseSidechainInputs::on_buttonBox_accepted()
{
    if (!plugin || !plugin->chain || !plugin->chain->context)
        return;
    FxChain* own = plugin->chain;
    EngineContext* context = own->context;
    QList<ChannelSelectionEntry> rows;
    readChannelSelectionGrid(ui->sidechainListWidget, rows, false, false);
    std::vector<FxChain*> sources;
    std::vector<QString> names;
    for (const ChannelSelectionEntry& row : rows) {
        if (row.checkState != Qt::Checked)
            continue;
        FxChain* source = context->findChainByName(row.name);
        if (source && source != own && std::find(sources.begin(), sources.end(), source) == sources.end()) {
            sources.push_back(source);
            names.push_back(source->Name);
        }
    }
    // Another plug-in of the chain may still take a sidechain: the chain keeps four
    // channels as long as one does. Buffers of the new count are made aside (at long
    // blocks that takes milliseconds) and go in with the sources, in one short hold; the
    // old ones and the old sources are freed after it.
    const int32_t wanted = inputChannelsForSidechains(*own, *plugin, sources);
    const int32_t blockSize = context->chainsBlockSize;
    ChainBufferRefit refit;
    if (own->processBuffers.numChannels != wanted && blockSize > 0)
        refit.add(*own, blockSize, wanted);
    const QMutexLocker locker(&engineMutex);
    plugin->sidechainChains.swap(sources);
    plugin->sidechainNames.swap(names);
    refit.swapIn();
}
