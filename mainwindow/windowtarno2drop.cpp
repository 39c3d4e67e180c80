// Drops on the main window: a chain strip moved in its rack, songs, chain files and
// plug-ins from the browsers, and song documents, chain files and ".alk" projects from the
// desktop; the drag indicator that follows a plug-in slot drag; chains from chain files.
// GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/droppedfiles.h"
#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/myqrubberband.h"
#include "app/programpermission.h"
#include "app/treehelpers.h"
#include "engine/fxchain.h"
#include "files/alkproject.h"
#include "files/documentcode.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/track.h"
#include "widgets/chainwidget.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QScrollArea>
#include <QTreeWidget>

#include <algorithm>

namespace {

// These numbers are positions in the main tab widget and follow the order in which setupTabs adds
// its pages: chain editor 0, looper 1, persistent chains 2. Reordering the pages without changing
// them would send drops to the wrong rack.
constexpr int persistentChainsTab = 2;
constexpr int looperViewTab = 1;
constexpr int songRackTab = 0;

QObject* sourceOfDrag(const QDropEvent* event)
{
    return event->source();
}

// The browsers' and the desktop's file names are told apart by their exact extension, so
// a song written "SONG.XML" is not taken for one.
bool namesDocument(const QString& text)
{
    return text.contains(QLatin1String(".xml"));
}

bool namesAlkProject(const QString& text)
{
    return text.contains(QLatin1String(".alk"));
}

QString withoutXmlSuffix(QString name)
{
    if (name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// The text between the last "/" and the last "." of a path ending in ".xml"; empty
// otherwise.
QString sharedNameOfPath(const QString& path)
{
    if (!path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return QString();
    return QFileInfo(path).completeBaseName();
}

} // namespace

WindowTarno2::DropSource WindowTarno2::dropSource = &sourceOfDrag;

// --- Entering and moving ---

void WindowTarno2::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    bool accept = false;
    if (chainDragActive && data->hasFormat(chainDragFormat)) {
        accept = true;
    } else if (data->hasFormat(browserItemFormat)) {
        // A plug-in is recognised by the tree it comes from, since its text is a plug-in name and
        // not a file name.
        accept = namesDocument(browserItemText(data)) || dropSource(event) == ui->pluginTreeWidget;
    } else {
        const QStringList paths = droppedFilePaths(data);
        accept = std::any_of(paths.begin(), paths.end(),
                             [](const QString& path) { return namesDocument(path) || namesAlkProject(path); });
    }
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void WindowTarno2::dragMoveEvent(QDragMoveEvent* event)
{
    if (!chainDragActive || !event->mimeData()->hasFormat(chainDragFormat) || !dragIndicatorBand)
        return;
    const QPoint cursor = event->position().toPoint();
    // Centres the band on the cursor: a band 80 wide with the cursor at x 200 starts at x 160.
    dragIndicatorBand->move(cursor.x() - dragIndicatorRect.width() / 2, cursor.y() - dragIndicatorRect.height() / 2);
    dragIndicatorBand->show();
}

void WindowTarno2::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragIndicatorText.isEmpty() && dragIndicatorBand) {
        const QPoint cursor = event->position().toPoint();
        dragIndicatorBand->show();
        // Here the band stays above the cursor: 20 high with the cursor at y 100, it starts at y
        // 70 and ends 10 above the cursor.
        dragIndicatorBand->move(cursor.x() - dragIndicatorRect.width() / 2,
                                int(cursor.y() - dragIndicatorRect.height() * 1.5));
    }
    QMainWindow::mouseMoveEvent(event);
}

// --- Dropping ---

std::vector<FxChain*>& WindowTarno2::dropTargetRack()
{
    // Returned by reference because callers change this very list and compare its address with
    // persistentChains. Any tab but the persistent one, the looper view included, means the song
    // rack.
    return ui->tabWidgetMain->currentIndex() == persistentChainsTab ? persistentChains : songChains;
}

void WindowTarno2::dropEvent(QDropEvent* event)
{
    if (dragIndicatorBand)
        dragIndicatorBand->hide();
    const QMimeData* data = event->mimeData();
    // A null source means that the drag began in another program, as with files from the desktop.
    // Within the program a strip drag is tested first, then browser text; the branches that return
    // early skip the reset of the meters at the end.
    if (QObject* source = dropSource(event)) {
        if (chainDragActive && data->hasFormat(chainDragFormat)) {
            event->acceptProposedAction();
            dropChainStrip(event, dropTargetRack());
            return;
        }
        if (!data->hasFormat(browserItemFormat))
            return;
        const QString text = browserItemText(data);
        if (namesDocument(text)) {
            event->acceptProposedAction();
            if (!dropBrowserFile(source, text, event->modifiers()))
                return;
        } else if (source == ui->pluginTreeWidget) {
            dropBrowserPlugin(text, event->position().toPoint());
        } else {
            return;
        }
    } else {
        if (!dropDesktopFiles(droppedFilePaths(data), event->modifiers()))
            return;
        event->acceptProposedAction();
    }
    on_actionReset_all_meter_max_values_triggered();
}

// The strips lie in the rack widget, which scrolls inside its area: the drop position is
// taken in the rack widget's own coordinates.
void WindowTarno2::dropChainStrip(QDropEvent* event, std::vector<FxChain*>& rack)
{
    const QString name = QString::fromUtf8(event->mimeData()->data(chainDragFormat));
    ChainWidget* dragged = findChainEntryByName(rack, name, false);
    if (!dragged) {
        stopDragIndicator();
        return;
    }
    const QPoint point = rackWidgetOf(rack)->mapFrom(this, event->position().toPoint());
    const int insertion = chainDropIndex(rack, point);
    // The strip was found in this same rack, so the search cannot run to the end. For a strip at
    // 1, insertion points 1 and 2 both describe its present place.
    const int from = int(std::find(rack.begin(), rack.end(), dragged->chain) - rack.begin());
    // Before itself or before the strip after it, the strip stays where it is.
    if (insertion == from || insertion == from + 1) {
        stopDragIndicator();
        return;
    }
    {
        const QMutexLocker locker(&engineMutex);
        // Taking the strip out moves those after it down by one. In A B C D, A dropped before D
        // has from 0 and insertion 3, so it goes to index 2 and the order becomes B C A D. The
        // lock covers this change of the list, not the layout that follows.
        moveChainToIndex(rack, dragged->chain, from < insertion ? insertion - 1 : insertion, false);
    }
    layoutChainRack(rack, &rack == &persistentChains ? lastNbRowsPersistentChains : pluginsNbRows);
    songInfo.setModified(true);
    stopDragIndicator();
}

// Gives the index before which a strip is to be inserted; the rack's size means the end. The
// strips are tried in rack order, and the first whose middle lies right of the point and whose
// bottom lies below it, or whose top lies below it, wins. A strip at x 100 and 80 wide has its
// middle at 140: beside it, x 120 inserts before it and x 150 goes on to the next.
int WindowTarno2::chainDropIndex(const std::vector<FxChain*>& rack, const QPoint& point) const
{
    for (size_t i = 0; i < rack.size(); ++i) {
        const ChainWidget* strip = rack[i]->chainWidget;
        if (!strip)
            continue;
        const QRect place = strip->geometry();
        const bool beforeMiddle = point.x() < place.x() + place.width() / 2 && point.y() < place.bottom();
        // A point right of a row's last strip goes on to the first strip of the next row, whose
        // top is below the point, and so inserts at the end of its own row.
        if (beforeMiddle || point.y() < place.top())
            return int(i);
    }
    return int(rack.size());
}

// The first chain of that name in rack order wins. With spacesAsUnderscores a chain called "Lead
// Synth" is found as "Lead_Synth"; the replacement works on a copy, so the chain keeps its name.
ChainWidget* WindowTarno2::findChainEntryByName(const std::vector<FxChain*>& rack, const QString& name,
                                                bool spacesAsUnderscores) const
{
    for (const FxChain* chain : rack) {
        if (!chain->chainWidget)
            return nullptr;
        QString chainName = chain->Name;
        if (spacesAsUnderscores)
            chainName.replace(QLatin1Char(' '), QLatin1Char('_'));
        if (chainName == name)
            return chain->chainWidget;
    }
    return nullptr;
}

// False comes only from the chain browser, when its selection is not a single item; dropEvent then
// stops at once. Other sources count as handled even where nothing is opened.
bool WindowTarno2::dropBrowserFile(QObject* source, const QString& text, Qt::KeyboardModifiers modifiers)
{
    if (source == ui->chainTreeWidget)
        return dropChainBrowserItem(text, modifiers);
    if (source == ui->songTreeWidget || source == ui->onePlayListTree)
        openSongFromTreeWidget(static_cast<QWidget*>(source), text);
    return true;
}

bool WindowTarno2::dropChainBrowserItem(const QString& text, Qt::KeyboardModifiers modifiers)
{
    if (!audioDeviceRunsOrTell(this))
        return true;
    const QList<QTreeWidgetItem*> selected = ui->chainTreeWidget->selectedItems();
    if (selected.size() != 1)
        return false;
    // The file is located from the selected item's place in the tree, while the dropped text
    // serves as the chain's name. Hence the need for exactly one selected item.
    const QString itemPath = treeItemPath(selected.first(), QStringLiteral(".xml"));
    const QString path = QDir(dataFolder).filePath(QStringLiteral("FxChains/") + itemPath);
    if (!xmlFileHasElement(this, path.toStdString(), "ChainInfo", true))
        return true;
    if (ChainWidget* strip = openChainFile(path, false, false, false))
        nameDroppedChain(strip, withoutXmlSuffix(itemPath), withoutXmlSuffix(text), modifiers);
    return true;
}

void WindowTarno2::nameDroppedChain(ChainWidget* strip, const QString& sharedName, const QString& name,
                                    Qt::KeyboardModifiers modifiers)
{
    // The modifiers are compared as a whole, so Alt with Ctrl does not share the chain. Sharing
    // also needs a strip in the song rack and a name to share under; the strip's own name is set
    // in either case.
    if (strip->chain && modifiers == Qt::AltModifier && strip->chains == &songChains && !sharedName.isEmpty()) {
        strip->chain->isShared = true;
        strip->chain->sharedName = strip->makeUniqueSharedName(sharedName);
    }
    strip->setChainName(name);
    strip->refreshRequested = true;
}

bool WindowTarno2::isOverWidget(const QWidget* widget, const QPoint& position) const
{
    return widget && widget->isVisible() && widget->rect().contains(widget->mapFrom(this, position));
}

// Over the mixer the chain always goes to the song rack, whatever tab shows.
void WindowTarno2::dropBrowserPlugin(const QString& name, const QPoint& position)
{
    if (!audioDeviceRunsOrTell(this) || !pluginCatalogue.findByName(name, 0))
        return;
    const int tab = ui->tabWidgetMain->currentIndex();
    const bool overMixer = isOverWidget(ui->consoleAera, position);
    const bool overZone = overMixer || (tab == songRackTab && isOverWidget(ui->chainAeraScroll, position))
                          || (tab == looperViewTab && isOverWidget(ui->openGLWidget, position))
                          || isOverWidget(ui->chainAeraScrollPersistent, position);
    if (!overZone)
        return;
    std::vector<FxChain*>& rack = overMixer ? songChains : getChainsOfCurrentTab();
    ChainWidget* strip = addChainStrip(rack, name);
    if (!strip)
        return;
    strip->addPlugin(name, -1, true, false, useRecycleBin);
    strip->setChainName(name);
    if (&rack == &songChains)
        songInfo.setModified(true);
    layoutChainRack(rack, -1);
    stopDragIndicator();
}

// A song or project replaces the current song: the files after it are not opened.
bool WindowTarno2::dropDesktopFiles(const QStringList& paths, Qt::KeyboardModifiers modifiers)
{
    // Tells dropEvent whether a path had a known extension, not whether it was opened: a refused
    // song still counts.
    bool handled = false;
    for (const QString& path : paths) {
        if (namesDocument(path)) {
            handled = true;
            if (dropDesktopDocument(path, modifiers))
                break;
        } else if (namesAlkProject(path)) {
            handled = true;
            if (dropAlkProject(path))
                break;
        }
    }
    return handled;
}

bool WindowTarno2::dropDesktopDocument(const QString& path, Qt::KeyboardModifiers modifiers)
{
    const std::string file = path.toStdString();
    // The element found in the file decides its kind. A song ends the loop over the dropped files
    // even when it was refused, while a chain file lets the next path be tried.
    if (xmlFileHasElement(this, file, "ProjectInfo", true)) {
        if (mayOpenDroppedFile(path, dataFolder))
            openSongFile(path, true, true);
        return true;
    }
    if (xmlFileHasElement(this, file, "ChainInfo", false)) {
        if (!mayOpenDroppedFile(path, dataFolder))
            return false;
        if (ChainWidget* strip = openChainFile(path, false, false, false); strip && strip->chain)
            nameDroppedChain(strip, sharedNameOfPath(path), strip->chain->Name, modifiers);
        return false;
    }
    qDebug("WindowTarno2::dropEvent Unknown type [%s]", qUtf8Printable(path));
    return false;
}

bool WindowTarno2::dropAlkProject(const QString& path)
{
    const QString project = alkProjectFileOf(path);
    if (!xmlFileHasElement(this, project.toStdString(), "transport", true) || !mayOpenDroppedFile(project, dataFolder))
        return false;
    if (newSong(false))
        openAlkProject(project);
    return true;
}

// The song folder is what a song's scripts are trusted by; a chain file or a project
// is trusted by the folder it lies in.
bool WindowTarno2::mayOpenDroppedFile(const QString& path, const QString& trustedFolder)
{
    const QFileInfo file(path);
    const QString folder = file.absoluteDir().canonicalPath();
    // Canonical paths resolve links and "..", so both sides are compared in one form. The path is
    // empty for a missing folder; without the isEmpty test the prefix would be just "/" and could
    // match any path that starts with it. The added slash keeps "/database" from passing as a part
    // of "/data".
    const QString trusted = QDir(trustedFolder).canonicalPath();
    if (!trusted.isEmpty() && (folder == trusted || folder.startsWith(trusted + QLatin1Char('/'))))
        return true;
    if (!documentStartsCode(path))
        return true;
    // A song is judged by the folder named after it: "/music/Live.xml" gives "/music/Live". Other
    // documents use the folder they lie in.
    const QString songFolder = file.absolutePath() + QLatin1Char('/') + file.completeBaseName();
    const QString key = xmlFileHasElement(this, path.toStdString(), "ProjectInfo", false) ? songFolder : folder;
    if (mayScriptStartPrograms(key + QStringLiteral("/autoStart.cdzs"), trustedFolder))
        return true;
    logMessage(QStringLiteral("%1 was not opened: it would load plug-ins or run scripts from %2, which is not "
                              "trusted")
                   .arg(path, key),
               true);
    return false;
}

// --- Chains from chain files ---

ChainWidget* WindowTarno2::openChainFile(const QString& path, bool intoSongRack, bool shared, bool sharedAsTrack)
{
    const WaitCursorGuard waitCursor;
    std::vector<FxChain*>& rack = intoSongRack ? songChains : dropTargetRack();
    // The strip must exist before the file is read, since it loads the file itself; on failure it
    // is deleted and the rack laid out again. intoSongRack overrides the choice by tab.
    ChainWidget* strip = addChainStrip(rack, QStringLiteral("New"));
    if (!strip)
        return nullptr;
    if (!strip->loadChainFile(path, QStringLiteral("Records"), shared, sharedAsTrack)) {
        delete strip;
        layoutChainRack(rack, -1);
        return nullptr;
    }
    {
        const QMutexLocker locker(&engineMutex);
        relinkPlayLoopsOfChain(strip->chain, false, false);
    }
    strip->refreshRequested = true;
    strip->resizeRequested = true;
    layoutChainRack(rack, -1);
    resolveNamedChainSends(rack);
    return strip;
}
