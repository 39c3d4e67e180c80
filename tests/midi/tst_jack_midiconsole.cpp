/*
 * Tests the console from end to end: a JACK client of the test plays into the program or listens
 * to it, and the console's table is read back as text. For each test init() builds peer, window,
 * devices and console in that order; cleanup() takes them down and empties the device lists and
 * mappings, which are not part of the window. Rows appear some time after the MIDI event, so a
 * test first polls for a row by its text and then compares that row's other cells.
 */
#include "app/midiassignment.h"
#include "engine/asiodevicemanager.h"
#include "engine/enginetestwindow.h"
#include "engine/midiconsolefeed.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogmidiconsole.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevices.h"
#include "midi/midioutput.h"
#include "model/enginelocks.h"

#include "jackmidipeer.h"
#include "midiportdevices.h"
#include "testmain.h"

#include <QAction>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

constexpr char fixtureName[] = "MidiConsoleFixture";
constexpr int liveTimeout = 30000;

// The values serve as column indexes of the table, from dirCell at 0 to dataCell at 8, so their
// order must be that of the table's columns.
enum Column { dirCell, deviceCell, mappedCell, eventCell, channelCell, statusCell, parameterCell, valueCell, dataCell };

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    // The cast keeps the low eight bits, so 0x92 is stored as the byte 146 even where char is
    // signed.
    for (int value : values)
        result.append(char(value));
    return result;
}

std::string fixturePort(const char* port)
{
    return std::string(fixtureName) + ":" + port;
}

// The mapped name the program gave the device: what the console lists beside it.
QString mappedNameOf(const std::vector<MidiDeviceMapping>& mappings, const std::string& deviceName)
{
    for (const MidiDeviceMapping& mapping : mappings) {
        if (mapping.deviceName == deviceName)
            return QString::fromStdString(mapping.deviceMappedName);
    }
    // A text instead of an empty string: cell() gives an empty one for a missing item, and the two
    // would compare equal.
    return QStringLiteral("no mapping");
}

} // namespace

// The MIDI console of a running program on the JACK dummy server, opened from its menu:
// a peer's notes, what the program sends it, a learned association that fires and the
// devices of a rescan become rows.
class TestJackMidiConsole : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    // Borrowed from fixture, as table is from the window's console: both are valid only until
    // cleanup() resets fixture, and init() sets them anew.
    WindowTarno2* window = nullptr;
    std::unique_ptr<JackMidiPeer> peer;
    QTableWidget* table = nullptr;

    // The row whose cell of the column holds the text, or -1.
    int rowWith(int column, const QString& text) const
    {
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* item = table->item(row, column);
            // The match is exact, including the blank after the last data byte, and the topmost
            // matching row wins.
            if (item && item->text() == text)
                return row;
        }
        return -1;
    }
    QString cell(int row, int column) const
    {
        // Row -1, the failed search of rowWith(), gives an empty text, so a comparison fails
        // without asking the table for that row.
        const QTableWidgetItem* item = row >= 0 ? table->item(row, column) : nullptr;
        return item ? item->text() : QString();
    }

