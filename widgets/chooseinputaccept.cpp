// Applying the chain routing dialog. Everything the dialog shows is read first, then
// written into the chain and its neighbours in one hold of engineMutex (the audio and MIDI
// threads read ports, taps, sends, MIDI lists, note range and kind), and the messages
// about refused choices are shown once the lock is given back.
#include "widgets/chooseinput.h"

#include "app/custommessagebox.h"
#include "engine/asiodevicemanager.h"
#include "engine/audioportmapping.h"
#include "engine/chaintap.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "midi/mididevicelookups.h"
#include "model/enginelocks.h"

#include "ui_chooseinput.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

using Kind = FxChain::Kind;

// Matches the chain's two port slots and two name fields per side. updateTapToGrid and
// collectAudioPorts write the same limit as a plain 2, so they would have to change along with it.
constexpr int maxPortsPerSide = 2;

// The first two checked names in grid order; more than two is remembered.
struct PortChoice {
    QStringList names;
    bool tooMany = false;
};

PortChoice readPortGrid(QWidget* grid)
{
    QList<ChannelSelectionEntry> entries;
    PortChoice choice;
    // The reading returns the number of checked rows. With A, B and C checked the names become A
    // and B and tooMany is true: the first two are still applied and the message follows.
    choice.tooMany = readChannelSelectionGrid(grid, entries, false, false) > maxPortsPerSide;
    for (const ChannelSelectionEntry& entry : entries) {
        if (entry.checkState == Qt::Checked && choice.names.size() < maxPortsPerSide)
            choice.names.append(entry.name);
    }
    return choice;
}

QList<ChannelSelectionEntry> readGrid(QWidget* grid, bool withVolume, bool twoBoxes)
{
    QList<ChannelSelectionEntry> entries;
    readChannelSelectionGrid(grid, entries, withVolume, twoBoxes);
    return entries;
}

std::vector<MidiDeviceMapping> checkedMappings(const QList<ChannelSelectionEntry>& entries)
{
    std::vector<MidiDeviceMapping> mappings;
    for (const ChannelSelectionEntry& entry : entries) {
        if (entry.checkState != Qt::Checked)
            continue;
        MidiDeviceMapping mapping;
        // Only the mapped name is known from a grid row; the other fields keep their defaults.
        // Code that needs the device has to look it up by this name.
        mapping.deviceMappedName = entry.name.toStdString();
        mappings.push_back(mapping);
    }
    return mappings;
}

// A virtual port looped back into the chain that plays it would feed the chain its own
// output.
bool isLoopedBackVirtualPort(const std::string& name, const std::vector<MidiDeviceMapping>& inputs)
{
    // The name comes from the output grid but is looked up among the input mappings: a virtual
    // port goes by the same mapped name on both sides. With a virtual port "Loop" checked as input
    // and output, the output is refused and the input stays.
    return findMidiInMappingByName(name).deviceName == "Virtual MIDI"
           && std::any_of(inputs.begin(), inputs.end(),
                          [&](const MidiDeviceMapping& chosen) { return chosen.deviceMappedName == name; });
}

AudioPortMapping* portNamed(AsioDeviceManager& devices, const QString& name, int32_t direction)
{
    // An empty name stands for an unused slot and gives null, so no port is created for it.
    return name.isEmpty() ? nullptr : devices.findOrCreatePort(name, direction, nullptr, false, true);
}

} // namespace

struct ChooseInput::Choice {
    int minNote = 0;
    int maxNote = 127;
    int transpose = 0;
    Kind kind = Kind::standardChain;
    // -1 is also what a drop-down reports when nothing is selected, and applying treats it as
    // leave the chain's mode alone.
    int monitorPlayRec = -1;
    int monitorPause = -1;
    PortChoice inputs;
    PortChoice outputs;
    QList<ChannelSelectionEntry> chainInputs;
    QList<ChannelSelectionEntry> taps;
    QList<ChannelSelectionEntry> sendTargets;
    std::vector<MidiDeviceMapping> midiInputs;
    std::vector<MidiDeviceMapping> midiOutputs;
    bool refusedVirtualOutput = false;
};

ChooseInput::Choice ChooseInput::readChoice() const
{
    Choice choice;
    choice.minNote = ui->minMidiNumber->value();
    choice.maxNote = ui->maxMidiNumber->value();
    choice.transpose = ui->midiTranspose->value();
    // The fall-back to the standard kind covers the case that no button is checked.
    choice.kind = ui->standardChain->isChecked()   ? Kind::standardChain
                  : ui->outputToOther->isChecked() ? Kind::outputToOtherChain
                  : ui->outputBus->isChecked()     ? Kind::outputBus
                  : ui->inputBus->isChecked()      ? Kind::inputBus
                  : ui->masterBus->isChecked()     ? Kind::masterBus
                                                   : Kind::standardChain;
    choice.monitorPlayRec = ui->monitorDropDownWhilePlaying->currentIndex();
    choice.monitorPause = ui->monitorDropDownWhileStopped->currentIndex();
    choice.inputs = readPortGrid(ui->inputsGroup);
    choice.chainInputs = readGrid(ui->chainInputsGroup, false, false);
    // Read with the column count the grid was last built with, which updateTapToGrid keeps in
    // tapGridTwoColumns.
    choice.taps = readGrid(ui->tapToGroup, false, tapGridTwoColumns);
    choice.outputs = readPortGrid(ui->outputsGroup);
    // Read with volumes, because the gain of each row becomes the gain of the send.
    choice.sendTargets = readGrid(ui->outputToOtherGroup, true, false);
    choice.midiInputs = checkedMappings(readGrid(ui->midiInGroup, false, false));
    // Needs the MIDI inputs read just above, since each output is compared with them. A refused
    // output is left out, and the remaining ones still apply.
    for (const MidiDeviceMapping& output : checkedMappings(readGrid(ui->midiOutGroup, false, false))) {
        if (isLoopedBackVirtualPort(output.deviceMappedName, choice.midiInputs))
            choice.refusedVirtualOutput = true;
        else
            choice.midiOutputs.push_back(output);
    }
    return choice;
}

