/*
 * Draws one chain's column in the mixer and turns the user's actions on it into edits of that
 * chain. Chain state arrives through the setters and refreshFromChain, which leave the chain's pan
 * alone unless setPan is told to apply it. Edits leave either through a slot of chainWidget or by
 * a direct write to the chain followed by setSongModified; a monitoring mode also raises
 * refreshRequested, so that a later refresh draws its icon. updateMeters compares new levels with
 * cached ones before it touches a widget. frameStyle and showMonitorModes rely on refreshFromChain
 * having checked hasChain.
 */
#include "widgets/consolewidget.h"

#include "ui_consolewidget.h"

#include "app/desktophelpers.h"
#include "app/modalloops.h"
#include "app/myvolumeslider.h"
#include "app/numberfunctions.h"
#include "app/windowstacking.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "midi/midilearnflow.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "preferences/widgetstyles.h"
#include "widgets/chainwidget.h"
#include "widgets/dialogchoosecolor.h"
#include "widgets/fxconsole.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QMutexLocker>

#include <cmath>
#include <iterator>

// One monitoring mode as the user sees it: text is the untranslated source string, which
// createMonitorMenu passes through tr() when a menu is built, and icon is a Qt resource path. The
// QT_TRANSLATE_NOOP context has to stay the class name, or tr() finds no translation.
struct MonitorMode {
    const char* text;
    const char* icon;
};

namespace {

// In the order of the chain's mode values.
const MonitorMode playRecModes[] = {
    {QT_TRANSLATE_NOOP("ConsoleWidget", "Only in record loops (or if no loop)"), ":/Graphics/loop.png"},
    {QT_TRANSLATE_NOOP("ConsoleWidget", "Always off"), ":/Graphics/powerOffRed.png"},
    {QT_TRANSLATE_NOOP("ConsoleWidget", "Always on"), ":/Graphics/powerOnGreen.png"},
    {QT_TRANSLATE_NOOP("ConsoleWidget", "In record loops or when track is selected"), ":/Graphics/trackSelected.png"},
    {QT_TRANSLATE_NOOP("ConsoleWidget", "Only in record loops (muted if track is empty)"),
     ":/Graphics/onlyInLoops.png"},
};
// The index is the stored value here too, but the two tables differ: "Always off" is 0 here and 1
// in playRecModes, while "Always on" is 2 in both. Reordering entries would change what a stored
// mode means.
const MonitorMode pauseModes[] = {
    {QT_TRANSLATE_NOOP("ConsoleWidget", "Always off"), ":/Graphics/powerOffRed.png"},
    {QT_TRANSLATE_NOOP("ConsoleWidget", "While mouse is over track or widget"), ":/Graphics/mouseOver.png"},
    {QT_TRANSLATE_NOOP("ConsoleWidget", "Always on"), ":/Graphics/powerOnGreen.png"},
    {QT_TRANSLATE_NOOP("ConsoleWidget", "When track is selected"), ":/Graphics/trackSelected.png"},
};
// Both counts follow the tables (5 and 4) and serve as the range limit in showMonitorModes and as
// the wrap-around in cycleMonitorMode.
constexpr int playRecModeCount = int(std::size(playRecModes));
constexpr int pauseModeCount = int(std::size(pauseModes));

const QColor midiOnColor(42, 130, 218);
// Indexed by the result of levelZoneOf, so the order has to match its zones.
const QColor levelColors[4] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 165, 0), QColor(255, 0, 0)};
const QColor selectedFrameColor(222, 222, 222);
// Stands in for a held peak of 0, which has no finite dB value; it lands in zone 0.
constexpr float idlePeakDb = -99.0f;
// Learning, the check for an existing assignment and its editing all use this index for the pan,
// so they have to share it.
constexpr int panLearnIndex = 2;

QPalette withColor(QPalette palette, QPalette::ColorRole role, const QColor& color)
{
    // With all three groups set, the colour stays the same when the window loses focus or the
    // widget is disabled. The palette is a by-value copy, so the widget it came from is unchanged.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, color);
    return palette;
}

// Stores one of the chain's monitoring modes and asks the chain strip for a refresh, which
// shows the new icon.
void storeMonitorMode(ChainWidget* chainWidget, int32_t FxChain::*field, int mode)
{
    // The member pointer selects which of the two mode fields is written, so one function serves
    // both buttons and both menus.
    chainWidget->chain->*field = mode;
    chainWidget->refreshRequested = true;
    chainWidget->setSongModified();
}

