// The main window's part of the MIDI devices: "MyMidiList.xml" and the links from mapped
// names to device handles in the learned assignments and the chains.
#include "mainwindow/windowtarno2.h"

#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicemappings.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

// The device of the last input mapping with the assignment's mapped name; unchanged when
// no mapping has it.
void resolveAssignmentDevice(MidiAssignment& assignment)
{
    const std::string name = assignment.attribute("MidiMappedName").toStdString();
    for (const MidiDeviceMapping& mapping : midiInMappings) {
        if (mapping.deviceMappedName == name)
            assignment.device = mapping.inputHandle;
    }
}

std::vector<MidiAssignment> withResolvedDevices(std::vector<MidiAssignment> assignments)
{
    for (MidiAssignment& assignment : assignments)
        resolveAssignmentDevice(assignment);
    return assignments;
}

// A chain's MIDI links, built aside while the blocks go on reading the chain's own.
struct ChainMidiLinks {
    std::vector<MidiDeviceMapping> devicesIn;
    std::vector<MidiDeviceMapping> devicesOut;
    std::vector<MidiAssignment> assignments;
    std::vector<std::vector<MidiAssignment>> pluginAssignments;

    explicit ChainMidiLinks(const FxChain& chain)
        : devicesIn(chain.midiDevicesIn)
        , devicesOut(chain.midiDevicesOut)
        , assignments(withResolvedDevices(chain.midiAssignments))
    {
        resolveChainMidiMappings(midiInMappings, devicesIn);
        resolveChainMidiMappings(midiOutMappings, devicesOut);
        for (const PluginFx* plugin : chain.plugins)
            pluginAssignments.push_back(withResolvedDevices(plugin->midiAssignments));
    }

    // Under engineMutex; the old lists go with this object, after the lock.
    void swapInto(FxChain& chain)
    {
        chain.midiDevicesIn.swap(devicesIn);
        chain.midiDevicesOut.swap(devicesOut);
        chain.midiAssignments.swap(assignments);
        for (size_t i = 0; i < chain.plugins.size(); ++i)
            chain.plugins[i]->midiAssignments.swap(pluginAssignments[i]);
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

// Refilling the preferences dialog's MIDI tables while it is open waits for that
// dialog's MIDI page, which no open issue builds.
void WindowTarno2::refreshMidiDeviceLinks()
{
    {
        // The MIDI threads read the global mappings; the refresh only touches small lists.
        QMutexLocker locker(&engineMutex);
        refreshMidiInMappings(midiInMappings);
        refreshMidiOutMappings(midiOutMappings);
    }
    replaceMidiAssignments(withResolvedDevices(midiAssignments));
    refreshChainMidiLinks(songChains);
    refreshChainMidiLinks(persistentChains);
    sortMidiDeviceLists();
}

void WindowTarno2::refreshChainMidiLinks(std::vector<FxChain*>& chains)
{
    std::vector<ChainMidiLinks> links;
    links.reserve(chains.size());
    for (const FxChain* chain : chains)
        links.emplace_back(*chain);
    QMutexLocker locker(&engineMutex);
    for (size_t i = 0; i < chains.size(); ++i)
        links[i].swapInto(*chains[i]);
}

// The least the project import needs of the script commands; the chain's input and
// output dialog edits the same lists.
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
