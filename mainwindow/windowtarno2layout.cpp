// The window's layout: the splitters' sizes, the resize rules, the UI modes, full screen,
// the main tab widget, saved views, the mouse wheel and the small view toggles. GUI
// thread.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/modalloops.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/splitterratios.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/track.h"

#include <QAction>
#include <QFrame>
#include <QLCDNumber>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMutexLocker>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int smallHeight = 750; // below it the tool column and the persistent rack lose buttons
constexpr int smallWidth = 1280; // below it the transport bar loses two buttons
// A pane at or below this share of the window counts as hidden. togglePanel also uses it to judge
// whether a remembered share is worth bringing back.
constexpr double hiddenShare = 0.05;
constexpr int firstAddedTab = 3;         // tabs from here on are interfaces opened as tabs
constexpr int wheelStepDivider = 5;      // wheel eighths of a degree per pixel scrolled
constexpr double wheelZoomUnits = 600.0; // a notch of 120 zooms by 1.2
// A fast wheel reports large deltas at once: the zoom factor stays positive and sane.
constexpr double minimumWheelZoom = 0.2;
constexpr double maximumWheelZoom = 5.0;

// Shows or hides every widget of a layout, nested layouts included.
void setLayoutWidgetsVisible(QLayout* layout, bool visible)
{
    // A layout cannot be hidden itself, so its items are visited one by one. Spacers are neither
    // widget nor layout and are passed over.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            widget->setVisible(visible);
        else if (QLayout* nested = item->layout())
            setLayoutWidgetsVisible(nested, visible);
    }
}

void setWidgetsVisible(std::initializer_list<QWidget*> widgets, bool visible)
{
    for (QWidget* widget : widgets)
        widget->setVisible(visible);
}

// Sets pane 0 and 1 of the splitter to the extent times the ratios; other panes keep
// theirs.
QList<int> resizeFirstTwoPanes(QSplitter* splitter, int extent, double first, double second)
{
    // The splitter must have at least two panes; the callers check the count first. With an extent
    // of 1000 and ratios 0.85 and 0.15 the panes are asked for 850 and 150. The list returned
    // holds the sizes asked for, not those QSplitter settles on after fitting them to its own
    // space and the panes' minimum sizes.
    QList<int> sizes = splitter->sizes();
    sizes[0] = int(extent * first);
    sizes[1] = int(extent * second);
    splitter->setSizes(sizes);
    return sizes;
}

// The share of the window's extent that pane index of the splitter takes.
double paneShare(const QSplitter* splitter, int index, int extent)
{
    const QList<int> sizes = splitter->sizes();
    // A missing pane or a window without extent counts as share 0, which isPanelVisible reads as
    // hidden.
    if (index >= sizes.size() || extent <= 0)
        return 0.0;
    return double(sizes[index]) / extent;
}

} // namespace

// --- Splitters ---

void WindowTarno2::restoreWindowState()
{
    if (maximizedState)
        showMaximized();
    // The tree browser's splitter has no View action to keep in step, so it passes none and just
    // gets its sizes.
    applySplitterSizes(ui->treeBrowserVSplitter, treeBrowserVSplitterSizes, nullptr, 0);
    applySplitterSizes(ui->mainVerticalSplitter, mainVerticalSplitterSizes, ui->actionPlugin_chain_and_song_browser, 1);
    applySplitterSizes(ui->horizontalSplitter, horizontalSplitterSizes, ui->actionConsole, 1);
    applySplitterSizes(ui->structureAndTabViewsSplitter, structureAndTabViewsSplitterSizes, ui->actionSong_s_structure,
                       0);
}