bool controlHeld()
{
    return QApplication::keyboardModifiers() & Qt::ControlModifier;
}

// Used by the style sheets in frameStyle and by the width in fitToDbTexts, which have to agree:
// the two sides together take 4 pixels from the strip.
constexpr int frameBorder = 2;     // the frame's border, each side
constexpr int narrowestStrip = 80; // the strip is never narrower, whatever its texts

} // namespace

int levelZoneOf(float db)
{
    // Tested from the top down, since a level above 0 would pass the later tests as well. A limit
    // belongs to the zone below it: exactly 0 dB gives 2, -12 gives 1 and -18 gives 0.
    if (db > 0.0f)
        return 3;
    if (db > -12.0f)
        return 2;
    if (db > -18.0f)
        return 1;
    return 0;
}

ConsoleWidget::ConsoleWidget(QWidget* parentArea, ChainWidget* chainWidget)
    : QWidget(parentArea)
    , chainWidget(chainWidget)
    , parentArea(parentArea)
    , ui(std::make_unique<Ui::ConsoleWidget>())
{
    ui->setupUi(this);
    fitToDbTexts();
    // Built once from the label's own palette, so updateMeters can switch colours by assigning a
    // ready palette, and the roles other than the text colour stay as the form set them.
    for (int zone = 0; zone < 4; ++zone)
        levelPalettes[zone] = withColor(ui->volumeValue->palette(), QPalette::WindowText, levelColors[zone]);
    // The form decides the meters' range; setMeter clamps to this value so that silence sits
    // exactly at the bottom of the bar.
    meterFloor = ui->leftProgressBar->minimum();
    midiOnPalette = withColor(ui->midiIndicatorLeft->palette(), QPalette::Window, midiOnColor);
    midiOffPalette = withColor(ui->midiIndicatorLeft->palette(), QPalette::Window, Qt::transparent);
    // The lights show their state through the Window colour, which is painted only with
    // autoFillBackground on. A transparent colour is the unlit state.
    for (QWidget* light : {ui->midiIndicatorLeft, ui->midiIndicatorRight}) {
        light->setAutoFillBackground(true);
        light->setPalette(midiOffPalette);
    }
    // Without a chain widget fxConsole stays null and drops stay refused, so code that uses
    // fxConsole has to check it or be reached only with a chain.
    if (!chainWidget)
        return;
    // The list is a child of parentArea and not of the strip, so that it can lie beside the strip
    // instead of being clipped to it.
    fxConsole = new FxConsole(chainWidget, parentArea);
    setAcceptDrops(true);
    // The children exist once setupUi has run. Filtering them as well as the strip lets
    // eventFilter see events that go to a single control.
    installEventFilter(this);
    installEventFilterOnChildWidgets(this);
    chainWidget->refreshRequested = true;
}

ConsoleWidget::~ConsoleWidget()
{
    // The list's Qt parent is parentArea, so destroying the strip alone would leave it behind.
    // Deleting null does nothing.
    delete fxConsole;
}

bool ConsoleWidget::hasChain() const
{
    // Two tests, because the chain widget can be there while its chain pointer is null.
    return chainWidget && chainWidget->chain;
}

// ---- What the chain strip pushes in ----

void ConsoleWidget::setVolume(float gain)
{
    ui->gainSlider->setGain(gain);
    ui->gainValue->setText(dbText(gainToDb(gain)));
}

void ConsoleWidget::setPan(float pan, bool apply)
{
    // With a slider range of -100 to 100 the span is 200, so a pan of 0.25 gives 200 * 0.25 * 0.5
    // = 25. setValue does not emit actionTriggered, so moving the slider here does not run
    // on_panSlider_actionTriggered.
    ui->panSlider->setValue(int(float(ui->panSlider->maximum() - ui->panSlider->minimum()) * pan * 0.5f));
    // The value is read back from the slider, so the chain gets what the slider shows: 0.255
    // becomes position 25 and is stored as 0.25.
    if (apply)
        applyPan(ui->panSlider->value());
}

void ConsoleWidget::applyPan(int sliderPosition)
{
    if (!hasChain())
        return;
    chainWidget->chain->setPan(float(sliderPosition) / 100.0f);
    chainWidget->setSongModified();
}

