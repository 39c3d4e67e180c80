/*
 * Tests the MIDI console from the producers' posts to the finished table. Messages, fired
 * associations and device notices go to a shared feed, which queues or refuses them, and a tick of
 * the console turns the queued batch into rows. The feed, the device records and the mapping lists
 * are global, so each test begins with a new, shown console and ends by destroying it and emptying
 * the queue. Posts are taken only while a console is shown. Most tests call the tick themselves,
 * so they do not depend on timing.
 */
#include "app/midiassignment.h"
#include "engine/fxchainmidi.h"
#include "engine/midiconsolefeed.h"
#include "midi/dialogmidiconsole.h"
#include "midi/mididevicelists.h"
#include "preferences/colorpalette.h"

#include "model/longholds.h"

#include "midimapping.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <thread>

namespace {

// These keys tie posted messages to the device records and mappings set up in initTestCase. A post
// names its device in one direction and passes 0 for the other.
constexpr uint64_t keys = 0x10001;
constexpr uint64_t closedKeys = 0x10009; // no device record has it
constexpr uint64_t loopback = 7;         // a virtual device
constexpr uint64_t synth = 0x20001;

// Follows the order of the table's columns, and the tests rely on the neighbours: the nine cells
// from dirCell to dataCell are compared as one list, and the five from channelCell to dataCell are
// those the hexadecimal view converts.
enum Column {
    dirCell,
    deviceCell,
    mappedCell,
    eventCell,
    channelCell,
    statusCell,
    parameterCell,
    valueCell,
    dataCell,
    timestampCell,
    songTickCell
};

// channelIndex counts from 0 and has to stay within 0 to 15, as it fills the low four bits of the
// status byte: index 1 gives 0x91, or 145, which the console shows as channel 2.
std::vector<uint8_t> noteOn(int channelIndex, int note, int velocity)
{
    return {uint8_t(0x90 | channelIndex), uint8_t(note), uint8_t(velocity)};
}

MidiAssignment association(const char* name, int32_t scope)
{
    MidiAssignment fired;
    fired.name = name;
    fired.scope = scope;
    return fired;
}

} // namespace

