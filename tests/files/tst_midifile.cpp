/*
 * Writes event lists to MIDI files and reads files back through MidiFile, checking bytes, restored
 * events, error results and log lines. Events sit in an EventList, whose vector MidiFile reads
 * from and appends to; expected files are assembled from chunk helpers or hex. Two input devices
 * registered before the first test let device handles and track names be matched in both
 * directions. The tests share one folder and one log, which is emptied before each test so that a
 * line found there belongs to the test running. Bar positions follow from ticks: 32000 per quarter
 * note in written files, thus 128000 to a bar of four quarters.
 */
#include "files/midifile.h"

#include "filetestsupport.h"
#include "midi/mididevicelists.h"
#include "model/midievent.h"
#include "testmain.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// These handles only have to differ from each other and from 0, which the tests use for an event
// without a device.
constexpr uint64_t keysHandle = 0x10001;
constexpr uint64_t padHandle = 0x10002;
// The step between two positions a written file can hold, about 0.0000078 bar; comparisons after a
// round trip allow two of them.
constexpr double oneTick = 1.0 / 128000.0; // in bars of 4 quarter notes

// Owns the events of one "loop".
class EventList {
public:
    // Also frees what a MidiFile read: the reader appends its new events to this same vector, so
    // they become the list's to delete.
    ~EventList() { clear(); }
    void clear()
    {
        for (MidiEvent* event : events)
            delete event;
        // The pointers are dangling after the loop; without this, the destructor would delete them
        // a second time after an explicit clear.
        events.clear();
    }
    // The list keeps ownership; the returned pointer lets a caller set further fields, as the
    // restricted sender test does, and stays valid until clear or destruction.
    MidiEvent* add(int status, int channel, int note, float velocity, float bar, uint64_t device = keysHandle)
    {
        auto* event = new MidiEvent;
        event->status = status;
        event->channel = channel;
        event->note = note;
        event->velocity = velocity;
        event->bar = bar;
        event->deviceHandle = device;
        events.push_back(event);
        return event;
    }
    std::vector<MidiEvent*> events;
};

// Chunk lengths in a MIDI file have their highest byte first: 0xFFFFFF00 becomes ff ff ff 00.
// Starting from a one-byte QByteArray makes each + append a byte instead of adding numbers.
QByteArray bigEndian32(uint32_t value)
{
    return QByteArray(1, char(value >> 24)) + char(value >> 16) + char(value >> 8) + char(value);
}

// Closes the events with an end of track at delta time 0 and counts it in the length: the 4 bytes
// of one note-on give a length of 8. Tests that need a late, missing or cut end build their chunk
// by hand.
QByteArray trackChunk(const QByteArray& events)
{
    const QByteArray body = events + QByteArray::fromHex("00ff2f00");
    return "MTrk" + bigEndian32(uint32_t(body.size())) + body;
}

// Always format 1. The track count is written as given, so a test can promise more tracks than it
// supplies. A division of 480 becomes 01 e0.
QByteArray headerChunk(int tracks, int division)
{
    // The explicit length of 10 is needed because the literal holds zero bytes; without it the
    // array would end after the tag.
    return QByteArray("MThd\0\0\0\x06\0\x01", 10) + char(tracks >> 8) + char(tracks) + char(division >> 8)
           + char(division);
}

// The track chunks of a written file, each without its tag and length.
QList<QByteArray> writtenTracks(const QByteArray& file)
{
    // The file header takes 14 bytes: tag, length and three 16-bit fields. From there each step
    // passes 8 bytes of tag and length plus the chunk's content.
    QList<QByteArray> tracks;
    for (int at = 14; at + 8 <= file.size();) {
        // The first byte is widened to unsigned before its shift by 24, since a byte of 0x80 or
        // more would not fit a signed int there.
        const int length = int(uint32_t(uchar(file[at + 4])) << 24 | uchar(file[at + 5]) << 16
                               | uchar(file[at + 6]) << 8 | uchar(file[at + 7]));
        tracks.append(file.mid(at + 8, length));
        at += 8 + length;
    }
    return tracks;
}

// Delta time 0, then the tempo event with 0x07a120 = 500000 microseconds per quarter note, which
// is 60000000 / 120.
const QByteArray tempo120 = QByteArray::fromHex("00ff510307a120");
// A sequencer-specific event of four bytes that the writer puts into its tracks. It tells the
// reader that program change and channel pressure carry one data byte, unlike the program's
// earlier files at the same 32000 ticks.
const QByteArray oneDataByteMark = QByteArray::fromHex("00ff7f047d43445a");

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first, init
// before every test and every data row, and cleanupTestCase last. A slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class TestMidiFile : public QObject {
    Q_OBJECT

private:
    // One fixture serves all tests, so files of one test are still in reach of the next; tests
    // therefore use their own file names or write the file before reading it.
    FileTestFixture fixture;

    QString path(const QString& name) const { return fixture.path(name); }

    // Goes through a real file, read.mid, which each call overwrites. The events are appended to
    // list and stay there when the read fails, so a test can count what survived. The tempo is
    // fixed at 120; a test that needs another one calls MidiFile itself.
    FileReadResult<> readFile(const QByteArray& bytes, EventList& list, double startBar = 1.0, int numerator = 4,
                              int denominator = 4, double offset = 0.0, float* positionBar = nullptr)
    {
        const QString name = path("read.mid");
        writeBytes(name, bytes);
        MidiFile file(list.events);
        const FileReadResult<> read = file.read(utf8(name), startBar, numerator, denominator, offset, 120.0);
        // The MidiFile ends with this function, so its position has to be copied out; this happens
        // for a failed read too.
        if (positionBar)
            *positionBar = file.positionBar;
        return read;
    }