void WindowTarno2::applySplitterSizes(QSplitter* splitter, const QString& sizes, QAction* action, int index)
{
    // Without saved sizes the splitter keeps what it has, and nothing is stored for it in
    // splitterDefaultSizes.
    if (sizes.isEmpty())
        return;
    QList<int> values;
    // The sizes are comma-separated whole numbers. A piece that does not parse is dropped, and the
    // ones after it move up a pane.
    for (const QString& piece : sizes.split(QLatin1Char(','))) {
        bool ok = false;
        const int value = piece.trimmed().toInt(&ok, 10);
        if (ok)
            values.append(value);
    }
    // The check mark follows the saved size of the action's pane: "900, 0" with index 1 unchecks
    // it. setChecked does not emit triggered, so togglePanel is not run from here.
    if (action && index < values.size())
        action->setChecked(values[index] > 0);
    splitter->setSizes(values);
    // Stored by hand because setSizes emits no splitterMoved. onSplitterMoved compares the next
    // drag with these values to see which pane closed or opened.
    splitterDefaultSizes.insert(splitter, values);
}

void WindowTarno2::resizeHorizontalSplitter(double first, double second)
{
    if (ui->horizontalSplitter->count() < 2) {
        qWarning("resizeHorizontalSplitter: Not enough widgets in splitter to resize.");
        return;
    }
    // Measured on the window's height, unlike the other two splitters, which use the width. The
    // new sizes become the base for onSplitterMoved, as in the two methods below.
    splitterDefaultSizes.insert(ui->horizontalSplitter,
                                resizeFirstTwoPanes(ui->horizontalSplitter, height(), first, second));
}

void WindowTarno2::resizeMainVerticalSplitter(double first, double second)
{
    if (ui->mainVerticalSplitter->count() < 2)
        return;
    splitterDefaultSizes.insert(ui->mainVerticalSplitter,
                                resizeFirstTwoPanes(ui->mainVerticalSplitter, width(), first, second));
}

void WindowTarno2::resizeStructureAndTabViewsSplitter(double first, double second)
{
    if (ui->structureAndTabViewsSplitter->count() < 2) {
        qWarning("resizeStructureAndTabViewsSplitter: Not enough widgets in splitter to resize.");
        return;
    }
    splitterDefaultSizes.insert(ui->structureAndTabViewsSplitter,
                                resizeFirstTwoPanes(ui->structureAndTabViewsSplitter, width(), first, second));
}

// --- The View actions' panels ---

// A panel the View menu shows or hides by resizing its splitter: the pane it takes, the
// extent its shares are measured against, and the shares it opens with when it has none
// remembered.
struct WindowTarno2::Panel {
    QAction* action;
    QSplitter* splitter;
    // The pane that is the panel itself, 0 or 1; the other one takes the space it gives up.
    int panelIndex;
    bool measuredOnHeight;
    std::pair<double, double> defaults;
    // A reference to the window's own member: the Panel is a temporary built for one call, and the
    // shares written through it have to last until the next toggle.
    std::pair<double, double>& ratios;
};

WindowTarno2::Panel WindowTarno2::browserPanel()
{
    return {ui->actionPlugin_chain_and_song_browser, ui->mainVerticalSplitter, 1, false, {0.85, 0.15}, browserRatios};
}

WindowTarno2::Panel WindowTarno2::structurePanel()
{
    return {ui->actionSong_s_structure, ui->structureAndTabViewsSplitter, 0, false, {0.15, 0.85}, structureRatios};
}

WindowTarno2::Panel WindowTarno2::consolePanel()
{
    return {ui->actionConsole, ui->horizontalSplitter, 1, true, {0.85, 0.15}, consoleRatios};
}

bool WindowTarno2::isPanelVisible(const Panel& panel) const
{
    // Judged from the splitter's present sizes, not from the action's check mark, which may
    // differ. In a window of 1000 pixels a pane of 50 has share 0.05 and is still hidden; 51 is
    // visible.
    const int extent = panel.measuredOnHeight ? height() : width();
    return paneShare(panel.splitter, panel.panelIndex, extent) > hiddenShare;
}

void WindowTarno2::resizePanelSplitter(const Panel& panel, double first, double second)
{
    // Goes through the three resize methods instead of calling setSizes here, so that their pane
    // count checks and the update of splitterDefaultSizes apply.
    if (panel.splitter == ui->horizontalSplitter)
        resizeHorizontalSplitter(first, second);
    else if (panel.splitter == ui->mainVerticalSplitter)
        resizeMainVerticalSplitter(first, second);
    else
        resizeStructureAndTabViewsSplitter(first, second);
}

