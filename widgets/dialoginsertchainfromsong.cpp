/*
 * Builds chains read from another song's file as real chains in the current song's rack. Choosing
 * a song fills the chain list; choosing chains, or switching the loops or preview box, deletes the
 * earlier previews and builds new ones. previewChains holds the strips the dialog has inserted,
 * and those still in it go with the next selection change, Cancel or closing. After an insertion
 * the sends get their new names first, then the window resolves them to chains, and the rack is
 * laid out last.
 */
#include "widgets/dialoginsertchainfromsong.h"

#include "ui_dialoginsertchainfromsong.h"

#include "app/filehelpers.h"
#include "app/treehelpers.h"
#include "engine/fxchain.h"
#include "engine/songdocument.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"
#include "widgets/fxconsole.h"

#include <QCloseEvent>
#include <QMutexLocker>

#include <algorithm>

namespace {

const QString songExtension = QStringLiteral(".xml");
const QStringList songTreeHeaders{QStringLiteral("Songs")};
const QStringList chainTreeHeaders{QStringLiteral("Chains")};

// An item with children is never a song, whatever its text. The extension is compared without
// regard to case, so "A.XML" counts.
bool isSongItem(const QTreeWidgetItem* item)
{
    return item->childCount() == 0 && item->text(0).endsWith(songExtension, Qt::CaseInsensitive);
}

void showPluginList(ChainWidget* strip)
{
    // The flag is set together with the list's visibility, because the early return relies on the
    // two agreeing.
    ConsoleWidget* console = strip->consoleWidget;
    if (!console || !console->fxConsole || console->fxListVisible)
        return;
    console->fxConsole->setVisible(true);
    console->fxListVisible = true;
}

} // namespace

DialogInsertChainFromSong::DialogInsertChainFromSong(WindowTarno2* window, const QString& songsFolder,
                                                     const QDir& folder)
    : QDialog(window)
    , ui(std::make_unique<Ui::DialogInsertChainFromSong>())
    , mainWindow(window)
    , songsFolder(songsFolder)
    , folder(folder)
    , chains(window->songChains)
{
    ui->setupUi(this);
    // These three are plain member functions, not slots, so setupUi() cannot connect them by name
    // as it does the others.
    connect(ui->checkBoxLast, &QCheckBox::stateChanged, this,
            &DialogInsertChainFromSong::on_checkBoxLast_checkStateChanged);
    connect(ui->checkBoxIncludeLoops, &QCheckBox::stateChanged, this,
            &DialogInsertChainFromSong::on_checkBoxIncludeLoops_checkStateChanged);
    connect(ui->checkBoxLivePreview, &QCheckBox::stateChanged, this,
            &DialogInsertChainFromSong::on_checkBoxLivePreview_checkStateChanged);
    ui->pushButtonInsertChain->setEnabled(false);
    fillSongList();
    fillChainList();
}

DialogInsertChainFromSong::~DialogInsertChainFromSong() = default;

void DialogInsertChainFromSong::selectSong(const QString& name)
{
    // Changing the selection runs on_treeWidgetSongs_itemSelectionChanged(), so the chain list
    // follows. When no item has the name, nothing stays selected.
    ui->treeWidgetSongs->clearSelection();
    for (int i = 0; i < ui->treeWidgetSongs->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui->treeWidgetSongs->topLevelItem(i);
        if (item->text(0) == name) {
            item->setSelected(true);
            ui->treeWidgetSongs->scrollToItem(item);
            return;
        }
    }
}

void DialogInsertChainFromSong::on_pushButtonInsertChain_clicked()
{
    // The previews are not kept but built again from the file, so the chains that stay do not
    // carry the always-on monitoring insertPreviews() sets. The rack is laid out once, by
    // refreshPreviews() below.
    removePreviews(false);
    for (const QString& name : selectedChainNames()) {
        if (ChainWidget* strip = insertChain(name))
            previewChains.emplace_back(strip);
    }
    // The sends must name the copies before the window resolves the names to chains. This also
    // needs previewChains still filled and the selection unchanged.
    repointSends();
    mainWindow->resolveNamedChainSends(chains);
    mainWindow->relinkPlayLoopsInSteps(true, false);
    refreshPreviews();
    // Emptied before accept(), so that closing the dialog finds nothing to remove.
    previewChains.clear(); // they stay in the song
    accept();
}

void DialogInsertChainFromSong::on_pushButtonCancel_clicked()
{
    removePreviews(true);
    reject();
}

void DialogInsertChainFromSong::closeEvent(QCloseEvent* event)
{
    removePreviews(true);
    QDialog::closeEvent(event); // rejects
}

