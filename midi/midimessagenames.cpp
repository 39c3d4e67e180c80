/*
 * Turns MIDI messages, given as raw bytes or as a MidiAssignment, into display text and decoded
 * fields. describeMidiMessage does the decoding; describeEvent packs an assignment back into bytes
 * to go through it, and eventDescription adds the device and the raw numbers, which
 * passesTextFilter searches. The only state kept between calls is the pair of atomics that thin
 * the clock, so a tick seen by one caller counts as seen for the others.
 */
#include "midi/midimessagenames.h"

#include "app/midiassignment.h"
#include "app/numberfunctions.h"
#include "midi/mididevicelookups.h"

#include <QtDebug>

#include <array>
#include <atomic>
#include <chrono>

namespace {

// Null for a number without an entry, which includes 16..19, 32..63 and 80..83:
// midiControllerNameText works those out before it asks this table.
const char* namedController(int controller)
{
    switch (controller) {
    case 0:
        return "Bank Select";
    case 1:
        return "Modulation Wheel or Lever";
    case 2:
        return "Breath Controller";
    case 4:
        return "Foot Controller";
    case 5:
        return "Portamento Time";
    case 6:
        return "Data Entry MSB";
    case 7:
        return "Channel Volume";
    case 8:
        return "Balance";
    case 10:
        return "Pan";
    case 11:
        return "Expression Controller";
    case 12:
        return "Effect Control 1";
    case 13:
        return "Effect Control 2";
    case 64:
        return "Damper Pedal on/off (Sustain)";
    case 65:
        return "Portamento On/Off";
    case 66:
        return "Sostenuto On/Off";
    case 67:
        return "Soft Pedal On/Off";
    case 68:
        return "Legato Footswitch";
    case 69:
        return "Hold 2";
    case 70:
        return "Sound Controller 1 (default: Sound Variation)";
    case 71:
        return "Sound Controller 2 (default: Timbre/Harmonic Intens.)";
    case 72:
        return "Sound Controller 3 (default: Release Time)";
    case 73:
        return "Sound Controller 4 (default: Attack Time)";
    case 74:
        return "Sound Controller 5 (default: Brightness)";
    case 75:
        return "Sound Controller 6 (default: Decay Time)";
    case 76:
        return "Sound Controller 7 (default: Vibrato Rate)";
    case 77:
        return "Sound Controller 8 (default: Vibrato Depth)";
    case 78:
        return "Sound Controller 9 (default: Vibrato Delay)";
    case 79:
        return "Sound Controller 10 (default undefined)";
    case 84:
        return "Portamento Control";
    case 88:
        return "High Resolution Velocity Prefix";
    case 91:
        return "Effects 1 Depth (default: Reverb Send Level)";
    case 92:
        return "Effects 2 Depth";
    case 93:
        return "Effects 3 Depth (default: Chorus Send Level)";
    case 94:
        return "Effects 4 Depth";
    case 95:
        return "Effects 5 Depth";
    case 96:
        return "Data Increment (Data Entry +1)";
    case 97:
        return "Data Decrement (Data Entry -1)";
    case 98:
        return "Non-Registered Parameter Number (NRPN) - LSB";
    case 99:
        return "Non-Registered Parameter Number (NRPN) - MSB";
    case 100:
        return "Registered Parameter Number (RPN) - LSB*";
    case 101:
        return "Registered Parameter Number (RPN) - MSB*";
    case 120:
        return "[Channel Mode Message] All Sound Off";
    case 121:
        return "[Channel Mode Message] Reset All Controllers";
    case 122:
        return "[Channel Mode Message] Local Control On/Off";
    case 123:
        return "[Channel Mode Message] All Notes Off";
    case 124:
        return "[Channel Mode Message] Omni Mode Off (+ all notes off)";
    case 125:
        return "[Channel Mode Message] Omni Mode On (+ all notes off)";
    case 126:
        return "[Channel Mode Message] Mono Mode On (+ poly off, + all notes off)";
    case 127:
        return "[Channel Mode Message] Poly Mode On (+ mono off, +all notes off)";
    default:
        return nullptr;
    }
}

// The controller a least significant byte (32..63) belongs to, as its name shows it.
QString lsbOwnerName(int controller)
{
    // The table's text for 6 names the MSB alone, which would be wrong inside the name of an LSB;
    // this way 38 reads "LSB for Control 6 (Data Entry)".
    if (controller == 6)
        return QStringLiteral("Data Entry");
    if (controller == 12 || controller == 13)
        return QStringLiteral("Effect control %1").arg(controller - 11);
    const char* name = namedController(controller);
    return name ? QLatin1String(name) : QStringLiteral("Undefined");
}

// A byte missing from a short message reads as 0, so the decoder can ask for data bytes without
// checking the length.
int byteAt(const std::vector<int>& bytes, size_t index)
{
    return index < bytes.size() ? bytes[index] : 0;
}

// A running MIDI clock is named once, and again only after it rested 150 ms.
std::atomic<bool> showNextMidiClock{true};
// Steady clock time of the latest tick in nanoseconds; 0 until the first one.
std::atomic<int64_t> lastMidiClockNs{0};

// Each call moves the time mark, even one that returns false, so the pause is measured from the
// previous tick and not from the last one shown. At 120 beats per minute the 24 ticks of a beat
// come about 21 ms apart and stay hidden after the first; ticks 200 ms apart would each be shown.
bool showMidiClock()
{
    using namespace std::chrono;
    const int64_t now = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    int64_t last = 0;
    lastMidiClockNs.compare_exchange_strong(last, now); // the very first one counts from itself
    const int64_t passed = now - lastMidiClockNs.exchange(now);
    // The first tick passes through the flag alone, as its measured pause is 0; once the flag is
    // down, only the pause decides.
    if (!showNextMidiClock.load() && passed < 150'000'000)
        return false;
    showNextMidiClock = false;
    return true;
}

QString noteText(const char* word, int note)
{
    return QLatin1String(word) + QStringLiteral(" - ") + QString::fromStdString(midiNoteName(note, true, true));
}

// The record keeps status and channel apart, so 144 with channel 3 gives the byte 147, while a
// system status takes no channel. The value loses its fraction here: 64.7 becomes 64.
std::vector<int> eventBytes(const MidiAssignment& assignment)
{
    const int first = assignment.status < 0xF0 ? assignment.status + assignment.channel : assignment.status;
    return {first, assignment.data1, int(assignment.value)};
}

// Numbers as the descriptions print them: six significant digits, no trailing zeros.
QString shortNumber(float value)
{
    return QString::number(double(value), 'g', 6);
}

} // namespace

