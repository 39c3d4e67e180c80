// The chain strip's chain files: saving a chain alone, sharing it between songs through
// a file in "./FxChains" (or with its loops in "./Tracks"), loading a chain file or a
// chain element into the strip's chain.
#include "widgets/chainwidget.h"

#include "app/custommessagebox.h"
#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "engine/chainfile.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/loopdatapaths.h"
#include "model/track.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace {

// The shared name of a file: its path inside the folder, without extension. Empty for a
// file outside the folder or in a folder below it: a shared name names a file directly in
// the folder, so that no name can lead a later save elsewhere.
QString sharedNameOfFile(const QString& path, const QString& folder)
{
    // Both paths are cleaned first, so "." and ".." parts are resolved before the comparison. For
    // the folder "FxChains", "FxChains/Lead.xml" gives "Lead", while "FxChains/old/Lead.xml" gives
    // "old/Lead", which is no plain file name and so ends as an empty result.
    const QDir base(QDir::cleanPath(inDataFolder(folder)));
    const QString file = QDir::cleanPath(inDataFolder(path));
    const QString relative = withoutExtension(base.relativeFilePath(file));
    return isPlainFileName(relative) ? relative : QString();
}

// Looser than sharedNameOfFile: a file in a folder below counts as inside too. A relative path
// starting with ".." climbs out, and one that stays absolute shares no root with the folder, as
// with two drives on Windows. The test is on the text, so a file whose own name starts with two
// dots is refused as well.
bool liesInFolder(const QString& path, const QString& folder)
{
    const QString relative =
        QDir(QDir::cleanPath(inDataFolder(folder))).relativeFilePath(QDir::cleanPath(inDataFolder(path)));
    return !relative.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(relative);
}

