/*
 * Runs the strip of one chain: it creates or adopts the chain, shows its state, takes the user's
 * edits and removes both together. Edits write to the chain, under the engine lock where the
 * engine reads the same data, and mostly just set a refresh flag. A timer tick then copies meters,
 * moved mixer values and pending refreshes from the chain to the widgets, so other threads need
 * only raise atomic flags. An attached mixer strip mirrors the same chain with its own list of
 * plug-in slots. On removal the chain leaves the shared list under the locks first, and widgets,
 * plug-ins and the chain are deleted afterwards.
 */
#include "widgets/chainwidget.h"

#include "ui_chainwidget.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/messagelog.h"
#include "app/midistatus.h"
#include "app/modalloops.h"
#include "app/myvolumeslider.h"
#include "app/stereometerwidget.h"
#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "engine/plugintext.h"
#include "engine/sharedfields.h"
#include "mainwindow/windowtarno2.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicemappings.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "preferences/colorpalette.h"
#include "preferences/widgetstyles.h"
#include "widgets/chooseinput.h"
#include "widgets/consolewidget.h"
#include "widgets/fxconsole.h"
#include "widgets/pluginwidget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPalette>
#include <QTimer>

#include <algorithm>

const char* const noAudioDriverText = "No ASIO driver selected, please select one in Files/Preferences/Audio! "
                                      "\nSuggestion : use name mapping for each input and output (right section)!";
const char* const noAudioDriverTitle = "Asio driver selection";

// A sample rate of 0 counts as no running device. The message box is not modal, so the caller gets
// its answer while the box is still open.
bool audioDeviceRunsOrTell(QWidget* parent)
{
    if (asioDriverState.sampleRate > 0.0)
        return true;
    showNonModalMessageBox(parent, QObject::tr(noAudioDriverTitle), QObject::tr(noAudioDriverText));
    return false;
}

namespace {

constexpr int meterPeriodMs = 75;
constexpr int learnEventsPerTick = 10;
// Separates a click from a drag: a press released after 150 ms selects the chain, one held for 200
// ms or longer does not.
constexpr int clickSelectsMs = 200;

// The tooltip made by chainNameToolTip() describes these two colours in words, as blue and orange,
// so they have to change together.
const QColor sharedSameNameColor(26, 116, 224);
const QColor sharedOtherNameColor(244, 110, 22);
const QColor unsharedNameColor(53, 53, 53);
const QColor selectedFrameColor(222, 222, 222);

// "::" separates a shared file's name from a chain's name in song files: each pair becomes
// one colon, the search going on after it, so four colons in a row keep two.
QString withoutDoubleColons(QString name)
{
    if (name.size() <= 1)
        return name;
    for (qsizetype at = name.indexOf(QLatin1String("::")); at >= 0; at = name.indexOf(QLatin1String("::"), at + 1))
        name.remove(at, 1);
    return name;
}

// The chain's own entry is skipped, so a chain can be given the name it already has. The
// comparison respects case: "Bass" and "bass" are different names.
bool nameTakenByOther(const std::vector<FxChain*>& chains, const FxChain* own, const QString& name)
{
    return std::any_of(chains.begin(), chains.end(),
                       [&](const FxChain* other) { return other != own && other->Name == name; });
}

// The border is a complete style value. Chain colours are stored without the leading "#", so the
// callers add it themselves.
QString roundedFrame(const char* widget, const char* background, const QString& border)
{
    return QStringLiteral("%1{background-color: %2; border: %3; border-radius: 5px; margin-top: 0ex;}")
        .arg(QLatin1String(widget), QLatin1String(background), border);
}

void setLineGreyPalette(QWidget* line)
{
    QPalette palette = line->palette();
    // The three groups get the same colours so that the line does not change when the window loses
    // focus or the strip is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Button, QColor(202, 202, 202));
        palette.setColor(group, QPalette::Window, QColor(202, 202, 202));
        palette.setColor(group, QPalette::Midlight, QColor(228, 228, 228));
        palette.setColor(group, QPalette::Dark, QColor(101, 101, 101));
        palette.setColor(group, QPalette::Mid, QColor(135, 135, 135));
        palette.setColor(group, QPalette::Shadow, Qt::black);
    }
    line->setPalette(palette);
}

