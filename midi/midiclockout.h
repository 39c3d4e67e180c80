#pragma once

#include "platform/winmm/mmsystem.h"

#include <atomic>
#include <cstdint>

// One audio block as the MIDI clock sees it.
struct MidiClockBlock {
    double beatAtStart = 0.0;    // the song position when the block began
    double beatsPerSample = 0.0; // at the song's tempo
    int32_t frames = 0;
    double sampleRate = 0.0;
    uint64_t startNs = 0; // the block's start on the monotonic clock (0: not known)
    bool playing = false; // the song runs, past any count-in
};

// The MIDI clock and transport sender: Timing Clock (0xF8, 24 per beat), Start, Continue,
// Stop and Song Position Pointer to every open, non-virtual output whose record asks for
// them (MidiOutputDevice's four flags, set per song from "MyMidiConf.xml").
//
// While the song plays the ticks follow its beat position, read in every block: tick n
// stands for beat n / 24 of the song, and a block sends the ticks of the beats it plays,
// each stamped with the time of its frame, so that they leave one process period later as
// far apart as the song's beats: no timer paces them. A block that misses no tick sends
// only its own: after a stall the clock goes on from the song's position, without
// surplus ticks; ticks never leave closer than half their spacing, so that blocks stamped
// close together (a server catching up) make no burst. Start and Continue leave at the
// start of their block, Stop after the last tick sent, with the song position of that
// tick. The counters belong to whoever holds engineMutex: the audio thread in its block,
// the GUI thread for a locate or a stop.
class MidiClockOut {
public:
    static constexpr double ticksPerBeat = 24.0;

    // How a message goes to an output at a time of the monotonic clock.
    using Sender = MMRESULT (*)(HMIDIOUT output, uint32_t message, uint64_t timeNs);
    explicit MidiClockOut(Sender sender = midiOutShortMsgAt)
        : sender(sender)
    {
    }

    // From the main window's construction to its destruction the blocks send clock.
    void start();
    void stop();
    bool isRunning() const { return running; }

    // Whether some output record asks for clock: GUI thread, after the flags change.
    void updateClockOutputFlag();
    bool anyClockOutput() const { return anyClockOutputs; }

    // The engine block, under engineMutex.
    // Start to every clock output (a start from the song's beginning), or Start or
    // Continue as each output asks; the ticks count from 0 again.
    void sendStart(uint64_t timeNs);
    void sendStartOrContinue(uint64_t timeNs);
    // The ticks due within the block: while the song plays (from a Start or Continue to
    // a Stop), those of the beats the block plays; otherwise those of a free-running clock
    // at its tempo for the outputs that want clock even then.
    void runBlock(const MidiClockBlock& block);
    // After a jump while playing: the ticks go on from the new position, so that neither
    // a burst nor a gap follows.
    void resyncToPosition(double beat);

    // Under engineMutex (GUI or audio thread). The song position pointer of the bar
    // (1 = the start) to the outputs that want it.
    void locate(double bar, int32_t beatsPerBar);
    // Stop, then the song position pointer: of the last tick sent when the clock ran and
    // sent one, else of the bar; nothing when beatsPerBar is negative.
    void stopAndSendSongPosition(double bar, int32_t beatsPerBar);

private:
    // Which clock outputs a message is for.
    enum class Receivers { clock, clockWhenStopped, songPosition, startInsteadOfContinue, continueAfterStop };
    void sendToOutputs(Receivers receivers, uint32_t message, uint64_t timeNs);
    void startTicks();
    void runSongTicks(const MidiClockBlock& block, uint64_t startNs);
    void runStoppedTicks(const MidiClockBlock& block, uint64_t startNs);
    uint64_t afterLastSent() const;

    const Sender sender;
    std::atomic<bool> running{false};
    std::atomic<bool> anyClockOutputs{false};
    // Under engineMutex.
    bool transportRunning = false; // between a Start or Continue and a Stop
    int64_t nextTick = 0;          // the song's next tick to send (tick n at beat n / 24)
    bool tickSinceStart = false;   // some tick was sent since the Start or Continue
    uint64_t lastTickNs = 0;       // time stamp of the last tick sent while playing
    double stoppedBeats = 0.0;     // the free-running clock's position while the song is stopped
    int32_t stoppedTicks = 0;      // its ticks sent within its current beat
    uint64_t lastSentNs = 0;       // time stamp of the last message sent
    uint64_t lastBlockEndNs = 0;   // when the last block ended, by its own stamp
};

// The program's one clock sender.
extern MidiClockOut midiClockOut;

// The Song Position Pointer of a bar: sixteenth notes from the song's start, rounded, in
// the message's 14 bits (packed status, LSB, MSB).
uint32_t songPositionPointerMessage(double bar, int32_t beatsPerBar);
// The Song Position Pointer of a count of sixteenth notes from the song's start.
uint32_t songPositionPointerOfSixteenths(int64_t sixteenths);
