// Renaming a MIDI mapping: chains and learned associations refer to a device by its
// mapped name, so a rename carries them along instead of leaving them on a name that no
// mapping has any more.
#include "mainwindow/windowtarno2.h"

#include "app/midiassignment.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "midi/mididevicelists.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace {

// One rename, and which references stand for the renamed mapping.
struct MidiRename {
    std::string oldName;
    std::string newName;
    std::string deviceName;
    uint64_t inputHandle = 0;
    bool nameStaysInUse = false; // another mapping of the list keeps the old name

    // While another mapping keeps the old name, only what is bound to this mapping's
    // device follows it.
    bool takes(const MidiDeviceMapping& entry) const
    {
        return entry.deviceMappedName == oldName && (!nameStaysInUse || entry.deviceName == deviceName);
    }
    bool takes(const MidiAssignment& assignment) const
    {
        return assignment.mappedName == QByteArray::fromStdString(oldName)
               && (!nameStaysInUse || (inputHandle != 0 && assignment.device == inputHandle));
    }
    void apply(MidiDeviceMapping& entry) const { entry.deviceMappedName = newName; }
};

// Renamed copies of the chains' device lists that hold references, built aside and swapped
// in under the lock; the old lists are freed with this object, after the lock.
template <typename Entry>
class RenamedLists {
public:
    void prepare(std::vector<Entry>& list, const MidiRename& rename)
    {
        if (std::none_of(list.begin(), list.end(), [&](const Entry& entry) { return rename.takes(entry); }))
            return;
        std::vector<Entry> renamed = list;
        for (Entry& entry : renamed) {
            if (rename.takes(entry))
                rename.apply(entry);
        }
        lists.emplace_back(&list, std::move(renamed));
    }
    // Under engineMutex.
    void swapIn()
    {
        for (auto& [list, renamed] : lists)
            list->swap(renamed);
    }

private:
    std::vector<std::pair<std::vector<Entry>*, std::vector<Entry>>> lists;
};

// The learned assignments that follow a rename, found aside from the fields only the GUI
// thread writes (device, mapped name) and renamed in place under the lock: the MIDI thread
// writes into the entries meanwhile, so they are neither copied nor replaced. The names
// replaced are freed with this object, after the lock.
class RenamedAssignments {
public:
    void prepare(std::vector<MidiAssignment>& list, const MidiRename& rename)
    {
        const QByteArray newName = QByteArray::fromStdString(rename.newName);
        for (size_t i = 0; i < list.size(); ++i) {
            if (rename.takes(list[i]))
                entries.push_back({&list, i, newName});
        }
    }
    // Under engineMutex.
    void swapIn()
    {
        for (Entry& entry : entries)
            (*entry.list)[entry.index].mappedName.swap(entry.name);
    }

private:
    struct Entry {
        std::vector<MidiAssignment>* list;
        size_t index;
        QByteArray name;
    };
    std::vector<Entry> entries;
};

} // namespace

void WindowTarno2::renameMidiMapping(std::vector<MidiDeviceMapping>& list, MidiDeviceMapping& mapping,
                                     const std::string& newName)
{
    const bool input = &list == &midiInMappings;
    MidiRename rename{mapping.deviceMappedName, newName, mapping.deviceName, mapping.inputHandle, false};
    rename.nameStaysInUse = std::any_of(list.begin(), list.end(), [&](const MidiDeviceMapping& other) {
        return &other != &mapping && other.deviceMappedName == rename.oldName;
    });
    RenamedLists<MidiDeviceMapping> chainMappings;
    RenamedAssignments assignments;
    if (input)
        assignments.prepare(midiAssignments, rename);
    for (std::vector<FxChain*>* chains : chainLists()) {
        for (FxChain* chain : *chains) {
            chainMappings.prepare(input ? chain->midiDevicesIn : chain->midiDevicesOut, rename);
            if (!input)
                continue;
            assignments.prepare(chain->midiAssignments, rename);
            for (PluginFx* plugin : chain->plugins)
                assignments.prepare(plugin->midiAssignments, rename);
        }
    }
    std::string name = newName;
    const QMutexLocker locker(&engineMutex);
    mapping.deviceMappedName.swap(name);
    chainMappings.swapIn();
    assignments.swapIn();
}