// A learned controller moved a plug-in parameter: the processor took the value on the MIDI
// thread; here, on the GUI thread, the controller follows (a program change through its
// own conversion) and the window shows and logs what the plug-in made of it.
void showLearnedParameter(PluginFx* plugin, const MidiAssignment& assignment, WindowTarno2* mainWindow)
{
    QMutexLocker locker(&engineMutex);
    // A plug-in without a controller, such as a placeholder for a missing one, has nothing to show
    // the value on.
    if (!plugin->editController)
        return;
    const auto id = VST3::ParamID(assignment.midiLearnId);
    // A controller value is scaled from 0 to 127 down to 0 to 1, so 64 gives about 0.504. A
    // program number goes through the controller's conversion instead, because a program parameter
    // may have fewer than 128 steps.
    const double normalized = assignment.status == MidiStatus::programChange
                                  ? plugin->editController->plainParamToNormalized(id, assignment.value)
                                  : std::clamp(assignment.value / 127.0, 0.0, 1.0);
    plugin->editController->setParamNormalized(id, normalized);
    VST3::String128 buffer{};
    // The value is read back rather than reused, so the text shows what the controller kept,
    // including its own rounding.
    plugin->editController->getParamStringByValue(id, plugin->getParamNormalized(id), buffer);
    const QString text = plugin->Name + QStringLiteral("::") + QString::fromUtf8(assignment.name) + QStringLiteral(": ")
                         + pluginText(buffer);
    if (mainWindow)
        mainWindow->setStatusText(text);
    logMessage(text);
}

} // namespace

// The name with its trailing number counted up, or " 2" appended to a name without one. A
// number beyond 32 bits restarts the count beside it rather than wrapping.
QString nextNumberedName(const QString& name)
{
    // Counts the digits at the end of the name: "Bass 9" has one and becomes "Bass 10", while
    // "Bass" has none and becomes "Bass 2". Leading zeros are lost, so "Bass 007" becomes "Bass
    // 8".
    qsizetype digits = 0;
    while (digits < name.size() && name.at(name.size() - 1 - digits).isDigit())
        ++digits;
    if (digits == 0)
        return name + QStringLiteral(" 2");
    bool fits = false;
    const int number = name.right(digits).toInt(&fits);
    // The largest int is turned away too, since adding 1 to it would overflow.
    if (!fits || number == std::numeric_limits<int>::max())
        return name + QStringLiteral(" 2");
    return name.left(name.size() - digits) + QString::number(number + 1);
}

// Chains of these kinds get a bypass icon in place of the mute icon, and their solo button is
// hidden.
bool isBusKind(const FxChain& chain)
{
    const FxChain::Kind kind = chain.chainType;
    return kind == FxChain::Kind::outputBus || kind == FxChain::Kind::inputBus || kind == FxChain::Kind::masterBus;
}

QString chainNameToolTip(const FxChain& chain, const QString& arrow)
{
    QString tip = QObject::tr("Chain name: ") + chain.Name;
    if (!chain.isShared)
        return tip;
    const QString kind = chain.sharedAsTrack ? QObject::tr("Track") : QObject::tr("Chain");
    const QString kindLower = chain.sharedAsTrack ? QObject::tr("track") : QObject::tr("chain");
    // The two-argument arg() fills both places in one pass, so a shared name that contains "%1" or
    // "%2" is shown as it is.
    tip += QLatin1Char('\n') + QObject::tr("%1 is shared as: %2").arg(kind, chain.sharedName);
    tip += QLatin1Char('\n')
           + QObject::tr("A colored background indicates a shared %1.\nBlue (by default) means the %1 name is the same "
                         "as the shared name.\nOrange (by default) means the %1 name differs from the shared name.\n"
                         "Colors can be customized in Preferences %2 Colors.")
                 .arg(kindLower, arrow);
    return tip;
}

// A higher trackDarkness gives a darker colour. With 170 the brightness is divided by 1.7, so the
// blue with its brightest channel at 224 drops to about 132 for a shared track.
QColor sharedStateColor(const FxChain& chain, int trackDarkness)
{
    if (!chain.isShared)
        return unsharedNameColor;
    const QColor color = chain.Name == chain.sharedName ? sharedSameNameColor : sharedOtherNameColor;
    return chain.sharedAsTrack ? color.darker(trackDarkness) : color;
}

QString mutedTrackBackground()
{
    const QColor muted = colorPalette.color(QStringLiteral("Muted Track"));
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(muted.red())
        .arg(muted.green())
        .arg(muted.blue())
        .arg(muted.alphaF());
}

// Looks at the chain's own assignments; what was learned for its plug-ins is kept with each
// plug-in.
bool learnsChainTarget(const FxChain& chain, int learnIndex)
{
    return std::any_of(chain.midiAssignments.begin(), chain.midiAssignments.end(),
                       [learnIndex](const MidiAssignment& assignment) { return assignment.eventId == learnIndex; });
}

// Makes a strip with a new chain. Without a chain list, or for a song strip while no device runs,
// it returns early and the strip has no chain, so callers have to check the chain member. A
// persistent strip goes on in that case, but the message about the missing device is still shown.
ChainWidget::ChainWidget(EngineContext* context, QWidget* rackWidget, PluginCatalogue* pluginCatalogue,
                         std::vector<FxChain*>* chains, Song* song, bool refreshAtFirstTick, bool persistent)
    : QWidget(rackWidget)
    , persistent(persistent)
{
    if (!chains)
        return;
    // A persistent chain is kept for when a device runs again; a song chain needs one.
    if (!audioDeviceRunsOrTell(this) && !persistent)
        return;
    setUpForm(context, rackWidget, pluginCatalogue, chains, song);
    if (!rackWidget || !context)
        return;
    buildChain(refreshAtFirstTick);
}

