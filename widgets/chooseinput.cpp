// The chain routing dialog: building it, filling its grids from the chain and switching
// the areas of a chain kind. Applying it is in chooseinputaccept.cpp.
#include "widgets/chooseinput.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/numberfunctions.h"
#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/sharedfields.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "widgets/chainwidget.h"

#include "ui_chooseinput.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

using Kind = FxChain::Kind;

// What each kind shows: the areas that are on, the tab pages shown first.
struct KindAreas {
    // Has to equal the number behind the matching FxChain::Kind value, because fillFromChain
    // passes int(chainType) straight to the lookup. showChainKind ties 1, 2, 5 and 6 to their
    // buttons; 0 and 3 share the standard button.
    int kind;
    bool audioInputs;
    bool chainInputs;
    bool tapTo;
    int inputPage;
    bool audioOutputs;
    bool outputsToOtherChains;
    int outputPage;
    bool monitor;
};

// One row per kind, in any order since the lookup goes by number. Row 2, for example, reads: audio
// inputs on, chain inputs and taps off, input page 0, audio outputs off, sends to other chains on,
// output page 1, monitoring on. A kind without a row leaves the dialog as it stands.
constexpr KindAreas kindAreas[] = {
    {0, true, true, false, 0, true, false, 0, true},   {3, true, true, false, 0, true, false, 0, true},
    {1, false, false, true, 2, true, false, 0, false}, {2, true, false, false, 0, false, true, 1, true},
    {5, true, true, false, 0, false, false, 0, false}, {6, false, false, false, 0, true, false, 0, false},
};

const KindAreas* areasOfKind(int kind)
{
    // The result points into the static table, so it stays valid for good. It is null for a kind
    // without a row, and callers have to test for that.
    const auto found =
        std::find_if(std::begin(kindAreas), std::end(kindAreas), [kind](const KindAreas& a) { return a.kind == kind; });
    return found == std::end(kindAreas) ? nullptr : found;
}

void setAreaOn(QWidget* area, bool on)
{
    area->setEnabled(on);
    area->setVisible(on);
}

ChannelSelectionEntry chainEntry(const FxChain* chain, bool checked, float gain)
{
    // A chain has no channel of its own, so the id is a constant 0. The name is what identifies
    // the row: when the dialog is accepted, the chain is found again by it.
    ChannelSelectionEntry entry;
    entry.channelId = 0;
    entry.name = chain->Name;
    entry.checkState = checked ? Qt::Checked : Qt::Unchecked;
    entry.gain = gain;
    return entry;
}

bool holdsMappedName(const std::vector<MidiDeviceMapping>& list, const std::string& name)
{
    // Compares mapped names and not device names, since the lists that accepting the dialog writes
    // into a chain have only the mapped name filled in.
    return std::any_of(list.begin(), list.end(),
                       [&](const MidiDeviceMapping& mapping) { return mapping.deviceMappedName == name; });
}

ChannelSelectionEntry midiEntry(const MidiDeviceMapping& mapping, bool open, bool checked)
{
    ChannelSelectionEntry entry;
    // Here the id is a state and not a channel: 0 for a port whose device is open, -1 for one the
    // chain still names although its device is closed.
    entry.channelId = open ? 0 : -1;
    entry.name = QString::fromStdString(mapping.deviceMappedName);
    entry.checkState = checked ? Qt::Checked : Qt::Unchecked;
    entry.highlighted = mapping.deviceName == "Virtual MIDI";
    return entry;
}

QString noteNameText(int note)
{
    return QString::fromStdString(midiNoteName(note, true, true));
}

} // namespace

ChooseInput::ChooseInput(QWidget* parent, FxChain* chain, std::vector<FxChain*>* chains)
    : MyQDialog(parent)
    , chain(chain)
    , chains(chains)
    , ui(std::make_unique<Ui::ChooseInput>())
{
    setAlwaysOnTop(true);
    ui->setupUi(this);
    // The position of a text is the mode number: accepting the dialog stores the current index in
    // the chain. Moving or inserting an entry would change the meaning of modes that chains
    // already hold. The same goes for the list below.
    ui->monitorDropDownWhilePlaying->addItems({tr("Only in record loops (or if no loop)"), tr("Always off"),
                                               tr("Always on"), tr("In record loops or when track is selected"),
                                               tr("Only in record loops (muted if track is empty)")});
    ui->monitorDropDownWhileStopped->addItems(
        {tr("Always off"), tr("While mouse is over track or widget"), tr("Always on"), tr("When track is selected")});
    // Comes after the monitor texts are added, because filling selects an entry by index and an
    // empty list has none to select. The call also makes the dialog modal, which the two lines
    // below undo for the first showing.
    fillFromChain(false);
    setWindowModality(Qt::NonModal);
    setModal(false);
}

