#include "midi/midiclockout.h"

#include "app/mididevicemapping.h"
#include "midi/mididevicelists.h"
#include "model/enginelocks.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

MidiClockOut midiClockOut;

namespace {

constexpr uint32_t timingClock = 0xF8;
constexpr uint32_t startMessage = 0xFA;
constexpr uint32_t continueMessage = 0xFB;
constexpr uint32_t stopMessage = 0xFC;

} // namespace

uint32_t songPositionPointerMessage(double bar, int32_t beatsPerBar)
{
    const auto sixteenths = uint32_t(int64_t((bar - 1.0) * beatsPerBar * 4.0 + 0.5));
    return 0xF2 | (sixteenths & 0x7F) << 8 | ((sixteenths >> 7) & 0x7F) << 16;
}

void MidiClockOut::start()
{
    updateClockOutputFlag();
    running = true;
}

void MidiClockOut::stop()
{
    running = false;
}

void MidiClockOut::updateClockOutputFlag()
{
    anyClockOutputs = std::any_of(midiOutputDevices.begin(), midiOutputDevices.end(),
                                  [](const auto& output) { return output->sendMidiClock; });
}

void MidiClockOut::sendToOutputs(Receivers receivers, uint32_t message, uint64_t timeNs)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    for (const auto& output : midiOutputDevices) {
        if (!output->sendMidiClock || output->handle == 0 || isVirtualMidiDevice(output->handle))
            continue;
        if ((receivers == Receivers::clockWhenStopped && !output->sendEvenIfSongIsStopped)
            || (receivers == Receivers::songPosition && !output->sendSongPositionPointer)
            || (receivers == Receivers::startInsteadOfContinue && !output->sendStartInsteadOfContinue)
            || (receivers == Receivers::continueAfterStop && output->sendStartInsteadOfContinue))
            continue;
        sender(output->handle, message, timeNs);
    }
    lastSentNs = std::max(lastSentNs, timeNs);
}

void MidiClockOut::sendStart(uint64_t timeNs)
{
    sendToOutputs(Receivers::clock, startMessage, timeNs);
    tickCount = 0;
    transportRunning = true;
}

void MidiClockOut::sendStartOrContinue(uint64_t timeNs)
{
    sendToOutputs(Receivers::startInsteadOfContinue, startMessage, timeNs);
    sendToOutputs(Receivers::continueAfterStop, continueMessage, timeNs);
    tickCount = 0;
    transportRunning = true;
}

// Tick k is due at beat clockBaseBeats + k / 24 and leaves at the time of the frame that
// reaches it. A clock far behind the play head (a start away from where it was put)
// takes up the next tick there instead of sending every tick it missed.
void MidiClockOut::runBlock(const MidiClockBlock& block)
{
    if (!running || block.beatsPerSample <= 0.0 || block.frames <= 0 || block.sampleRate <= 0.0)
        return;
    const uint64_t startNs = block.startNs != 0 ? block.startNs : uint64_t(queryPerformanceCounter());
    const double endBeat = block.beatAtStart + block.frames * block.beatsPerSample;
    const auto timeOf = [&](double due, double from) {
        const double frames = std::max(0.0, (due - from) / block.beatsPerSample);
        return startNs + uint64_t(frames / block.sampleRate * 1e9);
    };
    lastBlockEndNs = startNs + uint64_t(block.frames / block.sampleRate * 1e9);
    if (block.playing && transportRunning) {
        if (clockBaseBeats + (tickCount + 1) / ticksPerBeat < block.beatAtStart)
            tickCount = int32_t(std::ceil((block.beatAtStart - clockBaseBeats) * ticksPerBeat));
        for (double due; (due = clockBaseBeats + tickCount / ticksPerBeat) < endBeat; ++tickCount)
            sendToOutputs(Receivers::clock, timingClock, timeOf(due, block.beatAtStart));
        return;
    }
    const bool wanted = std::any_of(midiOutputDevices.begin(), midiOutputDevices.end(), [](const auto& output) {
        return output->sendMidiClock && output->sendEvenIfSongIsStopped;
    });
    if (!wanted)
        return;
    const double stoppedEnd = stoppedBeats + block.frames * block.beatsPerSample;
    for (double due; (due = stoppedTicks / ticksPerBeat) < stoppedEnd; ++stoppedTicks)
        sendToOutputs(Receivers::clockWhenStopped, timingClock, timeOf(due, stoppedBeats));
    stoppedBeats = stoppedEnd;
    // Whole beats behind it are forgotten, so that the numbers stay small.
    const double wholeBeats = std::floor(stoppedTicks / ticksPerBeat);
    stoppedTicks -= int32_t(wholeBeats * ticksPerBeat);
    stoppedBeats -= wholeBeats;
}

void MidiClockOut::resyncToPosition(double beat)
{
    tickCount = int32_t((beat - clockBaseBeats) * ticksPerBeat + 1.0);
}

// Between blocks: the blocks' clock may run behind the monotonic clock's now (the audio
// driver stamps a block with the server's estimate of its start), so what is sent between
// two blocks is stamped at the end of the last one, after what that one sent. A stamp
// long past goes out at once.
uint64_t MidiClockOut::afterLastSent() const
{
    return std::max(lastBlockEndNs, lastSentNs);
}

void MidiClockOut::sendSongPosition(double bar, int32_t beatsPerBar, uint64_t timeNs)
{
    sendToOutputs(Receivers::songPosition, songPositionPointerMessage(bar, beatsPerBar), timeNs);
    clockBaseBeats = (bar - 1.0) * beatsPerBar;
}

void MidiClockOut::locate(double bar, int32_t beatsPerBar)
{
    sendSongPosition(bar, beatsPerBar, afterLastSent());
}

void MidiClockOut::stopAndSendSongPosition(double bar, int32_t beatsPerBar)
{
    if (beatsPerBar < 0)
        return;
    const uint64_t timeNs = afterLastSent();
    sendToOutputs(Receivers::clock, stopMessage, timeNs);
    transportRunning = false;
    sendSongPosition(bar, beatsPerBar, timeNs);
}
