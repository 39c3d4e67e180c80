// The main window's part of the MIDI devices: opening them again, "MyMidiList.xml" and
// "MyMidiConf.xml", the links from mapped names to device handles in the learned
// assignments and the chains, and what the engine sends to MIDI outputs.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/textfunctions.h"
#include "app/timebase.h"
#include "app/callerpermission.h"
#include "commands/controllerevent.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "engine/midiconsolefeed.h"
#include "engine/pluginfx.h"
#include "midi/dialogmidiconsole.h"
#include "midi/midiclockout.h"
#include "midi/midiconffile.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevicemappings.h"
#include "midi/mididevices.h"
#include "midi/midilearn.h"
#include "midi/midioutput.h"
#include "model/asideswap.h"
#include "model/enginelocks.h"
#include "model/songpaths.h"
#include "preferences/dialogpreferences.h"

#include <QCursor>
#include <QMenu>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// A chain's MIDI links, built aside while the blocks go on reading the chain's own: the
// device mappings (the GUI thread's alone) as new lists, the learned assignments as their
// resolved devices only.
struct ChainMidiLinks {
    std::vector<MidiDeviceMapping> devicesIn;
    std::vector<MidiDeviceMapping> devicesOut;
    std::vector<ResolvedDevice> assignments;
    std::vector<std::vector<ResolvedDevice>> pluginAssignments;

    explicit ChainMidiLinks(const FxChain& chain)
        : devicesIn(chain.midiDevicesIn)
        , devicesOut(chain.midiDevicesOut)
        , assignments(resolvedDevicesOf(chain.midiAssignments))
    {
        resolveChainMidiMappings(midiInMappings, devicesIn);
        resolveChainMidiMappings(midiOutMappings, devicesOut);
        for (const PluginFx* plugin : chain.plugins)
            pluginAssignments.push_back(resolvedDevicesOf(plugin->midiAssignments));
    }

    // Under engineMutex; the old lists and names go with this object, after the lock.
    void swapInto(FxChain& chain)
    {
        chain.midiDevicesIn.swap(devicesIn);
        chain.midiDevicesOut.swap(devicesOut);
        applyResolvedDevices(chain.midiAssignments, assignments);
        for (size_t i = 0; i < chain.plugins.size(); ++i)
            applyResolvedDevices(chain.plugins[i]->midiAssignments, pluginAssignments[i]);
    }
};

// The mapped names join the chain's list aside; the list is swapped in under engineMutex
// (the MIDI threads walk it) and the old one freed after the lock.
bool addChainMidiMappings(FxChain* chain, std::vector<MidiDeviceMapping> FxChain::*list, const QStringList& names)
{
    if (!chain)
        return false;
    std::vector<MidiDeviceMapping> devices = chain->*list;
    for (const QString& name : names) {
        const std::string mappedName = name.toStdString();
        const bool known = std::any_of(devices.begin(), devices.end(), [&](const MidiDeviceMapping& mapping) {
            return mapping.deviceMappedName == mappedName;
        });
        if (name.isEmpty() || known)
            continue;
        MidiDeviceMapping mapping;
        mapping.deviceMappedName = mappedName;
        devices.push_back(mapping);
    }
    const QMutexLocker locker(&engineMutex);
    (chain->*list).swap(devices);
    return true;
}

// Moves the records of system devices out of the list (freed by the caller after the
// lock), keeping the virtual devices' records in their order.
template <typename Device>
void takeSystemDevices(std::vector<std::unique_ptr<Device>>& devices, std::vector<std::unique_ptr<Device>>& taken)
{
    const auto system = std::stable_partition(devices.begin(), devices.end(),
                                              [](const auto& device) { return isVirtualMidiDevice(device->handle); });
    std::move(system, devices.end(), std::back_inserter(taken));
    devices.erase(system, devices.end());
}

// The devices a rescan opened, inputs first.
void showInMidiConsole(const MidiInputDeviceList& inputs, const MidiOutputDeviceList& outputs)
{
    MidiConsoleFeed& console = midiConsoleFeed();
    const auto now = uint32_t(clockMsSinceStart());
    const float tick = MidiConsoleFeed::songTick();
    for (const auto& input : inputs) {
        if (input->handle != 0)
            console.postDeviceConnected(input->handle, 0, QString::fromStdString(input->deviceName), now, tick);
    }
    for (const auto& output : outputs) {
        if (output->handle != 0)
            console.postDeviceConnected(0, output->handle, QString::fromStdString(output->deviceName), now, tick);
    }
}

} // namespace