private Q_SLOTS:
    // The device lists are global and are consulted by both writer and reader, so they must be
    // filled before any test. If start fails, QVERIFY leaves the function and Qt Test skips the
    // tests.
    void initTestCase()
    {
        QVERIFY(fixture.start());
        midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{keysHandle, "USB Keys"}));
        midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{padHandle, "Drum Pad"}));
        // Gives "USB Keys" the mapped name "Keys", which is what its tracks carry. "Drum Pad" gets
        // no mapping and appears under its own name, so both ways of naming a track are covered.
        midiInMappings.push_back(MidiDeviceMapping{"USB Keys", "Keys", 0xFFFF, keysHandle});
    }
    // Empties the global lists so that the devices made here do not outlive the tests.
    void cleanupTestCase()
    {
        midiInputDevices.clear();
        midiInMappings.clear();
    }
    // Taking the lines also removes them. Tests that expect an empty log or exactly one line
    // depend on this.
    void init() { takeLogLines(); }

    void loopWithPreRecordAndTwoDevicesRoundTrips()
    {
        EventList loop;
        loop.add(0x90, 0, 60, 100, 4.9f); // played before the loop's start
        loop.add(0xB0, 3, 7, 90, 5.0f, padHandle);
        loop.add(0xC0, 3, 12, 0, 5.0f, padHandle);
        loop.add(0x80, 0, 60, 64, 5.5f);
        loop.add(0xD0, 1, 40, 0, 5.75f);
        loop.add(0xE0, 15, 0, 64, 6.25f, padHandle);
        loop.add(0xA0, 0, 62, 33, 7.0f);
        loop.add(0xF8, -1, 0, 0, 5.2f);                    // MIDI clock: not part of the file
        // Keeps the pointers in the order of adding, since indexes into loop.events mean something
        // else once write has sorted it. The events themselves still belong to loop.
        const std::vector<MidiEvent*> added = loop.events; // write sorts the list
        const QString name = path("loop.mid");
        double offset = 0.0;
        QVERIFY(MidiFile(loop.events).write(utf8(name), 5.0, offset, 120.0, 4, 4, false));
        // The earliest event written lies at bar 4.9 and the loop starts at 5.0, so the offset
        // handed back is 4.9 - 5.0 = -0.1. The tolerance is needed because 4.9 is held as a float.
        QVERIFY(std::fabs(offset - -0.1) < 1e-6);

        const QByteArray bytes = fileBytes(name);
        // Format 1, two tracks for the two devices, and 0x7d00 = 32000 ticks per quarter note.
        QCOMPARE(bytes.left(14), QByteArray::fromHex("4d546864000000060001000"
                                                     "27d00"));
        const QList<QByteArray> tracks = writtenTracks(bytes);
        QCOMPARE(tracks.size(), 2);
        const QByteArray timeSignature = QByteArray::fromHex("00ff580404021808");
        // The order matters: each track opens with time signature, tempo, mark and device name,
        // all at delta time 0, before any channel event. The name is the mapped "Keys", not "USB
        // Keys".
        QVERIFY(tracks[0].startsWith(timeSignature + tempo120 + oneDataByteMark + QByteArray::fromHex("00ff0404")
                                     + "Keys"));
        QVERIFY(tracks[1].startsWith(timeSignature + tempo120 + oneDataByteMark + QByteArray::fromHex("00ff0408")
                                     + "Drum Pad"));
        // The first event lies at the origin; program change and channel pressure carry one data byte.
        QVERIFY(tracks[0].contains(QByteArray::fromHex("00903c64")));
        // 0xD0 with channel 1 gives d1, and the pressure 40 is 0x28.
        QVERIFY(tracks[0].contains(QByteArray::fromHex("d128")));
        // 0xC0 with channel 3 gives c3, and program 12 is 0x0c.
        QVERIFY(tracks[1].contains(QByteArray::fromHex("c30c")));
        QVERIFY(!bytes.contains(char(0xF8)));

        EventList back;
        MidiFile reader(back.events);
        // The offset from write has to be passed back in: the first event sits at tick 0, and 5.0
        // + 0 - 0.1 puts it at bar 4.9 again.
        QVERIFY(reader.read(utf8(name), 5.0, 4, 4, offset, 120.0).ok());
        // Eight events were added; the MIDI clock did not reach the file.
        QCOMPARE(back.events.size(), size_t(7));
        // The reader returns the events track by track; the writer sorted them within each.
        const std::vector<MidiEvent*> expected{added[0], added[3], added[4], added[6], added[1], added[2], added[5]};
        for (size_t i = 0; i < expected.size(); ++i) {
            const MidiEvent* event = back.events[i];
            QCOMPARE(event->status, expected[i]->status);
            QCOMPARE(event->channel, expected[i]->channel);
            QCOMPARE(event->note, expected[i]->note);
            // For these two kinds the single data byte goes into note, and velocity comes back as
            // 0.
            QCOMPARE(event->velocity,
                     (event->status & 0xF0) == 0xC0 || (event->status & 0xF0) == 0xD0 ? 0.0f : expected[i]->velocity);
            // Leaves room for rounding to whole ticks and for the limited precision of a float
            // bar.
            QVERIFY2(std::fabs(event->bar - expected[i]->bar) <= 2 * oneTick, qPrintable(QString::number(event->bar)));
            QCOMPARE(event->captureBar, event->bar);
            QCOMPARE(event->quantizedBar, event->bar);
            QCOMPARE(event->deviceHandle, expected[i]->deviceHandle);
        }
        // The position ignores the offset: the last event is 7.0 - 4.9 = 2.1 bars after the
        // origin, and 5.0 + 2.1 = 7.1. It belongs to the first track, so the shorter second track
        // must not pull the position back.
        QVERIFY(std::fabs(reader.positionBar - 7.1f) < 1e-4f);
        QCOMPARE(takeLogLines(), QStringList());
    }

    // Notes a caller without the permission played go to a track of their own, marked so,
    // and come back marked; the user's own notes of the same device stay in an unmarked
    // track, and a file without the mark (any file of before) holds only the user's.
    void aRestrictedSendersNotesKeepTheirMark()
    {
        EventList loop;
        loop.add(0x90, 0, 60, 100, 5.0f);
        loop.add(0x80, 0, 60, 0, 5.5f);
        loop.add(0x90, 0, 61, 100, 5.25f)->restrictedSender = true;
        loop.add(0x80, 0, 61, 0, 5.75f)->restrictedSender = true;
        const QString name = path("marked.mid");
        double offset = 0.0;
        QVERIFY(MidiFile(loop.events).write(utf8(name), 5.0, offset, 120.0, 4, 4, false));
        const QList<QByteArray> tracks = writtenTracks(fileBytes(name));
        // One device still gives two tracks, because notes of a restricted sender are kept apart
        // from the user's own.
        QCOMPARE(tracks.size(), 2);
        // Differs from the one-data-byte mark already in its length byte, 05 instead of 04, so the
        // search cannot hit that mark by mistake.
        const QByteArray mark = QByteArray::fromHex("ff7f057d43445a52");
        // Exactly one track may carry the mark; which of the two it is stays open.
        QCOMPARE(int(tracks[0].contains(mark)) + int(tracks[1].contains(mark)), 1);

        EventList back;
        QVERIFY(MidiFile(back.events).read(utf8(name), 5.0, 4, 4, offset, 120.0).ok());
        QCOMPARE(back.events.size(), size_t(4));
        // Only the two events of note 61 were marked before writing, so the note number tells
        // which ones must come back marked.
        for (const MidiEvent* event : back.events)
            QCOMPARE(event->restrictedSender, event->note == 61);

        EventList earlier;
        // fromHex skips the blank between the two events.
        QVERIFY(readFile(headerChunk(1, 32000) + trackChunk(oneDataByteMark + QByteArray::fromHex("00903d64 00803d00")),
                         earlier)
                    .ok());
        QCOMPARE(earlier.events.size(), size_t(2));
        for (const MidiEvent* event : earlier.events)
            QVERIFY(!event->restrictedSender);
    }

    void loopFileWithoutTimeSignatureKeepsItsBarsInAnySignature()
    {
        EventList loop;
        loop.add(0x90, 2, 64, 80, 2.0f);
        loop.add(0x80, 2, 64, 0, 2.3333f);
        loop.add(0x90, 2, 64, 80, 99.5f); // far enough for a four-byte delta time
        // Starts at a wrong value on purpose, to show that write sets the offset even when nothing
        // lies before the start.
        double offset = 1.0;
        const QString name = path("signature.mid");
        // A denominator of -1 asks for a file without a time signature event.
        QVERIFY(MidiFile(loop.events).write(utf8(name), 2.0, offset, 96.0, 3, -1, false));
        QCOMPARE(offset, 0.0);
        const QByteArray bytes = fileBytes(name);
        QVERIFY(!bytes.contains(QByteArray::fromHex("ff58")));

        EventList back;
        // Read in 3/4, yet the bars must match: without a time signature event a bar stays four
        // quarter notes long, whatever signature the caller passes.
        QVERIFY(MidiFile(back.events).read(utf8(name), 2.0, 3, 4, offset, 96.0).ok());
        QCOMPARE(back.events.size(), size_t(3));
        for (size_t i = 0; i < 3; ++i)
            QVERIFY(std::fabs(back.events[i]->bar - loop.events[i]->bar) <= 2 * oneTick);
        // beat = (bar - 1) x numerator; time = beat x 60000 / tempo; lengths left to the caller.
        QCOMPARE(back.events[2]->beat, (back.events[2]->bar - 1.0f) * 3.0f);
        // For bar 99.5 the beat is 98.5 x 3 = 295.5, and 295.5 x 60000 / 96 = 184687.5 ms, which
        // the conversion cuts to 184687.
        QCOMPARE(back.events[2]->timeMs, int32_t(double(back.events[2]->beat) * 60000.0 / 96.0));
        QCOMPARE(back.events[0]->noteLengthBar, -1.0f);
        QCOMPARE(back.events[0]->quantizedLengthBar, -1.0f);
    }

    void noteOffComesFirstAtTheSameBar()
    {
        EventList loop;
        loop.add(0x90, 0, 60, 100, 2.0f);
        loop.add(0xB0, 0, 64, 127, 2.0f);
        loop.add(0x80, 0, 60, 0, 2.0f);
        loop.add(0x90, 0, 60, 100, 1.0f);
        double offset = 0.0;
        QVERIFY(MidiFile(loop.events).write(utf8(path("order.mid")), 1.0, offset, 120.0, 4, -1, false));
        QCOMPARE(loop.events[0]->bar, 1.0f);
        QCOMPARE(loop.events[1]->status, 0x80);
        // A note-off sorts ahead of other events at its bar, so it ends the earlier note 60 and
        // not the one that starts there.
        QVERIFY(MidiFile::eventComesBefore(loop.events[1], loop.events[2]));
        QVERIFY(!MidiFile::eventComesBefore(loop.events[2], loop.events[1]));
        // Note-on and control change at one bar are equivalent: neither comes before the other. A
        // sort needs this, as a comparison true in both directions would break its ordering rules.
        QVERIFY(!MidiFile::eventComesBefore(loop.events[2], loop.events[3]));
        QVERIFY(!MidiFile::eventComesBefore(loop.events[3], loop.events[2]));
    }

    void skippingChannelPressure()
    {
        EventList loop;
        // Lies before the loop's start at bar 1.0; if it counted, the offset would become -0.5.
        loop.add(0xD0, 0, 50, 0, 0.5f);
        loop.add(0x90, 0, 60, 100, 1.5f);
        double offset = 0.0;
        const QString name = path("pressure.mid");
        QVERIFY(MidiFile(loop.events).write(utf8(name), 1.0, offset, 120.0, 4, 4, true));
        QCOMPARE(offset, 0.0); // the skipped event does not move the origin
        // Channel pressure on channel 0 with the value 50 would be written as d0 32.
        QVERIFY(!fileBytes(name).contains(QByteArray::fromHex("d032")));
        EventList back;
        QVERIFY(MidiFile(back.events).read(utf8(name), 1.0, 4, 4, 0.0, 120.0).ok());
        QCOMPARE(back.events.size(), size_t(1));
        QCOMPARE(back.events[0]->status, 0x90);
    }

    void onlyChannelMessagesAreWritten()
    {
        EventList loop;
        loop.add(0, 0, 1, 2, 1.0f); // never filled in
        loop.add(0xF0, -1, 1, 2, 1.0f);
        loop.add(0xFF, -1, 1, 2, 1.0f);
        const QString name = path("system.mid");
        double offset = 0.0;
        QVERIFY(MidiFile(loop.events).write(utf8(name), 1.0, offset, 120.0, 4, 4, false));
        // The track count is 0: a track is made only for events that are written, and none of
        // these three is a channel message.
        QCOMPARE(fileBytes(name), QByteArray::fromHex("4d546864000000060001000"
                                                      "07d00"));
        EventList back;
        QVERIFY(MidiFile(back.events).read(utf8(name), 1.0, 4, 4, 0.0, 120.0).ok());
        QVERIFY(back.events.empty());
    }

    // An event without a device is written to a track of its own that has no name. What the reader
    // makes of it depends on the file: the device of the track before carries over, unless a time
    // signature event, which write puts at the start of each track, resets it to 0.
    void eventsWithoutDeviceTakeThePreviousName_data()
    {
        QTest::addColumn<int>("denominator");
        QTest::addColumn<uint64_t>("device");
        QTest::newRow("loop file") << -1 << keysHandle;
        QTest::newRow("time signature clears the device") << 4 << uint64_t(0);
    }
    void eventsWithoutDeviceTakeThePreviousName()
    {
        QFETCH(int, denominator);
        QFETCH(uint64_t, device);
        EventList loop;
        loop.add(0x90, 0, 60, 100, 1.0f, keysHandle);
        loop.add(0x90, 0, 62, 100, 1.5f, 0);
        const QString name = path("nodevice.mid");
        double offset = 0.0;
        QVERIFY(MidiFile(loop.events).write(utf8(name), 1.0, offset, 120.0, 4, denominator, false));
        const QList<QByteArray> tracks = writtenTracks(fileBytes(name));
        QCOMPARE(tracks.size(), 2);
        // ff 04 is the event that names the device; its absence leaves the second track unnamed.
        QVERIFY(!tracks[1].contains(QByteArray::fromHex("ff04")));
        EventList back;
        QVERIFY(MidiFile(back.events).read(utf8(name), 1.0, 4, 4, 0.0, 120.0).ok());
        QCOMPARE(back.events.size(), size_t(2));
        QCOMPARE(back.events[1]->deviceHandle, device);
    }

    void dataBytesStayBelow128()
    {
        EventList loop;
        loop.add(0x90, 0, 130, 200.0f, 1.0f);
        loop.add(0x80, 0, -3, -1.0f, 1.5f);
        const QString name = path("range.mid");
        double offset = 0.0;
        QVERIFY(MidiFile(loop.events).write(utf8(name), 1.0, offset, 120.0, 4, 4, false));
        const QByteArray track = writtenTracks(fileBytes(name)).first();
        // Note 130 and velocity 200 are both held to 127, or 7f. An unclamped 130 would be 0x82,
        // which a reader takes for a status byte.
        QVERIFY(track.contains(QByteArray::fromHex("00907f7f")));
        // Negative values become 0. The delta time of half a bar is 64000 ticks, in groups of
        // seven bits 3, 0x74 and 0, hence 83 f4 00.
        QVERIFY(track.contains(QByteArray::fromHex("83f400800000")));
    }

    void tempoEvent_data()
    {
        QTest::addColumn<double>("tempo");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("120") << 120.0 << QByteArray::fromHex("07a120");
        QTest::newRow("0") << 0.0 << QByteArray::fromHex("07a120");
        // Below 0.5 the tempo counts as unset and 120 is written, just as for 0.
        QTest::newRow("below 0.5") << 0.4 << QByteArray::fromHex("07a120");
        QTest::newRow("60") << 60.0 << QByteArray::fromHex("0f4240");
        // 60000000 / 137.5 = 436363.6; the fraction is dropped, which leaves 436363 = 0x06a88b.
        QTest::newRow("137.5") << 137.5 << QByteArray::fromHex("06a88b");
        QTest::newRow("3.58, just fits") << 3.58 << QByteArray::fromHex("ffbbe0");
        // 60000000 / 3 = 20000000 exceeds 16777215, the largest value three bytes hold, so it is
        // capped there instead of losing its upper bits.
        QTest::newRow("3, the slowest 24 bits hold") << 3.0 << QByteArray::fromHex("ffffff");
        QTest::newRow("0.5, the slowest 24 bits hold") << 0.5 << QByteArray::fromHex("ffffff");
    }
    void tempoEvent()
    {
        QFETCH(double, tempo);
        QFETCH(QByteArray, bytes);
        EventList loop;
        loop.add(0x90, 0, 60, 100, 1.0f);
        const QString name = path("tempo.mid");
        double offset = 0.0;
        QVERIFY(MidiFile(loop.events).write(utf8(name), 1.0, offset, tempo, 4, -1, false));
        // With no time signature requested the tempo is the first event of the track, which is why
        // startsWith works here.
        QVERIFY(writtenTracks(fileBytes(name)).first().startsWith(QByteArray::fromHex("00ff5103") + bytes));
    }

    void emptyLoopWritesNoTrack()
    {
        EventList loop;
        const QString name = path("empty.mid");
        // Starts at a value other than 0 to show that write resets it even when there are no
        // events.
        double offset = -0.5;
        QVERIFY(MidiFile(loop.events).write(utf8(name), 1.0, offset, 120.0, 4, 4, false));
        QCOMPARE(offset, 0.0);
        QCOMPARE(fileBytes(name), QByteArray::fromHex("4d546864000000060001000"
                                                      "07d00"));
        EventList back;
        QVERIFY(MidiFile(back.events).read(utf8(name), 1.0, 4, 4, 0.0, 120.0).ok());
        QVERIFY(back.events.empty());
    }

    void readsAFileOfAnotherProgram()
    {
        // Format 1, 480 ticks per quarter note, no time signature: a tempo track, then a
        // track named after the "Keys" input with running status, one-byte program change
        // and channel pressure, SysEx in both forms, a long text and a late end of track.
        const QByteArray tempoTrack = QByteArray::fromHex("00ff0305") + "Song1" + QByteArray::fromHex("00ff510307a120");
        const QByteArray text(300, 'x');
        // The device comes from the ff 04 event, "Keys", and not from the track name "Piano" in ff
        // 03. The running status 0x91 has to outlast the SysEx events and the long text, since the
        // note-off after them relies on it.
        const QByteArray keysTrack = QByteArray::fromHex("00ff0305") + "Piano" + QByteArray::fromHex("00ff0404")
                                     + "Keys" + QByteArray::fromHex("00c105") // program change, one data byte
                                     + QByteArray::fromHex("00913c64")        // note-on
                                     + QByteArray::fromHex("8360"
                                                           "3e50")              // 480 ticks later, running status
                                     + QByteArray::fromHex("00f0057e7f0901f7")  // SysEx
                                     + QByteArray::fromHex("00f702f8fa")        // escaped real-time bytes
                                     + QByteArray::fromHex("00ff01822c") + text // a 300-byte text
                                     + QByteArray::fromHex("8360"
                                                           "3c00")      // note-on of velocity 0: a note-off
                                     + QByteArray::fromHex("00d140")    // channel pressure, one data byte
                                     + QByteArray::fromHex("00e10040"); // pitch bend
        // 8f 00 is 15 x 128 = 1920 ticks, so the track ends a whole bar after its last event.
        const QByteArray lateEnd = QByteArray::fromHex("8f00ff2f00");
        // Assembled by hand because trackChunk would add an end of track at delta time 0.
        const QByteArray keysChunk =
            "MTrk" + bigEndian32(uint32_t(keysTrack.size() + lateEnd.size())) + keysTrack + lateEnd;
        EventList list;
        float positionBar = 0.0f;
        QVERIFY(readFile(headerChunk(2, 480) + trackChunk(tempoTrack) + keysChunk, list, 3.0, 4, 4, 0.0, &positionBar)
                    .ok());
        QCOMPARE(list.events.size(), size_t(6));
        // Status without its channel. The note-on of velocity 0 is expected as 0x80, and the SysEx
        // and text events leave nothing in the list.
        const int statuses[] = {0xC0, 0x90, 0x90, 0x80, 0xD0, 0xE0};
        const int notes[] = {5, 60, 62, 60, 0x40, 0};
        // The second data byte. Pitch bend has its low byte in note and its high byte here, so the
        // centre position is 0 and 64.
        const float velocities[] = {0, 100, 80, 0, 0, 64};
        // 480 ticks per quarter note make 1920 a bar, so each gap of 480 ticks adds 0.25 to the
        // start bar 3.0.
        const float bars[] = {3.0f, 3.0f, 3.25f, 3.5f, 3.5f, 3.5f};
        for (size_t i = 0; i < 6; ++i) {
            QCOMPARE(list.events[i]->status, statuses[i]);
            QCOMPARE(list.events[i]->channel, 1);
            QCOMPARE(list.events[i]->note, notes[i]);
            QCOMPARE(list.events[i]->velocity, velocities[i]);
            QCOMPARE(list.events[i]->bar, bars[i]);
            QCOMPARE(list.events[i]->deviceHandle, keysHandle);
        }
        // A program change gets a fixed length of 0.01, while a note-on has -1 until its length is
        // worked out.
        QCOMPARE(list.events[0]->noteLengthBar, 0.01f);
        QCOMPARE(list.events[1]->noteLengthBar, -1.0f);
        // Counting the late end of track would give 4.5.
        QCOMPARE(positionBar, 3.5f); // the end of track is not an event
        QCOMPARE(takeLogLines(), QStringList());
    }

    void timeSignatureSwitchesToTheCallersBars()
    {
        // 480 ticks per quarter note: 1920 ticks are a bar until a time signature is met,
        // then the caller's 3/4 makes 1440 ticks a bar.
        const QByteArray events = QByteArray::fromHex("00ff0404") + "Keys"
                                  + QByteArray::fromHex("00903c64"
                                                        "8f00803c00"
                                                        "00ff580403021808"
                                                        "8b20903c64");
        EventList list;
        QVERIFY(readFile(headerChunk(1, 480) + trackChunk(events), list, 1.0, 3, 4).ok());
        QCOMPARE(list.events.size(), size_t(3));
        // 8f 00 is 1920 ticks, one bar of four quarters, as no time signature has been met yet.
        QCOMPARE(list.events[1]->bar, 2.0f);
        // 8b 20 is 11 x 128 + 32 = 1440 ticks, now a full bar of 3/4; by the earlier measure this
        // would be 2.75.
        QCOMPARE(list.events[2]->bar, 3.0f);
        QCOMPARE(list.events[0]->deviceHandle, keysHandle);
        QCOMPARE(list.events[2]->deviceHandle, uint64_t(0)); // the time signature names no device
    }

    void unusableSignatureAndTempoKeepBarsFinite()
    {
        // After a time signature, a caller's signature of 0/0 counts as 4/4 and a tempo of
        // 0 gives no time, rather than a division by zero.
        const QByteArray events = QByteArray::fromHex("00ff580403021808"
                                                      "8f00903c64");
        EventList list;
        const QString name = path("zero.mid");
        QVERIFY(writeBytes(name, headerChunk(1, 480) + trackChunk(events)));
        // Calls MidiFile directly, as readFile would pass a tempo of 120.
        QVERIFY(MidiFile(list.events).read(utf8(name), 1.0, 0, 0, 0.0, 0.0).ok());
        QCOMPARE(list.events.size(), size_t(1));
        // 1920 ticks are one bar of 4/4. The file itself says 3/4, which would give 2.33, so the
        // test also shows that the caller's signature decides.
        QCOMPARE(list.events[0]->bar, 2.0f);
        QCOMPARE(list.events[0]->timeMs, 0);
    }

    void readsTheEarlierVersionsTwoDataBytes()
    {
        // The program's files from before the one-data-byte mark: 32000 ticks per quarter
        // note and two data bytes after every status.
        const QByteArray events = tempo120 + QByteArray::fromHex("00ff0404") + "Keys"
                                  + QByteArray::fromHex("00c00700"
                                                        "00d02200"
                                                        "00903c64"
                                                        "00f80000"
                                                        "83f400803c00");
        EventList list;
        QVERIFY(readFile(headerChunk(1, 32000) + trackChunk(events), list).ok());
        // The clock event f8 is passed over together with its two data bytes; if these were left
        // behind, the note-off after it would be misread.
        QCOMPARE(list.events.size(), size_t(4));
        QCOMPARE(list.events[0]->status, 0xC0);
        QCOMPARE(list.events[0]->note, 7);
        QCOMPARE(list.events[1]->status, 0xD0);
        QCOMPARE(list.events[1]->note, 0x22);
        QCOMPARE(list.events[2]->status, 0x90);
        QCOMPARE(list.events[3]->status, 0x80);
        // 83 f4 00 is 64000 ticks, half of a bar's 128000.
        QVERIFY(std::fabs(list.events[3]->bar - (1.0f + 64000.0f / 128000.0f)) < 1e-6f);
    }

    // The result column says whether the read as a whole succeeds, events how many are kept, and
    // fault what the last log line must contain. A file can be faulty and still read: a bad event
    // or track is then dropped and only logged.
    void refusesDamagedFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("events");
        QTest::addColumn<QString>("fault");
        const QByteArray note = trackChunk(QByteArray::fromHex("00903c64"));
        QTest::newRow("empty") << QByteArray() << false << 0 << "no \"MThd\" header";
        QTest::newRow("random") << QByteArray::fromHex("8a7f0012ffee34") << false << 0 << "no \"MThd\" header";
        QTest::newRow("short header") << QByteArray("MThd\0\0\0\x02\0\x01", 10) << false << 0 << "header length 2";
        QTest::newRow("header longer than the file")
            << QByteArray("MThd\0\0\x10\0\0\x01\0\x01\x7d\0", 14) << false << 0 << "header length 4096";
        // A division with its top bit set counts ticks per video frame, not per quarter note, and
        // gives no bar length without a tempo.
        QTest::newRow("SMPTE division") << headerChunk(1, 0xE728) + note << false << 0 << "time division";
        // The header promises two tracks; the note of the one that is there stays in the list
        // though the read fails.
        QTest::newRow("missing track") << headerChunk(2, 96) + note << false << 1 << "track 2 of 2 is missing";
        QTest::newRow("foreign chunk") << headerChunk(1, 96) + "XTRK" + bigEndian32(4) + "\0\xff\x2f\0" << false << 0
                                       << "track 1 of 1 is missing";
        QTest::newRow("track cut inside an event")
            << headerChunk(1, 96) + "MTrk" + bigEndian32(3) + QByteArray::fromHex("00903c") << false << 0
            << "track 1 ends inside an event";
        QTest::newRow("delta time of 5 bytes") << headerChunk(1, 96)
                                                      + trackChunk(QByteArray::fromHex("00903c64"
                                                                                       "8181818100803c00"))
                                               << false << 1 << "more than 4 bytes";
        // The event with 0xfd as its velocity is dropped, but the note before it and the read
        // itself stand.
        QTest::newRow("status byte as data") << headerChunk(1, 96)
                                                    + trackChunk(QByteArray::fromHex("00903c64"
                                                                                     "00903cfd"))
                                             << true << 1 << "a status byte where a data byte belongs";
        // 0xFFFFFF00 is 4294967040 unsigned; taken as a signed number it would be -256 and pass a
        // check against the file's size.
        QTest::newRow("track length beyond the file")
            << headerChunk(1, 96) + "MTrk" + bigEndian32(0xFFFFFF00) + "\0\x90\x3c\x64" << false << 0
            << "track 1 declares 4294967040 bytes";
        // The first track yields nothing since it has no status to apply to its data; the one
        // event kept comes from the second track.
        QTest::newRow("data before any status") << headerChunk(2, 96) + trackChunk(QByteArray::fromHex("003c64")) + note
                                                << true << 1 << "data without a status";
    }
    void refusesDamagedFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, result);
        QFETCH(int, events);
        QFETCH(QString, fault);
        EventList list;
        const FileReadResult<> read = readFile(file, list);
        QCOMPARE(read.ok(), result);
        QCOMPARE(int(list.events.size()), events);
        const QStringList lines = takeLogLines();
        QVERIFY(!lines.isEmpty());
        // Looks at the last line because some faults log more than one, such as a missing track
        // tag.
        QVERIFY2(lines.last().contains(fault) && lines.last().contains("read.mid"), qPrintable(lines.join('\n')));
        if (!result)
            QCOMPARE(lines.last(), "ERROR: " + read.error);
    }

    // Inputs the fuzz target found to crash a reader without the bounds checks.
    void fuzzFindingsAreRefused_data()
    {
        // The rows name files in the test data folder, so a new finding needs its file there and
        // one row here.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fault");
        QTest::newRow("track length beyond the file") << "track-length-beyond-file.mid"
                                                      << "track 1 declares 255 bytes";
    }
    void fuzzFindingsAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, fault);
        EventList list;
        MidiFile file(list.events);
        QVERIFY(!file.read(utf8(QStringLiteral(CADENZIO_TEST_DATA "/files/fuzz/") + name), 1.0, 4, 4, 0.0, 120.0).ok());
        const QStringList lines = takeLogLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(fault), qPrintable(lines.first()));
    }

    void missingTrackTagIsReportedAsBefore()
    {
        EventList list;
        QVERIFY(!readFile(headerChunk(1, 96) + "XTRK" + bigEndian32(4), list).ok());
        const QStringList lines = takeLogLines();
        // The tag appears as a number with its first byte lowest: X, T, R, K are 58 54 52 4b,
        // hence 0x4B525458. Only the first two lines are compared, as the general message about
        // the missing track may follow them.
        QCOMPARE(lines.mid(0, 2),
                 (QStringList{"ERROR: Error reading MIDI file : no track header tag! ", "ERROR: MTrk = 0x4B525458"}));
    }

    // A track that ends inside an event is damaged: what came before stays, the read fails
    // and says why.
    void eventsCutShortAreReported_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::newRow("inside a delta time") << QByteArray::fromHex("00903c64"
                                                                    "8181");
        QTest::newRow("after a status") << QByteArray::fromHex("00903c64"
                                                               "0090");
        // Declares 0x10 = 16 bytes of text but holds three.
        QTest::newRow("inside a meta event") << QByteArray::fromHex("00903c64"
                                                                    "00ff0310")
                                                    + "abc";
        QTest::newRow("inside a SysEx") << QByteArray::fromHex("00903c64"
                                                               "00f01001");
    }
    void eventsCutShortAreReported()
    {
        QFETCH(QByteArray, events);
        EventList list;
        // No end of track is added: its bytes would be taken as the missing part of the cut event
        // and hide the fault.
        const FileReadResult<> read =
            readFile(headerChunk(1, 96) + "MTrk" + bigEndian32(uint32_t(events.size())) + events, list);
        QVERIFY(!read.ok());
        QCOMPARE(list.events.size(), size_t(1));
        const QStringList lines = takeLogLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains("track 1 ends inside an event"), qPrintable(lines[0]));
    }

    // Unlike an event cut short, a track that stops cleanly between two events is accepted without
    // a log line. The second event is 480 of 1920 ticks after the first, at bar 1.25.
    void trackWithoutEndOfTrackKeepsItsLastEvent()
    {
        const QByteArray events = QByteArray::fromHex("00903c64"
                                                      "8360803c00");
        EventList list;
        QVERIFY(readFile(headerChunk(1, 480) + "MTrk" + bigEndian32(uint32_t(events.size())) + events, list).ok());
        QCOMPARE(list.events.size(), size_t(2));
        QCOMPARE(list.events[1]->status, 0x80);
        QCOMPARE(list.events[1]->bar, 1.25f);
        QCOMPARE(takeLogLines(), QStringList());
    }

    // Gaps longer than a 4-byte delta time holds (about 2097 bars of 4/4 here) come back.
    void longGapsRoundTrip()
    {
        EventList loop;
        loop.add(0x90, 0, 60, 100, 1.0f);
        // 5000 bars are 640000000 ticks, while one delta time holds at most 268435455.
        loop.add(0x80, 0, 60, 0, 1.0f + 5000.0f);
        loop.add(0x90, 0, 62, 90, 1.0f + 5000.25f);
        double offset = 0.0;
        const QString name = path("gap.mid");
        QVERIFY(MidiFile(loop.events).write(utf8(name), 1.0, offset, 120.0, 4, -1, false));
        EventList back;
        MidiFile reader(back.events);
        QVERIFY(reader.read(utf8(name), 1.0, 4, 4, 0.0, 120.0).ok());
        // Whatever bridges the gap in the file must not come back as an event.
        QCOMPARE(back.events.size(), size_t(3));
        // Compared exactly: both bars fall on whole ticks and are exact as floats.
        QCOMPARE(back.events[1]->bar, 5001.0f);
        QCOMPARE(back.events[2]->bar, 5001.25f);
        QCOMPARE(back.events[2]->note, 62);
        QCOMPARE(takeLogLines(), QStringList());
    }

    // Positions are written to the nearest tick.
    void ticksAreRounded()
    {
        EventList loop;
        // A float near 1.3 is accurate to about 0.015 tick, so the fraction 0.7 survives and tells
        // rounding, 42667, from cutting off, 42666.
        const float bar = 1.0f + 42666.7f / 128000.0f;
        loop.add(0x90, 0, 60, 100, bar);
        double offset = 0.0;
        const QString name = path("round.mid");
        QVERIFY(MidiFile(loop.events).write(utf8(name), 1.0, offset, 120.0, 4, -1, false));
        const QList<QByteArray> tracks = writtenTracks(fileBytes(name));
        // 42667 ticks as a variable-length quantity, before the note-on.
        QVERIFY(tracks[0].contains(QByteArray::fromHex("82cd2b903c64")));
    }

    // Standard files at 32000 ticks per quarter note (without this program's mark) keep
    // the one data byte of program change and channel pressure.
    void foreignFilesAt32000TicksAreStandard_data()
    {
        // These files share the 32000 ticks and the absent mark with the program's own earlier
        // files, so those two signs alone cannot decide how many data bytes follow a status.
        QTest::addColumn<QByteArray>("events");
        QTest::newRow("status bytes throughout") << QByteArray::fromHex("00c105"
                                                                        "83f400913c64"
                                                                        "00d120"
                                                                        "83f400813c00");
        QTest::newRow("running status") << QByteArray::fromHex("00c105"
                                                               "83f400913c64"
                                                               "83f4003c00"
                                                               "00d120");
    }
    void foreignFilesAt32000TicksAreStandard()
    {
        QFETCH(QByteArray, events);
        EventList list;
        QVERIFY(readFile(headerChunk(1, 32000) + trackChunk(tempo120 + events), list).ok());
        QCOMPARE(list.events.size(), size_t(4));
        QCOMPARE(list.events[0]->status, 0xC0);
        QCOMPARE(list.events[0]->note, 5);
        QCOMPARE(list.events[1]->status, 0x90);
        QCOMPARE(list.events[1]->note, 0x3c);
        QCOMPARE(list.events[1]->velocity, 100.0f);
        QCOMPARE(list.events[1]->bar, 1.5f);
        for (const MidiEvent* event : list.events) {
            // If a second data byte were taken after c1 05, it would be the 0x83 of the next delta
            // time; a value above 127 or a wrong channel gives such a misreading away.
            QVERIFY(event->note < 128 && event->velocity < 128.0f);
            QCOMPARE(event->channel, 1);
        }
        QCOMPARE(takeLogLines(), QStringList());
    }

    // A file that cannot be opened sets inaccessible and names the path in error but logs nothing,
    // in contrast to a damaged file, whose fault is logged as well.
    void missingFileIsNotLogged()
    {
        EventList list;
        MidiFile file(list.events);
        const FileReadResult<> read = file.read(utf8(path("absent.mid")), 1.0, 4, 4, 0.0, 120.0);
        QVERIFY(!read.ok());
        QCOMPARE(takeLogLines(), QStringList());
        QVERIFY(read.inaccessible);
        QVERIFY(read.error.contains("absent.mid"));
    }

    void unwritablePathIsLogged()
    {
        EventList loop;
        loop.add(0x90, 0, 60, 100, 1.0f);
        double offset = 0.0;
        // The folder does not exist and write does not create it; it returns false and logs one
        // line.
        QVERIFY(!MidiFile(loop.events).write(utf8(path("no/such/folder/x.mid")), 1.0, offset, 120.0, 4, 4, false));
        const QStringList lines = takeLogLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith("ERROR: Cannot write MIDI file"));
    }
};

// The generated moc code has to be included below, because the Q_OBJECT class is defined in this
// source file and not in a header.
CADENZIO_TEST_MAIN(TestMidiFile)
#include "tst_midifile.moc"