// The MIDI console: what the producers queue becomes rows at the next tick, named,
// filtered, in decimal or hexadecimal, within the table's limits.
class TestDialogMidiConsole : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DialogMidiConsole> console;
    // Owned by the console, so it is looked up again in init() for each new one and is not valid
    // after cleanup().
    QTableWidget* table = nullptr;
    // Time stamp of the next message. It advances with every post, queued or not, so within a test
    // it numbers the posts from 0 and tells which message a row came from.
    uint32_t nextTime = 0;

    // True when the feed queued the message. False covers a hidden console, a full queue and
    // queues locked elsewhere.
    bool post(uint64_t in, uint64_t out, const std::vector<uint8_t>& bytes)
    {
        return midiConsoleFeed().postMessage(in, out, bytes.data(), int(bytes.size()), nextTime++, 2.5f);
    }
    // eventChannel counts from 0, with -1 for an event that has no channel. The result is also
    // false when the console's own options keep the association out.
    bool fire(const MidiAssignment& fired, uint64_t from, int eventStatus, int eventChannel, int data1,
              float eventValue)
    {
        const LiveMidiEvent event{from, 963, eventStatus, eventChannel, data1, eventValue, 0, 0};
        return midiConsoleFeed().postTriggeredShortcut(fired, event, fired.scope);
    }
    // A cell without an item reads as an empty text, so the expected lists do not tell the two
    // apart.
    QStringList row(int index) const
    {
        QStringList texts;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(index, column);
            texts << (item ? item->text() : QString());
        }
        return texts;
    }
    QStringList column(int index) const
    {
        QStringList texts;
        for (int i = 0; i < table->rowCount(); ++i)
            texts << (table->item(i, index) ? table->item(i, index)->text() : QString());
        return texts;
    }
    // Matches both the class and the object name and gives null otherwise, so the names used in
    // the tests have to be those of the form's widgets.
    template <typename Widget>
    Widget* find(const char* name) const
    {
        return console->findChild<Widget*>(QLatin1String(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        addMidiInputRecord(keys, "USB Keys");
        addMidiInputRecord(loopback, "Loop Device");
        addMidiOutputRecord(synth, "USB Synth");
        // The third argument is a channel mask with bit 0 for channel 1: 0xFFFF covers all 16
        // channels and 0x0002 only channel 2. A note on channel 2 of the keys therefore has two
        // mapped names, and one on channel 1 has just "Keys".
        midiInMappings = {mapping("USB Keys", "Keys", 0xFFFF, keys), mapping("USB Keys", "Keys Ch2", 0x0002, keys),
                          mapping("Loop Device", "Loopback", 0x0001, loopback)};
        midiOutMappings = {mapping("USB Synth", "Lead", 0x0001, 0, synth),
                           mapping("USB Synth", "Bass", 0x0002, 0, synth)};
    }
    void cleanupTestCase()
    {
        midiInputDevices.clear();
        midiOutputDevices.clear();
        midiInMappings.clear();
        midiOutMappings.clear();
    }
    void init()
    {
        nextTime = 0;
        console = std::make_unique<DialogMidiConsole>(midiConsoleFeed());
        table = find<QTableWidget>("tableWidgetMidiEvents");
        console->show();
        // Showing the console is what opens the feed. Without it each post would be refused and
        // the tests would fail for a misleading reason.
        QVERIFY(midiConsoleFeed().shown());
    }
    void cleanup()
    {
        // The console goes first, which closes the feed, and then the queue is emptied. Anything
        // left there would turn up as rows in the next test, since the feed outlives the console.
        console.reset();
        midiConsoleFeed().takeBatch().clear();
        QVERIFY(!midiConsoleFeed().shown());
    }

    void theFormIsTheConsoles()
    {
        QCOMPARE(console->windowTitle(), QStringLiteral("MIDI Console"));
        QCOMPARE(table->columnCount(), 11);
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Mapped Names"));
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(table->isSortingEnabled());
        // One entry for all channels comes before the 16 channels, so the index of an entry equals
        // its channel number.
        QCOMPARE(find<QComboBox>("midiChannelComboBox")->count(), 17);
        QVERIFY(find<QCheckBox>("showMidiEventsCheckBox")->isChecked());
        QVERIFY(!find<QCheckBox>("useHexViewCheckBox")->isChecked());
        QVERIFY(find<QPushButton>("invisibleDummyButton")->isHidden());
    }

    // Each message with its direction, device, mapped names on its channel, name and
    // values; a system message has no channel and maps to no name of a hardware input.
    void messagesBecomeRows_data()
    {
        // quint64 and uint64_t can be different types of the same size, and QFETCH needs the exact
        // type of the column, hence the conversions in the rows below.
        QTest::addColumn<quint64>("in");
        QTest::addColumn<quint64>("out");
        QTest::addColumn<std::vector<uint8_t>>("bytes");
        QTest::addColumn<QStringList>("cells");
        // The status cell leaves out the channel while the data cell keeps the raw bytes: 0x91
        // shows as 144 in one and as 145 in the other. Each byte in the data cell is followed by a
        // space, the last one too.
        QTest::newRow("note in on channel 2")
            << quint64(keys) << quint64(0) << noteOn(1, 60, 100)
            << QStringList{"IN", "USB Keys", "Keys | Keys Ch2", "Note ON - C4", "2", "144", "60", "100", "145 60 100 "};
        QTest::newRow("note sent on channel 1")
            << quint64(0) << quint64(synth) << noteOn(0, 62, 90)
            << QStringList{"OUT", "USB Synth", "Lead", "Note ON - D4", "1", "144", "62", "90", "144 62 90 "};
        QTest::newRow("start from a hardware input")
            << quint64(keys) << quint64(0) << std::vector<uint8_t>{0xFA}
            << QStringList{"IN", "USB Keys", "", "MIDI Start", "", "250", "", "", "250 "};
        // The same byte as above, but a virtual input shows its mapped name even though the
        // message has no channel to match against the mask.
        QTest::newRow("start from a virtual input")
            << quint64(loopback) << quint64(0) << std::vector<uint8_t>{0xFA}
            << QStringList{"IN", "Loop Device", "Loopback", "MIDI Start", "", "250", "", "", "250 "};
        // Only the first byte, 240, fills the status cell. Parameter and value stay empty and the
        // whole message appears in the data cell.
        QTest::newRow("system exclusive")
            << quint64(keys) << quint64(0) << std::vector<uint8_t>{0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}
            << QStringList{"IN", "USB Keys", "", "SysEx event", "", "240", "", "", "240 127 127 6 2 247 "};
    }
    void messagesBecomeRows()
    {
        QFETCH(quint64, in);
        QFETCH(quint64, out);
        QFETCH(std::vector<uint8_t>, bytes);
        QFETCH(QStringList, cells);
        QVERIFY(post(in, out, bytes));
        // Calling the tick directly makes the row appear now, without an event loop or a wait.
        console->myTimerFunc();
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(row(0).mid(0, 9), cells);
        // post() has already advanced the counter, so the message carries the value before it.
        QCOMPARE(row(0)[timestampCell], QString::number(nextTime - 1));
        QCOMPARE(row(0)[songTickCell], QStringLiteral("2.500"));
    }

    void aHandleOfNoDeviceMakesNoRow()
    {
        // The feed takes the message without looking up its device; it is the tick that finds no
        // record and leaves the row out.
        QVERIFY(post(closedKeys, 0, noteOn(0, 60, 100)));
        console->myTimerFunc();
        QCOMPARE(table->rowCount(), 0);
    }

    // Added in the hexadecimal view, the values are upper-case hexadecimal in the
    // highlight colour; switching the view converts them back and forth.
    void theHexViewConvertsTheValues()
    {
        auto* hexView = find<QCheckBox>("useHexViewCheckBox");
        hexView->setChecked(true);
        post(keys, 0, noteOn(0, 60, 100));
        console->myTimerFunc();
        // A row added in this view has a capital H after each value and a space after the last
        // byte. Converted rows, checked further down, have neither.
        QCOMPARE(row(0).mid(channelCell, 5), (QStringList{"01H", "90H", "3CH", "64H", "90H 3CH 64H "}));
        const QColor highlight = colorPalette.color(highlightedTextAndWidgetsColorId);
        for (int column = channelCell; column <= dataCell; ++column)
            QCOMPARE(table->item(0, column)->foreground().color(), highlight);
        // NoBrush means that the item has no colour of its own. The time stamp is not converted,
        // so it must not be highlighted.
        QVERIFY(table->item(0, timestampCell)->foreground().style() == Qt::NoBrush);

        hexView->setChecked(false);
        // Converting rebuilds the data text without the space at its end, so from here on it
        // differs from the text of a row added in the decimal view.
        QCOMPARE(row(0).mid(channelCell, 5), (QStringList{"1", "144", "60", "100", "144 60 100"}));
        for (int column = channelCell; column <= dataCell; ++column)
            QVERIFY(table->item(0, column)->foreground().style() == Qt::NoBrush);

        hexView->setChecked(true);
        // Converted values keep upper-case digits but get a small h: 60 becomes 3Ch, where the
        // added row had 3CH.
        QCOMPARE(row(0).mid(channelCell, 5), (QStringList{"01h", "90h", "3Ch", "64h", "90h 3Ch 64h"}));
        hexView->setChecked(false);
        QCOMPARE(row(0).mid(channelCell, 5), (QStringList{"1", "144", "60", "100", "144 60 100"}));
    }

    // With channel 10 chosen, only what is on channel 10 shows; a message without channel
    // does not.
    void theChannelChoiceFilters()
    {
        find<QComboBox>("midiChannelComboBox")->setCurrentIndex(10);
        // Channel index 9 is channel 10, and its status byte 0x99 is the 153 expected below. Index
        // 8, channel 9, is the near miss.
        post(keys, 0, noteOn(9, 36, 100));
        post(keys, 0, noteOn(8, 37, 100));
        post(keys, 0, {0xFA});
        console->myTimerFunc();
        QCOMPARE(column(dataCell), QStringList{"153 36 100 "});
    }

    // The include text keeps rows that hold it in Dir, device, mapped names or event (in
    // any letter case); the exclude text wins over it.
    void theTextFiltersSelect_data()
    {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<QStringList>("events");
        // The events of the three messages posted by the test: a note from the keys, the same note
        // to the synth, and a start from the keys. The two notes look alike here, so a single
        // "Note ON - C4" doesn't tell which one stayed.
        const QStringList all{"Note ON - C4", "Note ON - C4", "MIDI Start"};
        QTest::newRow("none") << ""
                              << "" << all;
        QTest::newRow("event, other case") << "start"
                                           << "" << QStringList{"MIDI Start"};
        QTest::newRow("direction") << "out"
                                   << "" << QStringList{"Note ON - C4"};
        QTest::newRow("mapped name") << "lead"
                                     << "" << QStringList{"Note ON - C4"};
        QTest::newRow("device") << "usb"
                                << "" << all;
        QTest::newRow("exclusion") << ""
                                   << "synth" << QStringList{"Note ON - C4", "MIDI Start"};
        // Both notes match the include text, but the one from the keys also matches the exclude
        // text, which leaves the note sent to the synth.
        QTest::newRow("both match") << "note"
                                    << "keys" << QStringList{"Note ON - C4"};
    }
    void theTextFiltersSelect()
    {
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        find<QLineEdit>("filterLineEdit")->setText(include);
        find<QLineEdit>("excludeFilterLineEdit")->setText(exclude);
        post(keys, 0, noteOn(0, 60, 100));
        post(0, synth, noteOn(0, 60, 100));
        post(keys, 0, {0xFA});
        console->myTimerFunc();
        QTEST(column(eventCell), "events");
    }

    // Hidden MIDI events: messages and device rows stay out, fired associations show.
    void withoutMidiEventsOnlyShortcutsShow()
    {
        find<QCheckBox>("showMidiEventsCheckBox")->setChecked(false);
        post(keys, 0, noteOn(0, 60, 100));
        // Device notices are already refused when posted. The result of the message above is not
        // checked; it only has to stay out of the table.
        QVERIFY(!midiConsoleFeed().postDeviceConnected(keys, 0, QStringLiteral("USB Keys"), 1, 0.0f));
        QVERIFY(fire(association("Play", MidiAssignment::generalScope), keys, 0x90, 0, 60, 100.0f));
        console->myTimerFunc();
        QCOMPARE(column(eventCell), QStringList{"Shortcut (General): Play"});
    }

    // A fired association shows its context and name, and the bytes of its event: the
    // channel joins the status byte of channel messages only.
    void firedAssociationsShowTheirEvent_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("eventStatus");
        QTest::addColumn<int>("eventChannel");
        QTest::addColumn<QStringList>("cells");
        // Channel index 2 shows as channel 3. The status cell has the plain 0xB0, or 176, and the
        // data cell the byte joined with the channel, 0xB0 | 2 = 178.
        QTest::newRow("chain volume") << int(MidiAssignment::chainScope) << 0xB0 << 2
                                      << QStringList{"IN",       "USB Keys", "Keys", "Shortcut (Chain): Learned",
                                                     "3",        "176",      "7",    "99",
                                                     "178 7 99 "};
        // Without a channel there is no mapped name, and the status byte 250 goes into the data
        // cell unchanged; joining -1 to it would spoil its bits.
        QTest::newRow("general, MIDI start")
            << int(MidiAssignment::generalScope) << 0xFA << -1
            << QStringList{"IN", "USB Keys", "", "Shortcut (General): Learned", "", "250", "7", "99", "250 7 99 "};
        QTest::newRow("plug-in parameter")
            << int(MidiAssignment::pluginParameterScope) << 0xB0 << 0
            << QStringList{"IN", "USB Keys", "Keys",     "Shortcut (PluginParameter): Learned", "1", "176",
                           "7",  "99",       "176 7 99 "};
        QTest::newRow("plug-in editor") << int(MidiAssignment::pluginScope) << 0xB0 << 0
                                        << QStringList{
                                               "IN",       "USB Keys", "Keys", "Shortcut (PluginInterface): Learned",
                                               "1",        "176",      "7",    "99",
                                               "176 7 99 "};
        // A scope without a context name of its own: the title has no parentheses.
        QTest::newRow("QML control") << 0x20 << 0xB0 << 0
                                     << QStringList{"IN",  "USB Keys", "Keys", "Shortcut Learned", "1",
                                                    "176", "7",        "99",   "176 7 99 "};
    }
    void firedAssociationsShowTheirEvent()
    {
        QFETCH(int, scope);
        QFETCH(int, eventStatus);
        QFETCH(int, eventChannel);
        QFETCH(QStringList, cells);
        // The value 99.6 is expected as 99, so the fraction is cut off and not rounded.
        QVERIFY(fire(association("Learned", scope), keys, eventStatus, eventChannel, 7, 99.6f));
        console->myTimerFunc();
        QCOMPARE(row(0).mid(0, 9), cells);
    }

    void firedAssociationsFollowTheirOptions()
    {
        // Entry 2 is channel 2, which is channel index 1. The event on index 0 is refused at the
        // post, before any tick.
        find<QComboBox>("midiChannelComboBox")->setCurrentIndex(2);
        QVERIFY(!fire(association("Play", 1), keys, 0x90, 0, 60, 100.0f));
        QVERIFY(fire(association("Play", 1), keys, 0x90, 1, 60, 100.0f));
        // The option acts on new posts only: the association queued just before still becomes a
        // row at the tick, which is the one row counted.
        find<QCheckBox>("showShortcutsCheckBox")->setChecked(false);
        QVERIFY(!fire(association("Play", 1), keys, 0x90, 1, 60, 100.0f));
        console->myTimerFunc();
        QCOMPARE(table->rowCount(), 1);
    }

    // A rescan's devices: one row each, mapped names of every channel, whatever filter.
    void devicesOfARescanShow()
    {
        // A text that matches neither device, so the rows below show that the filter is not
        // applied to device notices.
        find<QLineEdit>("filterLineEdit")->setText(QStringLiteral("nothing like it"));
        QVERIFY(midiConsoleFeed().postDeviceConnected(0, synth, QStringLiteral("USB Synth"), 41, 1.0f));
        QVERIFY(midiConsoleFeed().postDeviceConnected(keys, 0, QStringLiteral("USB Keys"), 40, 1.0f));
        console->myTimerFunc();
        QCOMPARE(table->rowCount(), 2);
        // The input comes first although it was posted second. Both mapped names appear because a
        // notice has no channel to choose between them, and the time and song tick are those
        // passed to the post, not the counter.
        QCOMPARE(row(0), (QStringList{"IN", "USB Keys", "Keys | Keys Ch2", "In Device Connected", "", "", "", "", "",
                                      "40", "1.000"}));
        QCOMPARE(row(1), (QStringList{"OUT", "USB Synth", "Lead | Bass", "Out Device Connected", "", "", "", "", "",
                                      "41", "1.000"}));
    }

    // A tick shows at most 101 messages; the rest of the burst is dropped, not kept.
    void aTickTakesAtMost101Messages()
    {
        // The counter keeps running from test to test, so only its growth is compared. Unsigned
        // subtraction gives the right growth even across a wrap.
        const uint32_t droppedBefore = midiConsoleFeed().droppedItems.load();
        int queued = 0;
        for (int i = 0; i < 150; ++i)
            queued += post(keys, 0, noteOn(0, i % 128, 100)) ? 1 : 0;
        // The limit applies when posting: the first 101 are queued and the other 49 are refused
        // and counted at once, before the tick runs.
        QCOMPARE(queued, 101);
        QCOMPARE(midiConsoleFeed().droppedItems.load() - droppedBefore, 49u);
        console->myTimerFunc();
        QCOMPARE(table->rowCount(), 101);
        // A second tick adds nothing, which shows that the surplus was not held back for later.
        console->myTimerFunc();
        QCOMPARE(table->rowCount(), 101);
    }

    // 600 events leave 501 rows, the oldest gone first, whichever column the table is
    // sorted by; every row holds the cells of one message.
    void theTableKeepsTheNewestRows_data()
    {
        QTest::addColumn<int>("sortColumn");
        QTest::newRow("arrival order") << -1;
        QTest::newRow("sorted by event, descending") << int(eventCell);
        QTest::newRow("sorted by data") << int(dataCell);
    }
    void theTableKeepsTheNewestRows()
    {
        QFETCH(int, sortColumn);
        // The sort stays active while rows are added. The oldest row is then no longer the top
        // one, and a row that moved before all its cells were set would mix two messages.
        if (sortColumn >= 0)
            table->sortByColumn(sortColumn, sortColumn == eventCell ? Qt::DescendingOrder : Qt::AscendingOrder);
        for (int i = 0; i < 600; ++i) {
            // Odd posts come from the keys and even ones go to the synth, and the note is the
            // number modulo 128. A row's time stamp is thus enough to work out its other cells.
            post(i % 2 ? keys : 0, i % 2 ? 0 : synth, noteOn(0, i % 128, 100));
            // A tick after every 50 posts keeps the queue below its limit of 101, so rows go
            // missing only through the limit of the table.
            if (i % 50 == 49)
                console->myTimerFunc();
        }
        QCOMPARE(table->rowCount(), 501);
        QList<int> times;
        for (int i = 0; i < table->rowCount(); ++i) {
            const QStringList cells = row(i);
            const int time = cells[timestampCell].toInt();
            times << time;
            // Direction and data are worked out from the row's own time stamp: 300 is even, so
            // OUT, with note 300 % 128 = 44. Cells from another message would not agree.
            QCOMPARE(cells[dirCell], time % 2 ? QStringLiteral("IN") : QStringLiteral("OUT"));
            QCOMPARE(cells[dataCell], QStringLiteral("144 %1 100 ").arg(time % 128));
        }
        std::sort(times.begin(), times.end());
        // 600 events less 501 rows leave 99 to go, numbers 0 to 98. The oldest one kept is number
        // 99 and the newest 599.
        QCOMPARE(times.front(), 99);
        QCOMPARE(times.back(), 599);
        if (sortColumn < 0)
            QCOMPARE(row(0)[timestampCell], QStringLiteral("99"));
    }

    void clearEmptiesTheTable()
    {
        post(keys, 0, noteOn(0, 60, 100));
        // The tick moves the message out of the queue first, so there is a row for the button to
        // remove.
        console->myTimerFunc();
        find<QPushButton>("pushButtonClearMidiEvents")->click();
        QCOMPARE(table->rowCount(), 0);
    }

    // A hidden console takes nothing; what was queued before it closed shows at the next
    // show.
    void aHiddenConsoleQueuesNothing()
    {
        QVERIFY(post(keys, 0, noteOn(0, 60, 100)));
        // Hides the console without destroying it, so it can be shown again below.
        console->reject();
        QVERIFY(!midiConsoleFeed().shown());
        QVERIFY(!post(keys, 0, noteOn(0, 61, 100)));
        console->show();
        // No tick is called here: QTRY_COMPARE runs the event loop until the console itself has
        // brought in the row. The note 60 confirms that it is the message queued before the close,
        // not the refused one with note 61.
        QTRY_COMPARE(table->rowCount(), 1);
        QCOMPARE(row(0)[dataCell], QStringLiteral("144 60 100 "));
    }

    // The producers never wait: with the queues held elsewhere what they bring is dropped
    // and counted.
    void producersDropRatherThanWait()
    {
        const uint32_t droppedBefore = midiConsoleFeed().droppedItems.load();
        // Both start as true, so the checks for false pass only if the thread has stored the
        // results.
        bool queued = true;
        bool fired = true;
        midiConsoleMutex.lock();
        // The posts need a thread of their own, as the lock is held by this one. If a producer
        // waited for it, join would never return and the test would hang.
        std::thread producer([&] {
            queued = post(keys, 0, noteOn(0, 60, 100));
            fired = fire(association("Play", 1), keys, 0x90, 0, 60, 100.0f);
        });
        producer.join(); // returns while the lock is still held here
        midiConsoleMutex.unlock();
        QVERIFY(!queued);
        QVERIFY(!fired);
        // The message and the fired association count as one drop each.
        QCOMPARE(midiConsoleFeed().droppedItems.load() - droppedBefore, 2u);
    }

    // The audio block's posts take no lock: with the queues held elsewhere they still
    // arrive, in their order, and show at the next tick, at most 101 messages a tick as
    // the other producers' (the rest dropped and counted).
    void theAudioBlocksPostsTakeNoLock()
    {
        const uint32_t droppedBefore = midiConsoleFeed().droppedItems.load();
        int queued = 0;
        bool fired = false;
        midiConsoleMutex.lock();
        std::thread block([&] {
            // Marks this thread as the audio block for as long as the object lives, so it has to
            // stand before the posts.
            const AudioBlockScope inTheBlock;
            for (int note = 0; note < 150; ++note)
                queued += post(0, synth, noteOn(0, note % 128, 100)) ? 1 : 0;
            // Taken although the messages have used up their 101 places, so an association does
            // not count towards that limit.
            fired = fire(association("Volume", MidiAssignment::chainScope), keys, 0xB0, 0, 7, 64.0f);
        });
        block.join(); // returns while the lock is still held here
        midiConsoleMutex.unlock();
        QCOMPARE(queued, 101);
        QVERIFY(fired);
        QCOMPARE(midiConsoleFeed().droppedItems.load() - droppedBefore, 49u);
        console->myTimerFunc();
        // 101 messages and the fired association.
        QCOMPARE(table->rowCount(), 102);
        // The notes count up from 0, so rows 0 and 100 with notes 0 and 100 show that the order
        // was kept and that the later messages, 101 to 149, are the dropped ones.
        QCOMPARE(row(0)[dataCell], QStringLiteral("144 0 100 "));
        QCOMPARE(row(100)[dataCell], QStringLiteral("144 100 100 "));
        // The tick has to take all that the audio block queued; anything left would show up at a
        // later tick.
        QVERIFY(midiConsoleFeed().takeBatch().empty());
    }
};

// As in the other test, the moc code of a Q_OBJECT class defined in a source file is included at
// its end.
CADENZIO_TEST_MAIN(TestDialogMidiConsole)
#include "tst_dialogmidiconsole.moc"