bool WindowTarno2::readMidiDeviceList(const QString& path)
{
    MidiDeviceList list;
    bool badNumbers = false;
    if (readMidiDeviceListFile(path, list, badNumbers) != XmlFileState::Parsed)
        return false;
    {
        QMutexLocker locker(&engineMutex);
        midiInMappings.swap(list.inMappings);
        midiOutMappings.swap(list.outMappings);
    }
    disabledMidiInputs = std::move(list.disabledInputs);
    disabledMidiOutputs = std::move(list.disabledOutputs);
    midiListExtras = std::move(list.extras);
    return true;
}

bool WindowTarno2::writeMidiDeviceList(const QString& path)
{
    MidiDeviceList list;
    list.inMappings = midiInMappings;
    list.outMappings = midiOutMappings;
    list.disabledInputs = closedMidiInputNames(disabledMidiInputs);
    list.disabledOutputs = closedMidiOutputNames(disabledMidiOutputs);
    list.extras = midiListExtras;
    return writeMidiDeviceListFile(path, list);
}

void WindowTarno2::refreshMidiDeviceLinks()
{
    refreshMidiMappingLists();
    buildAsideAndSwap([this] { return std::make_optional(resolvedDevicesOf(midiAssignments)); },
                      [this](std::vector<ResolvedDevice>& devices) { applyResolvedDevices(midiAssignments, devices); },
                      {.engine = true, .buffers = false});
    refreshChainMidiLinks(songChains);
    refreshChainMidiLinks(persistentChains);
    if (preferencesDialog) {
        preferencesDialog->fillMidiMappingTables();
        preferencesDialog->fillMidiEnableTables();
    }
    sortMidiDeviceLists();
}

void WindowTarno2::refreshChainMidiLinks(std::vector<FxChain*>& chains)
{
    buildAsideAndSwap(
        [&chains] {
            std::vector<ChainMidiLinks> links;
            links.reserve(chains.size());
            for (const FxChain* chain : chains)
                links.emplace_back(*chain);
            return std::make_optional(std::move(links));
        },
        [&chains](std::vector<ChainMidiLinks>& links) {
            for (size_t i = 0; i < chains.size(); ++i)
                links[i].swapInto(*chains[i]);
        },
        {.engine = true, .buffers = false});
}

// Opening every device anew would free records whose SysEx buffers the driver still
// holds, and drop what the open inputs are receiving: without closeFirst only the devices
// that have no record yet are opened. Virtual devices are no system devices: their
// records stay. The MIDI console lists each device opened, inputs first.
void WindowTarno2::reopenMidiDevices(bool closeFirst)
{
    MidiInputDeviceList closedInputs;
    MidiOutputDeviceList closedOutputs;
    if (closeFirst) {
        closeMidiInputs();
        closeMidiOutputs();
        const QMutexLocker locker(&engineMutex);
        takeSystemDevices(midiInputDevices, closedInputs);
        takeSystemDevices(midiOutputDevices, closedOutputs);
    }
    MidiInputDeviceList inputs;
    MidiOutputDeviceList outputs;
    openEnabledMidiDevices(inputs, outputs, disabledMidiInputs, disabledMidiOutputs);
    showInMidiConsole(inputs, outputs);
    appendMidiDevices(inputs, outputs);
    refreshMidiDeviceLinks();
    readMidiConf(QStringLiteral("MyMidiConf.xml"));
}

int WindowTarno2::countMidiDevices() const
{
    return ::countMidiDevices();
}

bool WindowTarno2::readMidiConf(const QString& fileName)
{
    {
        const QMutexLocker locker(&engineMutex);
        for (const auto& output : midiOutputDevices)
            output->sendMidiClock = false;
    }
    std::vector<MidiOutputDevice> read;
    if (readMidiConfFile(songSideFilePath(songInfo.songFilename, fileName), read) != XmlFileState::Parsed)
        return false;
    {
        const QMutexLocker locker(&engineMutex);
        for (const MidiOutputDevice& settings : read) {
            for (const auto& output : midiOutputDevices) {
                if (output->deviceName != settings.deviceName)
                    continue;
                output->sendMidiClock = settings.sendMidiClock;
                output->sendStartInsteadOfContinue = settings.sendStartInsteadOfContinue;
                output->sendSongPositionPointer = settings.sendSongPositionPointer;
                output->sendEvenIfSongIsStopped = settings.sendEvenIfSongIsStopped;
            }
        }
    }
    midiClockOut.updateClockOutputFlag();
    return true;
}

bool WindowTarno2::writeMidiConf(const QString& fileName)
{
    return writeMidiConfFile(songSideFilePath(songInfo.songFilename, fileName), midiOutputDevices);
}