// Defined here and not in the header, where Ui::ChooseInput is only declared: the unique_ptr needs
// the complete type to delete it.
ChooseInput::~ChooseInput() = default;

void ChooseInput::showEvent(QShowEvent* event)
{
    MyQDialog::showEvent(event);
    growToContents();
}

void ChooseInput::changeEvent(QEvent* event)
{
    MyQDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        growToContents();
}

void ChooseInput::growToContents()
{
    ensurePolished(); // the style's sizes, which the first showing brings only later
    // Layouts recompute lazily. Activating the inner one before the outer one makes the size hints
    // read below reflect the present texts and font.
    ui->scrollArea->widget()->layout()->activate();
    layout()->activate();
    // The contents scroll up and down only: wide enough for them beside a vertical bar.
    const QScrollArea* area = ui->scrollArea;
    // The scroll area's own hint does not force the dialog to be as wide as the contents, so the
    // need is added up here: the contents' minimum, a vertical bar and the frame on both sides.
    const int contentsWidth = area->widget()->minimumSizeHint().width() + area->verticalScrollBar()->sizeHint().width()
                              + 2 * area->frameWidth();
    // Starts from the present size, so a dialog the user made larger is not shrunk back to its
    // hint.
    QSize size = this->size().expandedTo(sizeHint());
    // Widens by what the scroll area lacks. If the contents need 520 pixels and the area has 450,
    // the dialog gains 70; if the area is wide enough, it gains nothing.
    size.rwidth() += std::max(0, contentsWidth - area->width());
    // The screen may be null, and then no limit is applied. The limit comes last so that it also
    // caps the widening above.
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableGeometry().size());
    resize(size);
}

WindowTarno2* ChooseInput::mainWindow() const
{
    // Null when the chain has no widget yet or no longer, so callers test the result before using
    // it.
    return chain && chain->chainWidget ? chain->chainWidget->mainWindow : nullptr;
}

bool ChooseInput::sortPorts() const
{
    const WindowTarno2* window = mainWindow();
    // Without a main window there is no stored preference, and the ports keep the order in which
    // they were collected.
    return window && window->sortPortNamesAlphabetically;
}

void ChooseInput::fillFromChain(bool refreshOnly)
{
    if (!chain || !chain->context)
        return;
    setWindowTitle(tr("Chain's Properties. Chain name: ") + chain->Name);
    // These controls are left alone on a refresh, so a note range, kind or monitor mode the user
    // has changed but not yet accepted survives a new display order. The grids below are rebuilt
    // either way.
    if (!refreshOnly) {
        setModal(true);
        ui->minMidiNumber->setValue(chain->minMidiNumber);
        ui->maxMidiNumber->setValue(chain->maxMidiNumber);
        ui->midiTranspose->setValue(chain->midiTranspose);
        // Set directly as well as through the textChanged slots: if the number box already shows
        // the chain's value, setting it changes no text and sends no signal.
        ui->minMidiNote->setText(noteNameText(ui->minMidiNumber->value()));
        ui->maxMidiNote->setText(noteNameText(ui->maxMidiNumber->value()));
        showChainKind(int(chain->chainType));
        ui->monitorDropDownWhilePlaying->setCurrentIndex(monitorModesOf(*chain).first);
        ui->monitorDropDownWhileStopped->setCurrentIndex(monitorModesOf(*chain).second);
    }
    QList<ChannelSelectionEntry> inputs;
    // Checks the rows that match either of the chain's two current input ports. The collecting
    // only appends, so it is given a fresh list.
    collectAudioPorts(AudioPortMapping::input, asioDriverState.inputChannels, chain->inputPort, inputs);
    buildChannelSelectionGrid(sortPorts(), ui->inputsGroup, inputs, tr("Select the audio Inputs (max 2)"), false,
                              false);
    fillChainInputs();
    QList<ChannelSelectionEntry> outputs;
    collectAudioPorts(AudioPortMapping::output, asioDriverState.outputChannels, chain->outputPort, outputs);
    buildChannelSelectionGrid(sortPorts(), ui->outputsGroup, outputs, tr("Select the audio Outputs (max 2)"), false,
                              false);
    // Has to follow the building of the outputs grid, because it reads the checked outputs back
    // from that grid to decide which ports may be tapped and whether the tap grid gets a second
    // column.
    updateTapToGrid(true);
    fillOutputsToOtherChains();
    fillMidiPorts(true);
    fillMidiPorts(false);
}

