// The MIDI tab of the Preferences without a JACK server: the tables as views of the
// global device and mapping lists, renames (unique, carrying the chains and learned
// associations along), numbered and virtual mappings, channels and filters, each edit
// made under the engine lock.
#include "app/midiassignment.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "midi/dialogmidifiltering.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "model/enginelocks.h"
#include "preferences/colorpalette.h"

#include "messageboxes.h"
#include "midimapping.h"
#include "preferencespages.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <functional>

namespace {

// The handles tell device kinds apart in these tests: 0 stands for a device that is not open,
// small numbers such as 1 and 7 belong to virtual ports, and these two stand for open system
// devices.
constexpr uint64_t keysHandle = 0x10001;
constexpr uint64_t synthHandle = 0x10002;

// Builds a learned association with just the two fields a rename matches on, the mapped name and
// the device handle. The other fields keep their defaults.
MidiAssignment assignmentOf(const char* mappedName, uint64_t device)
{
    MidiAssignment assignment;
    assignment.mappedName = mappedName;
    assignment.device = device;
    return assignment;
}

// Turns a mapping list into "device/mapped name" texts in list order, such as "USB Keys/Keys", so
// that one comparison checks the count, the order and the pairing, and a failure prints the
// entries.
QStringList mappedNames(const std::vector<MidiDeviceMapping>& mappings)
{
    QStringList names;
    for (const MidiDeviceMapping& entry : mappings)
        names << QString::fromStdString(entry.deviceName + "/" + entry.deviceMappedName);
    return names;
}

} // namespace

// Qt Test runs init and cleanup around each test and each data row, so every run starts from the
// same seeded lists. The tests reach mappings by index: input 0 is Pad, 1 is Keys and 2 is Loop,
// output 0 is Synth and 1 is Loop. Changing the order in init would silently point them at other
// mappings.
class TestPreferencesMidi : public QObject {
    Q_OBJECT

private:
    // Holds the window and the open dialog for one test. The device and mapping lists are globals
    // outside it, which is why cleanup has to empty them separately.
    std::unique_ptr<PreferencesFixture> fixture;