// Reconciles a typed number with the check mark, which Qt has already flipped when the action is
// triggered. It returns true when the flipped state stands, with no number typed or one that
// agrees. It returns false when the number put the mark back: typing 1 for a panel that was on
// finds it just unchecked and checks it again.
bool WindowTarno2::applyTypedToggleState(QAction* action)
{
    int number = 0;
    if (!takeTypedNumber(number) || (number != 0) == action->isChecked())
        return true;
    action->setChecked(number != 0);
    return false;
}

// Hiding remembers the shares of both panes; showing brings them back, or the defaults
// when the panel's remembered share is too small to see. A typed number that confirms the
// panel's state leaves it as it is.
void WindowTarno2::togglePanel(const Panel& panel)
{
    // True when the typed number overruled the flip, so the action is back in the state it had
    // before the trigger.
    const bool typedDecided = !applyTypedToggleState(panel.action);
    const bool show = panel.action->isChecked();
    std::pair<double, double>& ratios = panel.ratios;
    double& panelShare = panel.panelIndex == 0 ? ratios.first : ratios.second;
    if (typedDecided) {
        // The number asked for the state the panel already has, so there is nothing to resize.
        if (!show || isPanelVisible(panel))
            return;
        // The action was checked although the pane is too small to see. Zeroing the remembered
        // share makes the test below fall back to the defaults.
        panelShare = 0.0;
    }
    const bool structure = panel.splitter == ui->structureAndTabViewsSplitter;
    if (show) {
        // Both shares are replaced together, since they belong to one division: remembered shares
        // of 0.97 and 0.03 for a panel in pane 1 become 0.85 and 0.15.
        if (panelShare < hiddenShare)
            ratios = panel.defaults;
        // A hidden widget gets no room from a QSplitter, so the console has to be visible before
        // the sizes are set.
        if (panel.splitter == ui->horizontalSplitter)
            ui->consoleAera->setVisible(true);
        if (structure)
            updateSongStructureView(true);
        resizePanelSplitter(panel, ratios.first, ratios.second);
        if (structure)
            updateSongStructureSelectedItems(true);
    } else {
        const int extent = panel.measuredOnHeight ? height() : width();
        // Recorded before the resize below closes the pane; afterwards the panel's share would be
        // read as zero. In a window 1000 wide, panes of 800 and 200 are remembered as 0.8 and 0.2.
        if (panel.splitter->count() >= 2)
            ratios = {paneShare(panel.splitter, 0, extent), paneShare(panel.splitter, 1, extent)};
        // The other pane gets the whole extent.
        if (panel.panelIndex == 0)
            resizePanelSplitter(panel, 0.0, 1.0);
        else
            resizePanelSplitter(panel, 1.0, 0.0);
    }
    // The structure panel takes its width from the racks' row.
    if (structure)
        layoutChainRack(songChains, -1);
}

void WindowTarno2::on_actionConsole_triggered()
{
    togglePanel(consolePanel());
}

void WindowTarno2::on_actionPlugin_chain_and_song_browser_triggered()
{
    togglePanel(browserPanel());
}

void WindowTarno2::on_actionSong_s_structure_triggered()
{
    togglePanel(structurePanel());
}

bool WindowTarno2::isSongStructureVisible()
{
    return isPanelVisible(structurePanel());
}

bool WindowTarno2::getMainVerticalSplitter(double& first, double& second)
{
    return splitterRatios(ui->mainVerticalSplitter, first, second, width());
}

void WindowTarno2::on_actionScript_buttons_triggered()
{
    ui->verticalFrameForScript->setVisible(ui->actionScript_buttons->isChecked());
}

