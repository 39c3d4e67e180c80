/*
 * Exercises the functions that change the global MIDI device lists and mappings: making and
 * deleting virtual devices, refreshing handles, sorting, creating default mappings and resolving a
 * chain's mapped names. Each test fills the lists it needs, and cleanup empties them again, so ids
 * and positions can be compared as exact values. Most checks compare whole lists of ids or names,
 * which covers order as well as content. One test lets a second thread walk the output records
 * under engineMutex while the main thread changes them.
 */
#include "midi/mididevicelists.h"
#include "midi/mididevicemappings.h"

#include "model/enginelocks.h"

#include "midimapping.h"
#include "testmain.h"

#include <QMutexLocker>

#include <atomic>
#include <thread>

namespace {

// Returns the handles in list order, so a comparison also fails when the right devices stand in
// the wrong places.
std::vector<uint64_t> inputIds()
{
    std::vector<uint64_t> ids;
    for (const auto& device : midiInputDevices)
        ids.push_back(device->handle);
    return ids;
}

std::vector<std::string> mappedNames(const std::vector<MidiDeviceMapping>& mappings)
{
    std::vector<std::string> names;
    for (const MidiDeviceMapping& entry : mappings)
        names.push_back(entry.deviceMappedName);
    return names;
}

} // namespace