QString midiControllerNameText(int controller)
{
    // The computed ranges come before the table: 18 gives General Purpose Controller 3, 81 gives
    // 6, and 39 gives "LSB for Control 7 (Channel Volume)".
    if (controller >= 16 && controller <= 19)
        return QStringLiteral("General Purpose Controller %1").arg(controller - 15);
    if (controller >= 80 && controller <= 83)
        return QStringLiteral("General Purpose Controller %1").arg(controller - 75);
    if (controller >= 32 && controller <= 63)
        return QStringLiteral("LSB for Control %1 (%2)").arg(controller - 32).arg(lsbOwnerName(controller - 32));
    const char* name = namedController(controller);
    return name ? QLatin1String(name) : QStringLiteral("Undefined");
}

bool midiControllerName(const std::vector<int>& bytes, QString& name, int& channel, int& data1, int& value,
                        bool withNames)
{
    // The high four bits decide, so 176..191 pass, one for each channel; on false the outputs keep
    // what the caller had in them.
    if (bytes.empty() || (bytes[0] & 0xF0) != 0xB0)
        return false;
    channel = bytes[0] & 0x0F;
    data1 = byteAt(bytes, 1);
    value = byteAt(bytes, 2);
    // A data 1 outside 0..127 is no controller number, so it is printed as it is even when names
    // are asked for.
    name = withNames && data1 >= 0 && data1 <= 127 ? QStringLiteral("CC - ") + midiControllerNameText(data1)
                                                   : QStringLiteral("CC - %1").arg(data1);
    return true;
}