// The lyrics-and-chords sheet is a window of the chords viewer; the looper view shows its
// lyrics row while the action is on.
void WindowTarno2::on_actionLyrics_and_chords_triggered()
{
    // False means that a typed number has restored the state the lyrics already had, so no
    // relayout is needed.
    if (!applyTypedToggleState(ui->actionLyrics_and_chords))
        return;
    const bool shown = ui->actionLyrics_and_chords->isChecked();
    ui->toggleLyricsZoom->setVisible(shown);
    if (!looperView)
        return;
    // The flag is set before relayoutTracks, so the layout is worked out with the new state of the
    // lyrics row.
    looperView->showLyricsAndChords = shown;
    ui->toggleLyricsZoom->setChecked(looperView->alwaysShowLyricsAndChordsZoomedIn);
    looperView->relayoutTracks(nullptr, false);
    looperView->repaintRequested = true;
}

void WindowTarno2::showMainBrowser(bool show)
{
    // The check mark is set first because the triggered handler called below reads the wanted
    // state from it, as if the user had just clicked the action.
    ui->actionPlugin_chain_and_song_browser->setChecked(show);
    const auto share = [this] { return paneShare(ui->mainVerticalSplitter, 1, width()); };
    if (show && share() < 0.1) {
        on_actionPlugin_chain_and_song_browser_triggered();
        // The toggle can leave the browser narrow: a remembered share of 0.07 is above hiddenShare
        // and is restored as it is, yet below the 0.1 wanted here. The default division is then
        // forced.
        if (share() < 0.1)
            resizeMainVerticalSplitter(0.85, 0.15);
    } else if (!show && share() > hiddenShare) {
        on_actionPlugin_chain_and_song_browser_triggered();
        if (share() > hiddenShare)
            resizeMainVerticalSplitter(1.0, 0.0);
    }
}

void WindowTarno2::showStructureBrowser(bool show)
{
    ui->actionSong_s_structure->setChecked(show);
    // The comparison waits for the event loop, so it sees the pane sizes of that moment rather
    // than those during this call. The toggle runs just when the visibility differs from the wish,
    // and passing this as context drops the call if the window is destroyed first.
    QTimer::singleShot(0, this, [this, show] {
        if (isSongStructureVisible() != show)
            on_actionSong_s_structure_triggered();
    });
}

// --- Resize rules ---

void WindowTarno2::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A resize can arrive while there is no form to adjust.
    if (!ui)
        return;
    // The limits themselves count as large enough: at a height of 750 these buttons show, at 749
    // they are hidden.
    setWidgetsVisible({ui->toggleLyricsZoom, ui->pushButtonSnapingResolution, ui->undoButton, ui->redoButton,
                       ui->loadPersistentChainsPushButton, ui->savePersistentChainsPushButton,
                       ui->clearPersistentChainsPushButton},
                      height() >= smallHeight);
    setWidgetsVisible({ui->pushButtonChords, ui->rewindButton}, width() >= smallWidth);
    // The mixer strips follow the console's width through the rack layout, which the chain
    // strips bring.
    ui->verticalLayoutForScript->invalidate();
    ui->verticalLayoutForScript->update();
}

// --- UI modes ---

void WindowTarno2::setLooperMode(int mode, bool addToHistory)
{
    // resetLooperMode passes false here, otherwise returning to an earlier mode would push it a
    // second time.
    if (addToHistory)
        looperModeHistory.push_back(mode);
    // Mode 1 hides the timing and signature widgets, modes 0 and 2 show them. Two of them are
    // layouts and need the recursive helper.
    const auto showTimingAndSignature = [this](bool visible) {
        ui->metronomeButton->setVisible(visible);
        setLayoutWidgetsVisible(ui->verticalLayoutSongTiming, visible);
        ui->tempoLcdNumber->setVisible(visible);
        setLayoutWidgetsVisible(ui->verticalLayoutSongSignature, visible);
    };
    switch (mode) {
    case 0:
        setWidgetsVisible({ui->frameButton, ui->recordButton, ui->rewindAllButton, ui->playPauseButton,
                           ui->rewindButton, ui->pushButtonChords},
                          true);
        showTimingAndSignature(true);
        break;
    case 1:
        setWidgetsVisible({ui->frameButton, ui->rewindAllButton, ui->rewindButton, ui->playPauseButton,
                           ui->recordButton, ui->pushButtonChords},
                          false);
        showTimingAndSignature(false);
        break;
    case 2:
        setWidgetsVisible({ui->frameButton, ui->playPauseButton, ui->rewindAllButton, ui->rewindButton,
                           ui->recordButton, ui->pushButtonChords},
                          false);
        showTimingAndSignature(true);
        break;
    // An unknown mode leaves the widgets alone but is still stored below.
    default:
        break;
    }
    // The block reads both while it decides on recording and the metronome.
    const QMutexLocker locker(&engineMutex);
    if (mode == 2)
        songInfo.recordArmed = false;
    looperMode = mode;
}

