// The MIDI input rewrite rules the commands add and remove.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "midi/mididispatch.h"
#include "midi/midimapper.h"

// Adds one rewrite rule to the set that midiMapperRules() returns, or removes one or all of them.
// An add hands back the id that a later delete takes; when the rule is refused, the id is empty
// and the fault text goes to the log.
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
    // Empty means all rules, so the empty id of a refused add must not be passed on here.
    if (id.isEmpty())
        midiMapperRules().removeAll();
    else
        midiMapperRules().remove(id);
}
