// The MIDI and OSC commands of scripts, OSC and QML: messages sent to outputs or played
// in as if an input had received them, virtual devices, a chain's MIDI inputs and
// outputs, MIDI mapping rules, OSC connections and messages.
#include "app/messagelog.h"
#include "app/timebase.h"
#include "commands/commandcall.h"
#include "commands/commanddeclaration.h"
#include "commands/commandhost.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevicemappings.h"
#include "midi/mididispatch.h"
#include "midi/midiinput.h"
#include "midi/midimapper.h"
#include "midi/midioutput.h"
#include "model/loopdatapaths.h"

namespace {

using enum CommandThread;
using enum CommandAccess;
using Rule = ArgumentRule;

constexpr Rule dataByte()
{
    return Rule::number(0.0, 127.0);
}

constexpr Rule statusByte()
{
    return Rule::number(0.0, 255.0);
}

// Calls f(k) for every channel k of the 16-bit mask.
template <typename Function>
void forEachChannel(uint16_t mask, Function f)
{
    for (int channel = 0; channel < 16; ++channel) {
        if (mask & (1u << channel))
            f(channel);
    }
}

// The message takes the whole input path on the calling thread, once per channel of
// the input mapping. The learned assignments it reaches judge the caller's permission
// (the dispatcher set it for this thread).
void playMidiIn(const QString& inputName, int status, int data1, int data2)
{
    const MidiDeviceMapping input = findMidiInMappingByName(inputName.toStdString());
    forEachChannel(input.channel, [&](int channel) {
        const uint32_t message = uint32_t(status + channel) + 256u * uint32_t(data1) + 65536u * uint32_t(data2);
        midiInCallback(input.inputHandle, MIM_DATA, 0, message, uintptr_t(clockNowMs()));
    });
}

// A message sent to a device other than a virtual one may come back from outside (a thru
// client on the device) as input that no longer says who sent it: such a send is
// privileged. A virtual device carries the caller's permission to what it reaches.
ReachedCommand sendsToDevice(const CommandHost&, const MyScriptAction& action)
{
    const MidiDeviceMapping output = findMidiOutMappingByName(action.arguments[0].toStdString());
    if (output.outputHandle == 0 || isVirtualMidiDevice(output.outputHandle))
        return {};
    return {true, CommandAccess::privileged, false,
            QStringLiteral("the MIDI device %1").arg(QString::fromStdString(output.deviceName))};
}

void sendMidiOut(const QString& outputName, int status, int data1, float value)
{
    const MidiDeviceMapping output = findMidiOutMappingByName(outputName.toStdString());
    forEachChannel(output.channel,
                   [&](int channel) { sendMidiShortMessage(output.outputHandle, status, channel, data1, value); });
}

void sendMidiRawBytes(CommandHost& host, CommandCall& call)
{
    if (host.sendMidiRawBytes(call.text(0), call.text(1)))
        return;
    const QString line = QStringLiteral("ERROR! sendMidiRawBytes command. Unknown MIDI Out device: ") + call.text(0);
    qDebug("%s", qUtf8Printable(line));
    logMessage(line);
}

// A virtual device is one input and one output under the name, made once.
void addVirtualMidiDevice(CommandHost&, CommandCall& call)
{
    const std::string name = call.text(0).toStdString();
    if (name.empty() || isVirtualMidiDevice(findMidiInMappingByName(name).inputHandle))
        return;
    if (const uint64_t id = ::addVirtualMidiDevice(name); id != 0)
        appendVirtualMidiMappings(name, id);
}

// Two input names pass every event of the first input on as the second's; seven
// arguments rewrite one status and a data-1 range.
void addMidiMapper(CommandHost& host, CommandCall& call)
{
    const auto report = [](const QString& line) {
        qDebug("%s", qUtf8Printable(line));
        logMessage(line);
    };
    if (call.count() != 3 && call.count() != 8) {
        report(QStringLiteral("addMidiMapper : wrong number of arguments, need 2 or 7! Nb of arguments provided: %1")
                   .arg(call.count()));
        return;
    }
    const bool full = call.count() == 8;
    const QString targetName = call.text(full ? 5 : 2);
    const MidiDeviceMapping source = findMidiInMappingByName(call.text(1).toStdString());
    const MidiDeviceMapping target = findMidiInMappingByName(targetName.toStdString());
    if (source.inputHandle == 0 || target.inputHandle == 0) {
        QString line = QStringLiteral("addMidiMapper : device not found! ");
        if (source.inputHandle == 0)
            line += QLatin1Char(' ') + call.text(1);
        if (target.inputHandle == 0)
            line += QLatin1Char(' ') + targetName;
        report(line);
        return;
    }
    const QByteArray id =
        full ? host.addMidiMapper(source.inputHandle, call.integer(2), source.channel, call.integer(3), call.integer(4),
                                  target.inputHandle, call.integer(6), target.channel, call.integer(7))
             : host.addMidiMapper(source.inputHandle, MidiMapper::anyStatus, source.channel, MidiMapper::anyData1,
                                  MidiMapper::anyData1, target.inputHandle, MidiMapper::anyStatus, target.channel,
                                  MidiMapper::anyData1);
    if (!id.isEmpty())
        call.storeText(0, QString::fromUtf8(id));
}

// A connection a command makes is written to MyOSCConnections.xml and named in messages:
// its name is no path ("../x", an absolute one) and holds no format sequence ("%1", "%n").
bool isPlainConnectionName(const QString& name)
{
    return isPlainFileName(name) && !name.contains(QLatin1Char('%'));
}

// Argument 4 other than 0 keeps a failure out of the log.
void createOscConnection(CommandHost& host, CommandCall& call)
{
    if (!isPlainConnectionName(call.text(0))) {
        logMessage(QStringLiteral("createOscConnection is refused: a connection's name is a plain name without \"/\", "
                                  "\"\\\" or \"%\""),
                   true);
        return;
    }
    bool nameExists = false;
    bool portInUse = false;
    const MyOscConnection* connection = host.addOscConnection(call.text(0), call.text(1), call.integer(2),
                                                              quint16(call.integer(3)), nameExists, portInUse);
    host.updateOSCPreferences();
    if ((connection && !portInUse) || call.number(4) != 0.0f)
        return;
    const QString line = QStringLiteral("Failed to create OSC connections. Name or Local port already used: %1 %2")
                             .arg(call.text(0), call.text(2));
    qDebug("ERROR: %s", qUtf8Printable(line));
    logMessage(line, true);
}

const CommandDeclaration midiCommands[] = {
    // A rule of the MIDI input path, which reads them under engineMutex. Mappers decide what
    // reaches the learned assignments (the keyboard may play as the pedal): privileged.
    command("addMidiMapper", engine, privileged, argumentsWhenCount(3, Rule::name(), Rule::name(), Rule::name()),
            argumentsWhenCount(8, Rule::name(), Rule::name(), statusByte(), dataByte(), dataByte(), Rule::name(),
                               statusByte(), dataByte()),
            addMidiMapper),
    command("addVirtualMidiDevice", gui, privileged, arguments(Rule::name()), addVirtualMidiDevice),
    command("createOscConnection", gui, privileged,
            arguments(Rule::name(), Rule::name(), Rule::number(0.0, 65535.0), Rule::number(0.0, 65535.0), Rule::flag()),
            createOscConnection)
        .endingStep(),
    command("deleteAllMidiMappers", engine, privileged, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                host.deleteMidiMappers(call.count() == 0 ? QByteArray() : call.bytes(0));
            }),
    command("deleteVirtualMidiDevice", gui, privileged, arguments(Rule::name()),
            [](CommandHost&, CommandCall& call) {
                if (!call.text(0).isEmpty())
                    deleteVirtualMidiDevice(findMidiInMappingByName(call.text(0).toStdString()));
            }),
    command("playMidi", any, open, arguments(Rule::name(), statusByte(), dataByte(), dataByte()),
            [](CommandHost&, CommandCall& call) {
                playMidiIn(call.text(0), call.integer(1), call.integer(2), call.integer(3));
            }),
    command("playMidiNoteOff", any, open, arguments(Rule::name(), dataByte()),
            [](CommandHost&, CommandCall& call) { playMidiIn(call.text(0), 0x80, call.integer(1), 0); }),
    command("playMidiNoteOn", any, open, arguments(Rule::name(), dataByte(), dataByte()),
            [](CommandHost&, CommandCall& call) { playMidiIn(call.text(0), 0x90, call.integer(1), call.integer(2)); }),
    command("sendMidiCC", any, open, arguments(Rule::name(), dataByte(), dataByte()),
            [](CommandHost&, CommandCall& call) {
                sendMidiOut(call.text(0), 0xB0, call.integer(1), float(call.integer(2)));
            })
        .reaching(sendsToDevice),
    command("sendMidiNoteOff", any, open, arguments(Rule::name(), dataByte()),
            [](CommandHost&, CommandCall& call) { sendMidiOut(call.text(0), 0x80, call.integer(1), 0.0f); })
        .reaching(sendsToDevice),
    command("sendMidiNoteOn", any, open, arguments(Rule::name(), dataByte(), dataByte()),
            [](CommandHost&, CommandCall& call) {
                sendMidiOut(call.text(0), 0x90, call.integer(1), float(call.integer(2)));
            })
        .reaching(sendsToDevice),
    command("sendMidiPC", any, open, arguments(Rule::name(), dataByte()),
            [](CommandHost&, CommandCall& call) { sendMidiOut(call.text(0), 0xC0, call.integer(1), 0.0f); })
        .reaching(sendsToDevice),
    command("sendMidiRawBytes", gui, privileged, arguments(Rule::name(), Rule::text()), sendMidiRawBytes).endingStep(),
    // The socket belongs to the GUI thread. A message relayed through a connection reaches
    // its peer, or the program itself, with that connection's permission: privileged.
    command("sendOscMessage", gui, privileged, withRest(arguments(Rule::name(), Rule::name()), Rule::text()),
            [](CommandHost& host, CommandCall& call) { host.sendOscMessage(call.text(0), call.text(1), call); }),
    // The Preferences' MIDI tables and the strips follow. Which devices a chain hears and
    // plays decides what reaches the learned assignments: privileged.
    command(
        "setMidiInputs", gui, privileged, withRest(arguments(Rule::name()), Rule::name()),
        [](CommandHost& host, CommandCall& call) { host.setMidiInputs(call.text(0), call.textsFrom(1).mid(0, 4)); }),
    command(
        "setMidiOutputs", gui, privileged, withRest(arguments(Rule::name()), Rule::name()),
        [](CommandHost& host, CommandCall& call) { host.setMidiOutputs(call.text(0), call.textsFrom(1).mid(0, 4)); }),
};

} // namespace

std::span<const CommandDeclaration> midiCommandDeclarations()
{
    return midiCommands;
}