void WindowTarno2::resetLooperMode()
{
    // The top of the history is the mode now in force, so it is removed and the one beneath
    // applied. After modes 2 and 1 were set with history, the first reset returns to 2 and the
    // second, with nothing left, to 0.
    if (!looperModeHistory.empty())
        looperModeHistory.pop_back();
    setLooperMode(looperModeHistory.empty() ? 0 : looperModeHistory.back(), false);
}

bool WindowTarno2::takeTypedNumber(int& number)
{
    // False means that no number was typed, and number is left untouched.
    if (!looperView || looperView->typedText.isEmpty())
        return false;
    // Decimals are cut off, so "2.7" gives 2, and text that is not a number gives 0 while still
    // counting as typed.
    number = int(looperView->typedText.toDouble());
    // The text is used up by the first reader. A method that calls another one reading typed
    // numbers must therefore mind which of them comes first.
    looperView->typedText.clear();
    return true;
}

void WindowTarno2::toggleLooperMode()
{
    int index = 0;
    if (takeTypedNumber(index))
        index = std::max(index, 0);
    else
        index = ui->tabWidgetMain->currentIndex() + 1;
    // Switches between tabs 0 and 1: from 0 to 1, and from 1 or a later tab back to 0. A typed 1
    // selects tab 1; other numbers lead to tab 0, negative ones by way of the max above.
    ui->tabWidgetMain->setCurrentIndex(index >= 2 ? 0 : index);
}

// --- Maximize and full screen ---

void WindowTarno2::toggleMaximizeScreen()
{
    // maximizedMode and fullScreenMode are kept apart, so that leaving full screen can tell which
    // kind of window to return to.
    maximizedMode = !maximizedMode;
    if (maximizedMode) {
        menuBar()->show();
        showMaximized();
    } else {
        showNormal();
        fullScreenMode = false;
    }
}

void WindowTarno2::toggleFullScreen()
{
    fullScreenMode = !fullScreenMode;
    if (fullScreenMode) {
        showFullScreen();
        return;
    }
    // maximizedMode was not touched on entering full screen and still tells how the window looked
    // before.
    if (maximizedMode)
        showMaximized();
    else
        showNormal();
    menuBar()->show();
}

// Escape's first duty is to leave the automation curve being edited.
void WindowTarno2::exitMaximizedOrFullScreen()
{
    // When a curve was being edited, this press ends there and the window keeps its size; the next
    // one gets further.
    if (looperView && looperView->tryExitAutomationMode())
        return;
    // From full screen over a maximized window, the first press returns to maximized and keeps
    // maximizedMode; a second press goes on to the normal size.
    if (fullScreenMode) {
        if (maximizedMode)
            showMaximized();
        else
            showNormal();
        menuBar()->show();
    } else {
        showNormal();
        maximizedMode = false;
    }
    fullScreenMode = false;
}

// --- Saved views ---

void WindowTarno2::setUIView(UIView& uiView)
{
    const int tabIndex = ui->tabWidgetMain->currentIndex();
    // Tabs 0 and 2 are stored as the mode alone. Tab 1 also stores the horizontal zoom.
    if (tabIndex == 0 || tabIndex == 2) {
        uiView.mode = tabIndex;
    } else if (tabIndex == 1) {
        uiView.mode = 1;
        uiView.pixelsPerBar = songInfo.nbOfPixelForBar;
    } else if (uiView.mode == 1) {
        uiView.pixelsPerBar = songInfo.nbOfPixelForBar;
    }
}