void ConsoleWidget::setMonoOutput(bool mono)
{
    monoOutput = mono;
    // updateMeters tests monoOutput as well and skips the right meter while it is hidden.
    ui->rightProgressBar->setVisible(!mono);
}

void ConsoleWidget::setMuteChecked(bool checked)
{
    ui->muteButton->setChecked(checked);
}

void ConsoleWidget::setSoloChecked(bool checked)
{
    ui->soloButton->setChecked(checked);
}

void ConsoleWidget::setInputsOutputsChecked(bool checked)
{
    ui->inputsOutputsButton->setChecked(checked);
}

QPushButton* ConsoleWidget::inputsOutputsButton() const
{
    return ui->inputsOutputsButton;
}

void ConsoleWidget::updateButtonsForChainKind()
{
    if (!hasChain())
        return;
    const bool bus = isBusKind(*chainWidget->chain);
    // The casts give the braced list a single element type, which the range-based loop needs when
    // the buttons' classes differ.
    for (QWidget* button : {static_cast<QWidget*>(ui->soloButton), static_cast<QWidget*>(ui->monitorModePauseButton),
                            static_cast<QWidget*>(ui->monitorModePlayButton)})
        button->setVisible(!bus);
}

void ConsoleWidget::setVolumeMidiAssigned(bool assigned)
{
    if (assigned)
        setFlashTextColor(ui->gainValue);
    else
        setWhiteTextColor(ui->gainValue);
}

void ConsoleWidget::updateTrackNumber()
{
    if (!hasChain())
        return;
    const int number = chainWidget->chain->chainNumber;
    ui->labelTrackNumber->setText(number > 0 ? QString::number(number) : QString());
}

void ConsoleWidget::setChainName(const QString& name)
{
    // Set before the chain check, so the label shows the name even without a chain; the tooltips
    // below need the chain itself.
    ui->labelChainName->setText(name);
    if (!hasChain())
        return;
    const FxChain& chain = *chainWidget->chain;
    const QString info = chainNameToolTip(chain, QStringLiteral("->"));
    ui->panSlider->setToolTip(tr("Pan slider\n") + info);
    ui->labelChainName->setToolTip(info + tr("\nClick to change name and/or to change color!"));
    // %1 is the groove's colour, taken from the chain's shared state. Nothing else in this class
    // sets this style or these tooltips, so a change of that state shows once setChainName runs
    // again.
    ui->panSlider->setStyleSheet(
        QStringLiteral(
            "QSlider::groove:horizontal { border: 1px solid #191919; height: 5px; background: %1; margin: 2px "
            "0; } QSlider::handle:horizontal { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 "
            "#b4b4b4, stop:1 #8f8f8f); border: 1px solid #5c5c5c; width: 8px; margin: -3px 0; "
            "border-radius: 3px; }")
            .arg(sharedStateColor(chain, 160).name()));
}

// ---- Full refresh ----

QString ConsoleWidget::frameStyle() const
{
    const FxChain& chain = *chainWidget->chain;
    // Selection is tested first and wins: a selected chain keeps the transparent background even
    // when it is inactive.
    if (chain.selected)
        return QStringLiteral("QGroupBox{background-color: transparent; border: %2px solid %1; border-radius: 5px; "
                              "margin-top: 0ex;}")
            .arg(selectedFrameColor.name())
            .arg(frameBorder);
    const QString background = chain.isActive() ? QStringLiteral("transparent") : mutedTrackBackground();
    // chainColor is stored without its #, so the template supplies one. The two-string arg fills
    // %1 and %2 in a single pass, and the number then takes the remaining %3.
    return QStringLiteral(
               "QGroupBox{background-color: %1; border: %3px solid #%2; border-radius: 5px; margin-top: 0ex;}")
        .arg(background, chain.chainColor)
        .arg(frameBorder);
}