void ChooseInput::acceptParameters()
{
    if (!chain || !chain->context)
        return;
    const Choice choice = readChoice();
    {
        // The inner braces end the hold before the message boxes below. The widgets were read
        // before it, so the other threads wait only for the writing.
        const QMutexLocker locker(&engineMutex);
        applyChoiceUnlocked(choice);
    }
    if (choice.inputs.tooMany || choice.outputs.tooMany)
        showNonModalMessageBox(this, tr("Max I/O per chains"),
                               tr("Chains must be limited to ") + QString::number(maxPortsPerSide)
                                   + tr(" inputs and outputs"));
    if (choice.refusedVirtualOutput)
        showNonModalWarningBox(this, tr("MIDI I/O problem"), tr("Virtual MIDI in and MIDI out can not be identical!"));
}

// The metronome and the master tape keep their kind whatever button is checked.
void ChooseInput::applyChoiceUnlocked(const Choice& choice)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    AsioDeviceManager& devices = chain->context->asioDeviceManager;
    chain->minMidiNumber = choice.minNote;
    chain->maxMidiNumber = choice.maxNote;
    chain->midiTranspose = choice.transpose;
    if (chain->chainType != Kind::metronomeChain && chain->chainType != Kind::masterTapeChain)
        chain->chainType = choice.kind;
    // A negative index means no selection, and the chain then keeps its mode.
    if (choice.monitorPlayRec >= 0)
        chain->monitorModePlayRec = choice.monitorPlayRec;
    if (choice.monitorPause >= 0)
        chain->monitorModePause = choice.monitorPause;
    // Gives an empty name for a slot that was not chosen. With just "In 1" checked, Input0 is "In
    // 1", Input1 is empty, numInputs is 1 and the second input port becomes null, so nothing of an
    // earlier choice remains.
    const auto nameAt = [](const PortChoice& ports, int index) {
        return index < ports.names.size() ? ports.names.at(index) : QString();
    };
    chain->Input0 = nameAt(choice.inputs, 0);
    chain->Input1 = nameAt(choice.inputs, 1);
    chain->numInputs = int32_t(choice.inputs.names.size());
    chain->Output0 = nameAt(choice.outputs, 0);
    chain->Output1 = nameAt(choice.outputs, 1);
    chain->numOutputs = int32_t(choice.outputs.names.size());
    // Names, counts and port pointers describe the same choice and have to change together under
    // the lock.
    for (int side = 0; side < maxPortsPerSide; ++side) {
        chain->inputPort[side] = portNamed(devices, nameAt(choice.inputs, side), AudioPortMapping::input);
        chain->outputPort[side] = portNamed(devices, nameAt(choice.outputs, side), AudioPortMapping::output);
    }
    applyChainInputs(choice);
    // The taps are built anew from the grid, so a tap whose port has no row there is dropped, for
    // instance one on a port that is now an output.
    chain->taps.clear();
    for (const ChannelSelectionEntry& row : choice.taps) {
        const bool first = row.checkState == Qt::Checked;
        // The second box exists only in a two-column grid. A row with just that box checked gives
        // a tap to the second output alone; a row with neither gives no tap.
        const bool second = tapGridTwoColumns && row.secondCheckState == Qt::Checked;
        if (first || second)
            chain->taps.push_back({portNamed(devices, row.name, AudioPortMapping::output), row.name, first, second});
    }
    applySends(choice);
    chain->midiDevicesIn = choice.midiInputs;
    chain->midiDevicesOut = choice.midiOutputs;
}

// A chain chosen as input sends into this one at unity gain, whatever it sent before.
void ChooseInput::applyChainInputs(const Choice& choice)
{
    // Only chains listed in the grid are touched; a chain of a kind that fillChainInputs leaves
    // out keeps its sends.
    for (const ChannelSelectionEntry& row : choice.chainInputs) {
        for (FxChain* other : *chains) {
            if (other->Name != row.name || other == chain)
                continue;
            if (row.checkState == Qt::Checked) {
                other->setOutputToChain(chain, 1.0f);
                // A standard chain may be offered as an input, and choosing it turns it into one
                // that sends to other chains.
                other->chainType = Kind::outputToOtherChain;
            } else {
                // Runs for every unchecked row, whether or not that chain was sending here. Its
                // kind is left as it is.
                other->disconnectFrom(chain);
            }
        }
    }
}

void ChooseInput::applySends(const Choice& choice)
{
    // The targets hold a link back to this chain and are reachable here only through its sends, so
    // those links have to go before the list is cleared.
    for (const ChainSend& send : chain->sends) {
        if (send.target)
            send.target->removeInputChain(chain);
    }
    chain->sends.clear();
    // Unchanged sends are made again as well. With B at 0.5 and C connected and C now unchecked,
    // both are removed above and B is connected again at the 0.5 its row shows.
    for (const ChannelSelectionEntry& row : choice.sendTargets) {
        if (row.checkState != Qt::Checked)
            continue;
        const auto target =
            std::find_if(chains->begin(), chains->end(), [&](const FxChain* c) { return c->Name == row.name; });
        // A name that no longer matches a chain in the rack is dropped without a message, and a
        // chain is not connected to itself.
        if (target != chains->end() && *target != chain)
            chain->setOutputToChain(*target, row.gain);
    }
}