// A typed number names the saved view to overwrite; otherwise a new one is appended.
void WindowTarno2::createNewView()
{
    if (int typed = 0; takeTypedNumber(typed)) {
        // A number outside the list overwrites nothing, but it has been used up and no view is
        // appended for it.
        if (typed >= 0 && typed < int(savedViews.size()))
            setUIView(savedViews[size_t(typed)]);
    } else {
        UIView view;
        const int tab = getMainTabIndex();
        if (tab == 0 || tab == 2)
            view.mode = tab;
        else
            view.pixelsPerBar = songInfo.nbOfPixelForBar;
        savedViews.push_back(view);
    }
    // The modulo keeps the index inside the list. With three views and index 2, appending a fourth
    // gives (2 + 1) % 4 = 3, the view just added.
    if (!savedViews.empty())
        currentViewIndex = (currentViewIndex + 1) % int(savedViews.size());
}

int WindowTarno2::getMainTabIndex()
{
    return ui->tabWidgetMain->currentIndex();
}

void WindowTarno2::browseThroughViews(bool centredOnMouse)
{
    // Also keeps the modulo below from dividing by zero.
    if (savedViews.empty())
        return;
    int typed = 0;
    if (takeTypedNumber(typed)) {
        // An out-of-range number leaves the current view and its index as they are.
        if (typed < 0 || typed >= int(savedViews.size()))
            return;
        currentViewIndex = typed;
    } else {
        // Without a number the views are taken in turn; after the last one it starts again at 0.
        currentViewIndex = (currentViewIndex + 1) % int(savedViews.size());
    }
    const UIView& view = savedViews[size_t(currentViewIndex)];
    if (view.mode == 0) {
        ui->tabWidgetMain->setCurrentIndex(0);
    } else if (view.mode == 2) {
        // A tab that is hidden is first opened through its action, then selected.
        if (!ui->tabWidgetMain->isTabVisible(2))
            on_actionPersistentl_chain_editor_triggered();
        ui->tabWidgetMain->setCurrentIndex(2);
    } else if (view.mode == 1) {
        ui->tabWidgetMain->setCurrentIndex(1);
        // Content means a marker, or a loop on the track of one of the song's chains; a chain may
        // have no track.
        const bool songHasContent =
            !songInfo.markers.empty() || std::any_of(songChains.begin(), songChains.end(), [](const FxChain* chain) {
                return chain->track && !chain->track->loops.empty();
            });
        // horizontalZoom takes a factor, not a target, so the saved pixels per bar are divided by
        // the present ones: 200 saved at a present 50 zooms by 4. The test for a value above zero
        // guards this division. The first view of a song with content shows the full song instead
        // of its saved zoom.
        if (looperView && (currentViewIndex != 0 || !songHasContent) && songInfo.nbOfPixelForBar > 0.0)
            looperView->horizontalZoom(float(view.pixelsPerBar / songInfo.nbOfPixelForBar), centredOnMouse);
        else if (looperView)
            looperView->showFullSong();
    }
}

// --- The main tab widget ---

void WindowTarno2::on_tabWidgetMain_currentChanged(int index)
{
    updateMonitoringButtons();
    if (looperView)
        looperView->relayoutTracks(nullptr, false);
}

int WindowTarno2::deletableTabAt(const QPoint& pos)
{
    QTabBar* bar = ui->tabWidgetMain->tabBar();
    const QPoint barPos = bar->mapFrom(ui->tabWidgetMain, pos);
    // The tab bar wants its own coordinates. tabAt gives -1 beside the tabs, which the limit below
    // turns away before tabRect is asked. The index is stored even when the answer is -1, so check
    // the return value before using contextMenuTabIndex.
    contextMenuTabIndex = bar->tabAt(barPos);
    if (contextMenuTabIndex < firstAddedTab || !bar->tabRect(contextMenuTabIndex).contains(barPos))
        return -1;
    return contextMenuTabIndex;
}

