// The window's view controls: the looper tool column's zoom, snapping and lyrics-zoom
// buttons, the looper scroll bars, the text-size buttons and the status labels. GUI
// thread.
#include "mainwindow/windowtarno2.h"

#include "app/modalloops.h"
#include "looperview/mousemodes.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/chordmagnifierwidget.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"

#include "model/enginelocks.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMutexLocker>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <array>

namespace {

constexpr int scrollPage = 1000; // one page of a looper scroll bar, in bar units
// Caps the range of a scroll bar: at a share of 0.01 the maximum is about (1 / 0.01 - 1) * 1000 =
// 99000, however long the song. It also keeps the division by the share away from zero.
constexpr float smallestVisibleShare = 0.01f;
constexpr float smallestTextSize = 6.0f;

// One of the eight text sizes: its field, its flag, its largest size and its menu item.
struct TextSize {
    // Pointers to members: the table names fields without belonging to a window, and
    // this->*entry.size picks the field of the window at hand.
    float WindowTarno2::*size;
    bool WindowTarno2::*enabled;
    float maximum;
    // Kept untranslated and only marked for the translation tools; tr() translates it when the
    // menu is built.
    const char* menuText;
};

// In the order of the buttons' right-click menu.
const std::array<TextSize, 8>& textSizes()
{
    // Built once, on the first call. The right-click menu matches its items to these entries by
    // position, so a new size needs just a new entry here.
    static const std::array<TextSize, 8> sizes{{
        {&WindowTarno2::chainInfoFontSize, &WindowTarno2::chainInfoFontSizeChangeEnabled, 18.0f,
         QT_TRANSLATE_NOOP("WindowTarno2", "Chain Info Font Size")},
        {&WindowTarno2::chainNameFontSize, &WindowTarno2::chainNameFontSizeChangeEnabled, 24.0f,
         QT_TRANSLATE_NOOP("WindowTarno2", "Chain Name Font Size")},
        {&WindowTarno2::chainPositionFontSize, &WindowTarno2::chainPositionFontSizeChangeEnabled, 24.0f,
         QT_TRANSLATE_NOOP("WindowTarno2", "Chain Position Font Size")},
        {&WindowTarno2::loopMessageFontSize, &WindowTarno2::loopMessageFontSizeChangeEnabled, 24.0f,
         QT_TRANSLATE_NOOP("WindowTarno2", "Loop Message Font Size")},
        {&WindowTarno2::loopNameFontSize, &WindowTarno2::loopNameFontSizeChangeEnabled, 24.0f,
         QT_TRANSLATE_NOOP("WindowTarno2", "Loop Name Font Size")},
        {&WindowTarno2::markerNameFontSize, &WindowTarno2::markerNameFontSizeChangeEnabled, 24.0f,
         QT_TRANSLATE_NOOP("WindowTarno2", "Marker Name Font Size")},
        {&WindowTarno2::treeWidgetItemFontSize, &WindowTarno2::treeWidgetItemFontSizeChangeEnabled, 24.0f,
         QT_TRANSLATE_NOOP("WindowTarno2", "Tree Widget Item Font Size")},
        {&WindowTarno2::songFilenameFontSize, &WindowTarno2::songFileNameFontSizeChangeEnabled, 18.0f,
         QT_TRANSLATE_NOOP("WindowTarno2", "Song File Name Font Size")},
    }};
    return sizes;
}

} // namespace

// --- Zoom buttons ---

void WindowTarno2::on_zommPlusButton_clicked()
{
    looperView->verticalZoom(2, false);
    // The button shows whether the view is in fit mode, zoomMode 1. It is set from the view after
    // the zoom step, so it follows whatever mode that step left.
    ui->verticalZoomToggleButton->setChecked(looperView->zoomMode == 1);
}

void WindowTarno2::on_zoomMinusButton_clicked()
{
    looperView->verticalZoom(0, false);
    ui->verticalZoomToggleButton->setChecked(looperView->zoomMode == 1);
}

// A typed number sets the state instead of toggling: non-zero asks for fit mode, 0 for
// the normal view.
void WindowTarno2::on_verticalZoomToggleButton_clicked()
{
    const bool fitted = looperView->zoomMode == 1;
    // A click flips a checkable button before this slot runs. When the typed number asks for the
    // state the view already has, the button is put back and nothing zooms: typing 1 in fit mode,
    // for instance. Typing 0 there, or no number at all, goes on to the toggle below.
    if (int typed = 0; takeTypedNumber(typed) && (typed != 0) == fitted) {
        ui->verticalZoomToggleButton->setChecked(fitted);
        return;
    }
    looperView->savedChainHeight = -1;
    looperView->verticalZoom(1, false);
    ui->verticalZoomToggleButton->setChecked(looperView->zoomMode == 1);
}