// Makes a strip for a chain that already exists, with or without a running device. The chain must
// already be in the list, because its place there gives the strip its position.
ChainWidget::ChainWidget(EngineContext* context, QWidget* rackWidget, PluginCatalogue* pluginCatalogue,
                         std::vector<FxChain*>* chains, Song* song, FxChain* existing, bool persistent)
    : QWidget(rackWidget)
    , persistent(persistent)
{
    if (!chains || !existing || !rackWidget || !context)
        return;
    setUpForm(context, rackWidget, pluginCatalogue, chains, song);
    adoptChain(existing);
}

void ChainWidget::setUpForm(EngineContext* context, QWidget* rackWidget, PluginCatalogue* pluginCatalogue,
                            std::vector<FxChain*>* chains, Song* song)
{
    ui = std::make_unique<Ui::ChainWidget>();
    ui->setupUi(this);
    setLineGreyPalette(ui->line);
    this->pluginCatalogue = pluginCatalogue;
    setAcceptDrops(true);
    // The height of the form without plug-in slots; refreshDisplay() adds the slots to it, so it
    // has to be taken before the first resize.
    baseHeight = height();
    this->chains = chains;
    this->context = context;
    // Null when the context is not the main window, as with a test context. The code below
    // therefore checks mainWindow before using it.
    mainWindow = dynamic_cast<WindowTarno2*>(context);
    this->rackWidget = rackWidget;
    this->song = song;
}

bool ChainWidget::buildChain(bool refreshAtFirstTick)
{
    if (mainWindow && chains == &mainWindow->songChains && chains->empty())
        mainWindow->computeDefaultChainHeight();
    chain = new FxChain(context, pluginCatalogue);
    chain->chainWidget = this;
    {
        // The lock covers just the change to the list, which the engine also walks; widgets are
        // built outside it.
        QMutexLocker locker(&engineMutex);
        chains->push_back(chain);
    }
    startStrip(int(chains->size()) - 1);
    // The chain is in the list by now, and its own entry is skipped in the search for a free name.
    // The first strip is called "New", the following ones "New 2", "New 3" and so on.
    setChainName(QStringLiteral("New"));
    refreshRequested = refreshAtFirstTick;
    if (!persistent) {
        if (mainWindow)
            mainWindow->updateTrackBankButton();
        setSongModified();
    }
    return true;
}

// A chain read from a document keeps its name as written (a shared chain's name may hold
// what the file gave it), and loading it does not modify the song.
void ChainWidget::adoptChain(FxChain* existing)
{
    chain = existing;
    chain->chainWidget = this;
    const auto at = std::find(chains->begin(), chains->end(), existing);
    startStrip(int(at - chains->begin()));
    showChainName();
    // Slots come after startStrip(), which may attach the mixer strip; a pair made earlier would
    // lack the mixer slot.
    for (PluginFx* plugin : chain->plugins)
        createSlotPair(plugin, -1);
    refreshRequested = true;
    resizeRequested = true;
}

void ChainWidget::startStrip(int index)
{
    installEventFilterOnChildWidgets(this);
    // Strips stand side by side: at a width of 200 pixels, index 2 starts at x = 400.
    setGeometry(width() * index, 0, width(), height());
    show();
    ui->groupBox->setFixedWidth(width() - 6);
    ui->groupBox->show();
    ui->pluginArea->resize(ui->scrollAreaPlugin->width(), ui->pluginArea->height());
    ui->pluginArea->show();
    meter = new StereoMeterWidget(ui->stereoLevelWidget);
    meter->show();
    chainIndex = index;
    // Strips in the window's own chain rack get a mixer strip here. Elsewhere one can be attached
    // later, but before plug-ins are added if they are to have twins.
    if (mainWindow && rackWidget == mainWindow->getChainRackWidget())
        attachMixerStrip(mainWindow->getConsoleAreaWidget());
    muteIcon = QIcon(QStringLiteral(":/Graphics/mute.png"));
    bypassIcon = QIcon(QStringLiteral(":/Graphics/bypass.png"));
    setProperty("oscAddress", persistent ? QStringLiteral("pchain") : QStringLiteral("chain"));
    meterTimer = new QTimer(this);
    meterTimer->setInterval(meterPeriodMs);
    connect(meterTimer, &QTimer::timeout, this, &ChainWidget::updateMeterAndVolumeAndDraw);
    // show() above came before the timer existed, so the show event could not start it. This call
    // makes up for that.
    updateMeterClock();
}

