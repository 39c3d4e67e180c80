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
#include "midi/midiinput.h"
#include "midi/midioutput.h"
#include "model/enginelocks.h"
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
    case scriptCode("deleteAllMidiMappers"):
        // Waits for the MIDI input rewrite rules (issue 44); no rule exists yet.
        return true;
    case scriptCode("createOscConnection"):
    case scriptCode("sendOscMessage"):
        // Waits for the OSC connections (issue 51); no connection exists yet.
        return true;
    default:
        return false;
    }
}

// A virtual device is one input and one output under the name, made once.
void WindowTarno2::addVirtualMidiDeviceCommand(const QString& name)
{
    if (name.isEmpty() || isVirtualMidiDevice(findMidiInMappingByName(name.toStdString()).inputHandle))
        return;
    const uint64_t id = addVirtualMidiDevice(name.toStdString());
    if (id == 0)
        return;
    MidiDeviceMapping input;
    input.deviceName = virtualMidiDeviceName;
    input.deviceMappedName = name.toStdString();
    input.channel = 0xFFFF;
    input.changeToChannel = 0xFFFF;
    input.inputHandle = id;
    MidiDeviceMapping output;
    output.deviceName = virtualMidiDeviceName;
    output.deviceMappedName = name.toStdString();
    output.channel = 1;
    output.outputHandle = id;
    {
        const QMutexLocker locker(&engineMutex);
        midiInMappings.push_back(input);
        midiOutMappings.push_back(output);
    }
    sortMidiDeviceLists();
}
