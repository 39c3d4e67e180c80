// The script commands that load, save, share and unshare chain files through the strips
// of the song chains. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "engine/fxchain.h"
#include "widgets/chainwidget.h"

namespace {

constexpr const char* loopDataFolder = "Records";

// Script commands name song chains only; a chain without a strip cannot be written.
ChainWidget* stripOfChainText(const WindowTarno2& window, const QString& chainText, const char* command)
{
    const FxChain* chain = window.findChainByName(chainText);
    // A missing chain and a chain without a strip end in the same logged error, and the callers
    // turn the null into false.
    if (chain && chain->chainWidget)
        return chain->chainWidget;
    logMessage(QStringLiteral("ERROR! %1: no chain named \"%2\"").arg(QLatin1String(command), chainText), true);
    return nullptr;
}

} // namespace

// The file is read into a fresh strip, which loadIntoNewStrip deletes again if loading fails. The
// layout runs in both cases, so the rack also settles after a failed load.
bool WindowTarno2::loadChain(const QString& path, bool shared, bool sharedTrack)
{
    const bool loaded = loadIntoNewStrip(songChains, [&](ChainWidget* strip) {
        return strip->loadChainFile(path, QLatin1String(loopDataFolder), shared, sharedTrack);
    });
    layoutChainRack(songChains, -1);
    // Must follow the load, which can bring in named sends and a chain name that other chains'
    // sends are waiting for.
    resolveNamedChainSends(songChains);
    return loaded;
}

bool WindowTarno2::loadTrack(const QString& path, bool shared)
{
    return loadChain(path, shared, shared);
}

// Any number other than 0 turns the option on. A null strip ends the expression at false, its
// error already logged.
bool WindowTarno2::saveChain(const QString& chainText, double number)
{
    ChainWidget* strip = stripOfChainText(*this, chainText, "saveChain");
    return strip
           && strip->saveChainFile(ChainWidget::folderOfKind(false), strip->chain->isShared, false, number != 0.0,
                                   false);
}

// Differs from saveChain in two arguments that must change together: the folder kind and the final
// flag are both true for a track.
bool WindowTarno2::saveTrack(const QString& chainText, double number)
{
    ChainWidget* strip = stripOfChainText(*this, chainText, "saveTrack");
    return strip
           && strip->saveChainFile(ChainWidget::folderOfKind(true), strip->chain->isShared, false, number != 0.0, true);
}

bool WindowTarno2::shareChain(const QString& chainText, double number)
{
    ChainWidget* strip = stripOfChainText(*this, chainText, "shareChain");
    return strip && strip->saveAsSharedDialog(number != 0.0, false, false);
}

// Only the last argument separates this from shareChain: true shares the strip as a track.
bool WindowTarno2::shareTrack(const QString& chainText, double number)
{
    ChainWidget* strip = stripOfChainText(*this, chainText, "shareTrack");
    return strip && strip->saveAsSharedDialog(number != 0.0, false, true);
}

bool WindowTarno2::unshareChain(const QString& chainText)
{
    ChainWidget* strip = stripOfChainText(*this, chainText, "unshareChain");
    return strip && strip->unshare();
}