// The meters and the deferred refresh are for the eye: their timer runs while the strip or
// its mixer strip is on screen, and a strip that comes back catches up at once.
void ChainWidget::updateMeterClock()
{
    const bool shown = chain && (isVisible() || (consoleWidget && consoleWidget->isVisible()));
    // Returns when the timer is not made yet or already matches what is shown, so repeated show
    // and hide events cost nothing and cause no extra catch-up.
    if (!meterTimer || shown == meterTimer->isActive())
        return;
    if (!shown) {
        meterTimer->stop();
        return;
    }
    meterTimer->start();
    // Queued, so the catch-up runs from the event loop after the show event is finished, not in
    // the middle of it.
    QMetaObject::invokeMethod(this, &ChainWidget::updateMeterAndVolumeAndDraw, Qt::QueuedConnection);
}

void ChainWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateMeterClock();
}

void ChainWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateMeterClock();
}

ChainWidget::~ChainWidget()
{
    // The timer goes first, so no tick can meet a strip that is half taken down.
    delete meterTimer;
    meterTimer = nullptr;
    if (chains) {
        // Does nothing if deleteStrip() already took the chain out. After forgetDeletedChain() the
        // list pointer is null and this whole block is skipped, because the slots and the mixer
        // strip are gone.
        leaveRack();
        for (PluginWidget* slot : pluginWidgets)
            delete slot;
        // The mixer area may have gone first, with the mixer strip and its slots.
        if (mixerPluginArea) {
            for (PluginWidget* slot : consolePluginWidgets)
                delete slot;
        }
        pluginWidgets.clear();
        consolePluginWidgets.clear();
        delete consoleWidget.data();
    }
    delete meter;
    if (chain) {
        if (mainWindow)
            mainWindow->unselectChain(chain);
        chain->chainWidget = nullptr; // the strip goes already: the chain need not tell it
        // The chain goes after the slots, which hold pointers to its plug-ins.
        delete chain;
    }
    if (mainWindow) {
        mainWindow->updateTrackBankButton();
        mainWindow->chainRackRelayoutRequested = true; // the gap closes at the next tick
    }
}

// Only the engine's and the looper view's view of the chain changes under the locks;
// widgets, plug-ins and buffers go after them.
void ChainWidget::leaveRack()
{
    if (!chains || leftRack)
        return;
    // Set before the work starts, so the chain is taken out once even though a strip held by a
    // dialog gets here twice: from deleteStrip() and later from the destructor.
    leftRack = true;
    {
        const LockEngineAndBuffers locks(true);
        // The other chains drop their links to this one before it leaves the list, so no pointer
        // to it is left in them when it is deleted.
        for (FxChain* other : *chains)
            other->disconnectFrom(chain);
        chains->erase(std::remove(chains->begin(), chains->end(), chain), chains->end());
        if (chain)
            chain->detach();
        if (context && chain) {
            context->renamePlayLoopsAfterRecordLoops();
            context->requestViewRepaint();
        }
    }
    if (chain && mainWindow)
        mainWindow->unselectChain(chain);
}

// Deletes in one of three ways. A strip held by a modal loop leaves the rack and hides at once but
// is deleted when those loops have ended, because their code still runs on top of it. Otherwise it
// is deleted on the spot or at the next turn of the event loop. In each case the caller must not
// use the strip afterwards.
void ChainWidget::deleteStrip(bool now)
{
    if (heldByModalLoop(this)) {
        // Copied now, because the log line below must not depend on the strip or its chain still
        // being there.
        const QString name = chain ? chain->Name : QString();
        leaveRack();
        hide();
        if (consoleWidget)
            consoleWidget->hide();
        if (afterModalLoops(this, [this] { delete this; }) > 0)
            logMessage(QStringLiteral("Track \"%1\" is deleted: its open dialogs and menus close first, as cancelled.")
                           .arg(name));
    } else if (now) {
        delete this;
    } else {
        deleteLater();
    }
}

// For a chain that something else has deleted. The strip drops its pointers to the chain and the
// list, so its destructor neither touches the list nor deletes the chain a second time.
void ChainWidget::forgetDeletedChain()
{
    meterTimer->stop();
    for (std::vector<PluginWidget*>* list : {&pluginWidgets, &consolePluginWidgets}) {
        if (list == &consolePluginWidgets && !mixerPluginArea)
            break; // the mixer area went first, with the mixer strip and its slots
        for (PluginWidget* slot : *list) {
            // Cleared before the slot is deleted, since the plug-in went with the chain and the
            // slot must not reach for it.
            slot->plugin = nullptr;
            delete slot;
        }
        list->clear();
    }
    delete consoleWidget.data();
    chain = nullptr;
    chains = nullptr;
    hide();
    deleteLater();
}

void ChainWidget::setSongModified()
{
    if (chain)
        chain->markSongModified();
}

// ---- Name, number, kind ----