void ConsoleWidget::showMonitorModes()
{
    FxChain& chain = *chainWidget->chain;
    int32_t playRec = 0;
    int32_t pause = 0;
    {
        // Scripts set the modes from their own thread, under the lock.
        const QMutexLocker locker(&engineMutex);
        // The corrected value is written back to the chain, not just used for drawing, because
        // cycleMonitorMode computes from the stored one: from -3, (-3 + 1) % 5 would give -2,
        // still outside the table.
        if (chain.monitorModePlayRec < 0 || chain.monitorModePlayRec >= playRecModeCount)
            chain.monitorModePlayRec = 0;
        if (chain.monitorModePause < 0 || chain.monitorModePause >= pauseModeCount)
            chain.monitorModePause = 0;
        // Copied while the lock is held. The icon lookups below run after it is released, and a
        // script that stored a new value in between could otherwise send the index past the table.
        playRec = chain.monitorModePlayRec;
        pause = chain.monitorModePause;
    }
    ui->monitorModePlayButton->setIcon(QIcon(QLatin1String(playRecModes[playRec].icon)));
    ui->monitorModePauseButton->setIcon(QIcon(QLatin1String(pauseModes[pause].icon)));
}

void ConsoleWidget::refreshFromChain()
{
    if (!hasChain())
        return;
    FxChain& chain = *chainWidget->chain;
    // The strip and the list share parentArea as parent, so the strip's geometry can be used for
    // the list directly. QRect::right() is x + width - 1: a strip at 100 with width 80 puts the
    // list at 179.
    const QRect strip = geometry();
    fxConsole->setGeometry(strip.right(), strip.y(), fxConsole->width(), strip.height());
    fxConsole->pluginArea()->resize(fxConsole->width() - 9, fxConsole->pluginArea()->height());
    fxConsole->setVisible(fxListVisible);
    if (fxListVisible)
        fxConsole->updateStyle();
    const QString nameStyle =
        QStringLiteral("color:%1; background-color: #%2").arg(chain.nameColor.name(), chain.chainColor);
    ui->labelChainName->setStyleSheet(nameStyle);
    ui->labelTrackNumber->setStyleSheet(nameStyle);
    ui->groupBox->setStyleSheet(frameStyle());
    ui->trackVisibleCheckBox->setStyleSheet(QStringLiteral("background-color: #%1; border: #%1").arg(chain.chainColor));
    // Not applied: a refresh that wrote the pan back would mark the song as modified and cut the
    // pan to whole hundredths.
    setPan(chainWidget->mixerValues().pan, false);
    showMonitorModes();
    ui->trackVisibleCheckBox->setChecked(chain.visibleInLooperView);
    ui->muteButton->setIcon(
        QIcon(isBusKind(chain) ? QStringLiteral(":/Graphics/bypass.png") : QStringLiteral(":/Graphics/mute.png")));
    // Until the strip is visible, updateMeters returns at once.
    show();
    if (fxListVisible)
        fxConsole->updateStyle();
}

// ---- Meters ----

void ConsoleWidget::setMeter(QProgressBar* bar, int& shown, float peak)
{
    // A peak of 0 or less has no dB value and goes straight to the floor. Others are truncated
    // toward zero and then clamped: with a floor of -40, -6.7 dB shows as -6 and -55.2 dB as -40.
    const int value = peak <= 0.0f ? meterFloor : std::max(meterFloor, int(gainToDb(peak)));
    // shown refers to the bar's own cache, shownLeftDb or shownRightDb. Both start at -99999, so
    // the first call sets the bar.
    if (value == shown)
        return;
    bar->setValue(value);
    shown = value;
}

void ConsoleWidget::updateMeters(float leftPeak, float rightPeak, int heldNoteMask)
{
    if (!isVisible())
        return;
    const bool lit = heldNoteMask != 0;
    // midiLit starts out false, so without midiPaletteApplied a first call with no held notes
    // would look like no change and be skipped.
    if (!midiPaletteApplied || lit != midiLit) {
        ui->midiIndicatorLeft->setPalette(lit ? midiOnPalette : midiOffPalette);
        if (!monoOutput)
            ui->midiIndicatorRight->setPalette(lit ? midiOnPalette : midiOffPalette);
        midiLit = lit;
        midiPaletteApplied = true;
    }
    setMeter(ui->leftProgressBar, shownLeftDb, leftPeak);
    if (!monoOutput)
        setMeter(ui->rightProgressBar, shownRightDb, rightPeak);
    if (!hasChain())
        return;
    // A single number with no other data depending on it, so relaxed ordering is enough.
    const float held = chainWidget->chain->peakLevel.load(std::memory_order_relaxed);
    const float db = held <= 0.0f ? idlePeakDb : float(gainToDb(held));
    // Levels are compared in tenths, so changes too small to show don't touch the label: -6.04 dB
    // gives -60 and -6.06 dB gives -61.
    const int tenths = int(std::roundf(db * 10.0f));
    if (tenths != shownMaxTenths) {
        shownMaxTenths = tenths;
        ui->volumeValue->setText(dbText(db));
    }
    // The zone comes from the unrounded level, so 0.04 dB is already zone 3 although its tenths
    // are 0. levelZone starts at -1, which makes the first call set the palette.
    const int zone = levelZoneOf(db);
    if (zone != levelZone) {
        ui->volumeValue->setPalette(levelPalettes[zone]);
        levelZone = zone;
    }
}

