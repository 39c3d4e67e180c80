// The MIDI and OSC commands of scripts, OSC and QML: messages sent to outputs or played
// in as if an input had received them, virtual devices, a chain's MIDI inputs and
// outputs, OSC connections and messages.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/timebase.h"
#include "commands/commandcall.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevicemappings.h"
#include "midi/mididispatch.h"
#include "midi/midiinput.h"
#include "midi/midimapper.h"
#include "midi/midioutput.h"
#include "model/enginelocks.h"
#include "remote/myoscconnection.h"
#include "script/scriptkeywords.h"

#include <QMutexLocker>

namespace {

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
// the input mapping.
void playMidiIn(const QString& inputName, int status, int data1, int data2)
{
    const MidiDeviceMapping input = findMidiInMappingByName(inputName.toStdString());
    forEachChannel(input.channel, [&](int channel) {
        const uint32_t message = uint32_t(status + channel) + 256u * uint32_t(data1) + 65536u * uint32_t(data2);
        midiInCallback(input.inputHandle, MIM_DATA, 0, message, uintptr_t(clockNowMs()));
    });
}

void sendMidiOut(const QString& outputName, int status, int data1, float value)
{
    const MidiDeviceMapping output = findMidiOutMappingByName(outputName.toStdString());
    forEachChannel(output.channel,
                   [&](int channel) { sendMidiShortMessage(output.outputHandle, status, channel, data1, value); });
}

} // namespace

bool WindowTarno2::runMidiCommand(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("playMidi"):
        playMidiIn(call.text(0), call.integer(1), call.integer(2), call.integer(3));
        return true;
    case scriptCode("playMidiNoteOn"):
        playMidiIn(call.text(0), 0x90, call.integer(1), call.integer(2));
        return true;
    case scriptCode("playMidiNoteOff"):
        playMidiIn(call.text(0), 0x80, call.integer(1), 0);
        return true;
    case scriptCode("sendMidiCC"):
        sendMidiOut(call.text(0), 0xB0, call.integer(1), float(call.integer(2)));
        return true;
    case scriptCode("sendMidiNoteOn"):
        sendMidiOut(call.text(0), 0x90, call.integer(1), float(call.integer(2)));
        return true;
    case scriptCode("sendMidiNoteOff"):
        sendMidiOut(call.text(0), 0x80, call.integer(1), 0.0f);
        return true;
    case scriptCode("sendMidiPC"):
        sendMidiOut(call.text(0), 0xC0, call.integer(1), 0.0f);
        return true;
    case scriptCode("sendMidiRawBytes"):
        if (!sendMidiRawBytes(call.text(0), call.text(1))) {
            const QString line =
                QStringLiteral("ERROR! sendMidiRawBytes command. Unknown MIDI Out device: ") + call.text(0);
            qDebug("%s", qUtf8Printable(line));
            logMessage(line);
        }
        return true;
    case scriptCode("setMidiInputs"):
        setMidiInputs(call.text(0), call.textsFrom(1).mid(0, 4));
        return true;
    case scriptCode("setMidiOutputs"):
        setMidiOutputs(call.text(0), call.textsFrom(1).mid(0, 4));
        return true;
    case scriptCode("addVirtualMidiDevice"):
        addVirtualMidiDeviceCommand(call.text(0));
        return true;
    case scriptCode("deleteVirtualMidiDevice"):
        if (!call.text(0).isEmpty())
            deleteVirtualMidiDevice(findMidiInMappingByName(call.text(0).toStdString()));
        return true;
    case scriptCode("addMidiMapper"):
        addMidiMapperCommand(call);
        return true;
    case scriptCode("deleteAllMidiMappers"):
        deleteMidiMappers(call.count() == 0 ? QByteArray() : call.bytes(0));
        return true;
    case scriptCode("createOscConnection"):
        createOscConnectionCommand(call);
        return true;
    case scriptCode("sendOscMessage"):
        sendOscMessage(call.text(0), call.text(1), call);
        return true;
    default:
        return false;
    }
}

// Argument 4 other than 0 keeps a failure out of the log.
void WindowTarno2::createOscConnectionCommand(CommandCall& call)
{
    bool nameExists = false;
    bool portInUse = false;
    const MyOscConnection* connection =
        addOscConnection(call.text(0), call.text(1), call.integer(2), quint16(call.integer(3)), nameExists, portInUse);
    updateOSCPreferences();
    if ((connection && !portInUse) || call.number(4) != 0.0f)
        return;
    const QString line = QStringLiteral("Failed to create OSC connections. Name or Local port already used: %1 %2")
                             .arg(call.text(0), call.text(2));
    qDebug("ERROR: %s", qUtf8Printable(line));
    logMessage(line, true);
}

// A virtual device is one input and one output under the name, made once.
void WindowTarno2::addVirtualMidiDeviceCommand(const QString& name)
{
    if (name.isEmpty() || isVirtualMidiDevice(findMidiInMappingByName(name.toStdString()).inputHandle))
        return;
    const uint64_t id = addVirtualMidiDevice(name.toStdString());
    if (id == 0)
        return;
    appendVirtualMidiMappings(name.toStdString(), id);
}

QByteArray WindowTarno2::addMidiMapper(uint64_t sourceDevice, int status, int sourceChannelMask, int data1Min,
                                       int data1Max, uint64_t targetDevice, int targetStatus, int targetChannelMask,
                                       int data1Base)
{
    QString fault;
    const QByteArray id = midiMapperRules().add(MidiMapper(sourceDevice, status, sourceChannelMask, data1Min, data1Max,
                                                           targetDevice, targetStatus, targetChannelMask, data1Base),
                                                fault);
    if (id.isEmpty())
        logMessage(QStringLiteral("addMidiMapper : ") + fault, true);
    return id;
}

void WindowTarno2::deleteMidiMappers(const QByteArray& id)
{
    if (id.isEmpty())
        midiMapperRules().removeAll();
    else
        midiMapperRules().remove(id);
}

// Two input names pass every event of the first input on as the second's; seven
// arguments rewrite one status and a data-1 range.
void WindowTarno2::addMidiMapperCommand(CommandCall& call)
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
        full ? addMidiMapper(source.inputHandle, call.integer(2), source.channel, call.integer(3), call.integer(4),
                             target.inputHandle, call.integer(6), target.channel, call.integer(7))
             : addMidiMapper(source.inputHandle, MidiMapper::anyStatus, source.channel, MidiMapper::anyData1,
                             MidiMapper::anyData1, target.inputHandle, MidiMapper::anyStatus, target.channel,
                             MidiMapper::anyData1);
    if (!id.isEmpty())
        call.storeText(0, QString::fromUtf8(id));
}