bool userAgrees(QWidget* parent, const QString& title, const QString& text)
{
    return WindowTarno2::songQuestion(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// A chain saved alone keeps its loops' data where the song has them; only a chain shared
// as a track has its data beside its file.
bool writeChainKeepingLoopData(const QString& path, FxChain& chain, bool withLoops)
{
    // On a first save the folder may not exist yet, so it is made before the file is written into
    // it.
    QDir().mkpath(QFileInfo(inDataFolder(path)).path());
    // The path is noted before writing and put back afterwards, whether writing succeeded or not,
    // so what writeChainFile sets there lasts only for a chain shared as a track.
    const QString keptDocument = chain.track ? chain.track->documentPath : QString();
    const bool written = writeChainFile(path, chain, withLoops);
    if (chain.track && !chain.sharedAsTrack)
        chain.track->documentPath = keptDocument;
    return written;
}

} // namespace

QString ChainWidget::folderOfKind(bool asTrack)
{
    return inDataFolder(asTrack ? QStringLiteral("Tracks") : QStringLiteral("FxChains"));
}

// False means no chain, a refused name, a cancelled dialog or a declined overwrite; otherwise the
// result of the writing is returned. The overwrite test comes last because the dialog may have
// replaced the path.
bool ChainWidget::saveChainFile(const QString& folder, bool useSharedName, bool askUser, bool skipOverwriteCheck,
                                bool withLoops)
{
    if (!chain)
        return false;
    // Asking for the shared name is not enough: a chain that is not shared falls back to its own
    // name.
    const QString& name = useSharedName && chain->isShared ? chain->sharedName : chain->Name;
    QString path = folder + QLatin1Char('/') + name + QStringLiteral(".xml");
    // Without a file dialog the name alone makes the path: a chain renamed "../x" by a
    // script or a song file must not write outside the folder.
    if (!askUser && !liesInFolder(path, folder)) {
        logMessage(QStringLiteral("Chain \"%1\" is not saved: its name leads out of the folder %2").arg(name, folder),
                   true);
        return false;
    }
    if (askUser) {
        path = WindowTarno2::saveFileChooser(this, tr("Save chain"), path, tr("Project Files (*.xml)"));
        if (path.isEmpty())
            return false;
    }
    // The path goes through inDataFolder here as it does in writeChainKeepingLoopData, so the test
    // looks at the same file that would be written.
    if (!skipOverwriteCheck && QFileInfo::exists(inDataFolder(path))
        && !userAgrees(this, tr("ATTENTION: Risk of overwriting a Shared Chain!"),
                       tr("A saved chain file with the same name already exists. If this chain is used as a shared "
                          "chain in other songs, the new chain will be used in those songs as well. Are you sure you "
                          "want to overwrite it? ")))
        return false;
    return writeChainKeepingLoopData(path, *chain, withLoops);
}

bool ChainWidget::saveSharedChain(bool useSharedName, bool askUser, bool skipOverwriteCheck)
{
    if (!chain)
        return false;
    return saveChainFile(folderOfKind(chain->sharedAsTrack), useSharedName, askUser, skipOverwriteCheck, false);
}

// The chain's shared fields change only after the name check, the dialog, the overwrite question
// and the folder check have passed, so a refusal or a cancelled dialog leaves them as they were.
bool ChainWidget::saveAsSharedDialog(bool skipOverwriteCheck, bool askUser, bool asTrack)
{
    if (!chain)
        return false;
    // The chain itself is skipped, so it can be shared again under a name it already holds.
    // Without a main window there is no song list to search and the test is left out.
    if (mainWindow
        && std::any_of(mainWindow->songChains.begin(), mainWindow->songChains.end(), [this](const FxChain* other) {
               return other != chain && other->isShared && other->sharedName == chain->Name;
           })) {
        showNonModalWarningBox(this, tr("Action refused!"),
                               tr("This song already have a chain using the same Shared Chain or Track name!"));
        return false;
    }
    const QString kind = asTrack ? tr("Track") : tr("Chain");
    const QString kindLower = asTrack ? tr("track") : tr("chain");
    const QString folder = folderOfKind(asTrack);
    const QString proposed = folder + QLatin1Char('/') + chain->Name + QStringLiteral(".xml");
    QString path;
    if (askUser) {
        path = WindowTarno2::saveFileChooser(this, tr("Save Shared %1").arg(kind), proposed,
                                             tr("%1 Files (*.xml)").arg(kind));
        if (path.isEmpty())
            return false;
    } else {
        path = QString::fromStdString(resolvePath(proposed.toStdString()));
    }
    if (!skipOverwriteCheck && QFileInfo::exists(inDataFolder(path))
        && !userAgrees(this, tr("ATTENTION: Risk of overwriting a Shared %1!").arg(kind),
                       tr("A saved %1 file with the same name already exists. Are you sure you want to overwrite "
                          "it? If this %2 is used as a shared %2 in other songs, the new %2 will be used in those "
                          "songs as well.")
                           .arg(kindLower, kindLower)))
        return false;
    // The shared name comes from the file, not from the chain: a chain "Lead" saved as "Lead2.xml"
    // gets the shared name "Lead2" and keeps "Lead" as its Name.
    const QString sharedName = sharedNameOfFile(path, folder);
    if (sharedName.isEmpty()) {
        showNonModalWarningBox(this, tr("Action refused!"),
                               tr("A shared %1 file must lie directly in the folder %2.").arg(kindLower, folder));
        return false;
    }
    chain->isShared = true;
    chain->sharedAsTrack = asTrack;
    // The check at the start compared only the chain's own Name; the file picked since may bear a
    // shared name that another chain holds.
    chain->sharedName = makeUniqueSharedName(sharedName);
    return setChainName(chain->Name);
}

// Numbers the name onwards until no other shared chain holds it. Chains that are not shared
// reserve nothing, and this strip's own chain is skipped, so sharing it again does not number its
// name up.
QString ChainWidget::makeUniqueSharedName(const QString& name) const
{
    if (!chains)
        return name;
    QString unique = name;
    while (std::any_of(chains->begin(), chains->end(), [&](const FxChain* other) {
        return other != chain && other->isShared && other->sharedName == unique;
    }))
        unique = nextNumberedName(unique);
    return unique;
}

// True tells that the file could be parsed, not that it held a chain: without a ChainInfo element
// the strip keeps what it had.
bool ChainWidget::loadChainFile(const QString& path, const QString& loopDataFolder, bool markShared, bool asTrack)
{
    if (path.isEmpty() || !chain)
        return false;
    const QString resolved = QString::fromStdString(resolvePath(path.toStdString()));
    std::vector<char> buffer;
    XmlDocument document;
    if (readXmlFile(resolved.toStdString(), buffer, document) != XmlFileState::Parsed)
        return false;
    // The element belongs to the document, so the document and its buffer must stay alive until
    // loadChainXml has returned.
    const XmlNode* root = rootElement(document);
    const XmlNode* element = root ? root->first_node("ChainInfo") : nullptr;
    if (!element)
        return true;
    loadChainXml(element, loopDataFolder, false, false, false);
    if (!markShared)
        return true;
    const QString folder = folderOfKind(asTrack);
    const QString sharedName = sharedNameOfFile(resolved, folder);
    if (sharedName.isEmpty()) {
        logMessage(tr("%1 does not lie directly in %2: the chain is loaded without being shared").arg(resolved, folder),
                   true);
        return true;
    }
    chain->sharedName = makeUniqueSharedName(sharedName);
    chain->isShared = true;
    chain->sharedAsTrack = asTrack;
    // loadChainXml named the chain before it was marked as shared, so the name is shown once more
    // with the new state.
    showChainName();
    return true;
}

bool ChainWidget::loadChainDialog(bool markShared, bool asTrack)
{
    const QString path =
        WindowTarno2::openFileChooser(this, tr("Load Chain"), folderOfKind(asTrack), tr("Chain Files (*.xml)"));
    return !path.isEmpty() && loadChainFile(path, QStringLiteral("Records"), markShared, asTrack);
}

// With skipRead only names are taken from the element; with keepSettings no slots are made and the
// rack is not laid out again; with skipLoops the track's rows and note range are left alone.
bool ChainWidget::loadChainXml(const XmlNode* element, const QString& loopDataFolder, bool skipRead, bool keepSettings,
                               bool skipLoops)
{
    if (!element || !chain)
        return false;
    // The name is demanded before anything is read, so an element without one changes nothing.
    const XmlAttribute* nameAttribute = element->first_attribute("Name");
    if (!nameAttribute)
        return false;
    QString chainName = xmlAttributeText(nameAttribute);
    QString filePart;
    QString chainPart;
    // A scoped name carries a file part and a chain part. The chain is named by the chain part
    // alone; the file part becomes the shared name only when the element is not read.
    if (splitScopedName(chainName, filePart, chainPart)) {
        chainName = chainPart;
        if (skipRead)
            chain->sharedName = makeUniqueSharedName(filePart);
    }
    if (!skipRead)
        readChainElement(element, loopDataFolder, keepSettings, skipLoops);
    if (!keepSettings) {
        // Slots are made only for plug-ins that have none yet: with 2 slots and 5 plug-ins, those
        // at 2, 3 and 4 get one. The start is taken once, so the list growing in the loop skips
        // nothing, and -1 appends in the chain's order.
        for (size_t i = pluginWidgets.size(); i < chain->plugins.size(); ++i)
            createSlotPair(chain->plugins[i], -1);
        refreshRequested = true;
        resizeRequested = true;
        if (mainWindow)
            mainWindow->layoutChainRack(persistent ? mainWindow->persistentChains : mainWindow->songChains, -1);
    }
    setChainName(chainName);
    if (!skipLoops && chain->track) {
        chain->track->updateRowCount(true);
        chain->track->resetNoteRange();
    }
    return true;
}

// The ports are found (or made unmapped) by the names the element gave, under the lock the
// audio thread takes to use them.
void ChainWidget::readChainElement(const XmlNode* element, const QString& loopDataFolder, bool keepSettings,
                                   bool skipLoops)
{
    ChainXmlReadOptions options;
    options.sharedPartOnly = keepSettings;
    options.trackSettingsOnly = skipLoops;
    chain->readXml(element, loopDataFolder, options, QString());
    if (mainWindow) {
        std::vector<FxChain*> own{chain};
        mainWindow->refreshChainMidiLinks(own);
    }
    {
        // The lock covers the rebinding alone; reading the element and refreshing the MIDI links
        // are done before it is taken.
        const QMutexLocker locker(&engineMutex);
        context->rebindAudioPorts(true);
    }
    updateOutputModeIndicators();
}