void WindowTarno2::on_zoomHorizontalToggleButton_clicked()
{
    browseThroughViews(false);
}

// --- Scroll bars ---

namespace {

// The offset a looper scroll bar's value stands for; 0 when everything fits or the bar
// has no range.
double offsetOfScrollValue(int value, int maximum, float total, float visible)
{
    // The reverse of setScrollBarRange. With a total of 400 and 100 visible, 300 are hidden; value
    // 1500 of 3000 is half way, so the offset is 150.
    const float hidden = total - visible;
    if (hidden <= 0.0f || maximum <= 0)
        return 0.0;
    return double(float(value) / float(maximum) * hidden);
}

} // namespace

// The sizes are asked from the view at each move, since zooming changes them; the offset that
// comes with them is not used. Only moves of the bar itself should arrive here, which is why the
// adjusting methods block the bar's signals.
void WindowTarno2::on_verticalScrollBar_valueChanged(int value)
{
    float offset = 0.0f, total = 0.0f, visible = 0.0f;
    looperView->verticalScrollState(offset, total, visible);
    looperView->setVerticalOffset(offsetOfScrollValue(value, ui->verticalScrollBar->maximum(), total, visible));
    looperView->repaintRequested = true;
}

void WindowTarno2::on_horizontalScrollBar_valueChanged(int value)
{
    float offset = 0.0f, songWidth = 0.0f, visible = 0.0f;
    looperView->horizontalScrollState(offset, songWidth, visible);
    // When the song fits in the view the offset comes out as 0 for whatever value the bar has. The
    // short bar of adjustHorizontalLooperSlider relies on this to bring the view back to the
    // start.
    looperView->setDisplayOffsetX(offsetOfScrollValue(value, ui->horizontalScrollBar->maximum(), songWidth, visible));
    looperView->repaintRequested = true;
}

void WindowTarno2::setScrollBarRange(QScrollBar* bar, float offset, float total, float visible)
{
    if (!bar)
        return;
    // Without the blocker, setRange and setValue would emit valueChanged, and the slots above
    // would move the view to an offset rounded to the bar's whole steps.
    const QSignalBlocker blocker(bar);
    // Beyond this test the total is larger than the visible part, so neither division below can be
    // by zero. Written as a negation, it also hides the bar when a size is not a number.
    if (!(visible < total)) {
        bar->setRange(0, 0);
        bar->setValue(0);
        bar->hide();
        return;
    }
    bar->show();
    const float share = std::clamp(visible / total, smallestVisibleShare, 1.0f);
    // The handle's length is the page against maximum plus page. With 100 of 400 visible the share
    // is 0.25 and the maximum (4 - 1) * 1000 = 3000, so the handle takes 1000 of 4000, the same
    // quarter.
    const int maximum = int((1.0f / share - 1.0f) * scrollPage);
    bar->setRange(0, maximum);
    bar->setPageStep(scrollPage);
    bar->setSingleStep(scrollPage / 10);
    // An offset beyond the end of the song puts the handle at the end of the bar.
    const float position = std::clamp(offset / (total - visible), 0.0f, 1.0f);
    bar->setValue(int(position * maximum));
}

// A view scrolled past a song that fits keeps a short bar: moving it brings the view
// back to the start.
void WindowTarno2::adjustHorizontalLooperSlider()
{
    float offset = 0.0f, songWidth = 0.0f, visible = 0.0f;
    looperView->horizontalScrollState(offset, songWidth, visible);
    QScrollBar* bar = ui->horizontalScrollBar;
    if (offset != 0.0f && visible > songWidth) {
        // Set up once, while the bar is still hidden; later calls leave it alone, so a drag in
        // progress is not disturbed. The value starts at the maximum of 10, so moving the handle
        // lowers it, and the slot then sets the offset to 0. After that the usual path below hides
        // the bar. Signals are blocked because setValue(10) would trigger that return at once.
        if (bar->isHidden()) {
            const QSignalBlocker blocker(bar);
            bar->show();
            bar->setRange(0, 10);
            bar->setPageStep(90);
            bar->setSingleStep(1);
            bar->setValue(10);
        }
        return;
    }
    setScrollBarRange(bar, offset, songWidth, visible);
}

void WindowTarno2::adjustVerticalLooperSlider()
{
    float offset = 0.0f, total = 0.0f, visible = 0.0f;
    looperView->verticalScrollState(offset, total, visible);
    setScrollBarRange(ui->verticalScrollBar, offset, total, visible);
}

void WindowTarno2::adjustLooperSliders()
{
    adjustVerticalLooperSlider();
    adjustHorizontalLooperSlider();
}