    QTableWidget* inputs() { return fixture->in<QTableWidget>("midiInMappingTable"); }
    QTableWidget* outputs() { return fixture->in<QTableWidget>("midiOutMappingTable"); }
    // Rebuilds the tables from the global lists. A test that changes the lists directly must call
    // this before it looks up a row or a cell widget; the edits above such calls end their lock
    // scope first.
    void refill()
    {
        fixture->dialog()->fillMidiMappingTables();
        fixture->dialog()->fillMidiEnableTables();
    }
    // A chain of the song described by fill, and the window's own learned associations, are
    // published under engineMutex as the program does: the running block reads both.
    FxChain* addSongChain(const std::function<void(FxChain&)>& fill)
    {
        // The chain is filled before the lock is taken, while nothing else can reach it yet, so
        // the hold covers no more than the push_back.
        auto* chain = new FxChain(fixture->window.get(), &fixture->window->pluginCatalogue);
        fill(*chain);
        const QMutexLocker locker(&engineMutex);
        fixture->window->songChains.push_back(chain);
        return chain;
    }
    // Replaces the whole list, so the indices a test checks afterwards match the order in its
    // braces.
    void setWindowAssignments(std::vector<MidiAssignment> assignments)
    {
        const QMutexLocker locker(&engineMutex);
        fixture->window->midiAssignments = std::move(assignments);
    }
    // Clicks the mapped-name cell of the row and answers the question with the text.
    void rename(QTableWidget* table, const QString& from, const QString& to)
    {
        const int row = rowShowing(table, 1, from);
        // A failing QVERIFY returns from this helper alone. The calling test goes on and then
        // fails at its own comparison of the names.
        QVERIFY(row >= 0);
        // The answer has to be armed first: the emit runs the click handler, with its question,
        // before it returns.
        answerNextTextQuestion(to);
        emit table->cellClicked(row, 1);
    }

private Q_SLOTS:
    // The window is built first: building it refreshes the lists from the system's
    // devices, of which there are none here.
    void init()
    {
        fixture = std::make_unique<PreferencesFixture>();
        QVERIFY(fixture->open(DialogPreferences::midiTab));
        {
            // The lists are emptied and refilled in one hold of the lock, so the engine cannot
            // meet mappings whose devices are still missing.
            const QMutexLocker locker(&engineMutex);
            midiInputDevices.clear();
            midiOutputDevices.clear();
            addMidiInputRecord(keysHandle, "USB Keys");
            // With handle 0 the device is known but closed, which the tests expect to see as an
            // unticked Active box and a struck-out name.
            addMidiInputRecord(0, "Old Pad");
            // A virtual port has a record in both directions under the same handle, here 7. That
            // shared handle ties the two Loop mappings together as twins.
            addMidiInputRecord(7, "Virtual MIDI");
            addMidiOutputRecord(synthHandle, "USB Synth");
            addMidiOutputRecord(7, "Virtual MIDI");
            // The third argument is the channel mask: 0xFFFF has all sixteen bits set and 1 is
            // channel 1 alone. The input handle follows, then the output handle, so the output
            // mappings below pass 0 before theirs.
            midiInMappings = {mapping("Old Pad", "Pad"), mapping("USB Keys", "Keys", 0xFFFF, keysHandle),
                              mapping("Virtual MIDI", "Loop", 0xFFFF, 7)};
            midiOutMappings = {mapping("USB Synth", "Synth", 1, 0, synthHandle),
                               mapping("Virtual MIDI", "Loop", 1, 0, 7)};
        }
        refill();
    }
    void cleanup()
    {
        // The window goes first, while the lists it shows are still filled. Cleanup also runs
        // after a failed test, so message boxes left over from it are taken here and do not count
        // in the next one.
        fixture.reset();
        takeMessageBoxes();
        const QMutexLocker locker(&engineMutex);
        midiInputDevices.clear();
        midiOutputDevices.clear();
        midiInMappings.clear();
        midiOutMappings.clear();
    }

    // --- The tables ---

    // At the dialog's own size every column of both mapping tables shows, a long device
    // name included.
    void everyMappingColumnShowsAtTheDefaultSize()
    {
        {
            const QMutexLocker locker(&engineMutex);
            // No device record is added for this name; the mapping list alone decides the rows of
            // this table.
            midiInMappings.push_back(mapping("A Long Device Name Port 1", "Long", 0xFFFF, 0));
        }
        refill();
        // Pins the size the column check depends on, so a dialog that grew would fail here instead
        // of making room for the columns unnoticed.
        QCOMPARE(fixture->dialog()->size(), QSize(802, 538));
        // The column widths mean something once the window has been laid out, so the test waits
        // for it to be exposed and then lets the pending layout events run.
        QVERIFY(QTest::qWaitForWindowExposed(fixture->dialog()));
        QApplication::processEvents();
        QCOMPARE(columnNotShown(inputs()), QString());
        QCOMPARE(columnNotShown(outputs()), QString());
    }

    void theEnableTablesListTheSystemDevicesOnly()
    {
        QTableWidget* table = fixture->in<QTableWidget>("midiInEnableTableWidget");
        // The order is that of the device records, USB Keys before Old Pad, while the mapping
        // table has Pad before Keys. The virtual port is in the records too but gets no row.
        QCOMPARE(columnOf(table, 0), (QStringList{"USB Keys", "Old Pad"})); // list order
        // The tick follows the handle: USB Keys has an open one, Old Pad has 0.
        QCOMPARE(table->item(rowShowing(table, 0, "USB Keys"), 1)->checkState(), Qt::Checked);
        QCOMPARE(table->item(rowShowing(table, 0, "Old Pad"), 1)->checkState(), Qt::Unchecked);
        QCOMPARE(table->item(0, 1)->text(), QString("Active"));
        QCOMPARE(columnOf(fixture->in<QTableWidget>("midiOutEnableTableWidget"), 0), QStringList{"USB Synth"});
    }

