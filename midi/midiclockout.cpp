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
constexpr int64_t ticksPerSixteenth = 6;

// The number of the first tick at or after the beat; the beat a block's sum of samples
// reaches may lie a rounding error off a tick's own.
int64_t firstTickFrom(double beat)
{
    return int64_t(std::ceil(beat * MidiClockOut::ticksPerBeat - 1e-6));
}

} // namespace

uint32_t songPositionPointerOfSixteenths(int64_t sixteenths)
{
    const auto value = uint32_t(std::max<int64_t>(0, sixteenths));
    return 0xF2 | (value & 0x7F) << 8 | ((value >> 7) & 0x7F) << 16;
}

uint32_t songPositionPointerMessage(double bar, int32_t beatsPerBar)
{
    return songPositionPointerOfSixteenths(int64_t((bar - 1.0) * beatsPerBar * 4.0 + 0.5));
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

// The first block that plays sets where the ticks begin.
void MidiClockOut::startTicks()
{
    transportRunning = true;
    tickSinceStart = false;
}

void MidiClockOut::sendStart(uint64_t timeNs)
{
    sendToOutputs(Receivers::clock, startMessage, timeNs);
    startTicks();
}

void MidiClockOut::sendStartOrContinue(uint64_t timeNs)
{
    sendToOutputs(Receivers::startInsteadOfContinue, startMessage, timeNs);
    sendToOutputs(Receivers::continueAfterStop, continueMessage, timeNs);
    startTicks();
}

void MidiClockOut::runBlock(const MidiClockBlock& block)
{
    if (!running || block.beatsPerSample <= 0.0 || block.frames <= 0 || block.sampleRate <= 0.0)
        return;
    const uint64_t startNs = block.startNs != 0 ? block.startNs : uint64_t(queryPerformanceCounter());
    lastBlockEndNs = startNs + uint64_t(block.frames / block.sampleRate * 1e9);
    if (block.playing && transportRunning)
        runSongTicks(block, startNs);
    else
        runStoppedTicks(block, startNs);
}

// The ticks due by the block's end are those of the beats the song reached, less those
// sent: the ticks of the beats the block plays. The first block after a start, and a clock
// behind the song by more than a tick (a position the song took without a block of the
// clock), take up the song's next tick instead of sending those before it.
void MidiClockOut::runSongTicks(const MidiClockBlock& block, uint64_t startNs)
{
    const double endBeat = block.beatAtStart + block.frames * block.beatsPerSample;
    const int64_t firstOfBlock = firstTickFrom(block.beatAtStart);
    if (!tickSinceStart || nextTick < firstOfBlock - 1)
        nextTick = firstOfBlock;
    const double tickSpacingNs = 1e9 / (ticksPerBeat * block.beatsPerSample * block.sampleRate);
    for (; double(nextTick) / ticksPerBeat < endBeat; ++nextTick) {
        const double frames =
            std::max(0.0, (double(nextTick) / ticksPerBeat - block.beatAtStart) / block.beatsPerSample);
        uint64_t timeNs = startNs + uint64_t(frames / block.sampleRate * 1e9);
        if (tickSinceStart)
            timeNs = std::max(timeNs, lastTickNs + uint64_t(tickSpacingNs / 2.0));
        sendToOutputs(Receivers::clock, timingClock, timeNs);
        lastTickNs = timeNs;
        tickSinceStart = true;
    }
}

void MidiClockOut::runStoppedTicks(const MidiClockBlock& block, uint64_t startNs)
{
    const bool wanted = std::any_of(midiOutputDevices.begin(), midiOutputDevices.end(), [](const auto& output) {
        return output->sendMidiClock && output->sendEvenIfSongIsStopped;
    });
    if (!wanted)
        return;
    const double stoppedEnd = stoppedBeats + block.frames * block.beatsPerSample;
    for (double due; (due = stoppedTicks / ticksPerBeat) < stoppedEnd; ++stoppedTicks) {
        const double frames = std::max(0.0, (due - stoppedBeats) / block.beatsPerSample);
        sendToOutputs(Receivers::clockWhenStopped, timingClock, startNs + uint64_t(frames / block.sampleRate * 1e9));
    }
    stoppedBeats = stoppedEnd;
    // Whole beats behind it are forgotten, so that the numbers stay small.
    const double wholeBeats = std::floor(stoppedTicks / ticksPerBeat);
    stoppedTicks -= int32_t(wholeBeats * ticksPerBeat);
    stoppedBeats -= wholeBeats;
}

void MidiClockOut::resyncToPosition(double beat)
{
    nextTick = firstTickFrom(beat);
}

// Between blocks: the blocks' clock may run behind the monotonic clock's now (the audio
// driver stamps a block with the server's estimate of its start), so what is sent between
// two blocks is stamped at the end of the last one, after what that one sent. A stamp
// long past goes out at once.
uint64_t MidiClockOut::afterLastSent() const
{
    return std::max(lastBlockEndNs, lastSentNs);
}

void MidiClockOut::locate(double bar, int32_t beatsPerBar)
{
    sendToOutputs(Receivers::songPosition, songPositionPointerMessage(bar, beatsPerBar), afterLastSent());
}

// A device counts the ticks it hears: what it was sent is where it stands, whatever the
// song's position when the stop was asked for; the pointer names the sixteenth of the
// last tick.
void MidiClockOut::stopAndSendSongPosition(double bar, int32_t beatsPerBar)
{
    if (beatsPerBar < 0)
        return;
    const uint64_t timeNs = afterLastSent();
    const bool ticked = transportRunning && tickSinceStart;
    sendToOutputs(Receivers::clock, stopMessage, timeNs);
    transportRunning = false;
    const uint32_t position = ticked ? songPositionPointerOfSixteenths((nextTick - 1) / ticksPerSixteenth)
                                     : songPositionPointerMessage(bar, beatsPerBar);
    sendToOutputs(Receivers::songPosition, position, timeNs);
}
