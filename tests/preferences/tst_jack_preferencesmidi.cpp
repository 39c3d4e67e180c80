// The MIDI sides of the Preferences on the JACK dummy server, against a peer's MIDI ports
// as devices: enabling and disabling devices (kept closed by "MyMidiList.xml" and by a
// rescan), the default mapping that comes back when a device's last mapping goes, and a
// command's MIDI link learned from the Shortcuts page.
#include "app/midiassignment.h"
#include "commands/controllerevent.h"
#include "midi/dialogmidilearn.h"
#include "midi/mididevicelistfile.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevices.h"
#include "model/enginelocks.h"

#include "jackmidipeer.h"
#include "preferencespages.h"
#include "testmain.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>

namespace {

// Drives the MIDI controls of the Preferences dialog and checks three things behind them: the
// global device and mapping lists, the handles found by device name, and the device list read back
// from disk. init() opens the peer's two ports before the fixture, so they exist when the window
// reopens its devices, and cleanup() takes the two down in reverse order and empties the lists.
// Answers to modal questions, menus and dialogs are queued before the click that opens them,
// because that click does not return until they close.
constexpr char peerName[] = "PreferencesMidiPeer";
constexpr int liveTimeout = 30000;
constexpr int32_t nextTrackBank = 42;

std::string padsDevice()
{
    // The directions cross over: the peer's output port "pads" is an input device to the program,
    // and its input port "synth" is an output device.
    return std::string(peerName) + ":pads";
}

std::string synthDevice()
{
    return std::string(peerName) + ":synth";
}

} // namespace

class TestJackPreferencesMidi : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<JackMidiPeer> peer;
    std::unique_ptr<PreferencesFixture> fixture;

    QTableWidget* enableTable(bool input)
    {
        return fixture->in<QTableWidget>(input ? "midiInEnableTableWidget" : "midiOutEnableTableWidget");
    }
    // Clicks the "Enabled" cell of the device's row.
    void toggle(bool input, const std::string& device)
    {
        // A failed QVERIFY here leaves only toggle(), not the calling test, which goes on to its
        // next check although it is already marked as failed.
        const int row = rowShowing(enableTable(input), 0, QString::fromStdString(device));
        QVERIFY(row >= 0);
        emit enableTable(input)->cellClicked(row, 1);
    }
    Qt::CheckState shownState(bool input, const std::string& device)
    {
        QTableWidget* table = enableTable(input);
        const int row = rowShowing(table, 0, QString::fromStdString(device));
        // A missing row reports PartiallyChecked, which equals neither state the tests expect, so
        // the comparison fails instead of reading a null item.
        return row >= 0 ? table->item(row, 1)->checkState() : Qt::PartiallyChecked;
    }
    MidiDeviceList savedList()
    {
        // Apply comes first so that the file read below holds the current state of the dialog.
        fixture->in<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Apply)->click();
        MidiDeviceList list;
        bool badNumbers = false;
        readMidiDeviceListFile(QDir(fixture->window->confFolder).filePath("MyMidiList.xml"), list, badNumbers);
        return list;
    }