bool ChainWidget::setChainName(const QString& name)
{
    if (!chain)
        return false;
    // Colons are reduced before the name is made unique, so the final name is the one compared.
    // With a chain "A:B" present, typing "A::B" in another gives "A:B 2".
    const QString unique = makeUniqueChainName(*chains, chain, withoutDoubleColons(name));
    {
        // The block finds chains by name (automation targets, sends).
        const QMutexLocker locker(&engineMutex);
        chain->Name = unique;
        if (name == QLatin1String(FxChain::masterTapeName))
            chain->chainType = FxChain::Kind::masterTapeChain;
    }
    setSongModified();
    showChainName();
    context->requestViewRepaint();
    return true;
}

// Shows the name as it stands without making it unique or marking the song modified, which is why
// adoptChain() calls this and not setChainName().
void ChainWidget::showChainName()
{
    ui->lineEditName->setText(chain->Name);
    styleNameField();
    if (consoleWidget)
        consoleWidget->setChainName(chain->Name);
}

void ChainWidget::styleNameField()
{
    ui->lineEditName->setToolTip(chainNameToolTip(*chain, QStringLiteral("→")));
    // The text behind qPrintable() lives until the end of the whole statement, long enough for
    // roundedFrame() to copy it.
    ui->lineEditName->setStyleSheet(roundedFrame("QWidget", qPrintable(sharedStateColor(*chain, 170).name()),
                                                 QStringLiteral("1px solid #") + chain->chainColor));
}

void ChainWidget::attachMixerStrip(QWidget* mixerArea)
{
    // A second call changes nothing, so one strip has at most one mixer strip.
    if (!chain || consoleWidget || !mixerArea)
        return;
    consoleWidget = new ConsoleWidget(mixerArea, this);
    // The mixer strip and its plug-in list lie in the mixer area, not in the strip, and go
    // with it: a dialog of theirs holds the strip.
    markDeletedWith(consoleWidget, this);
    markDeletedWith(consoleWidget->fxConsole, consoleWidget);
    consoleWidget->installEventFilter(this); // its showing and hiding run the meter clock
    mixerPluginArea = consoleWidget->fxConsole->pluginArea();
    consoleWidget->setChainName(chain->Name);
}

QString ChainWidget::makeUniqueChainName(const std::vector<FxChain*>& chains, const FxChain* own, const QString& name)
{
    QString unique = name;
    // Counts on until the name is free: with "Bass" and "Bass 2" in other chains, "Bass" is tried,
    // then "Bass 2", then "Bass 3" is returned.
    while (nameTakenByOther(chains, own, unique))
        unique = nextNumberedName(unique);
    return unique;
}

// The position in the rack, kept by the strip and the chain alike. The number on the button is
// chainNumber, a separate value.
void ChainWidget::setChainNumber(int position)
{
    chainIndex = position;
    if (chain)
        chain->rackPosition = position;
}

void ChainWidget::updateChainNumberButton()
{
    if (!chain)
        return;
    // A chainNumber of 0 or less leaves the button blank.
    ui->pushButtonChainNumber->setText(chain->chainNumber > 0 ? QString::number(chain->chainNumber) : QString());
    ui->pushButtonChainNumber->setStyleSheet(
        roundedFrame("QPushButton", "transparent", QStringLiteral("1px solid #") + chain->chainColor));
    if (consoleWidget)
        consoleWidget->updateTrackNumber();
}

// ---- Volume, power, solo ----

void ChainWidget::setVolume(float gain)
{
    if (!chain)
        return;
    ui->gainSlider->setGain(gain);
    setChainVolume(*chain, gain);
    setDbLabel(ui->volumeLabel, gain);
}

// setVolume() alone leaves the song unmarked; a change made by the user comes through here so that
// it gets saved.
void ChainWidget::editVolume(float gain)
{
    setVolume(gain);
    setSongModified();
}

ChainWidget::MixerValues ChainWidget::mixerValues() const
{
    // Both values are read under one lock, so they belong to the same moment. The chain must
    // exist.
    QMutexLocker locker(&engineMutex);
    return {chain->Volume, chain->Pan};
}

// Both faders show the chain's volume; placing a handle changes no volume.
void ChainWidget::showVolume()
{
    const float volume = mixerValues().volume;
    ui->gainSlider->setGain(volume);
    setDbLabel(ui->volumeLabel, volume);
    if (consoleWidget)
        consoleWidget->setVolume(volume);
}

// Automation in the engine block (or a controller off the GUI thread) sets the volume or
// pan and raises the chain's flag; the sliders follow here, on the GUI thread. The mixer
// strip's pan slider is placed without writing back, so the chain keeps the exact pan.
void ChainWidget::showMovedMixerValues()
{
    // The flag is cleared before the values are read. If the engine moves them again meanwhile, it
    // raises the flag anew and the next tick follows; clearing it afterwards could lose that move.
    if (!chain->mixerValuesMoved.exchange(false, std::memory_order_acquire))
        return;
    showVolume();
    if (consoleWidget)
        consoleWidget->setPan(mixerValues().pan, false);
}