bool describeMidiMessage(const std::vector<int>& bytes, QString& name, int& channel, int& status, int& data1,
                         int& value, bool withControllerNames)
{
    // Starting from -1 lets each branch below fill only the fields its message has.
    channel = status = data1 = value = -1;
    if (bytes.empty()) {
        name = QStringLiteral("Device Off");
        return true;
    }
    const int first = bytes[0];
    // System bytes are split off first because their low four bits tell the kind of message, not a
    // channel.
    if (first >= 0xF0) {
        status = first;
        switch (first) {
        case 0xF0:
            name = QStringLiteral("SysEx event");
            return true;
        case 0xF2:
            name = QStringLiteral("MIDI Song Position Pointer");
            return true;
        case 0xFA:
            name = QStringLiteral("MIDI Start");
            return true;
        case 0xFB:
            name = QStringLiteral("MIDI Continue");
            return true;
        case 0xFC:
            name = QStringLiteral("MIDI Stop");
            return true;
        case 0xF8:
            name = QStringLiteral("MIDI Clock");
            // The name is filled in even for a hidden tick; only the return value tells the caller
            // to leave it out.
            return showMidiClock();
        default:
            break;
        }
    } else if (first >= 0x80) {
        status = first & 0xF0;
        channel = first & 0x0F;
        switch (status) {
        case 0x80:
        case 0x90:
        case 0xA0:
            data1 = byteAt(bytes, 1);
            value = byteAt(bytes, 2);
            name = noteText(status == 0x80 ? "Note OFF" : status == 0x90 ? "Note ON" : "AfterTouch", data1);
            return true;
        case 0xB0:
            return midiControllerName(bytes, name, channel, data1, value, withControllerNames);
        case 0xC0:
            // A program change has a single data byte, reported both as data 1 and as the value.
            data1 = value = byteAt(bytes, 1);
            name = QStringLiteral("PC - %1").arg(data1);
            return true;
        case 0xD0:
            // The single data byte of channel pressure is the value, so data 1 stays -1 and the
            // name shows the channel instead, counted from 1.
            value = byteAt(bytes, 1);
            name = QStringLiteral("Chan. Aftertouch - %1").arg(channel + 1);
            return true;
        default:
            // Pitch bend sends its low seven bits first: data bytes 0 and 64 give 64 * 128 + 0 =
            // 8192, the centre of 0..16383.
            value = byteAt(bytes, 2) * 128 + byteAt(bytes, 1);
            name = QStringLiteral("Pitch Bend - %1").arg(channel + 1);
            return true;
        }
    }
    // Reached by system bytes without a name above and by a first byte below 128. The name is the
    // bytes in decimal, so 241 and 5 give "241 5".
    status = first & 0xF0;
    channel = first & 0x0F;
    QStringList numbers;
    for (int byte : bytes)
        numbers.append(QString::number(byte));
    name = numbers.join(QLatin1Char(' '));
    if (first == 0)
        return false;
    qInfo("Please implement this message: %s (status = %d channel = %d) except if a script is link to a shortcut only!",
          qPrintable(name), status, channel);
    return true;
}

bool describeEvent(QString& name, MidiAssignment* assignment, bool withControllerNames)
{
    if (!assignment)
        return false;
    int value = 0;
    // The decoder writes straight into the assignment's channel, status and data 1; its value goes
    // to a local and is dropped, so the assignment keeps its own with the fraction.
    return describeMidiMessage(eventBytes(*assignment), name, assignment->channel, assignment->status,
                               assignment->data1, value, withControllerNames);
}

QString eventDescription(const MidiAssignment* assignment, bool decode)
{
    if (!assignment)
        return QString();
    QStringList lines;
    lines.append(QStringLiteral("Received from %1:")
                     .arg(QString::fromStdString(midiDeviceText(assignment->device, assignment->channel + 1))));
    if (decode) {
        // Decoding changes the fields it is given, so it works on a copy and the "msg" line below
        // still shows the numbers as received.
        MidiAssignment decoded = *assignment;
        QString name;
        if (describeEvent(name, &decoded, true) && !name.isEmpty())
            lines.append(name);
    }
    lines.append(QStringLiteral("msg = %1, status = %2, channel = %3, parameter = %4, value = %5")
                     .arg(assignment->msg)
                     .arg(assignment->status)
                     .arg(assignment->channel + 1)
                     .arg(assignment->data1)
                     .arg(shortNumber(assignment->value)));
    return lines.join(QLatin1Char('\n'));
}

bool passesTextFilter(const MidiAssignment& assignment)
{
    if (assignment.includeText.isEmpty() && assignment.excludeText.isEmpty())
        return true;
    const QString description = eventDescription(&assignment, false);
    // The exclude text is tested first and wins when the description contains both.
    if (!assignment.excludeText.isEmpty() && description.contains(assignment.excludeText, Qt::CaseInsensitive))
        return false;
    return assignment.includeText.isEmpty() || description.contains(assignment.includeText, Qt::CaseInsensitive);
}