// Only chains that may send (standard ones and those already sending) can feed this one.
void ChooseInput::fillChainInputs()
{
    QList<ChannelSelectionEntry> entries;
    for (const FxChain* other : *chains) {
        if (other->Name == chain->Name
            || (other->chainType != Kind::standardChain && other->chainType != Kind::outputToOtherChain))
            continue;
        // The link is stored on the sending side, so each candidate's sends are searched for this
        // chain. A send without a target is skipped.
        const bool sendsHere = std::any_of(other->sends.begin(), other->sends.end(), [this](const ChainSend& send) {
            return send.target && send.target->Name == chain->Name;
        });
        // Unity is a filler: this grid is built without volumes, and accepting the dialog connects
        // a chosen input at 1.0 whatever the row says.
        entries.append(chainEntry(other, sendsHere, 1.0f));
    }
    buildChannelSelectionGrid(true, ui->chainInputsGroup, entries, tr("Select chain as Inputs"), false, false);
}

// Buses and chains that send on are never targets.
void ChooseInput::fillOutputsToOtherChains()
{
    QList<ChannelSelectionEntry> entries;
    for (const FxChain* other : *chains) {
        if (other == chain || other->chainType == Kind::outputBus || other->chainType == Kind::outputToOtherChain
            || other->chainType == Kind::inputBus || other->chainType == Kind::masterBus)
            continue;
        const auto send = std::find_if(chain->sends.begin(), chain->sends.end(),
                                       [other](const ChainSend& s) { return s.target == other; });
        const bool sends = send != chain->sends.end();
        // A chain already sent to shows its present gain, so accepting without a change keeps a
        // send of 0.5 at 0.5. A chain not yet sent to starts at unity.
        entries.append(chainEntry(other, sends, sends ? send->gain : 1.0f));
    }
    // The one grid here built with volumes; readChoice has to read it with volumes too.
    buildChannelSelectionGrid(true, ui->outputToOtherGroup, entries, tr("Select chains to output to"), true, false);
}

// Ports of closed devices that the chain still names stay listed, struck out.
void ChooseInput::fillMidiPorts(bool inputs)
{
    const std::vector<MidiDeviceMapping>& global = inputs ? midiInMappings : midiOutMappings;
    const std::vector<MidiDeviceMapping>& own = inputs ? chain->midiDevicesIn : chain->midiDevicesOut;
    QList<ChannelSelectionEntry> entries;
    for (const MidiDeviceMapping& mapping : global) {
        const uint64_t handle =
            inputs ? findMidiInputHandle(mapping.deviceName) : findMidiOutputHandle(mapping.deviceName);
        // A handle of 0 means the device is not open. Such a port is left out here and comes back
        // in the second loop only if the chain names it.
        if (handle != 0)
            entries.append(midiEntry(mapping, true, holdsMappedName(own, mapping.deviceMappedName)));
    }
    for (const MidiDeviceMapping& mapping : own) {
        const QString name = QString::fromStdString(mapping.deviceMappedName);
        // Looks through the rows added so far, which include those of this loop, so a port that is
        // open or named twice by the chain gets a single row. Closed ports are added checked, so
        // accepting the dialog does not drop them from the chain.
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const ChannelSelectionEntry& e) { return e.name == name; }))
            entries.append(midiEntry(mapping, false, true));
    }
    if (inputs)
        buildChannelSelectionGrid(true, ui->midiInGroup, entries, tr("Select MIDI Inputs"), false, false);
    else
        buildChannelSelectionGrid(true, ui->midiOutGroup, entries, tr("Select MIDI Outputs"), false, false);
}

