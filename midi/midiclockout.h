#pragma once

// The MIDI clock sender: on its 1 ms timer it sends MIDI clock, start, continue and stop
// to the outputs that want them. So far it only knows whether it runs; the sending
// arrives with the MIDI output work. GUI thread.
class MidiClockOut {
public:
    void start();
    void stop();
    bool isRunning() const { return running; }

private:
    bool running = false;
};

// The program's one clock sender.
extern MidiClockOut midiClockOut;
