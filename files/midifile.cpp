#include "files/midifile.h"

#include "app/messagelog.h"
#include "app/midistatus.h"
#include "midi/mididevicelookups.h"
#include "model/midievent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// In a track an 0xFF opens a meta event (on the wire it is a system reset), and an 0xF7
// a SysEx escape (on the wire the end of a SysEx message).
constexpr int metaEvent = 0xFF;
constexpr int sysExEscape = MidiStatus::sysExEnd;
constexpr int deviceNameMeta = 0x04;
constexpr int tempoMeta = 0x51;
constexpr int timeSignatureMeta = 0x58;
constexpr int endOfTrackMeta = 0x2F;
constexpr int textMeta = 0x01;
constexpr int sequencerSpecificMeta = 0x7F;
constexpr uint32_t headerLength = 6;
constexpr int maximumQuantityBytes = 4;
// The largest delta time 4 bytes hold; a longer gap is written in steps.
constexpr uint64_t largestDelta = 0x0FFFFFFF;
constexpr uint32_t largestTempoMicroseconds = 0xFFFFFF;
// The reader holds the whole file in memory: 64 MiB are millions of events, more than
// any loop or track export holds.
constexpr qint64 largestFileBytes = qint64(64) << 20;
constexpr const char* fileKind = "MIDI";

// Marks the files of this program that give program change and channel pressure one
// data byte, as the standard does. Files of 32000 ticks per quarter note without it come
// from the program's earlier versions, which wrote two data bytes for every message.
// 0x7D is the manufacturer id set aside for non-commercial use.
constexpr std::string_view oneDataByteMark("\x7D"
                                           "CDZ",
                                           4);

// Marks a track whose events were played by a caller without the permission to run
// privileged commands. A file without it holds the user's own notes.
constexpr std::string_view restrictedSenderMark("\x7D"
                                                "CDZR",
                                                5);

bool isChannelMessage(const MidiEvent* event)
{
    return event->status >= MidiStatus::noteOff && event->status < MidiStatus::sysEx;
}

bool hasOneDataByte(int status)
{
    const int kind = status & MidiStatus::kindMask;
    return kind == MidiStatus::programChange || kind == MidiStatus::channelPressure;
}

bool isWritten(const MidiEvent* event, bool skipChannelPressure)
{
    return isChannelMessage(event)
           && !(skipChannelPressure && (event->status & MidiStatus::kindMask) == MidiStatus::channelPressure);
}

uint8_t dataByte(int value)
{
    return uint8_t(std::clamp(value, 0, 127));
}