private Q_SLOTS:
    void init()
    {
        peer = std::make_unique<JackMidiPeer>(fixtureName);
        QVERIFY2(peer->isOpen(), "the JACK server of the test run must be up");
        QCOMPARE(peer->addOutput("keys"), 0);
        QCOMPARE(peer->addInput("synth"), 0);
        // What the peer sends from is an input to the program, hence midiInputId() with the name
        // of a peer's output; a negative id means it is not found.
        QVERIFY2(untilJackServerAnswers([&] { return midiInputId(peer->outputName(0)) >= 0; }),
                 "the program's MIDI client must reach the JACK server of the test run");
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        QVERIFY2(untilJackServerAnswers([&] { return window->asioDeviceManager.selectDriver("JACK"); }),
                 "the JACK server of the test run must be up");
        window->updateAllChainsAudioSetup(false);
        // Two empty lists disable no device, so both ports of the fixture are opened.
        openMidiDevicesAtStart({}, {});
        // A note played before the ports are connected would reach nobody, so no test starts until
        // both are.
        QTRY_COMPARE_WITH_TIMEOUT(peer->connections(fixturePort("keys")), 1, liveTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(peer->connections(fixturePort("synth")), 1, liveTimeout);

        auto* action = window->findChild<QAction*>(QStringLiteral("actionShow_Midi_Console"));
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();
        QVERIFY(window->midiConsole);
        QVERIFY(window->midiConsole->isVisible());
        table = window->midiConsole->findChild<QTableWidget*>(QStringLiteral("tableWidgetMidiEvents"));
        QVERIFY(table);
    }

    void cleanup()
    {
        // There is no window yet when init() failed at the peer or its ports.
        if (fixture)
            window->songInfo.setModified(false);
        fixture.reset();
        peer.reset();
        // Events still waiting in the feed could otherwise turn up as rows in the next test's
        // console.
        midiConsoleFeed().takeBatch().clear();
        // Locked only once window and peer are gone, so that their teardown does not run with the
        // mutex held.
        const QMutexLocker locker(&engineMutex);
        midiInputDevices.clear();
        midiOutputDevices.clear();
        midiInMappings.clear();
        midiOutMappings.clear();
    }

    void aNoteOfThePeerShowsWithItsDevice()
    {
        // A Note On for channel 3: the low half of 0x92 is 2, counted from 0, while the console
        // counts from 1. The data cell shows the bytes in decimal, 0x92 as 146.
        peer->play(0, bytes({0x92, 64, 90}));
        QTRY_VERIFY_WITH_TIMEOUT(rowWith(dataCell, QStringLiteral("146 64 90 ")) >= 0, liveTimeout);
        const int row = rowWith(dataCell, QStringLiteral("146 64 90 "));
        QCOMPARE(cell(row, dirCell), QStringLiteral("IN"));
        QCOMPARE(cell(row, deviceCell), QString::fromStdString(fixturePort("keys")));
        QCOMPARE(cell(row, mappedCell), mappedNameOf(midiInMappings, fixturePort("keys")));
        QCOMPARE(cell(row, eventCell), QStringLiteral("Note ON - E4"));
        QCOMPARE(cell(row, channelCell), QStringLiteral("3"));
    }

    void whatTheProgramSendsShows()
    {
        const uint64_t output = findMidiOutputHandle(fixturePort("synth"));
        // An opened device has a handle from 0x10000 up; a closed one has 0.
        QVERIFY(output >= 0x10000);
        // Channel 0 added to 0xB0 leaves the status 176, and the value 100.0f goes out as the byte
        // 100.
        sendMidiShortMessage(output, 0xB0, 0, 7, 100.0f);
        QTRY_VERIFY_WITH_TIMEOUT(rowWith(dataCell, QStringLiteral("176 7 100 ")) >= 0, liveTimeout);
        const int row = rowWith(dataCell, QStringLiteral("176 7 100 "));
        QCOMPARE(cell(row, dirCell), QStringLiteral("OUT"));
        QCOMPARE(cell(row, deviceCell), QString::fromStdString(fixturePort("synth")));
        QTRY_VERIFY_WITH_TIMEOUT(!peer->heard().empty(), liveTimeout); // and it did go out
    }

    // A learned association that the peer's note fires shows as a shortcut, on the row
    // after the note itself.
    void aFiredAssociationShows()
    {
        MidiAssignment learned;
        learned.name = "MIDI Panic";
        learned.eventId = 1026;
        learned.scope = MidiAssignment::generalScope;
        learned.mode = MidiAssignment::Control;
        learned.device = findMidiInputHandle(fixturePort("keys"));
        // Status and channel are stored apart, the channel counted from 0: 0x90 with 9 matches the
        // 0x99 played below, and data1 its key 36.
        learned.status = 0x90;
        learned.channel = 9;
        learned.data1 = 36;
        {
            // The engine may read the list while it grows, hence the mutex; the block ends before
            // the note is played, so that the lock is not held while waiting for the row.
            const QMutexLocker locker(&engineMutex);
            window->midiAssignments.push_back(learned);
        }
        peer->play(0, bytes({0x99, 36, 127}));
        const QString text = QStringLiteral("Shortcut (General): MIDI Panic");
        QTRY_VERIFY_WITH_TIMEOUT(rowWith(eventCell, text) >= 0, liveTimeout);
        // Found by its event text, because the note's own row holds the same data bytes and comes
        // first.
        const int row = rowWith(eventCell, text);
        QCOMPARE(cell(row, dirCell), QStringLiteral("IN"));
        QCOMPARE(cell(row, deviceCell), QString::fromStdString(fixturePort("keys")));
        QCOMPARE(cell(row, dataCell), QStringLiteral("153 36 127 "));
    }

    // The rescan button opens every device again; each shows as connected.
    void aRescanListsTheDevices()
    {
        window->midiConsole->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
        // Only an output's row is waited for; the loop below runs once, so the rows of both
        // fixture ports must be in the table by then.
        QTRY_VERIFY_WITH_TIMEOUT(rowWith(eventCell, QStringLiteral("Out Device Connected")) >= 0, liveTimeout);
        bool keysConnected = false;
        bool synthConnected = false;
        for (int row = 0; row < table->rowCount(); ++row) {
            // Other devices may be listed too, so one single row must match in event, device and
            // direction; |= keeps a hit through the rows after it.
            keysConnected |= cell(row, eventCell) == QStringLiteral("In Device Connected")
                             && cell(row, deviceCell) == QString::fromStdString(fixturePort("keys"))
                             && cell(row, dirCell) == QStringLiteral("IN");
            synthConnected |= cell(row, eventCell) == QStringLiteral("Out Device Connected")
                              && cell(row, deviceCell) == QString::fromStdString(fixturePort("synth"))
                              && cell(row, dirCell) == QStringLiteral("OUT");
        }
        QVERIFY(keysConnected);
        QVERIFY(synthConnected);
    }
};

CADENZIO_TEST_MAIN(TestJackMidiConsole)
#include "tst_jack_midiconsole.moc"