void DialogInsertChainFromSong::on_lineEditSearch_textChanged(const QString&)
{
    fillSongList();
}

void DialogInsertChainFromSong::on_checkBoxLast_checkStateChanged(int)
{
    fillSongList();
}

void DialogInsertChainFromSong::on_treeWidgetSongs_itemSelectionChanged()
{
    // Only fillChainList() sets it again, for exactly one selected song; until then insertChain()
    // returns null.
    songFile.clear();
    ui->treeWidgetChains->clearSelection(); // removes the previews of the song left
    fillChainList();
}

// The loops and preview boxes run this too: all previews are thrown away and built again from the
// current selection, so a changed option applies to each of them.
void DialogInsertChainFromSong::on_treeWidgetChains_itemSelectionChanged()
{
    removePreviews(false);
    const QStringList names = selectedChainNames();
    ui->pushButtonInsertChain->setText(names.size() < 2 ? tr("Insert Chain") : tr("Insert Chains"));
    ui->pushButtonInsertChain->setEnabled(!names.isEmpty());
    if (!names.isEmpty() && ui->checkBoxLivePreview->isChecked())
        insertPreviews();
    repointSends();
    mainWindow->relinkPlayLoopsInSteps(true, false);
    mainWindow->resolveNamedChainSends(chains);
    // Runs without previews as well, since the strips removed above went without a new layout.
    refreshPreviews();
}

void DialogInsertChainFromSong::on_checkBoxIncludeLoops_checkStateChanged(int)
{
    on_treeWidgetChains_itemSelectionChanged();
}

void DialogInsertChainFromSong::on_checkBoxLivePreview_checkStateChanged(int)
{
    on_treeWidgetChains_itemSelectionChanged();
}

// A checked Solo solos every previewed chain; the window then silences the others.
void DialogInsertChainFromSong::on_checkBoxSolo_stateChanged(int state)
{
    for (const QPointer<ChainWidget>& strip : previewChains) {
        // Both locks are taken anew for each strip, engineMutex first as in repointSends(), and
        // neither is held when applySolo() runs.
        const QMutexLocker engine(&engineMutex);
        const QMutexLocker buffers(&loopBufferMutex);
        // The flag is the opposite of the box: checked stores false.
        if (isInSong(strip) && strip->chain)
            strip->chain->notSolo = state != Qt::Checked;
    }
    if (!previewChains.empty())
        mainWindow->applySolo(false);
}

void DialogInsertChainFromSong::fillSongList()
{
    int fileCount = 0;
    QStringList remembered;
    // The search text and the Last box are read here, so their slots need only call this again.
    // The file pattern comes out as "*.xml".
    fillFileTree(folder.absolutePath(), fileCount, ui->treeWidgetSongs, songsFolder, songTreeHeaders,
                 ui->lineEditSearch->text(), false, remembered, ui->checkBoxLast->isChecked(), {},
                 QStringLiteral("*") + songExtension, true);
}