void appendVariableLength(std::string& out, uint64_t value)
{
    uint8_t bytes[10];
    int count = 0;
    do {
        bytes[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(char(bytes[--count] | 0x80));
    out.push_back(char(bytes[0]));
}

void appendBigEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(char(uint8_t(value >> (8 * i))));
}

void appendMeta(std::string& out, int type, std::string_view data)
{
    out.append("\x00\xFF", 2);
    out.push_back(char(type));
    appendVariableLength(out, data.size());
    out.append(data);
}

// Microseconds per quarter note; 120 beats per minute below half a beat per minute, and
// the slowest the 24-bit field holds (about 3.58 beats per minute) below that.
uint32_t tempoMicroseconds(double tempo)
{
    if (!(tempo >= 0.5))
        return 500000;
    return uint32_t(std::min(60000000.0 / tempo, double(largestTempoMicroseconds)));
}

std::string tempoData(double tempo)
{
    std::string data;
    appendBigEndian(data, tempoMicroseconds(tempo), 3);
    return data;
}

std::string timeSignatureData(int numerator, int denominator)
{
    const char data[4] = {char(uint8_t(numerator)), char(uint8_t(int(std::log2(double(denominator))))), 24, 8};
    return std::string(data, 4);
}

double ticksPerBarWritten(int numerator, int denominator)
{
    const double quarterNotes = denominator >= 1 ? numerator * 4.0 / denominator : 4.0;
    return quarterNotes * MidiFile::ticksPerQuarterNote;
}

// The nearest tick: a float bar is seldom exactly on one, and truncating moved events
// written and read back a tick earlier.
int64_t tickOf(double bar, double ticksPerBar)
{
    const double tick = bar * ticksPerBar;
    return std::isfinite(tick) ? std::llround(tick) : 0;
}

// A delta time; a gap longer than 4 bytes hold is written as empty text events that far
// apart, so that every reader of the standard takes it.
void appendDelta(std::string& out, uint64_t delta)
{
    for (; delta > largestDelta; delta -= largestDelta) {
        appendVariableLength(out, largestDelta);
        out.push_back(char(metaEvent));
        out.push_back(char(textMeta));
        out.push_back('\0');
    }
    appendVariableLength(out, delta);
}

// Reads big-endian numbers and variable-length quantities without passing its end.
class ByteCursor {
public:
    // How reading a variable-length quantity went.
    enum class Quantity { read, cutShort, tooLong };

    ByteCursor(const uint8_t* begin, const uint8_t* end)
        : position(begin)
        , end(end)
    {
    }

    size_t remaining() const { return size_t(end - position); }
    bool atEnd() const { return position >= end; }
    const uint8_t* current() const { return position; }

    bool readByte(uint8_t& value)
    {
        if (atEnd())
            return false;
        value = *position++;
        return true;
    }

    bool readBigEndian(int bytes, uint32_t& value)
    {
        if (remaining() < size_t(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | *position++;
        return true;
    }

    // At most 4 bytes, as the standard allows: a fourth byte that says more follow makes
    // the quantity too long.
    Quantity readVariableLength(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < maximumQuantityBytes; ++i) {
            uint8_t byte = 0;
            if (!readByte(byte))
                return Quantity::cutShort;
            value = value << 7 | (byte & 0x7F);
            if (!(byte & 0x80))
                return Quantity::read;
        }
        return Quantity::tooLong;
    }

    bool skip(size_t count)
    {
        if (remaining() < count)
            return false;
        position += count;
        return true;
    }

private:
    const uint8_t* position;
    const uint8_t* end;
};

// What the reader's caller fixed for the whole file.
struct ReadPlacement {
    double startBar = 1.0;
    double offsetBar = 0.0;
    int numerator = 4;
    int denominator = 4;
    double tempo = 120.0;
    int division = MidiFile::ticksPerQuarterNote;
};

// State that carries over from one track to the next.
struct ReadState {
    int runningStatus = 0;
    int runningChannel = 0;
    bool timeSignatureMet = false;
    bool oneDataByteMarkMet = false; // a file of this program that writes one data byte where the standard does
    bool twoDataBytesForAll = false; // reading as the program's earlier versions wrote
    uint64_t device = 0;
    bool restrictedSender = false; // the track carries restrictedSenderMark
};

double ticksPerBarRead(const ReadPlacement& placement, const ReadState& state)
{
    const double quarterNote = placement.division;
    if (!state.timeSignatureMet || placement.numerator < 1 || placement.denominator < 1)
        return 4.0 * quarterNote;
    return placement.numerator * 4.0 * quarterNote / placement.denominator;
}

// How the reading of a track ended.
enum class TrackEnd {
    endOfTrack,        // its end-of-track event
    endOfData,         // the chunk's end, without an end-of-track event
    dataWithoutStatus, // a data byte where no running status applies
    badDataByte,       // a byte of 128 or more where a data byte belongs
    cutShort,          // the chunk ends inside an event
    longQuantity,      // a delta time or length of more than 4 bytes
};

bool endedWhole(TrackEnd end)
{
    return end == TrackEnd::endOfTrack || end == TrackEnd::endOfData;
}

QString trackFault(TrackEnd end, uint32_t track)
{
    switch (end) {
    case TrackEnd::dataWithoutStatus:
        return QStringLiteral("track %1 holds data without a status; its rest is skipped").arg(track);
    case TrackEnd::badDataByte:
        return QStringLiteral("track %1 holds a status byte where a data byte belongs; its rest is skipped").arg(track);
    case TrackEnd::cutShort:
        return QStringLiteral("track %1 ends inside an event; its rest is lost").arg(track);
    case TrackEnd::longQuantity:
        return QStringLiteral("track %1 holds a delta time or length of more than 4 bytes; its rest is skipped")
            .arg(track);
    default:
        return {};
    }
}

// Reads the channel events of one track, up to its end-of-track event or the end of its
// data. Everything else is skipped. The events stay the reader's until taken, so that a
// track can be read again under the other rule for data bytes.
class TrackReader {
public:
    TrackReader(const ReadPlacement& placement, ReadState& state)
        : placement(placement)
        , state(state)
    {
    }

    TrackEnd read(ByteCursor data)
    {
        double bar = placement.startBar;
        while (!data.atEnd()) {
            uint32_t delta = 0;
            uint8_t statusByte = 0;
            const ByteCursor::Quantity quantity = data.readVariableLength(delta);
            if (quantity != ByteCursor::Quantity::read)
                return quantity == ByteCursor::Quantity::tooLong ? TrackEnd::longQuantity : TrackEnd::cutShort;
            if (!data.readByte(statusByte))
                return TrackEnd::cutShort;
            bar += delta / ticksPerBarRead(placement, state);
            const std::optional<TrackEnd> end = readEvent(data, statusByte, bar);
            if (end)
                return *end;
            latestBar = std::max(latestBar, float(bar));
        }
        return TrackEnd::endOfData;
    }

    // Hands the events read over to the list.
    void moveEventsTo(std::vector<MidiEvent*>& list)
    {
        for (std::unique_ptr<MidiEvent>& event : events)
            list.push_back(event.release());
        events.clear();
    }

    float latestBar = 0.0f;               // the latest position reached, without the offset
    bool usedRunningStatus = false;       // a channel event without its own status byte
    bool runningAfterOneDataByte = false; // running status after a one-data-byte message

private:
    // Empty while the track goes on.
    std::optional<TrackEnd> readEvent(ByteCursor& data, uint8_t statusByte, double bar)
    {
        if (statusByte == MidiStatus::sysEx || statusByte == sysExEscape) {
            uint32_t length = 0;
            const ByteCursor::Quantity quantity = data.readVariableLength(length);
            if (quantity == ByteCursor::Quantity::tooLong)
                return TrackEnd::longQuantity;
            return quantity == ByteCursor::Quantity::read && data.skip(length) ? std::nullopt
                                                                               : std::optional(TrackEnd::cutShort);
        }
        if (statusByte == metaEvent)
            return readMeta(data);
        if (MidiStatus::isStatusByte(statusByte)) {
            const bool system = statusByte > MidiStatus::sysEx;
            state.runningStatus = system ? statusByte : statusByte & MidiStatus::kindMask;
            state.runningChannel = system ? -1 : statusByte & MidiStatus::channelMask;
            if (!data.readByte(statusByte))
                return TrackEnd::cutShort;
        } else if (state.runningStatus == 0) {
            return TrackEnd::dataWithoutStatus;
        } else {
            usedRunningStatus = true;
            runningAfterOneDataByte = runningAfterOneDataByte || hasOneDataByte(state.runningStatus);
        }
        // statusByte now holds the first data byte.
        uint8_t second = 0;
        const bool oneByte = hasOneDataByte(state.runningStatus) && !state.twoDataBytesForAll;
        if (!oneByte && !data.readByte(second))
            return TrackEnd::cutShort;
        if (MidiStatus::isStatusByte(statusByte) || MidiStatus::isStatusByte(second))
            return TrackEnd::badDataByte;
        // System messages (kept with two data bytes by the earlier versions) are dropped.
        if (state.runningStatus < MidiStatus::sysEx)
            appendEvent(statusByte, second, bar);
        return std::nullopt;
    }

    std::optional<TrackEnd> readMeta(ByteCursor& data)
    {
        uint8_t type = 0;
        uint32_t length = 0;
        if (!data.readByte(type))
            return TrackEnd::cutShort;
        const ByteCursor::Quantity quantity = data.readVariableLength(length);
        if (quantity == ByteCursor::Quantity::tooLong)
            return TrackEnd::longQuantity;
        if (quantity == ByteCursor::Quantity::cutShort || data.remaining() < length)
            return TrackEnd::cutShort;
        const std::string_view text(reinterpret_cast<const char*>(data.current()), length);
        if (type == endOfTrackMeta)
            return TrackEnd::endOfTrack;
        if (type == timeSignatureMeta)
            state.timeSignatureMet = true;
        // A time signature's four bytes name no device, so it clears the device until
        // the next name event.
        if (type == deviceNameMeta || type == timeSignatureMeta)
            state.device = findMidiInHandleByName(std::string(text));
        if (type == sequencerSpecificMeta && text == oneDataByteMark) {
            state.oneDataByteMarkMet = true;
            state.twoDataBytesForAll = false;
        }
        if (type == sequencerSpecificMeta && text == restrictedSenderMark)
            state.restrictedSender = true;
        data.skip(length);
        return std::nullopt;
    }

    void appendEvent(uint8_t first, uint8_t second, double bar)
    {
        int status = state.runningStatus;
        if (status == MidiStatus::noteOn && second == 0)
            status = MidiStatus::noteOff;
        auto event = std::make_unique<MidiEvent>();
        event->status = status;
        event->channel = state.runningChannel;
        event->note = first;
        event->velocity = second;
        event->bar = float(bar + placement.offsetBar);
        event->quantizedBar = event->bar;
        event->captureBar = event->bar;
        event->beat = (event->bar - 1.0f) * float(placement.numerator);
        event->timeMs = millisecondsOf(event->beat);
        event->deviceHandle = state.device;
        event->restrictedSender = state.restrictedSender;
        const bool isNote = status == MidiStatus::noteOn || status == MidiStatus::noteOff;
        event->noteLengthBar = isNote ? -1.0f : 0.01f; // the caller pairs the notes
        event->quantizedLengthBar = -1.0f;
        events.push_back(std::move(event));
    }

    int32_t millisecondsOf(float beat) const
    {
        if (!(placement.tempo > 0.0))
            return 0;
        const double milliseconds = double(beat) * 60000.0 / placement.tempo;
        return int32_t(std::clamp(milliseconds, double(std::numeric_limits<int32_t>::min()),
                                  double(std::numeric_limits<int32_t>::max())));
    }

    const ReadPlacement& placement;
    ReadState& state;
    std::vector<std::unique_ptr<MidiEvent>> events;
};

// The program's earlier versions wrote two data bytes after every status, also where the
// standard has one, and always wrote the status byte. A file of 32000 ticks per quarter
// note without the one-data-byte mark is read that way only when the standard reading of
// a track shows that form (it breaks off, or takes the extra byte for running status) and
// the two-byte reading is whole without running status: a standard file is read as one.
struct TrackReading {
    TrackEnd end = TrackEnd::endOfData;
    float latestBar = 0.0f;
};

TrackReading readTrack(ByteCursor data, const ReadPlacement& placement, ReadState& state,
                       std::vector<MidiEvent*>& events)
{
    state.restrictedSender = false;
    const ReadState before = state;
    TrackReader standard(placement, state);
    const TrackEnd end = standard.read(data);
    const bool mayBeEarlierVersion = placement.division == MidiFile::ticksPerQuarterNote && !state.oneDataByteMarkMet
                                     && (!endedWhole(end) || standard.runningAfterOneDataByte);
    if (mayBeEarlierVersion) {
        ReadState earlierState = before;
        earlierState.twoDataBytesForAll = true;
        TrackReader earlier(placement, earlierState);
        const TrackEnd earlierEnd = earlier.read(data);
        if (endedWhole(earlierEnd) && !earlier.usedRunningStatus) {
            state = earlierState;
            state.twoDataBytesForAll = false;
            earlier.moveEventsTo(events);
            return {earlierEnd, earlier.latestBar};
        }
    }
    standard.moveEventsTo(events);
    return {end, standard.latestBar};
}

// The header chunk: fills the division and the track count; the cursor then stands
// after the chunk. Returns the fault, empty when the header is sound.
QString readHeaderChunk(ByteCursor& file, int& division, uint32_t& trackCount)
{
    uint32_t tag = 0;
    uint32_t length = 0;
    uint32_t format = 0;
    uint32_t divisionField = 0;
    if (!file.readBigEndian(4, tag) || tag != 0x4D546864 /* MThd */)
        return QStringLiteral("no \"MThd\" header");
    if (!file.readBigEndian(4, length) || length < headerLength || length > file.remaining())
        return QStringLiteral("header length %1 does not fit the file").arg(length);
    file.readBigEndian(2, format);
    file.readBigEndian(2, trackCount);
    file.readBigEndian(2, divisionField);
    file.skip(length - headerLength);
    division = int16_t(divisionField);
    if (division <= 0)
        return QStringLiteral("time division %1 is not in ticks per quarter note").arg(division);
    return {};
}

} // namespace

MidiFile::MidiFile(std::vector<MidiEvent*>& events)
    : events(events)
{
}

FileReadResult<> MidiFile::read(const std::string& path, double startBar, int numerator, int denominator,
                                double offsetBar, double tempo)
{
    FileReadResult<> result;
    const FileReadResult<QByteArray> content = readWholeFile(path, largestFileBytes);
    if (!content.ok()) {
        refuseFile(result, fileKind, path, content.error, content.inaccessible);
        return result;
    }
    const auto* begin = reinterpret_cast<const uint8_t*>(content.data.constData());
    ByteCursor cursor(begin, begin + content.data.size());

    ReadPlacement placement{startBar, offsetBar, numerator, denominator, tempo};
    uint32_t trackCount = 0;
    const QString fault = readHeaderChunk(cursor, placement.division, trackCount);
    if (!fault.isEmpty()) {
        refuseFile(result, fileKind, path, fault);
        return result;
    }
    positionBar = 0.0f;
    ReadState state;
    for (uint32_t track = 0; track < trackCount; ++track) {
        uint32_t tag = 0;
        uint32_t length = 0;
        if (!cursor.readBigEndian(4, tag) || tag != 0x4D54726B /* MTrk */) {
            logMessage(QStringLiteral("Error reading MIDI file : no track header tag! "), true);
            // The four bytes read, as the earlier versions showed them: a little-endian number.
            const uint32_t asRead = (tag >> 24) | ((tag >> 8) & 0xFF00) | ((tag << 8) & 0xFF0000) | (tag << 24);
            logMessage(QStringLiteral("MTrk = 0x") + QString::number(asRead, 16).toUpper(), true);
            refuseFile(result, fileKind, path,
                       QStringLiteral("track %1 of %2 is missing").arg(track + 1).arg(trackCount));
            return result;
        }
        if (!cursor.readBigEndian(4, length) || length > cursor.remaining()) {
            refuseFile(result, fileKind, path,
                       QStringLiteral("track %1 declares %2 bytes, the file has %3 left")
                           .arg(track + 1)
                           .arg(length)
                           .arg(cursor.remaining()));
            return result;
        }
        const TrackReading reading =
            readTrack(ByteCursor(cursor.current(), cursor.current() + length), placement, state, events);
        positionBar = std::max(positionBar, reading.latestBar);
        cursor.skip(length);
        const QString fault = trackFault(reading.end, track + 1);
        // Data without a status spoils a track of an otherwise sound file; an event cut
        // short or a quantity too long is a damaged file.
        if (reading.end == TrackEnd::dataWithoutStatus || reading.end == TrackEnd::badDataByte)
            logFileReadFault(fileKind, path, fault);
        else if (!fault.isEmpty()) {
            refuseFile(result, fileKind, path, fault);
            return result;
        }
    }
    return result;
}

bool MidiFile::write(const std::string& path, double startBar, double& offsetBar, double tempo, int numerator,
                     int denominator, bool skipChannelPressure)
{
    LoggedSaveFile saved(QString::fromStdString(path),
                         QStringLiteral("Cannot write MIDI file \"%1\": ").arg(QString::fromStdString(path)));
    if (!saved.open())
        return false;
    QSaveFile& file = saved.file;
    std::stable_sort(events.begin(), events.end(), eventComesBefore);

    std::vector<TrackKey> tracks;
    double offset = 0.0;
    for (const MidiEvent* event : events) {
        if (!isChannelMessage(event))
            continue;
        const TrackKey key{event->deviceHandle, event->restrictedSender};
        if (std::find(tracks.begin(), tracks.end(), key) == tracks.end())
            tracks.push_back(key);
        if (isWritten(event, skipChannelPressure))
            offset = std::min(offset, double(event->bar) - startBar);
    }
    offsetBar = offset;

    std::string header("MThd", 4);
    appendBigEndian(header, headerLength, 4);
    appendBigEndian(header, 1, 2);
    appendBigEndian(header, uint32_t(tracks.size()), 2);
    appendBigEndian(header, ticksPerQuarterNote, 2);
    bool written = file.write(header.data(), qint64(header.size())) == qint64(header.size());

    const double origin = startBar + offset;
    const double ticksPerBar = ticksPerBarWritten(numerator, denominator);
    for (const TrackKey key : tracks)
        written = written
                  && writeTrack(file, key, origin, ticksPerBar, tempo, numerator, denominator, skipChannelPressure);
    return saved.commit(written);
}

bool MidiFile::writeTrack(QIODevice& stream, TrackKey key, double origin, double ticksPerBar, double tempo,
                          int numerator, int denominator, bool skipChannelPressure)
{
    std::string track;
    if (denominator >= 1)
        appendMeta(track, timeSignatureMeta, timeSignatureData(numerator, denominator));
    appendMeta(track, tempoMeta, tempoData(tempo));
    appendMeta(track, sequencerSpecificMeta, oneDataByteMark);
    if (key.restrictedSender)
        appendMeta(track, sequencerSpecificMeta, restrictedSenderMark);
    const std::string name = midiDeviceText(key.device, anyMidiChannel);
    if (!name.empty())
        appendMeta(track, deviceNameMeta, name);

    int64_t previousTick = tickOf(origin, ticksPerBar);
    for (const MidiEvent* event : events) {
        if (TrackKey{event->deviceHandle, event->restrictedSender} != key || !isWritten(event, skipChannelPressure))
            continue;
        // Float bars can land a hair before the origin computed in double precision.
        const int64_t tick = std::max(tickOf(event->bar, ticksPerBar), previousTick);
        appendDelta(track, uint64_t(tick - previousTick));
        previousTick = tick;
        const int channel = event->channel & MidiStatus::channelMask;
        track.push_back(char(event->channel > 0 ? event->status | channel : event->status));
        track.push_back(char(dataByte(event->note)));
        if (!hasOneDataByte(event->status))
            track.push_back(char(dataByte(int(event->velocity))));
    }
    track.append("\x00\xFF\x2F\x00", 4);

    std::string chunk("MTrk", 4);
    appendBigEndian(chunk, uint32_t(track.size()), 4);
    chunk += track;
    return stream.write(chunk.data(), qint64(chunk.size())) == qint64(chunk.size());
}

bool MidiFile::eventComesBefore(const MidiEvent* a, const MidiEvent* b)
{
    if (a->bar != b->bar)
        return a->bar < b->bar;
    return a->isNoteOff() && !b->isNoteOff();
}