void ChooseInput::collectAudioPorts(int32_t direction, int32_t channelCount, AudioPortMapping* const ports[2],
                                    QList<ChannelSelectionEntry>& entries) const
{
    AsioDeviceManager& devices = chain->context->asioDeviceManager;
    // Runs before the port list is walked, so that default ports it adds are offered as well.
    devices.createDefaultPorts(direction, false, true);
    const bool outputs = direction == AudioPortMapping::output;
    // Outputs get one extra pass, at c == channelCount, to gather the ports beyond the driver's
    // channels. Inputs stop at the last real channel, so an input port beyond it is not listed.
    const int32_t last = outputs ? channelCount : channelCount - 1;
    // Walking the channels outside and the ports inside orders the rows by channel, whatever order
    // the port list has. The start at -1 puts unmapped ports first.
    for (int32_t c = -1; c <= last; ++c) {
        for (const AudioPortMapping* port : devices.ioMappedNamePtrList) {
            if (port->direction != direction || port->driverName != devices.currentDriverName)
                continue;
            // With 8 output channels, ports on 0 to 7 are taken in their own pass, and ports on 8,
            // 9 or higher all in the pass where c is 8. Each port therefore appears once, and the
            // late ones are highlighted.
            const bool beyond = outputs && c == channelCount && port->channel >= channelCount;
            if (port->channel != c && !beyond)
                continue;
            ChannelSelectionEntry entry;
            entry.channelId = port->channel;
            entry.name = port->mappedName;
            entry.highlighted = beyond;
            // Ports are matched by channel and name, not by address. A null array, as the tap grid
            // passes, or a null slot counts as no match.
            const bool chosen = ports && std::any_of(ports, ports + 2, [port](const AudioPortMapping* own) {
                                    return own && own->channel == port->channel && own->mappedName == port->mappedName;
                                });
            entry.checkState = chosen ? Qt::Checked : Qt::Unchecked;
            entries.append(entry);
        }
    }
}

bool ChooseInput::updateTapToGrid(bool rebuild)
{
    const int checkedOutputs = readChannelSelectionGrid(ui->outputsGroup, outputEntries, false, false);
    twoOutputs = checkedOutputs == 2;
    // Leaves before the tap entries, the tap grid and tapGridTwoColumns are touched, so these
    // three still agree with each other and a later call can read the grid correctly.
    if (checkedOutputs > 2) {
        showNonModalMessageBox(this, tr("Max I/O per chains"),
                               tr("Chains must be limited to ") + QString::number(2) + tr(" outputs"));
        return false;
    }
    if (rebuild) {
        // The collecting appends, so entries from an earlier filling have to go first.
        tapEntries.clear();
        collectAudioPorts(AudioPortMapping::output, asioDriverState.outputChannels, nullptr, tapEntries);
        for (ChannelSelectionEntry& entry : tapEntries) {
            const auto tap = std::find_if(chain->taps.begin(), chain->taps.end(),
                                          [&](const ChainTap& t) { return t.name == entry.name; });
            entry.checkState = tap != chain->taps.end() && tap->toFirstOutput ? Qt::Checked : Qt::Unchecked;
            entry.secondCheckState = tap != chain->taps.end() && tap->toSecondOutput ? Qt::Checked : Qt::Unchecked;
        }
    } else {
        QList<ChannelSelectionEntry> shown;
        // The grid on screen still has the columns of its last building, so it is read with the
        // old tapGridTwoColumns and not with the twoOutputs just computed.
        readChannelSelectionGrid(ui->tapToGroup, shown, false, tapGridTwoColumns);
        for (const ChannelSelectionEntry& row : shown) {
            // Merges the shown rows into the full list by name. A port hidden because it is now an
            // output has no row and keeps its state: check a tap on B, make B an output, then
            // uncheck it there, and the tap on B returns checked.
            for (ChannelSelectionEntry& entry : tapEntries) {
                if (entry.name != row.name)
                    continue;
                entry.checkState = row.checkState;
                // With a single column there is no second state to read. The old one is kept and
                // shows again once two outputs are checked.
                if (tapGridTwoColumns)
                    entry.secondCheckState = row.secondCheckState;
            }
        }
    }
    QList<ChannelSelectionEntry> offered;
    for (const ChannelSelectionEntry& entry : tapEntries) {
        const bool isOutput =
            std::any_of(outputEntries.begin(), outputEntries.end(), [&](const ChannelSelectionEntry& o) {
                return o.checkState == Qt::Checked && o.name == entry.name;
            });
        // A port the chain already plays to is not offered as a tap as well.
        if (!isOutput)
            offered.append(entry);
    }
    buildChannelSelectionGrid(sortPorts(), ui->tapToGroup, offered,
                              tr("Select the audio Outputs to tap to. \nColumn 1 will tap to first output. \nColumn 2 "
                                 "(if any) will tap to second output"),
                              false, twoOutputs);
    // Updated only after the rebuild, to record what is on screen for the next reading here and in
    // readChoice.
    tapGridTwoColumns = twoOutputs;
    return true;
}