// ---- Controls ----

void ConsoleWidget::on_muteButton_clicked()
{
    if (chainWidget)
        chainWidget->on_muteButton_clicked();
}

void ConsoleWidget::on_inputsOutputsButton_clicked()
{
    if (chainWidget)
        chainWidget->on_selectAudioButton_clicked();
}

void ConsoleWidget::on_gainSlider_customContextMenuRequested(const QPoint& position)
{
    if (chainWidget)
        chainWidget->on_gainSlider_customContextMenuRequested(position);
}

void ConsoleWidget::on_ConsoleWidget_customContextMenuRequested(const QPoint& position)
{
    if (chainWidget)
        chainWidget->on_pluginArea_customContextMenuRequested(position);
}

void ConsoleWidget::on_soloButton_clicked()
{
    if (hasChain())
        chainWidget->toggleSolo(true);
}

void ConsoleWidget::on_gainSlider_actionTriggered(int)
{
    if (chainWidget)
        chainWidget->editVolume(ui->gainSlider->gain());
    ui->gainValue->setText(dbText(gainToDb(ui->gainSlider->gain())));
}

void ConsoleWidget::on_panSlider_actionTriggered(int)
{
    // Qt emits actionTriggered before the slider's value is updated, so value() would still be the
    // old position here; sliderPosition() is already the new one.
    applyPan(ui->panSlider->sliderPosition());
}

void ConsoleWidget::cycleMonitorMode(ModeField field, int count)
{
    // The remainder wraps the last mode to the first: with 5 modes, 4 becomes (4 + 1) % 5 = 0.
    if (hasChain())
        storeMonitorMode(chainWidget, field, (chainWidget->chain->*field + 1) % count);
}

void ConsoleWidget::on_monitorModePlayButton_clicked()
{
    cycleMonitorMode(&FxChain::monitorModePlayRec, playRecModeCount);
}

void ConsoleWidget::on_monitorModePauseButton_clicked()
{
    cycleMonitorMode(&FxChain::monitorModePause, pauseModeCount);
}

std::unique_ptr<QMenu> ConsoleWidget::createMonitorMenu(const MonitorMode* modes, int count, ModeField field)
{
    // The strip is the Qt parent, but the returned pointer owns the menu. Destroying it first also
    // removes it from the strip's children, so it is not deleted twice.
    auto menu = std::make_unique<QMenu>(this);
    for (int mode = 0; mode < count; ++mode) {
        // field and mode are captured by value because the loop variable is gone when the entry is
        // chosen. The chain is checked again at that moment, not just when the menu is built.
        connect(menu->addAction(tr(modes[mode].text)), &QAction::triggered, this, [this, field, mode] {
            if (hasChain())
                storeMonitorMode(chainWidget, field, mode);
        });
    }
    return menu;
}

std::unique_ptr<QMenu> ConsoleWidget::createMonitorPlayMenu()
{
    return createMonitorMenu(playRecModes, playRecModeCount, &FxChain::monitorModePlayRec);
}

std::unique_ptr<QMenu> ConsoleWidget::createMonitorPauseMenu()
{
    return createMonitorMenu(pauseModes, pauseModeCount, &FxChain::monitorModePause);
}

void ConsoleWidget::on_monitorModePlayButton_customContextMenuRequested(const QPoint& position)
{
    // The temporary menu lives until the end of the full expression, which is after runModalMenu
    // has returned. The position is relative to the button and has to be mapped to the screen.
    if (hasChain())
        runModalMenu(*createMonitorPlayMenu(), ui->monitorModePlayButton->mapToGlobal(position));
}

void ConsoleWidget::on_monitorModePauseButton_customContextMenuRequested(const QPoint& position)
{
    if (hasChain())
        runModalMenu(*createMonitorPauseMenu(), ui->monitorModePauseButton->mapToGlobal(position));
}