// Only one selected song fills the list: with none or several the list stays as it was.
void DialogInsertChainFromSong::fillChainList()
{
    ui->checkBoxIncludeLoops->setText(mainWindow->trackSharingIsEnabled
                                          ? tr("Include Loops (always included for shared tracks)")
                                          : tr("Include Loops"));
    const QList<QTreeWidgetItem*> selected = ui->treeWidgetSongs->selectedItems();
    // A single selected item that is not a song ends here too, with songFile still empty.
    if (selected.size() != 1 || !isSongItem(selected.first())) {
        ui->treeWidgetChains->setHeaderLabels(chainTreeHeaders);
        return;
    }
    songFile = songsFolder + QLatin1Char('/') + treeItemPath(selected.first(), songExtension);
    // Being a map, it hands the tree its names sorted, not in file order, and each name once.
    chainNames = findXmlElementsInFile(this, songFile.toStdString(), "ChainInfo", "Name", "sharedAsTrack", true);
    QStringList remembered;
    int itemCount = 0;
    fillSongChainTree(ui->treeWidgetChains, chainNames.keys(), chainTreeHeaders, QString(), false, remembered,
                      itemCount);
    ui->treeWidgetChains->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// A chain of the other song may carry a name this song has already: the copy gets the name
// with its number counted up, as every chain added to a rack does.
ChainWidget* DialogInsertChainFromSong::insertChain(const QString& name)
{
    if (songFile.isEmpty())
        return nullptr;
    // Both live until openChainInfo() is done with the element found through them.
    XmlDocument document;
    std::vector<char> buffer;
    const XmlNode* element =
        findXmlElementInFile(songFile.toStdString(), "ChainInfo", name.toStdString(), document, buffer);
    if (!element)
        return nullptr;
    FxChain* chain = mainWindow->openChainInfo(element, chains,
                                               {.loopDataFolderName = QStringLiteral("Records"),
                                                .resolveShared = true,
                                                .includeLoops = ui->checkBoxIncludeLoops->isChecked(),
                                                .source = songFile,
                                                .loopDocument = songFile});
    // Previews are tracked and deleted by their strips, so a chain without one counts as a
    // failure.
    ChainWidget* strip = chain ? chain->chainWidget : nullptr;
    if (!strip)
        return nullptr;
    // The new chain is in the rack already and counts itself: 1 means its name is free, 2 that
    // another chain has it. A shared chain keeps its name whatever the count.
    const auto sameName =
        std::count_if(chains.begin(), chains.end(), [&](const FxChain* other) { return other->Name == chain->Name; });
    // The strip writes the name under engineMutex itself; its restyling stays outside.
    if (!chain->isShared && sameName > 1)
        strip->setChainName(chain->Name);
    return strip;
}

void DialogInsertChainFromSong::insertPreviews()
{
    for (const QString& name : selectedChainNames()) {
        ChainWidget* strip = insertChain(name);
        // A chain that could not be built is left out. The strips are then fewer than the selected
        // names, and repointSends() changes nothing.
        if (!strip)
            continue;
        showPluginList(strip);
        {
            // Held just for the two writes; insertChain() reads the file outside it.
            const QMutexLocker locker(&engineMutex);
            strip->chain->monitorModePlayRec = FxChain::monitorAlwaysOn;
            strip->chain->monitorModePause = FxChain::pauseAlwaysOn;
        }
        previewChains.emplace_back(strip);
    }
}

// Each strip takes its chain out of the song under engineMutex and deletes its plug-ins
// after it; the looper view never draws a track half removed.
void DialogInsertChainFromSong::removePreviews(bool relayout)
{
    if (previewChains.empty())
        return;
    for (const QPointer<ChainWidget>& strip : previewChains) {
        // A strip deleted elsewhere is null by now, and one whose chain has left the song is not
        // ours to delete.
        if (!isInSong(strip))
            continue;
        // Unchecking runs on_checkBoxSolo_stateChanged() while the strips still exist, so the solo
        // is taken back from all of them before the first is deleted. The box stays off for the
        // next previews.
        if (ui->checkBoxSolo->isChecked())
            ui->checkBoxSolo->setChecked(false);
        delete strip.data();
    }
    previewChains.clear();
    if (relayout)
        refreshPreviews();
}

// The strips only read what the GUI thread itself writes: no lock.
void DialogInsertChainFromSong::refreshPreviews()
{
    for (const QPointer<ChainWidget>& strip : previewChains) {
        if (isInSong(strip))
            strip->refreshDisplay(true);
    }
    mainWindow->layoutChainRack(chains, -1);
}

// Only when every selected chain was inserted can the selection's names be paired with the
// strips in order.
void DialogInsertChainFromSong::repointSends()
{
    const QStringList names = selectedChainNames();
    if (previewChains.empty() || previewChains.size() != size_t(names.size()))
        return;
    // Leads from a chain's name in the other file to the strip of its copy: if "Bus1" came in as
    // "Bus2", a send to "Bus1" is changed to "Bus2".
    QMap<QString, ChainWidget*> inserted;
    for (qsizetype i = 0; i < names.size(); ++i)
        inserted.insert(names[i], previewChains[size_t(i)]);
    const QMutexLocker engine(&engineMutex);
    const QMutexLocker buffers(&loopBufferMutex);
    for (const QPointer<ChainWidget>& strip : previewChains) {
        if (!isInSong(strip) || strip->chain->chainType != FxChain::Kind::outputToOtherChain)
            continue;
        for (ChainSendByName& send : strip->chain->namedSends) {
            // Null for a name outside the selection; such a send keeps its name.
            const ChainWidget* copy = inserted.value(send.name);
            if (copy && isInSong(copy))
                send.name = copy->chain->Name;
        }
    }
}

bool DialogInsertChainFromSong::isInSong(const ChainWidget* strip) const
{
    // Takes null, which a QPointer gives once its strip is deleted. The rack is searched because a
    // strip can still exist after its chain has left the song.
    return strip && strip->chain && std::find(chains.begin(), chains.end(), strip->chain) != chains.end();
}

// The inserting loops and repointSends() call this separately and pair names with strips by
// position, so the order must stay the same while the selection does.
QStringList DialogInsertChainFromSong::selectedChainNames() const
{
    QStringList names;
    for (const QTreeWidgetItem* item : ui->treeWidgetChains->selectedItems())
        names.append(item->text(0));
    return names;
}