bool WindowTarno2::sendMidiRawBytes(const QString& deviceName, const QString& bytesText)
{
    const MidiDeviceMapping output = findMidiOutMappingByName(deviceName.toStdString());
    if (output.deviceName.empty())
        return false;
    std::vector<uint8_t> bytes;
    for (const std::string& token : tokenizeCommandLine(bytesText.toStdString(), false, true)) {
        // Tokens are written without "0x": one that carries it already, or holds no
        // hexadecimal digit, reads as 0.
        const std::string number = "0x" + token;
        errno = 0;
        const unsigned long long value = std::strtoull(number.c_str(), nullptr, 16);
        if (errno == ERANGE) {
            logMessage(QStringLiteral("ERROR! sendMidiRawBytes wrong data: ") + bytesText);
            return true;
        }
        bytes.push_back(uint8_t(value));
    }
    sendMidiLongMessage(output.outputHandle, bytes.data(), int(bytes.size()));
    return true;
}

// A message that a caller without the permission played into the input path (an OSC
// peer's playMidi) reaches only open commands: not a script link, not a command that
// opens, saves or replaces songs or loads scripts.
void WindowTarno2::queueLearnedCommand(const MidiAssignment& command)
{
    if (!callerMayRunPrivileged()) {
        const ReachedCommand reached = registeredCommand(command.eventId - commandEventBase);
        if (!command.scriptId.isEmpty() || reached.access == CommandAccess::privileged) {
            logMessage(QStringLiteral("The learned command %1 is refused: the caller that played the MIDI message "
                                      "may not run programs, load or name scripts, songs or chains, write files or "
                                      "change settings")
                           .arg(reached.found ? reached.name : QString::number(command.eventId)),
                       true);
            return;
        }
    }
    queueMidiShortcut(command);
}

void WindowTarno2::sendMidiShortMessage(const MidiDeviceMapping& device, int status, int channel, int data1, int data2)
{
    ::sendMidiShortMessage(device.outputHandle, status, channel, data1, float(data2));
}

// An offline render runs faster than time: the clock outputs follow only the live blocks.
void WindowTarno2::startMidiClockRt(bool fromSongStart)
{
    if (asioDeviceManager.offlineMode || !midiClockOut.anyClockOutput())
        return;
    const auto blockStart = uint64_t(asioDriverState.systemTimeNs);
    if (fromSongStart)
        midiClockOut.sendStart(blockStart);
    else
        midiClockOut.sendStartOrContinue(blockStart);
}

void WindowTarno2::tickMidiClockRt(int32_t frames)
{
    MidiClockBlock block;
    block.beatAtStart = songInfo.tick;
    block.beatsPerSample = songInfo.beatsPerSample;
    block.frames = frames;
    block.sampleRate = asioDriverState.sampleRate;
    block.startNs = uint64_t(asioDriverState.systemTimeNs);
    block.playing = songInfo.running && !songInfo.metronomeCountIn;
    midiClockOut.runBlock(block);
}

void WindowTarno2::repositionMidiClockRt(double beat)
{
    midiClockOut.resyncToPosition(beat);
}

void WindowTarno2::sendMidiStopAndSongPosition(float bar, int32_t numerator)
{
    const QMutexLocker locker(&engineMutex);
    midiClockOut.stopAndSendSongPosition(bar, numerator);
}

void WindowTarno2::locateMidiClock(double bar)
{
    const QMutexLocker locker(&engineMutex);
    midiClockOut.locate(bar, songInfo.numerator);
}

void WindowTarno2::on_midiPanicButton_clicked()
{
    // A click while a panic runs starts it again from the top note.
    const QMutexLocker locker(&engineMutex);
    songInfo.midiPanicCounter = 127;
}

void WindowTarno2::on_midiPanicButton_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    execLearnContextMenu(menu, 1026, QStringLiteral("MIDI Panic"), QCursor::pos());
}

void WindowTarno2::on_actionShow_Midi_Console_triggered()
{
    if (!midiConsole)
        return;
    midiConsole->show();
    midiConsole->raise();
    midiConsole->activateWindow();
}

// Names the chain already has are not added twice; the chain's input and output dialog
// edits the same lists.
bool WindowTarno2::setMidiInputs(const QString& chainText, const QStringList& mappedNames)
{
    if (!addChainMidiMappings(findChainByName(chainText), &FxChain::midiDevicesIn, mappedNames))
        return false;
    refreshMidiDeviceLinks();
    return true;
}

bool WindowTarno2::setMidiOutputs(const QString& chainText, const QStringList& mappedNames)
{
    if (!addChainMidiMappings(findChainByName(chainText), &FxChain::midiDevicesOut, mappedNames))
        return false;
    refreshMidiDeviceLinks();
    return true;
}