// ---- Kinds ----

void ChooseInput::showChainKind(int kind)
{
    if (!areasOfKind(kind))
        return;
    showKindAreas(kind);
    QRadioButton* checked = kind == 1   ? ui->outputBus
                            : kind == 2 ? ui->outputToOther
                            : kind == 5 ? ui->inputBus
                            : kind == 6 ? ui->masterBus
                                        : ui->standardChain;
    // The group is exclusive: checking one button unchecks the others.
    checked->setChecked(true);
}

void ChooseInput::showKindAreas(int kind)
{
    const KindAreas* areas = areasOfKind(kind);
    if (!areas)
        return;
    setAreaOn(ui->audioInputAera, areas->audioInputs);
    setAreaOn(ui->chainInputAera, areas->chainInputs);
    setAreaOn(ui->tapToAera, areas->tapTo);
    // Brings forward a page that is in use for this kind, so the user is not left on one whose
    // areas were just hidden.
    ui->inputTab->setCurrentIndex(areas->inputPage);
    setAreaOn(ui->audioOutputAera, areas->audioOutputs);
    setAreaOn(ui->outputToOtherAera, areas->outputsToOtherChains);
    ui->outputTab->setCurrentIndex(areas->outputPage);
    ui->groupBoxMonitor->setVisible(areas->monitor);
    ui->monitorDropDownWhilePlaying->setVisible(areas->monitor);
    ui->monitorDropDownWhileStopped->setVisible(areas->monitor);
}

void ChooseInput::on_standardChain_clicked()
{
    showKindAreas(0);
}

void ChooseInput::on_outputBus_clicked()
{
    showKindAreas(1);
}

void ChooseInput::on_outputToOther_clicked()
{
    showKindAreas(2);
}

void ChooseInput::on_inputBus_clicked()
{
    showKindAreas(5);
}

void ChooseInput::on_masterBus_clicked()
{
    showKindAreas(6);
}

// Choosing an output page chooses the kind that uses it.
void ChooseInput::on_outputTab_tabBarClicked(int index)
{
    // Several kinds use page 0, and a click on it picks the standard one. Setting the page from
    // code does not send tabBarClicked, so showing a kind does not lead back here.
    if (index == 0)
        showChainKind(0);
    else if (index == 1)
        showChainKind(2);
}

// ---- Other controls ----

void ChooseInput::on_showMidiConsoleButton_clicked()
{
    if (WindowTarno2* window = mainWindow())
        window->ui->actionShow_Midi_Console->trigger();
}

// A new order rebuilds the grids from the chain: checks not yet accepted are dropped.
void ChooseInput::askDisplayOrderAndRefill()
{
    WindowTarno2* window = mainWindow();
    // The flag is handed over directly from the main window, and sortPorts reads the same flag
    // while the grids are rebuilt.
    if (window && askDisplayOrder(window->sortPortNamesAlphabetically))
        fillFromChain(true);
}

void ChooseInput::on_audioOutputAera_customContextMenuRequested(const QPoint&)
{
    askDisplayOrderAndRefill();
}

void ChooseInput::on_audioInputAera_customContextMenuRequested(const QPoint&)
{
    askDisplayOrderAndRefill();
}

void ChooseInput::on_tapToAera_customContextMenuRequested(const QPoint&)
{
    askDisplayOrderAndRefill();
}

void ChooseInput::on_minMidiNumber_textChanged(const QString&)
{
    ui->minMidiNote->setText(noteNameText(ui->minMidiNumber->value()));
}

void ChooseInput::on_maxMidiNumber_textChanged(const QString&)
{
    ui->maxMidiNote->setText(noteNameText(ui->maxMidiNumber->value()));
}