void ConsoleWidget::on_trackVisibleCheckBox_stateChanged(int)
{
    if (!chainWidget || !chainWidget->chain)
        return;
    // The refresh from the chain ticks the box as well: only a change is an edit.
    const bool visible = ui->trackVisibleCheckBox->isChecked();
    if (chainWidget->chain->visibleInLooperView == visible)
        return;
    chainWidget->chain->visibleInLooperView = visible;
    chainWidget->setSongModified();
    if (chainWidget->chain->context)
        chainWidget->chain->context->requestViewRepaint();
    if (chainWidget->mainWindow)
        chainWidget->mainWindow->onChainWindowClosed(nullptr);
}

void ConsoleWidget::on_volumeValue_customContextMenuRequested(const QPoint&)
{
    // The next updateMeters reads 0 as idlePeakDb and goes back to zone 0, so this click resets
    // the held peak. The song is not marked as modified, since no setting changes.
    if (hasChain())
        chainWidget->chain->peakLevel.store(0.0f, std::memory_order_relaxed);
}

void ConsoleWidget::on_fxPushButton_clicked()
{
    toggleFxList();
}

void ConsoleWidget::toggleFxList()
{
    WindowTarno2* window = chainWidget ? chainWidget->mainWindow : nullptr;
    // With Ctrl the new state for the lists is the opposite of this strip's own. fxListVisible is
    // left alone on this path; the window is handed the state instead.
    if (controlHeld() && window) {
        window->showChainConsoles(!fxListVisible);
        return;
    }
    if (fxConsole)
        fxConsole->setVisible(!fxListVisible);
    // Flipped after setVisible, which works from the old value; swapping the two would leave the
    // list in its former state.
    fxListVisible = !fxListVisible;
    if (window)
        window->layoutChainRack(window->songChains, -1);
}

// ---- Pan menu ----

std::unique_ptr<QMenu> ConsoleWidget::createPanMenu()
{
    // No Qt parent here, so the returned pointer is the sole owner.
    auto menu = std::make_unique<QMenu>();
    connect(menu->addAction(tr("Reset to center")), &QAction::triggered, this, [this] { setPan(0.0f, true); });
    connect(menu->addAction(tr("Set pan value...")), &QAction::triggered, this, &ConsoleWidget::askPanValue);
    connect(menu->addAction(tr("MIDI learn...")), &QAction::triggered, this, [this] {
        // hasChain comes first in the condition, so the chain is not dereferenced when it is null,
        // and the song counts as modified only if the learning call returns true.
        if (hasChain()
            && learnMidiInto(this, chainWidget->chain->midiLearnCapture, chainWidget->chain->midiAssignments,
                             "Control Chain Pan", panLearnIndex, MidiAssignment::chainScope,
                             chainWidget->chain->midiLearnCapture.midiLearnId))
            chainWidget->setSongModified();
    });
    // Decided when the menu is built: the fourth entry appears only if the pan has an assignment
    // by then.
    if (hasChain() && learnsChainTarget(*chainWidget->chain, panLearnIndex))
        connect(menu->addAction(tr("Unlearn/Edit...")), &QAction::triggered, this, [this] {
            if (hasChain()
                && editLearnedIn(this, chainWidget->chain->midiAssignments, panLearnIndex, MidiAssignment::chainScope,
                                 chainWidget->chain->midiLearnCapture))
                chainWidget->setSongModified();
        });
    return menu;
}

// A cancelled dialog gives back the pan it started from, which goes through the slider
// like any other value.
void ConsoleWidget::askPanValue()
{
    if (!hasChain())
        return;
    // Has to be matched by restoreAlwaysOnTop on every way out, so the early return for a missing
    // chain comes before it.
    suspendAlwaysOnTop();
    const double pan = askNumber(this, {.title = tr("Pan value"),
                                        .label = tr("Enter pan value"),
                                        .value = chainWidget->mixerValues().pan,
                                        .minimum = -1.0,
                                        .maximum = 1.0,
                                        .decimals = 2,
                                        .step = 0.1});
    restoreAlwaysOnTop();
    setPan(float(pan), true);
}

void ConsoleWidget::on_panSlider_customContextMenuRequested(const QPoint&)
{
    if (hasChain())
        runModalMenu(*createPanMenu(), QCursor::pos(), {this});
}

// ---- Pointer ----

void ConsoleWidget::selectChain()
{
    if (hasChain() && chainWidget->mainWindow)
        chainWidget->mainWindow->selectChainInView(chainWidget->chain);
}