void WindowTarno2::deleteTab(int index)
{
    // The fixed tabs cannot be removed, even if a caller passes their index.
    if (index < firstAddedTab)
        return;
    // The page is fetched first because removeTab takes it out of the widget without deleting it,
    // and afterwards the index may name another page.
    QWidget* page = ui->tabWidgetMain->widget(index);
    if (!page)
        return;
    ui->tabWidgetMain->removeTab(index);
    // Deferred to the event loop, so events still under way for the page can finish.
    page->deleteLater();
}

void WindowTarno2::on_tabWidgetMain_customContextMenuRequested(const QPoint& pos)
{
    const int index = deletableTabAt(pos);
    if (index < 0) {
        // Away from the removable tabs the click belongs to the racks, so it is passed on in
        // window coordinates.
        on_WindowTarno2_customContextMenuRequested(mapFromGlobal(ui->tabWidgetMain->mapToGlobal(pos)));
        return;
    }
    QMenu menu;
    QAction* deleteAction = menu.addAction(tr("Delete Tab"));
    // A menu closed without a choice gives no match, and the tab stays.
    if (runModalMenu(menu, QCursor::pos()) == deleteAction)
        deleteTab(contextMenuTabIndex);
}

// --- The mouse wheel ---

void WindowTarno2::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    int option = scrollOption;
    int value = delta.y();
    int other = delta.x();
    // With Alt held, Qt commonly reports an ordinary wheel's turn on the x axis, so the two axes
    // trade places. The modifiers are tested in the order Alt, Shift, Control, and the first one
    // held decides.
    if (modifiers & Qt::AltModifier) {
        option = altScrollOption;
        value = delta.x();
        other = delta.y();
    } else if (modifiers & Qt::ShiftModifier) {
        option = shiftScrollOption;
    } else if (modifiers & Qt::ControlModifier) {
        option = ctrlScrollOption;
    }
    // value is the main direction of the wheel and other the cross direction, which the zooms do
    // not use. An option outside 0 to 3 does nothing, but the event is still accepted and goes no
    // further.
    switch (option) {
    case 0:
        wheelScrollTimeline(other, value);
        break;
    case 1:
        wheelScrollTracks(other, value);
        break;
    case 2:
        wheelZoomHorizontal(value);
        break;
    case 3:
        wheelZoomVertical(value);
        break;
    default:
        break;
    }
    event->accept();
}

void WindowTarno2::wheelScrollTimeline(int other, int value)
{
    if (!looperView)
        return;
    // The division is between integers: a notch of 120 moves 24 pixels, and a delta smaller than 5
    // moves none. The max stops the view at the start of the timeline.
    looperView->setDisplayOffsetX(std::max(0.0, looperView->displayOffsetX() - value / wheelStepDivider));
    looperView->setVerticalOffset(looperView->verticalOffset() - other / wheelStepDivider);
    // Clamped before the sliders are adjusted, so they show the offset that is really in force.
    looperView->clampVerticalOffset();
    adjustLooperSliders();
    looperView->repaintRequested = true;
}

void WindowTarno2::wheelScrollTracks(int other, int value)
{
    // Zoom mode 1, the one the vertical zoom toggle button shows as checked, leaves the wheel
    // nothing to scroll here.
    if (!looperView || looperView->zoomMode == 1)
        return;
    looperView->setVerticalOffset(looperView->verticalOffset() - value / wheelStepDivider);
    looperView->setDisplayOffsetX(looperView->displayOffsetX() - other / wheelStepDivider);
    looperView->clampVerticalOffset();
    adjustLooperSliders();
    looperView->repaintRequested = true;
}

void WindowTarno2::wheelZoomHorizontal(int value)
{
    if (!looperView)
        return;
    // Dividing by a double keeps the fraction: 120 gives 1.2 and -120 gives 0.8. A delta of -600
    // would give 0 and is held at 0.2.
    const double factor = std::clamp(value / wheelZoomUnits + 1.0, minimumWheelZoom, maximumWheelZoom);
    looperView->horizontalZoom(float(factor), true);
    looperView->clampVerticalOffset();
    adjustHorizontalLooperSlider();
}