private Q_SLOTS:
    void init()
    {
        peer = std::make_unique<JackMidiPeer>(peerName);
        QVERIFY2(peer->isOpen(), "the JACK server of the test run must be up");
        QCOMPARE(peer->addOutput("pads"), 0);
        QCOMPARE(peer->addInput("synth"), 0);
        fixture = std::make_unique<PreferencesFixture>();
        QVERIFY(fixture->open(DialogPreferences::midiTab));
        // The handles checked below come from this reopening: a device that is not open has handle
        // 0, an open one 0x10000 or more.
        fixture->window->reopenMidiDevices(false);
        QVERIFY(findMidiInputHandle(padsDevice()) >= 0x10000);
        QVERIFY(findMidiOutputHandle(synthDevice()) >= 0x10000);
    }
    void cleanup()
    {
        // The dialog and window go before the ports they use. The device and mapping lists are
        // globals that outlive both, so they are emptied here, or the next test would start with
        // this one's entries.
        fixture.reset();
        peer.reset();
        const QMutexLocker locker(&engineMutex);
        midiInputDevices.clear();
        midiOutputDevices.clear();
        midiInMappings.clear();
        midiOutMappings.clear();
    }

    // A disabled device is closed at once, its mappings lose the handle, the saved list
    // keeps it closed, and a rescan leaves it closed until it is enabled again.
    void devicesAreDisabledAndEnabled_data()
    {
        // Qt Test runs the test once per row, with init() and cleanup() around each, so the output
        // run does not see what the input run disabled.
        QTest::addColumn<bool>("input");
        QTest::newRow("input") << true;
        QTest::newRow("output") << false;
    }
    void devicesAreDisabledAndEnabled()
    {
        QFETCH(bool, input);
        const std::string device = input ? padsDevice() : synthDevice();
        // A lambda, because the handle changes with each toggle and must be looked up afresh.
        const auto handle = [&] { return input ? findMidiInputHandle(device) : findMidiOutputHandle(device); };
        const auto mappedHandle = [&] {
            const std::vector<MidiDeviceMapping> mappings =
                midiMappingsOfDevice(input ? midiInMappings : midiOutMappings, device);
            // The 1 stands for "no mapping at all". It is neither 0 nor a valid handle of 0x10000
            // or more, so a lost mapping fails both the closed and the reopened comparison.
            return mappings.empty() ? uint64_t(1) : input ? mappings[0].inputHandle : mappings[0].outputHandle;
        };
        QCOMPARE(shownState(input, device), Qt::Checked);

        toggle(input, device);
        QCOMPARE(handle(), uint64_t(0));
        QCOMPARE(mappedHandle(), uint64_t(0));
        QCOMPARE(shownState(input, device), Qt::Unchecked);
        const MidiDeviceList closed = savedList();
        const std::vector<std::string>& disabled = input ? closed.disabledInputs : closed.disabledOutputs;
        QVERIFY(std::find(disabled.begin(), disabled.end(), device) != disabled.end());

        // The peer's port is still there during this rescan, so only the disabled entry can keep
        // the device closed.
        fixture->in<QPushButton>("pushButtonRescanMidiDevices")->click();
        QCOMPARE(handle(), uint64_t(0));
        QCOMPARE(shownState(input, device), Qt::Unchecked);

        toggle(input, device);
        QVERIFY(handle() >= 0x10000);
        // Reopening must also hand the new handle to the existing mapping, not just open the
        // device.
        QCOMPARE(mappedHandle(), handle());
        QCOMPARE(shownState(input, device), Qt::Checked);
        fixture->in<QPushButton>("pushButtonRescanMidiDevices")->click();
        QVERIFY(handle() >= 0x10000);
        const MidiDeviceList open = savedList();
        const std::vector<std::string>& stillDisabled = input ? open.disabledInputs : open.disabledOutputs;
        QVERIFY(std::find(stillDisabled.begin(), stillDisabled.end(), device) == stillDisabled.end());
    }

    // Removing the only mapping of an open device gives it its default mapping again.
    void removingTheLastMappingRestoresTheDefault()
    {
        auto* table = fixture->in<QTableWidget>("midiInMappingTable");
        answerNextTextQuestion("Drum Pads");
        // The mapping is renamed first, so that a restored default, which bears the device's own
        // name, can be told from the mapping that was removed.
        emit table->cellClicked(rowShowing(table, 0, QString::fromStdString(padsDevice())), 1);
        QCOMPARE(midiMappingsOfDevice(midiInMappings, padsDevice()).at(0).deviceMappedName, std::string("Drum Pads"));

        chooseNextMenuEntry("Remove mapping");
        requestContextMenu(table, rowShowing(table, 1, "Drum Pads"), 1);
        const std::vector<MidiDeviceMapping> mappings = midiMappingsOfDevice(midiInMappings, padsDevice());
        QCOMPARE(mappings.size(), size_t(1));
        QCOMPARE(mappings[0].deviceMappedName, padsDevice());
        // The restored mapping must carry the handle of the device, which stayed open throughout.
        QCOMPARE(mappings[0].inputHandle, findMidiInputHandle(padsDevice()));
        QVERIFY(rowShowing(table, 1, QString::fromStdString(padsDevice())) >= 0);
    }

    // A note learned from the "Learn..." button of a command becomes its general link:
    // the row gets "Edit..." and the Context "General", and the note runs the command.
    void aCommandLearnsAJackMidiNote()
    {
        fixture->dialog()->setTab(DialogPreferences::shortcutsTab);
        auto* table = fixture->in<QTableWidget>("shortcutTableWidget");
        const int row = rowShowing(table, 0, QString::number(nextTrackBank));
        QVERIFY(row >= 0);
        table->scrollToItem(table->item(row, 0));
        const QByteArray action = table->item(row, 1)->text().toUtf8();
        // The note is sent only once, so the program must be connected to the pads port before the
        // dialog opens, or it would be lost.
        QTRY_COMPARE_WITH_TIMEOUT(peer->connections(padsDevice()), 1, liveTimeout);
        whenModalShows<DialogMidiLearn>([this](DialogMidiLearn* dialog) {
            // Note on, channel 1: 0x90 is the status, 0x30 is note 48 and 0x64 is velocity 100.
            peer->play(0, QByteArray("\x90\x30\x64", 3));
            auto* accept = dialog->findChild<QPushButton*>(QStringLiteral("acceptButton"));
            // The note arrives some time after play() returns, so the timer looks every 20 ms and
            // accepts only once something has been learned. As a child of the dialog it ends with
            // it.
            auto* timer = new QTimer(dialog);
            connect(timer, &QTimer::timeout, dialog, [this, accept] {
                if (fixture->window->midiLearnCapture.learned)
                    accept->click();
            });
            timer->start(20);
        });
        qobject_cast<QPushButton*>(table->cellWidget(row, 3))->click();

        QCOMPARE(fixture->window->midiAssignments.size(), size_t(1));
        const MidiAssignment& learned = fixture->window->midiAssignments.front();
        QCOMPARE(learned.eventId, nextTrackBank + commandEventBase);
        QCOMPARE(learned.scope, int(MidiAssignment::generalScope));
        QCOMPARE(learned.status, 0x90);
        QCOMPARE(learned.data1, 0x30);
        QCOMPARE(learned.name, action);
        // The row is looked up again by command number, since learning may have refilled the
        // table.
        const int linked = rowShowing(table, 0, QString::number(nextTrackBank));
        QCOMPARE(table->item(linked, 5)->text(), QString("General"));
        QCOMPARE(qobject_cast<QPushButton*>(table->cellWidget(linked, 4))->text(), QString("Edit..."));
    }
};

CADENZIO_TEST_MAIN(TestJackPreferencesMidi)
#include "tst_jack_preferencesmidi.moc"