// --- Zoom steps ---

void WindowTarno2::horizontalZoomIn()
{
    looperView->horizontalZoom(1.2f, true);
}

void WindowTarno2::horizontalZoomOut()
{
    looperView->horizontalZoom(0.8f, true);
}

// --- The looper view's mouse-mode buttons ---

void WindowTarno2::on_automationModeButton_clicked()
{
    looperView->MouseMode(automationMode);
}

void WindowTarno2::on_cutModeButton_clicked()
{
    looperView->MouseMode(cutMode);
}

void WindowTarno2::on_handModeButton_clicked()
{
    looperView->MouseMode(handMode);
}

// --- Text sizes ---

void WindowTarno2::setAllFontSizeChanges(const std::function<bool(bool)>& change)
{
    // change gets the present flag and returns the new one, so setting, clearing and inverting
    // share this loop. The sizes themselves stay as they are.
    for (const TextSize& entry : textSizes())
        this->*entry.enabled = change(this->*entry.enabled);
}

void WindowTarno2::enableAllFontSizeChanges()
{
    setAllFontSizeChanges([](bool) { return true; });
}

void WindowTarno2::disableAllFontSizeChanges()
{
    setAllFontSizeChanges([](bool) { return false; });
}

void WindowTarno2::invertAllFontSizeChanges()
{
    setAllFontSizeChanges([](bool enabled) { return !enabled; });
}

// Changes the sizes whose flag is on and leaves the others. A size of 23.5 with a maximum of 24
// grows to 24, and 6.5 shrinks to 6. A size already above its maximum, say 30 with 24, still
// shrinks by a step to 29 but drops to 24 when made bigger.
void WindowTarno2::changeTextSizes(int step)
{
    for (const TextSize& entry : textSizes()) {
        // Each way has its own limit only: a size typed below the smallest grows by a step.
        if (this->*entry.enabled && step > 0)
            this->*entry.size = std::min(this->*entry.size + float(step), entry.maximum);
        else if (this->*entry.enabled)
            this->*entry.size = std::max(this->*entry.size + float(step), smallestTextSize);
    }
    // The loop only writes the fields; this call passes them on to what is shown, once for all
    // sizes.
    applyTextSizes();
}

void WindowTarno2::applyTextSizes()
{
    refreshLooperView();
    refreshBrowsers();
    updateSongStructureView(true);
    updateFontSizePreferencesDialog();
}

void WindowTarno2::on_pushButtonBiggerFont_clicked()
{
    changeTextSizes(1);
}

void WindowTarno2::on_pushButtonSmallerFont_clicked()
{
    changeTextSizes(-1);
}

void WindowTarno2::on_pushButtonSmallerFont_customContextMenuRequested(const QPoint& pos)
{
    QMenu menu;
    for (const TextSize& entry : textSizes()) {
        QAction* action = menu.addAction(tr(entry.menuText));
        action->setCheckable(true);
        action->setChecked(this->*entry.enabled);
    }
    menu.addSeparator();
    QAction* enableAll = menu.addAction(tr("Enable all changes"));
    QAction* disableAll = menu.addAction(tr("Disable all changes"));
    QAction* inverseAll = menu.addAction(tr("Inverse all choices"));
    QAction* chosen = runModalMenu(menu, QCursor::pos());
    // Closing the menu without a choice leaves the flags alone.
    if (!chosen)
        return;
    if (chosen == enableAll) {
        enableAllFontSizeChanges();
    } else if (chosen == disableAll) {
        disableAllFontSizeChanges();
    } else if (chosen == inverseAll) {
        invertAllFontSizeChanges();
    } else {
        // actions() keeps the order of adding, so items 0 to 7 are the text sizes, ahead of the
        // separator. Qt has already flipped the check mark of the chosen item, so copying all the
        // marks back changes just that one flag. Anything added to the menu before the sizes would
        // shift this match.
        const QList<QAction*> items = menu.actions();
        for (size_t i = 0; i < textSizes().size(); ++i)
            this->*textSizes()[i].enabled = items[int(i)]->isChecked();
    }
}

// Both buttons share one menu, which opens at the mouse cursor; the position passed in is not
// used.
void WindowTarno2::on_pushButtonBiggerFont_customContextMenuRequested(const QPoint& pos)
{
    on_pushButtonSmallerFont_customContextMenuRequested(pos);
}

// --- Snapping resolution ---