    void theMappingTablesShowTheLists()
    {
        // The input columns are device, mapped name, filter button, channel and change-to channel.
        // Outputs have no filter and no change-to column, so their channel combo sits in column 2
        // instead of 3.
        QCOMPARE(inputs()->columnCount(), 5);
        QCOMPARE(outputs()->columnCount(), 3);
        QCOMPARE(columnOf(inputs(), 1), (QStringList{"Pad", "Keys", "Loop"}));
        const int loop = rowShowing(inputs(), 1, "Loop");
        // Both name cells of a virtual port are drawn in the palette's highlight colour, which
        // sets it apart from system devices.
        const QColor highlight = colorPalette.color(highlightedTextAndWidgetsColorId);
        QCOMPARE(inputs()->item(loop, 0)->foreground().color(), highlight);
        QCOMPARE(inputs()->item(loop, 1)->foreground().color(), highlight);
        QVERIFY(!inputs()->cellWidget(loop, 3)); // no channels for a virtual port
        QVERIFY(qobject_cast<QPushButton*>(inputs()->cellWidget(loop, 2)));
        QVERIFY(inputs()->item(rowShowing(inputs(), 1, "Pad"), 0)->font().strikeOut()); // closed
        QVERIFY(!inputs()->item(rowShowing(inputs(), 1, "Keys"), 0)->font().strikeOut());
        auto* outChannel = qobject_cast<QComboBox*>(outputs()->cellWidget(rowShowing(outputs(), 1, "Synth"), 2));
        QVERIFY(outChannel);
        // Entry 0 is the neutral choice, so the index of any later entry equals its channel
        // number.
        QCOMPARE(outChannel->itemText(0), QString("No change"));
        QCOMPARE(outChannel->currentText(), QString("1"));
    }

    // --- Channels ---