void ChainWidget::on_gainSlider_actionTriggered(int)
{
    if (!chain)
        return;
    const float gain = ui->gainSlider->gain();
    setChainVolume(*chain, gain);
    if (consoleWidget)
        consoleWidget->setVolume(gain);
    setDbLabel(ui->volumeLabel, gain);
    setSongModified();
}

void ChainWidget::on_muteButton_clicked()
{
    if (!chain)
        return;
    chain->toggleActive(true);
    // The buttons follow at the next tick, when refreshDisplay() reads the new state from the
    // chain.
    refreshRequested = true;
    setSongModified();
}

void ChainWidget::updatePowerButton()
{
    if (!chain)
        return;
    ui->muteButton->setChecked(!chain->isActive());
    if (consoleWidget)
        consoleWidget->setMuteChecked(!chain->isActive());
}

void ChainWidget::on_soloButton_clicked()
{
    toggleSolo(false);
}

// Ctrl-click first takes every solo away, this chain's too, so toggling this chain then
// leaves it the only soloed one.
void ChainWidget::toggleSolo(bool songRackOnly)
{
    if (!chain)
        return;
    // With A soloed, Ctrl-click on B switches A off and B on. Ctrl-click on A itself, when A is
    // the soloed one, switches it off and on again, so it stays soloed.
    if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
        // Solos are cleared in the song's chains or in those of the current tab, depending on
        // which rack the click came from. Without the main window, the strip's own list is used.
        std::vector<FxChain*>& rack =
            !mainWindow ? *chains : (songRackOnly ? mainWindow->songChains : mainWindow->getChainsOfCurrentTab());
        for (FxChain* other : rack) {
            if (!other->notSolo)
                other->toggleSolo();
        }
    }
    chain->toggleSolo();
    if (mainWindow)
        mainWindow->applySolo(songRackOnly);
    refreshRequested = true;
    setSongModified();
}

void ChainWidget::updateOutputModeIndicators()
{
    // Stays 0 without a chain, which shows as mono, like a single channel.
    int channels = 0;
    if (chain) {
        if (chain->chainType == FxChain::Kind::inputBus) {
            // An input bus is judged by its inputs, the other kinds by their outputs.
            channels = chain->numInputs;
        } else if (chain->chainType == FxChain::Kind::outputToOtherChain) {
            // A chain that feeds other chains is set to two outputs here, so this call also
            // changes the chain and not just the display.
            chain->numOutputs = 2;
            channels = 2;
        } else {
            channels = chain->numOutputs;
        }
    }
    if (meter)
        meter->setMono(channels < 2);
    if (consoleWidget)
        consoleWidget->setMonoOutput(channels < 2);
}

// ---- Refresh ----

bool ChainWidget::lacksRouting() const
{
    switch (chain->chainType) {
    case FxChain::Kind::outputToOtherChain:
        return chain->sends.empty() && chain->namedSends.empty();
    case FxChain::Kind::inputBus:
        return chain->numInputs < 1;
    default:
        // A MIDI output alone is enough: a chain without audio outputs counts as routed if it has
        // a MIDI device to send to.
        return chain->numOutputs < 1 && chain->midiDevicesOut.empty();
    }
}

bool ChainWidget::filtersMidi() const
{
    // Notes 0 to 127 without transposition are the full range and count as no filter; a top note
    // of 126 already makes the routing buttons stand out.
    return chain->midiTranspose != 0 || chain->minMidiNumber != 0 || chain->maxMidiNumber < 127;
}

