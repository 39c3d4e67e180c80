#pragma once

// Waiting for the MIDI input thread to deliver everything sent to the virtual MIDI devices
// (the sends its deliveries made meanwhile included).

#include "platform/winmm/mmsystem.h"

#include <QTest>

// Whether every event sent to a virtual device has been delivered, within a time no
// delivery comes near.
inline bool virtualMidiDeliveriesEnded()
{
    return QTest::qWaitFor(
        [] {
            const MidiDriverStats stats = midiDriverStats();
            return stats.virtualEventsDelivered == stats.virtualEventsSent;
        },
        10000);
}