void WindowTarno2::wheelZoomVertical(int value)
{
    if (!looperView)
        return;
    // A delta of zero goes with the negative ones and passes 0; a positive one passes 2.
    looperView->verticalZoom(value <= 0 ? 0 : 2, true);
    // Read after the zoom, so the button shows the mode that verticalZoom left behind.
    ui->verticalZoomToggleButton->setChecked(looperView->zoomMode == 1);
    looperView->clampVerticalOffset();
    adjustVerticalLooperSlider();
}

void WindowTarno2::panLeft()
{
    songInfo.horizontalScrollOffset += 10.0;
}

void WindowTarno2::panRight()
{
    // Stops short of a negative offset: 15 becomes 5, and a further call leaves it at 5.
    if (songInfo.horizontalScrollOffset >= 10.0)
        songInfo.horizontalScrollOffset -= 10.0;
}

// --- Lyrics toggles ---

void WindowTarno2::toggleLyricsAndChordsAction(int mode)
{
    QAction* action = ui->actionLyrics_and_chords;
    // 0 turns the lyrics off, 1 turns them on, other values flip them. setChecked does not emit
    // triggered, so the handler is called directly.
    action->setChecked(mode == 0 ? false : mode == 1 ? true : !action->isChecked());
    on_actionLyrics_and_chords_triggered();
}

void WindowTarno2::toggleLyricsZoom()
{
    if (!looperView)
        return;
    // Lyrics that were hidden are opened zoomed in; lyrics already shown have their zoom flipped.
    bool zoomed = true;
    if (ui->actionLyrics_and_chords->isChecked()) {
        zoomed = !looperView->alwaysShowLyricsAndChordsZoomedIn;
    } else {
        ui->actionLyrics_and_chords->setChecked(true);
        on_actionLyrics_and_chords_triggered();
    }
    // With the lyrics already shown, a typed number takes precedence over the flip: 0 turns the
    // zoom off, another number turns it on. Reading it here also keeps the handler below from
    // taking it as the lyrics' on or off.
    if (int typed = 0; takeTypedNumber(typed))
        zoomed = typed != 0;
    looperView->alwaysShowLyricsAndChordsZoomedIn = zoomed;
    // Called for its effects: it sets the zoom button from the new flag and lays the tracks out
    // again.
    on_actionLyrics_and_chords_triggered();
}

void WindowTarno2::toggleShowSongSections()
{
    if (chordsViewer)
        chordsViewer->showSongSections = !chordsViewer->showSongSections;
}

// The user dragged a splitter handle: a pane that closed or opened sets the check mark of
// the splitter's panel action to opened, whichever pane it was.
void WindowTarno2::onSplitterMoved(int position, int index)
{
    // sender() is valid just while a signal is being delivered; called directly, this slot finds
    // no splitter and returns.
    auto* splitter = qobject_cast<QSplitter*>(sender());
    if (!splitter)
        return;
    const QList<int> sizes = splitter->sizes();
    const QList<int> stored = splitterDefaultSizes.value(splitter);
    QAction* action = splitter == ui->mainVerticalSplitter           ? ui->actionPlugin_chain_and_song_browser
                      : splitter == ui->structureAndTabViewsSplitter ? ui->actionSong_s_structure
                      : splitter == ui->horizontalSplitter           ? ui->actionConsole
                                                                     : nullptr;
    // With 1000 and 200 stored and 1200 and 0 now, pane 1 has closed and the action is unchecked.
    // A splitter with nothing stored yet gives an empty list, so the loop is skipped and its sizes
    // are merely recorded.
    for (int pane = 0; pane < sizes.size() && pane < stored.size(); ++pane) {
        const bool closed = stored[pane] > 0 && sizes[pane] == 0;
        const bool opened = stored[pane] == 0 && sizes[pane] >= 1;
        if (action && (closed || opened))
            action->setChecked(opened);
    }
    // Stored after the comparison, so the next move is measured against this one and a pane that
    // stays closed is not reported again.
    splitterDefaultSizes.insert(splitter, sizes);
}
