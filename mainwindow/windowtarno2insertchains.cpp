// The main window's part in inserting chains from another song.

#include "mainwindow/windowtarno2.h"

#include "engine/songdocument.h"
#include "model/enginelocks.h"
#include "widgets/dialoginsertchainfromsong.h"

#include <QMutexLocker>

// The chain is read before this method takes the engine mutex, so its lock covers just the port
// rebinding. The strips follow after the release, for the whole list and not only the new chain.
FxChain* WindowTarno2::openChainInfo(const XmlNode* element, std::vector<FxChain*>& list,
                                     const ChainElementOptions& how)
{
    FxChain* chain = readChainElement(*this, &pluginCatalogue, element, list, how);
    {
        const QMutexLocker locker(&engineMutex);
        rebindAudioPorts(false);
    }
    attachMissingStrips(list);
    return chain;
}

void WindowTarno2::showInsertChainFromSongDialog(const QString& songName)
{
    auto* dialog = new DialogInsertChainFromSong(this, dataFolder + QStringLiteral("/Songs"), QDir(dataFolder));
    // show() returns at once and the dialog outlives this method, so it has to delete itself on
    // closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!songName.isEmpty())
        dialog->selectSong(songName);
    dialog->show();
}

void WindowTarno2::on_actionLoad_chain_from_a_song_triggered()
{
    showChainMenu(QStringLiteral("Load chain(s) from song..."), false);
}