void ChainWidget::refreshDisplay(bool resize)
{
    if (!chain)
        return;
    const QString border = QStringLiteral("1px solid #") + chain->chainColor;
    ui->line->setStyleSheet(roundedFrame("QWidget", "transparent", border));
    // An unselected strip keeps a transparent border of the same 2 pixels, so selecting it does
    // not shift its contents.
    ui->groupBox->setStyleSheet(
        chain->selected
            ? QStringLiteral("QGroupBox{background-color: transparent; border: 2px solid%1 ; border-radius: 5px; "
                             "margin-top: 0ex;}")
                  .arg(selectedFrameColor.name())
            : QStringLiteral("QGroupBox{background-color: transparent; border: 2px solid transparent; "
                             "border-radius: 5px; margin-top: 0ex;}"));
    ui->labelChainTypeCode->setText(chainKindCode(chain->chainType));
    if (chain->isActive()) {
        ui->pluginArea->setStyleSheet(QString());
    } else {
        ui->pluginArea->setStyleSheet(QStringLiteral("background-color: %1;").arg(mutedTrackBackground()));
        // Button styles are cleared so that the muted background is not covered by old ones. This
        // has to happen before updateStateButtons() below, which sets the state colours again.
        for (QAbstractButton* button : ui->pluginArea->findChildren<QAbstractButton*>())
            button->setStyleSheet(QString());
    }
    for (const auto* list : {&pluginWidgets, &consolePluginWidgets}) {
        for (size_t k = 0; k < list->size(); ++k) {
            PluginWidget* slot = (*list)[k];
            slot->show();
            slot->updateStateButtons();
            // Slots are stacked by index, the third one starting at twice the slot height. This is
            // what puts moved slots into their new order on screen.
            slot->move(0, int(k) * slot->height());
        }
    }
    if (resize) {
        const int slotHeight = pluginWidgets.empty() ? 0 : pluginWidgets.front()->height();
        // Three slots of 40 pixels on a base of 300 give 420. Without slots the strip returns to
        // its base height.
        setFixedHeight(int(pluginWidgets.size()) * slotHeight + baseHeight);
    }
    updatePowerButton();
    ui->soloButton->setChecked(!chain->notSolo);
    showVolume();
    ui->selectAudioButton->setChecked(lacksRouting());
    std::vector<QWidget*> routingButtons{ui->selectAudioButton};
    if (consoleWidget) {
        consoleWidget->setInputsOutputsChecked(lacksRouting());
        consoleWidget->setSoloChecked(!chain->notSolo);
        routingButtons.push_back(consoleWidget->inputsOutputsButton());
    }
    for (QWidget* button : routingButtons) {
        if (filtersMidi())
            setFlashButtonStyle(button);
        else
            clearStyleSheet(button);
    }
    ui->muteButton->setIcon(isBusKind(*chain) ? bypassIcon : muteIcon);
    updateChainNumberButton();
    ui->soloButton->setVisible(!isBusKind(*chain));
    if (consoleWidget) {
        consoleWidget->updateButtonsForChainKind();
        consoleWidget->refreshFromChain();
    }
}

void ChainWidget::updateMeterAndVolumeAndDraw()
{
    if (!chain)
        return;
    // These three values are separate atomics read without the engine lock, so the tick does not
    // hold up the audio. They may come from neighbouring blocks, which does no harm in a meter.
    const float left = std::abs(chain->level.load(std::memory_order_relaxed));
    const float right = std::abs(chain->levelRight.load(std::memory_order_relaxed));
    const int notes = int(chain->noteDisplay.load(std::memory_order_relaxed));
    // setLevels() tells whether the picture changes, which saves repainting a meter that stands
    // still.
    if (meter->setLevels(left, right, notes))
        meter->update();
    if (consoleWidget)
        consoleWidget->updateMeters(left, right, notes);
    showMovedMixerValues();
    // Requests raised on the chain become the strip's own flag, so several of them between two
    // ticks lead to one refresh.
    if (chain->stripRefreshRequested.exchange(false, std::memory_order_acquire))
        refreshRequested = true;
    if (!refreshRequested)
        return;
    refreshDisplay(resizeRequested);
    refreshRequested = false;
    resizeRequested = false;
}

void ChainWidget::updatePluginMidiAssigned()
{
    if (!chain)
        return;
    // A chain volume may be driven by MIDI.
    if (!chain->midiAssignments.empty())
        showVolume();
    for (PluginFx* plugin : chain->plugins)
        serveLearnEvents(plugin);
}

// At most 10 a tick, and at most half of a short queue, so a burst of controller moves
// spreads over the next ticks instead of stalling the interface.
void ChainWidget::serveLearnEvents(PluginFx* plugin)
{
    // The queue shrinks while the count grows: of 6 waiting events 3 are served, then 3 stand
    // against 3 and the loop ends. A single event is served at once, and from 30 the limit of 10
    // applies.
    for (int served = 0;; ++served) {
        MidiAssignment assignment;
        {
            // Held just to take one event out. It has to be free again before the event is
            // handled, as showLearnedParameter() takes the same lock.
            QMutexLocker locker(&engineMutex);
            if (served >= learnEventsPerTick || served >= int(plugin->pendingLearnEvents.size()))
                return;
            assignment = *plugin->pendingLearnEvents.pop();
        }
        // Learn index 0 in the plug-in scope opens or closes the editor; a parameter may have
        // index 0 too, so the scope has to be tested with it.
        if (assignment.eventId == 0 && (assignment.scope & MidiAssignment::pluginScope)) {
            if (plugin->editorOpen)
                plugin->closeEditor();
            else
                plugin->showEditor();
        } else if (assignment.scope & MidiAssignment::pluginParameterScope) {
            showLearnedParameter(plugin, assignment, mainWindow);
        }
    }
}

// ---- Input/output dialog, name field ----