// The chain strip makes the name unique; an empty colour leaves the colour alone.
void ConsoleWidget::showNameAndColorDialog()
{
    if (!hasChain())
        return;
    FxChain& chain = *chainWidget->chain;
    // chainColor has no #, which is what the dialog's QString constructor expects; colorName()
    // returns the same form for setColor below.
    DialogChooseColor dialog(this, chain.chainColor);
    dialog.setText(chain.Name);
    if (runModal(dialog) != QDialog::Accepted)
        return;
    chainWidget->setChainName(dialog.text());
    if (!dialog.colorName().isEmpty()) {
        chain.setColor(dialog.colorName());
        // Passes chain.Name rather than the typed text, because the first call may have changed
        // the name to make it unique.
        chainWidget->setChainName(chain.Name);
    }
    chainWidget->refreshRequested = true;
}

// Both dB labels as wide as the widest text they show, side by side beside the chain's
// name: the strip grows past its usual width when the font needs it, so no text is cut.
void ConsoleWidget::fitToDbTexts()
{
    // The gain label's font sizes both labels, so they stay equal.
    const int labelWidth = widestDbTextWidth(ui->gainValue->fontMetrics());
    const int labelHeight = std::max(16, ui->gainValue->fontMetrics().height());
    for (QLabel* label : {ui->gainValue, ui->volumeValue}) {
        label->setFixedSize(labelWidth, labelHeight);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The frame's border comes from its style sheet, set later: the width holds it already.
    ui->horizontalLayout->invalidate();
    // The invalidate() above makes the layout recompute its minimum from the new label sizes
    // instead of returning a cached one. A minimum of 92 gives 92 + 4 = 96, while 70 gives 74 and
    // is raised to 80.
    const int stripWidth = std::max(narrowestStrip, ui->horizontalLayout->minimumSize().width() + 2 * frameBorder);
    ui->groupBox->setFixedWidth(stripWidth);
    resize(stripWidth, height());
}

// A click on the name opens the name-and-colour dialog; a click anywhere else selects the
// chain's track. The widget under the pointer is looked up where the release happened.
bool ConsoleWidget::event(QEvent* event)
{
    // A different font changes the width of the dB texts, so the sizes from the constructor no
    // longer fit.
    if (event->type() == QEvent::FontChange)
        fitToDbTexts();
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            QWidget* target = childAt(mouse->position().toPoint());
            if (!target)
                target = this;
            // The label is recognised by its object name from the form, so renaming it there would
            // make a click on it select the track instead.
            if (target->objectName() == QLatin1String("labelChainName"))
                showNameAndColorDialog();
            else
                selectChain();
        }
    }
    return QWidget::event(event);
}

void ConsoleWidget::enterEvent(QEnterEvent* event)
{
    if (chainWidget)
        chainWidget->setPointerOver(true);
    QWidget::enterEvent(event);
}

void ConsoleWidget::leaveEvent(QEvent* event)
{
    if (chainWidget)
        chainWidget->setPointerOver(false);
    QWidget::leaveEvent(event);
}

bool ConsoleWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true stops the event, so the watched widget doesn't handle it as well.
    if (chainWidget && chainWidget->showOscToolTip(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void ConsoleWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the list as high as the strip while its own width stays. The pointer is null for a
    // strip without a chain widget.
    if (fxConsole)
        fxConsole->resize(fxConsole->width(), height());
}

// ---- Drops from the plug-in browser ----

void ConsoleWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that is not accepted here brings no drop event, so other data never gets as far as
    // dropEvent.
    if (event->mimeData()->hasFormat(browserItemFormat))
        event->acceptProposedAction();
}

// A plug-in dropped on a strip whose list is hidden reveals the list.
void ConsoleWidget::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(browserItemFormat) || !chainWidget)
        return;
    const QString name = browserItemText(event->mimeData());
    // Taken before toggleFxList can lay out the rack again, so it refers to the list as it was
    // under the pointer at the drop.
    const int position = fxConsole ? fxConsole->pluginIndexAtCursor() : -1;
    if (chainWidget->dropPlugin(name, position, this) && !fxListVisible)
        toggleFxList();
    event->acceptProposedAction();
    // Runs whether or not dropPlugin succeeded, so a refused plug-in ends the drag too.
    chainWidget->endPluginDrag();
}