    void channelCombosStoreTheirMasks_data()
    {
        // A combo index n from 1 to 16 stores the single bit 1 << (n - 1), so 5 gives 0x0010 and
        // 16 gives 0x8000. Index 0 stores 0xFFFF, which reads as "All" in the channel column and
        // as "No change" in the change-to column.
        QTest::addColumn<int>("column");
        QTest::addColumn<uint16_t>("before");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("choice");
        QTest::addColumn<uint16_t>("stored");
        // A mask of several channels has no entry of its own. 0x0003, channels 1 and 2, therefore
        // shows as "All" although it is not the full mask, and it stays stored until the user
        // picks something.
        QTest::newRow("two channels show All, 5 stores its bit") << 3 << uint16_t(0x0003) << "All" << 5 << uint16_t(0x0010);
        QTest::newRow("All again stores every channel") << 3 << uint16_t(0x0010) << "5" << 0 << uint16_t(0xFFFF);
        QTest::newRow("change to 16") << 4 << uint16_t(0xFFFF) << "No change" << 16 << uint16_t(0x8000);
        QTest::newRow("change to no change") << 4 << uint16_t(0x0004) << "3" << 0 << uint16_t(0xFFFF);
    }
    void channelCombosStoreTheirMasks()
    {
        QFETCH(int, column);
        QFETCH(uint16_t, before);
        QFETCH(QString, shown);
        QFETCH(int, choice);
        QFETCH(uint16_t, stored);
        // Column 3 edits the channel mask and column 4 the change-to mask. The member pointer lets
        // the same steps set up and check either field.
        uint16_t MidiDeviceMapping::*field = column == 3 ? &MidiDeviceMapping::channel : &MidiDeviceMapping::changeToChannel;
        midiInMappings[1].*field = before;
        refill();
        auto* combo = qobject_cast<QComboBox*>(inputs()->cellWidget(rowShowing(inputs(), 1, "Keys"), column));
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), shown);
        // The probe is made after the refill, so the holds it counts come from the choice below
        // and not from filling the table.
        LockHoldProbe holds(engineMutex);
        // A combo signals only when its index really changes, so each data row picks an entry
        // other than the one shown.
        combo->setCurrentIndex(choice);
        QCOMPARE(midiInMappings[1].*field, stored);
        QVERIFY(holds.holdCount() > 0); // the MIDI thread reads the mask under the lock
    }

    void anOutputChannelIsStored()
    {
        auto* combo = qobject_cast<QComboBox*>(outputs()->cellWidget(rowShowing(outputs(), 1, "Synth"), 2));
        // Index 10 is channel 10, whose bit is 1 << 9, or 0x0200.
        combo->setCurrentIndex(10);
        QCOMPARE(int(midiOutMappings[0].channel), 1 << 9);
    }

    // --- Renames ---

    void renamesStayUniqueInTheirList_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("keysIsNamed");
        QTest::addColumn<QStringList>("warnings");
        // Confirming the unchanged name counts as a clash with itself, so it brings the warning
        // instead of passing as a rename to the same name.
        QTest::newRow("its own name") << "Keys" << "Keys" << QStringList{"Name is not unique! Choose new name!"};
        QTest::newRow("another mapping's name") << "Pad" << "Keys" << QStringList{"Name is not unique! Choose new name!"};
        // Names have to be unique within one direction only: the output list already has a Synth,
        // and the input may still take that name.
        QTest::newRow("a name of the other list") << "Synth" << "Synth" << QStringList{};
        // Spaces are trimmed before the name is judged. Nothing is left here, so the rename is
        // dropped without a warning, just as when the question is cancelled.
        QTest::newRow("blank") << "   " << "Keys" << QStringList{};
        QTest::newRow("cancelled") << QString() << "Keys" << QStringList{};
        QTest::newRow("trimmed") << "  Main Keys " << "Main Keys" << QStringList{};
    }
    void renamesStayUniqueInTheirList()
    {
        QFETCH(QString, answer);
        QFETCH(QString, keysIsNamed);
        QFETCH(QStringList, warnings);
        rename(inputs(), "Keys", answer);
        QCOMPARE(QString::fromStdString(midiInMappings[1].deviceMappedName), keysIsNamed);
        QVERIFY(rowShowing(inputs(), 1, keysIsNamed) >= 0);
        // Compares the full list of boxes, so a warning where none is expected fails as well as a
        // missing one.
        QCOMPARE(takeMessageBoxes(), warnings);
    }

    // A rename used to leave the chains and the learned associations on a name no mapping
    // had any more, cutting them off the device.
    void aRenameCarriesTheChainsAndAssociations()
    {
        // The chain holds its own copies of the mappings and associations, so a rename has to find
        // and change them one by one.
        FxChain* chain = addSongChain([](FxChain& made) {
            made.midiDevicesIn = {mapping("USB Keys", "Keys", 0xFFFF, keysHandle)};
            made.midiDevicesOut = {mapping("USB Synth", "Synth", 1, 0, synthHandle)};
            made.midiAssignments = {assignmentOf("Keys", keysHandle)};
        });
        // The Pad entry is the control: it belongs to another mapping and must keep its name.
        setWindowAssignments({assignmentOf("Keys", keysHandle), assignmentOf("Pad", 0)});

        rename(inputs(), "Keys", "Main Keys");
        QCOMPARE(chain->midiDevicesIn[0].deviceMappedName, std::string("Main Keys"));
        QCOMPARE(chain->midiAssignments[0].mappedName, QByteArray("Main Keys"));
        QCOMPARE(fixture->window->midiAssignments[0].mappedName, QByteArray("Main Keys"));
        QCOMPARE(fixture->window->midiAssignments[1].mappedName, QByteArray("Pad"));
        QCOMPARE(chain->midiDevicesOut[0].deviceMappedName, std::string("Synth")); // another direction

        // The second rename goes through the output table and proves the reverse: the chain's
        // outputs follow while its inputs keep the name from the first rename.
        rename(outputs(), "Synth", "Lead");
        QCOMPARE(chain->midiDevicesOut[0].deviceMappedName, std::string("Lead"));
        QCOMPARE(chain->midiDevicesIn[0].deviceMappedName, std::string("Main Keys"));
    }

    // The mapping and every reference change in one hold of the lock: the MIDI thread
    // never sees a chain on a name that no mapping has.
    void aRenameHoldsTheLockOnce()
    {
        FxChain* chain = addSongChain([](FxChain& made) {
            made.midiDevicesIn = {mapping("USB Keys", "Keys", 0xFFFF, keysHandle)};
            made.midiAssignments = {assignmentOf("Keys", keysHandle)};
        });
        // addSongChain takes the same lock, so the probe has to come after it or the count would
        // be too high.
        LockHoldProbe holds(engineMutex);
        // Calls the window directly instead of clicking the cell, so the count covers the rename
        // alone and not the dialog's question or the refilling of its tables.
        fixture->window->renameMidiMapping(midiInMappings, midiInMappings[1], "Main Keys");
        QCOMPARE(holds.holdCount(), 1);
        QCOMPARE(midiInMappings[1].deviceMappedName, std::string("Main Keys"));
        QCOMPARE(chain->midiAssignments[0].mappedName, QByteArray("Main Keys"));
    }

    // Two devices under one name: only what is bound to the renamed device follows it.
    void aSharedNameMovesOnlyTheRenamedDevicesReferences()
    {
        {
            const QMutexLocker locker(&engineMutex);
            // The second device gets a handle of its own. With both mappings called Keys, the
            // handle is what tells their references apart.
            addMidiInputRecord(0x10009, "USB Drums");
            midiInMappings.push_back(mapping("USB Drums", "Keys", 0xFFFF, 0x10009));
        }
        refill();
        FxChain* chain = addSongChain([](FxChain& made) {
            made.midiDevicesIn = {mapping("USB Keys", "Keys", 0xFFFF, keysHandle),
                                  mapping("USB Drums", "Keys", 0xFFFF, 0x10009)};
        });
        setWindowAssignments({assignmentOf("Keys", keysHandle), assignmentOf("Keys", 0x10009)});

        // Two rows show "Keys" in column 1, so the row is found by its device in column 0. The
        // rename helper searches by mapped name and could click the wrong one.
        const int drums = rowShowing(inputs(), 0, "USB Drums");
        answerNextTextQuestion("Drums");
        emit inputs()->cellClicked(drums, 1);

        QCOMPARE(chain->midiDevicesIn[0].deviceMappedName, std::string("Keys"));
        QCOMPARE(chain->midiDevicesIn[1].deviceMappedName, std::string("Drums"));
        QCOMPARE(fixture->window->midiAssignments[0].mappedName, QByteArray("Keys"));
        QCOMPARE(fixture->window->midiAssignments[1].mappedName, QByteArray("Drums"));
    }

    void renamingAVirtualMappingRenamesItsTwin()
    {
        // The rename starts on the output side, and the input twin must follow. Its device name
        // and its handle 7 stay as they were; only the mapped name changes.
        rename(outputs(), "Loop", "Echo");
        QCOMPARE(mappedNames(midiOutMappings), (QStringList{"USB Synth/Synth", "Virtual MIDI/Echo"}));
        QCOMPARE(mappedNames(midiInMappings), (QStringList{"Old Pad/Pad", "USB Keys/Keys", "Virtual MIDI/Echo"}));
        QCOMPARE(midiInMappings[2].inputHandle, uint64_t(7));
        QVERIFY(rowShowing(inputs(), 1, "Echo") >= 0);
        QVERIFY(rowShowing(outputs(), 1, "Echo") >= 0);
    }

    // --- The context menu ---

    void theMenuOffersItsEntries_data()
    {
        QTest::addColumn<QString>("mappedName");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("a device") << "Keys"
                                  << QStringList{"Add a new mapping", "Add a new virtual mapping", "Remove mapping",
                                                 "Copy selected items"};
        // A virtual port cannot take a second plain mapping, so its menu lacks the first entry a
        // device has.
        QTest::newRow("a virtual port")
            << "Loop" << QStringList{"Add a new virtual mapping", "Remove mapping", "Copy selected items"};
    }
    void theMenuOffersItsEntries()
    {
        QFETCH(QString, mappedName);
        QFETCH(QStringList, entries);
        QStringList shown;
        // No entry is named, so nothing is chosen and the test compares just the offered texts, in
        // menu order.
        chooseNextMenuEntry(QString(), &shown);
        requestContextMenu(inputs(), rowShowing(inputs(), 1, mappedName), 1);
        QCOMPARE(shown, entries);
    }

    void anEmptyTableOffersNoMenu()
    {
        {
            const QMutexLocker locker(&engineMutex);
            midiOutMappings.clear();
        }
        refill();
        // A menu run by exec() would hold the request until this closes it; one merely
        // shown would be open afterwards. The timer ends with the test, so it cannot close
        // the next test's menu however late the event loop comes to it.
        bool menuShown = false;
        // The timer is declared after menuShown and so is destroyed before it; its lambda holds a
        // reference to that flag.
        QTimer closer;
        closer.setSingleShot(true);
        connect(&closer, &QTimer::timeout, [&menuShown] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                menuShown = true;
                menu->close();
            }
        });
        // Started before the request, because a menu run by exec() would block the emit below, and
        // the timer still fires inside the menu's own event loop. Without a menu the emit returns
        // long before the 100 ms are over and the flag stays false.
        closer.start(100);
        emit outputs()->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(!menuShown);
        QVERIFY(!QApplication::activePopupWidget());
    }

    void aNewMappingTakesTheFirstFreeNumber()
    {
        {
            const QMutexLocker locker(&engineMutex);
            // With 1 and 3 taken, the gap at 2 must be used. Counting the mappings or adding one
            // to the highest number would give 4 instead.
            midiInMappings.push_back(mapping("USB Keys", "USB Keys 1", 0xFFFF, keysHandle));
            midiInMappings.push_back(mapping("USB Keys", "USB Keys 3", 0xFFFF, keysHandle));
        }
        refill();
        chooseNextMenuEntry("Add a new mapping");
        requestContextMenu(inputs(), rowShowing(inputs(), 1, "Keys"), 1);
        // The search comes after the menu has run, since adding to the vector can move its
        // elements and leave an earlier pointer dangling.
        const MidiDeviceMapping* made = nullptr;
        for (const MidiDeviceMapping& entry : midiInMappings) {
            if (entry.deviceMappedName == "USB Keys 2")
                made = &entry;
        }
        QVERIFY(made);
        QCOMPARE(made->inputHandle, keysHandle);
        QCOMPARE(made->channel, uint16_t(0xFFFF));
        QVERIFY(rowShowing(inputs(), 1, "USB Keys 2") >= 0);
    }

    void aVirtualMappingMakesBothTwins()
    {
        chooseNextMenuEntry("Add a new virtual mapping");
        // The request comes from a row of a system output, yet the new mapping belongs to the
        // virtual device and appears in both directions.
        requestContextMenu(outputs(), rowShowing(outputs(), 1, "Synth"), 1);
        const MidiDeviceMapping* input = findMidiDeviceMapping(midiInMappings, "Virtual MIDI", "Virtual MIDI 1");
        const MidiDeviceMapping* output = findMidiDeviceMapping(midiOutMappings, "Virtual MIDI", "Virtual MIDI 1");
        QVERIFY(input && output);
        QVERIFY(isVirtualMidiDevice(input->inputHandle));
        QCOMPARE(input->inputHandle, output->outputHandle);
        // The number in the name and the handle are chosen separately: the name counts "Virtual
        // MIDI" mappings by their numbers, the handle looks for an unused port.
        QCOMPARE(input->inputHandle, uint64_t(1)); // 7 is taken by "Loop", 1 is free
        // The input twin carries its port in inputHandle only. The output twin starts on channel 1
        // with no change of channel.
        QCOMPARE(input->outputHandle, uint64_t(0));
        QCOMPARE(int(output->channel), 1);
        QCOMPARE(output->changeToChannel, uint16_t(0xFFFF));
        QVERIFY(rowShowing(inputs(), 1, "Virtual MIDI 1") >= 0);
        QVERIFY(rowShowing(outputs(), 1, "Virtual MIDI 1") >= 0);
    }

    void removingAVirtualMappingRemovesBothPorts()
    {
        chooseNextMenuEntry("Remove mapping");
        // Removed from the input side, the pair must vanish from both mapping lists, and the
        // port's input record must go with it.
        requestContextMenu(inputs(), rowShowing(inputs(), 1, "Loop"), 1);
        QCOMPARE(mappedNames(midiInMappings), (QStringList{"Old Pad/Pad", "USB Keys/Keys"}));
        QCOMPARE(mappedNames(midiOutMappings), QStringList{"USB Synth/Synth"});
        QVERIFY(std::none_of(midiInputDevices.begin(), midiInputDevices.end(),
                             [](const auto& device) { return device->handle == 7; }));
        // rowShowing answers -1 when no row has the text, so the table was refilled by the removal
        // itself.
        QCOMPARE(rowShowing(inputs(), 1, "Loop"), -1);
    }

    // Of two devices sharing a mapped name, only the chosen row's mapping goes.
    void removingASharedNameRemovesTheRowsOwnMapping()
    {
        {
            const QMutexLocker locker(&engineMutex);
            midiInMappings.push_back(mapping("USB Drums", "Keys"));
        }
        refill();
        chooseNextMenuEntry("Remove mapping");
        // The row is looked up by device, because the text "Keys" would match the USB Keys row
        // first. That mapping comes earlier in the list and must survive.
        requestContextMenu(inputs(), rowShowing(inputs(), 0, "USB Drums"), 0);
        QCOMPARE(mappedNames(midiInMappings), (QStringList{"Old Pad/Pad", "USB Keys/Keys", "Virtual MIDI/Loop"}));
    }

    // --- The event filter ---

    void theFilterButtonEditsTheMapping()
    {
        auto* button = qobject_cast<QPushButton*>(inputs()->cellWidget(rowShowing(inputs(), 1, "Keys"), 2));
        QVERIFY(button && !button->isChecked());
        // The handler is armed before the click, because the click does not return until the modal
        // filter dialog has closed.
        whenModalShows<DialogMidiFiltering>([](DialogMidiFiltering* dialog) {
            dialog->findChild<QCheckBox*>("checkBoxPitchBendInclude")->setChecked(false);
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        button->click();
        QVERIFY(!midiInMappings[1].includeMidiEvents.eventPitchBend);
        // Unticking one kind of event must leave the others included.
        QVERIFY(midiInMappings[1].includeMidiEvents.eventController);
        QVERIFY(button->isCheckable() && button->isChecked());
        refill();
        // The button is looked up again because a refill may replace the cell widgets. Its checked
        // state now has to come from the stored mapping, not from the click.
        button = qobject_cast<QPushButton*>(inputs()->cellWidget(rowShowing(inputs(), 1, "Keys"), 2));
        QVERIFY(button->isChecked());
    }

    void cancellingTheFilterLeavesTheMapping()
    {
        auto* button = qobject_cast<QPushButton*>(inputs()->cellWidget(rowShowing(inputs(), 1, "Keys"), 2));
        whenModalShows<DialogMidiFiltering>([](DialogMidiFiltering* dialog) {
            // The box is changed before Cancel is pressed, so the test shows that the dialog's
            // edits reach the mapping only through OK.
            dialog->findChild<QCheckBox*>("checkBoxCCInclude")->setChecked(false);
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        });
        button->click();
        QVERIFY(!MidiDeviceMapping::hasEventFilter(&midiInMappings[1]));
        QVERIFY(!button->isChecked());
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// moc code has to be included after it.
CADENZIO_TEST_MAIN(TestPreferencesMidi)
#include "tst_preferencesmidi.moc"