class TestMidiDeviceMappings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this after each test function, even a failed one. A record left behind would
    // occupy its id, and the next test would no longer get 1 for its first virtual device.
    void cleanup()
    {
        midiInputDevices.clear();
        midiOutputDevices.clear();
        midiInMappings.clear();
        midiOutMappings.clear();
    }

    // Virtual devices live on only as their mappings: the refresh makes one device pair per
    // mapped name, and the output mapping takes the input's id.
    void virtualDevicesAreMadeOncePerName()
    {
        midiInMappings = {mapping("Virtual MIDI", "Loop A"), mapping("Virtual MIDI", "Loop B")};
        // The names stand in the opposite order to the inputs, so pairing by position instead of
        // by name would give both outputs the wrong id.
        midiOutMappings = {mapping("Virtual MIDI", "Loop B", 1), mapping("Virtual MIDI", "Loop A", 1)};
        // The second pass has to find the devices of the first one. If it made new ones, the ids 3
        // and 4 would show up.
        for (int pass = 0; pass < 2; ++pass) {
            // Inputs go first, because the outputs take over the ids that the inputs have been
            // given.
            refreshMidiInMappings(midiInMappings);
            refreshMidiOutMappings(midiOutMappings);
        }
        QCOMPARE(inputIds(), (std::vector<uint64_t>{1, 2}));
        QCOMPARE(midiOutputDevices.size(), size_t(2));
        QCOMPARE(midiInMappings[0].inputHandle, uint64_t(1));
        QCOMPARE(midiInMappings[1].inputHandle, uint64_t(2));
        // "Loop B" is the second input mapping and got id 2, so the first output mapping holds 2.
        QCOMPARE(midiOutMappings[0].outputHandle, uint64_t(2));
        QCOMPARE(midiOutMappings[1].outputHandle, uint64_t(1));
        QCOMPARE(midiOutMappings[0].inputHandle, uint64_t(0));
    }

    void aFreedIdIsTakenAgain()
    {
        QCOMPARE(addVirtualMidiDevice("One"), uint64_t(1));
        // Making a device adds no mapping by itself; the test does it here, and from then on the
        // name "One" leads back to id 1.
        midiInMappings.push_back(mapping("Virtual MIDI", "One", 0xFFFF, 1));
        QCOMPARE(addVirtualMidiDevice("One"), uint64_t(1)); // its mapping holds it already
        QCOMPARE(addVirtualMidiDevice("Two"), uint64_t(2));
        // Removing the input record is what frees id 1, although the mapping of "One" still names
        // it. "Three" then gets the lowest free id, not 3.
        midiInputDevices.erase(midiInputDevices.begin());
        QCOMPARE(addVirtualMidiDevice("Three"), uint64_t(1));
    }

    // Ids beyond 1023 would not count as virtual anywhere else: with every id taken, none
    // is made.
    void everyVirtualIdTaken()
    {
        // The loop starts at 1 because 0 stands for no device; it also includes the last virtual
        // id, so no gap is left.
        for (uint64_t id = 1; id <= lastVirtualMidiDevice; ++id)
            midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{id, "Virtual MIDI"}));
        // Here 0 reports the failure. The two checks after it make sure that the refused call
        // added neither an input nor an output record.
        QCOMPARE(addVirtualMidiDevice("One more"), uint64_t(0));
        QCOMPARE(midiInputDevices.size(), size_t(lastVirtualMidiDevice));
        QVERIFY(midiOutputDevices.empty());
    }

    // Deleting removes the records and the first mappings of that id only; a mapping
    // without an id, or of a real device, removes nothing.
    void deletingAVirtualDevice()
    {
        // The refresh below gives "One" id 1 and "Two" id 2. The keyboard's record is added after
        // the refresh, so that the input list holds three records when the deletions start.
        midiInMappings = {mapping("Virtual MIDI", "One"), mapping("Virtual MIDI", "Two"),
                          mapping("USB Keys", "Keys", 0xFFFF, 0x10001)};
        midiOutMappings = {mapping("Virtual MIDI", "One", 1), mapping("Virtual MIDI", "Two", 1)};
        refreshMidiInMappings(midiInMappings);
        refreshMidiOutMappings(midiOutMappings);
        midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{0x10001, "USB Keys"}));
        deleteVirtualMidiDevice(mapping("Virtual MIDI", "Nothing"));
        deleteVirtualMidiDevice(mapping("USB Keys", "Keys", 0xFFFF, 0x10001));
        // The id 1 belongs to "One", but the device name is not that of a virtual device; the id
        // alone must not be enough to delete.
        deleteVirtualMidiDevice(mapping("USB Keys", "Keys", 0xFFFF, 1)); // a real device's name
        QCOMPARE(midiInputDevices.size(), size_t(3));
        QCOMPARE(midiOutputDevices.size(), size_t(2));
        QCOMPARE(midiInMappings.size(), size_t(3));
        // An output mapping identifies the device by its output handle, 2 here, and both
        // directions go. The argument is also an element of the list being changed, so a callee
        // that takes it by reference must read the id before erasing.
        deleteVirtualMidiDevice(midiOutMappings[1]);
        QCOMPARE(inputIds(), (std::vector<uint64_t>{1, 0x10001}));
        QCOMPARE(midiOutputDevices.size(), size_t(1));
        QCOMPARE(mappedNames(midiInMappings), (std::vector<std::string>{"One", "Keys"}));
        QCOMPARE(mappedNames(midiOutMappings), (std::vector<std::string>{"One"}));
        removeMidiMapping(mapping("", "Keys"), midiInMappings); // another device's name
        QCOMPARE(mappedNames(midiInMappings), (std::vector<std::string>{"One", "Keys"}));
        // Device name and mapped name both fit, which is enough; the argument carries no handle.
        removeMidiMapping(mapping("USB Keys", "Keys"), midiInMappings);
        QCOMPARE(mappedNames(midiInMappings), (std::vector<std::string>{"One"}));
    }

    // The audio thread walks the device lists holding engineMutex (the MIDI clock) while
    // the GUI adds, removes and sorts: it always finds every record whole, and the one
    // output that stays in the list exactly once.
    void theListsChangeUnderTheEngineLock()
    {
        // The record is filled in completely before it enters the list, since the walker counts an
        // output without a name as a fault.
        auto steady = std::make_unique<MidiOutputDevice>();
        steady->handle = 0x10001;
        steady->deviceName = "Steady";
        midiOutputDevices.push_back(std::move(steady));
        std::atomic<bool> done{false};
        std::atomic<int> faults{0};
        // The lambda uses the local counters by reference, so the thread has to be joined before
        // this function returns.
        std::thread walker([&] {
            while (!done) {
                {
                    // The inner block releases the lock before the yield; held across it, the lock
                    // would keep the main thread from changing the lists.
                    const QMutexLocker locker(&engineMutex);
                    int steadyOnes = 0;
                    for (const auto& output : midiOutputDevices) {
                        if (!output || output->deviceName.empty())
                            ++faults;
                        else if (output->handle == 0x10001)
                            ++steadyOnes;
                    }
                    // The steady output must be seen exactly once: 0 would mean a lost record, 2 a
                    // record doubled by sorting or moving.
                    faults += steadyOnes == 1 ? 0 : 1;
                }
                std::this_thread::yield();
            }
        });
        for (int round = 0; round < 300; ++round) {
            // Names come back after 40 rounds: round 40 asks for "Loop 0" again, and gets the old
            // id if a mapping still holds it.
            const std::string name = "Loop " + std::to_string(round % 40);
            const uint64_t id = addVirtualMidiDevice(name);
            // The walker reads output records only, so the two mapping lists are used by this
            // thread alone.
            midiInMappings.push_back(mapping("Virtual MIDI", name, 0xFFFF, id));
            midiOutMappings.push_back(mapping("Virtual MIDI", name, 1, 0, id));
            sortMidiDeviceLists();
            // Every third round deletes the device of the mapping that sorting has put first, so
            // the lists shrink as well as grow.
            if (round % 3 == 2)
                deleteVirtualMidiDevice(midiOutMappings.front());
        }
        // Has to come before the join, because the walker ends on this flag alone.
        done = true;
        walker.join();
        QCOMPARE(faults.load(), 0);
    }

    // A mapping of a device that is not there (or no longer open) holds no handle.
    void anAbsentDeviceHasNoHandle()
    {
        // The handles stand for ones kept from an earlier time; no device record exists, so the
        // refresh has to set them to 0 while the names stay.
        midiInMappings = {mapping("USB Keys", "Keys", 0xFFFF, 0x10001)};
        midiOutMappings = {mapping("USB Synth", "Synth", 1, 0, 0x10002)};
        refreshMidiInMappings(midiInMappings);
        refreshMidiOutMappings(midiOutMappings);
        QCOMPARE(midiInMappings[0].inputHandle, uint64_t(0));
        QCOMPARE(midiOutMappings[0].outputHandle, uint64_t(0));
        QCOMPARE(midiInMappings[0].deviceMappedName, std::string("Keys"));
    }

    void defaultInputMappingsFollowTheRecords()
    {
        midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{0x10001, "USB Keys"}));
        // A closed device, with handle 0, gets a default mapping as well: its name is known even
        // though it cannot play.
        midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{0, "Closed Pads"}));
        std::vector<MidiDeviceMapping> mappings;
        createDefaultMidiInMappings(mappings);
        QCOMPARE(mappedNames(mappings), (std::vector<std::string>{"USB Keys", "Closed Pads"}));
        QCOMPARE(mappings[0].inputHandle, uint64_t(0x10001));
        // A default mapping listens to all sixteen channels.
        QCOMPARE(int(mappings[1].channel), 0xFFFF);
    }

    void sortingIgnoresCaseAndOrdersVirtualIds()
    {
        for (auto [handle, name] : std::vector<std::pair<uint64_t, std::string>>{
                 {0x10001, "zeta"}, {2, "Virtual MIDI"}, {0x10002, "Alpha"}, {1, "Virtual MIDI"}})
            midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{handle, name}));
        // "b" and "B" count as equal, so they keep their order and "y" stays before "X"; the
        // mapped names do not take part in the sorting.
        midiInMappings = {mapping("b", "y"), mapping("B", "X"), mapping("a", "z")};
        sortMidiDeviceLists();
        // The two virtual devices share a name, so their ids decide: 2 was added first, yet 1
        // comes first.
        QCOMPARE(inputIds(), (std::vector<uint64_t>{0x10002, 1, 2, 0x10001}));
        QCOMPARE(mappedNames(midiInMappings), (std::vector<std::string>{"z", "y", "X"}));
    }

    // A mapped name shared by two devices gives the chain both, however often it is resolved;
    // a name that is gone stays, without device.
    void aChainResolvesItsNames()
    {
        const std::vector<MidiDeviceMapping> global = {mapping("USB Keys", "Keys", 0x0001, 0x10001),
                                                       mapping("Pad Box", "Keys", 0x0200, 0x10002),
                                                       mapping("Synth", "Lead", 0xFFFF, 0x10003)};
        // "Keys" is listed twice although two devices share the name. The first entry takes "USB
        // Keys", the repeat goes away, and the entry for "Pad Box" is added at the end, which
        // gives Keys, Gone, Lead, Keys.
        std::vector<MidiDeviceMapping> chain = {mapping("", "Keys"), mapping("Old", "Gone", 0x0004, 0x10009),
                                                mapping("", "Keys"), mapping("", "Lead")};
        // Later passes start from the resolved list, so they would show entries that pile up or
        // change places.
        for (int pass = 0; pass < 3; ++pass) {
            resolveChainMidiMappings(global, chain);
            QCOMPARE(mappedNames(chain), (std::vector<std::string>{"Keys", "Gone", "Lead", "Keys"}));
        }
        QCOMPARE(chain[0].deviceName, std::string("USB Keys"));
        QCOMPARE(chain[0].inputHandle, uint64_t(0x10001));
        QCOMPARE(chain[3].deviceName, std::string("Pad Box"));
        // The channels come from the global mapping, while the unresolved entry "Gone" keeps its
        // own 0x0004.
        QCOMPARE(int(chain[3].channel), 0x0200);
        QCOMPARE(chain[1].deviceName, std::string());
        QCOMPARE(chain[1].inputHandle, uint64_t(0));
        QCOMPARE(int(chain[1].channel), 0x0004);
        QCOMPARE(chain[2].inputHandle, uint64_t(0x10003));
    }
};

CADENZIO_TEST_MAIN(TestMidiDeviceMappings)
#include "tst_mididevicemappings.moc"