QString WindowTarno2::snappingResolutionText(int resolution) const
{
    const int beats = songInfo.numerator;
    switch (resolution) {
    case 0:
        return tr("Snap");
    case 1:
        return QStringLiteral("1");
    case 2:
        return QStringLiteral("1/2");
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        // Each step halves the one before: with 4 beats to the bar, resolutions 3 to 7 give 1/4,
        // 1/8, 1/16, 1/32 and 1/64; with 3 beats they run from 1/3 to 1/48.
        return QStringLiteral("1/%1").arg(beats << (resolution - 3));
    default:
        // Empty means an unknown resolution; updateSnapingResolutionButton then keeps the button's
        // present text.
        return QString();
    }
}

// The position of a text in this list is its resolution, 0 to 7, and the menu stores it as the
// item's data. The order must stay that of snappingResolutionText.
QStringList WindowTarno2::snappingMenuTexts() const
{
    QStringList texts{tr("Snap to Visible Grid"), tr("1 bar"), tr("1/2 bar")};
    for (int resolution = 3; resolution <= 7; ++resolution)
        texts.append(tr("%1 bar").arg(snappingResolutionText(resolution)));
    return texts;
}

void WindowTarno2::updateSnapingResolutionButton()
{
    const QString text = snappingResolutionText(looperView ? looperView->snappingResolution : 0);
    if (!text.isEmpty())
        ui->pushButtonSnapingResolution->setText(text);
}

void WindowTarno2::on_pushButtonSnapingResolution_clicked()
{
    // Steps through the eight resolutions, from 7 back to 0, which shows as "Snap".
    looperView->setSnappingResolution((looperView->snappingResolution + 1) % 8);
    updateSnapingResolutionButton();
}

void WindowTarno2::on_pushButtonSnapingResolution_customContextMenuRequested(const QPoint& pos)
{
    QMenu menu(tr("Snaping Resolution"), this);
    const QStringList texts = snappingMenuTexts();
    for (int resolution = 0; resolution < texts.size(); ++resolution)
        menu.addAction(texts[resolution])->setData(resolution);
    if (QAction* chosen = runModalMenu(menu, QCursor::pos()))
        looperView->setSnappingResolution(chosen->data().toInt());
    updateSnapingResolutionButton();
}

// --- Lyrics zoom and status labels ---

void WindowTarno2::on_toggleLyricsZoom_clicked(bool checked)
{
    looperView->alwaysShowLyricsAndChordsZoomedIn = checked;
    looperView->repaintRequested = true;
}

void WindowTarno2::setHoverStatusText(const QString& text)
{
    ui->labelInformation2->setText(text);
}

void WindowTarno2::refreshLooperView()
{
    // A static member shared by all tab widgets of this class, so it is set before update() asks
    // for the repaint.
    CustomTabWidget::titlePointSize = songFilenameFontSize;
    if (looperView)
        looperView->applyTextSizes();
    ui->tabWidgetMain->update();
}

// --- What other parts of the program ask of the view ---

double WindowTarno2::getDiscreetBarStep()
{
    return looperView->gridStepBars();
}

double WindowTarno2::getDiscreetTickStep()
{
    return looperView->gridStepTicks();
}

QString WindowTarno2::getViewLoopState() const
{
    return looperView ? looperView->editingCurveID : QString();
}

// The block reads the curve under engineMutex; it changes seldom, so the lock is taken
// only when it did.
void WindowTarno2::publishViewEditedCurve()
{
    const QString curve = getViewLoopState();
    // Compared without the lock, which is sound as long as no other thread writes
    // viewEditedCurveId; the write below takes the lock because the block may be reading.
    if (curve == viewEditedCurveId)
        return;
    const QMutexLocker locker(&engineMutex);
    viewEditedCurveId = curve;
}

float WindowTarno2::getLyricsCharWidth() const
{
    return looperView->getLyricsCharWidth();
}

QFont WindowTarno2::getLyricsFont() const
{
    return looperView->lyricsFont;
}

bool WindowTarno2::isLyricsZoomEnabled() const
{
    return looperView->alwaysShowLyricsAndChordsZoomedIn;
}

void WindowTarno2::onCloseChordViewer()
{
    // Only forgets the viewer and frees nothing. Code that uses the pointer must test it, as the
    // songTitle and songLine getters do.
    chordsViewer = nullptr;
}

// --- The chord magnifier ---

// A black panel with a white sample word until the chords viewer fills it.
void WindowTarno2::initChordMagnifier()
{
    ChordMagnifierWidget* magnifier = ui->chordMagnifierOpenGLWidget;
    // Without this the widget would not paint the palette's background colour set below.
    magnifier->setAutoFillBackground(true);
    QPalette palette = magnifier->palette();
    // All covers the active, inactive and disabled groups, so the panel stays black when the
    // window loses the focus.
    palette.setColor(QPalette::All, magnifier->backgroundRole(), Qt::black);
    magnifier->setPalette(palette);
    magnifier->setText(QStringLiteral("Text"));
}