// The dialog is kept between showings: it opens where the user left it, refilled from the
// chain (modal from the second showing on).
void ChainWidget::on_selectAudioButton_clicked()
{
    if (!chain)
        return;
    QPoint position;
    const bool reopened = !ioDialog.isNull();
    if (reopened) {
        // The position is taken before the dialog is refilled and put back after it, just before
        // the dialog is shown.
        position = ioDialog->pos();
        ioDialog->fillFromChain(false);
    } else {
        ioDialog = new ChooseInput(this, chain, chains);
        // Connected once, when the dialog is made. Connecting at each showing would apply one OK
        // several times.
        connect(ioDialog, &QDialog::accepted, this, &ChainWidget::applyIoDialog);
        connect(ioDialog, &QDialog::rejected, this, &ChainWidget::relayoutRack);
    }
    if (reopened)
        ioDialog->move(position);
    ioDialog->show();
}

void ChainWidget::applyIoDialog()
{
    if (!chain || !ioDialog)
        return;
    // Writes the choices to the chain first, because the MIDI links below are resolved from the
    // chain's lists.
    ioDialog->acceptParameters();
    if (mainWindow)
        mainWindow->refreshMidiDeviceLinks();
    else
        resolveOwnMidiMappings();
    updateOutputModeIndicators();
    setSongModified();
    relayoutRack();
}

// Without the window (whose refresh covers every chain) the chain's own lists are resolved
// aside and swapped in.
void ChainWidget::resolveOwnMidiMappings()
{
    std::vector<MidiDeviceMapping> inputs = chain->midiDevicesIn;
    std::vector<MidiDeviceMapping> outputs = chain->midiDevicesOut;
    resolveChainMidiMappings(midiInMappings, inputs);
    resolveChainMidiMappings(midiOutMappings, outputs);
    // Resolving worked on copies, so the engine waits just for two swaps. The lock is declared
    // last and released first, so the old lists are freed outside it.
    const QMutexLocker locker(&engineMutex);
    chain->midiDevicesIn.swap(inputs);
    chain->midiDevicesOut.swap(outputs);
}

// Also runs when the dialog is cancelled, since it touches the layout and not the chain's routing.
void ChainWidget::relayoutRack()
{
    refreshRequested = true;
    resizeRequested = true;
    if (mainWindow && chains)
        mainWindow->layoutChainRack(*chains, -1);
}

void ChainWidget::on_lineEditName_returnPressed()
{
    // Return also makes the field report the end of editing, so the name can be set twice. The
    // second call changes nothing, because the field then holds the unique name and the chain's
    // own entry does not count as taken.
    setChainName(ui->lineEditName->text());
    ui->lineEditName->clearFocus();
}

void ChainWidget::on_lineEditName_editingFinished()
{
    setChainName(ui->lineEditName->text());
    ui->lineEditName->clearFocus();
}

// ---- Pointer events ----

void ChainWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressPosition = event->position().toPoint();
        // The start for the click test in mouseReleaseEvent(). The drag indicator is prepared on
        // each left press, as it is not yet known whether a drag follows.
        pressTimeMs = clockNowMs();
        if (mainWindow && chain)
            mainWindow->setDragIndicator(chain->Name, geometry(), pressPosition);
    }
    QWidget::mousePressEvent(event);
}

void ChainWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (chain && clockNowMs() - pressTimeMs < clickSelectsMs) {
        if (mainWindow)
            mainWindow->selectChainInView(chain);
        refreshRequested = true;
    }
    QWidget::mouseReleaseEvent(event);
}

void ChainWidget::setPointerOver(bool over)
{
    if (chain)
        chain->hoveredInView = over;
}

void ChainWidget::enterEvent(QEnterEvent* event)
{
    setPointerOver(true);
    QWidget::enterEvent(event);
}

void ChainWidget::leaveEvent(QEvent* event)
{
    setPointerOver(false);
    QWidget::leaveEvent(event);
}

bool ChainWidget::showOscToolTip(QObject* watched, QEvent* event)
{
    // Offered to the window when there are OSC connections to tell about. The call goes through
    // QObject, where eventFilter() is public, and still reaches the window's own override.
    return event->type() == QEvent::ToolTip && mainWindow && !mainWindow->oscConnections.empty()
           && static_cast<QObject*>(mainWindow)->eventFilter(watched, event);
}

bool ChainWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Watches the mixer strip and does not return, so the event still goes on to the mixer strip.
    if (watched == consoleWidget && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        updateMeterClock();
    return showOscToolTip(watched, event) || QWidget::eventFilter(watched, event);
}

// ---- Closing ----

void ChainWidget::closeWindow()
{
    // The export's render runs the chains between its GUI events.
    if (mainWindow && mainWindow->audioExportRunning())
        return;
    if (chain) {
        setSongModified();
        if (mainWindow) {
            // The window is told while the chain and its track are still valid, before the strip
            // is deleted.
            mainWindow->onChainWindowClosed(chain);
            mainWindow->removeTrackFromUndoList(chain->track);
        }
    }
    // Deferred, so that a button of the strip that led here can finish its click before the strip
    // is gone.
    deleteStrip(false);
}
