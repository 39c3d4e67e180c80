// Loop MIDI on the audio path: which of a source's events a loop sends in a block, where
// in the block, and to whom.
#include "engine/loopmidistage.h"

#include "app/callerpermission.h"
#include "app/midistatus.h"
#include "app/numberfunctions.h"
#include "engine/chainpasses.h"
#include "engine/chainsend.h"
#include "engine/engineblockstate.h"
#include "engine/fxchain.h"
#include "engine/loopaudiostage.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float beforeEnd = 1.0f / 8388608.0f; // 2^-23: "before the window's end"

// Where the loop reads its source in this range.
struct MidiWindow {
    float from = 0.0f;        // p
    float to = 0.0f;          // E
    double shift = 0.0;       // a play loop's time shift onto its own span
    double sourceBeats = 0.0; // T: the source's length in this loop's time
    int pass = 0;             // q
    int transpose = 0;
};

bool workOutWindow(const Loop& loop, const Loop& source, const LoopRange& range, MidiWindow& window)
{
    window.from = float(range.beat);
    window.to = float(std::min(range.beat + range.lengthBeats, loop.endBeatOnSampleGrid()));
    window.transpose = loop.midiNoteTranspose;
    const double speed = std::fabs(loop.playbackSpeed);
    if (loop.changeMidiPitchWithSpeed)
        window.transpose += ratioToSemitones(float(speed));
    if (!loop.isPlayLoop())
        return true;
    if (speed == 0.0 || source.lengthBeats <= 0.0)
        return false;
    window.sourceBeats = source.lengthBeats / speed;
    const double passes = (range.beat - loop.startBeat) / window.sourceBeats;
    if (passes < 0.0)
        return false;
    window.pass = int(passes);
    window.shift = loop.startBeat - source.startBeat + window.sourceBeats * window.pass;
    return true;
}

// The copy of an event as this loop plays it; returns the pass used for humanizing.
void transformCopy(const Loop& loop, const MidiWindow& window, MidiEvent& copy)
{
    const bool playLoop = loop.isPlayLoop();
    if ((playLoop && (loop.offsetBar != 0.0 || loop.playbackSpeed != 1.0)) || window.transpose != 0)
        loop.transformPlayEvent(&copy, window.transpose);
    loop.applyQuantizeStrength(&copy);
    int pass = window.pass;
    if (playLoop) {
        auto shift = float(window.shift);
        if (copy.quantizedBeat + shift < window.from - float(window.sourceBeats / 2.0)) {
            shift += float(window.sourceBeats);
            ++pass;
        }
        copy.beat += shift;
        copy.quantizedBeat += shift;
        const auto numerator = float(loop.song->numerator);
        copy.bar = copy.beat / numerator + 1.0f;
        copy.quantizedBar = copy.quantizedBeat / numerator + 1.0f;
    }
    if (copy.isNoteOn() || copy.isNoteOff())
        loop.humanizeEvent(&copy, pass);
}

// A resuming record loop does not start a note whose sound would reach past its end.
bool cutByResume(const Loop& loop, const MidiEvent& copy, float e)
{
    const Song& song = *loop.song;
    return loop.isRecordLoop() && (loop.nextCycleState & Loop::Resume) == Loop::Resume && !loop.seamlessFromPrevious
           && copy.isNoteOn() && std::fabs(copy.quantizedLengthBar) >= float(loop.loopEnd) - e
           && copy.bar >= float(loop.loopEnd - song.midiPreRecordBar);
}

bool fallsIntoWindow(const Loop& loop, const Loop& source, const MidiWindow& window, const MidiEvent& copy)
{
    const float e = copy.quantizedBeat;
    const float p = window.from;
    const float E = window.to;
    const bool countIn = loop.song->metronomeCountIn;
    if (copy.isNoteOff() && p <= e && e < E)
        return true;
    if (countIn)
        return false;
    const bool wraps = p <= e && e <= E && loop.gotoMarkerAtEnd(false) && E == float(loop.endBeatOnSampleGrid());
    bool inside = (loop.blockState & (Loop::preRoll | Loop::inside)) && p <= e && e < E - beforeEnd;
    if (inside && (loop.blockState & Loop::endInBlock)) {
        const double seam = source.startBeat + std::fmod(loop.lengthBeats, source.lengthBeats);
        if (seam > source.startBeat && e == float(seam))
            inside = false;
    }
    if ((wraps || inside) && !cutByResume(loop, copy, e))
        return true;
    const float next = e + float(source.lengthBeats);
    return loop.isPlayLoop() && loop.endBeat > p && p <= next && next < E - beforeEnd;
}

// The performer heard a note played within the last beat already; a record loop's own
// pass is being recorded right now.
bool isEcho(const Loop& loop, const MidiEvent& copy, uint32_t nowMs)
{
    const double beatMs = 1000.0 / (loop.song->tempo / 60.0);
    if (double(nowMs - uint32_t(copy.timeMs)) < beatMs)
        return true;
    return loop.isRecordLoop() && copy.cycleId == loop.m_cycleID;
}

void countNote(uint64_t& counters, int status, float velocity, int channel)
{
    if (status == MidiStatus::noteOn && velocity > 0.0f)
        incrementNibbleCounter(counters, channel);
    else if (status == MidiStatus::noteOff || status == MidiStatus::noteOn)
        decrementNibbleCounter(counters, channel);
}

bool isNoteStatus(int status)
{
    return status == MidiStatus::noteOn || status == MidiStatus::noteOff;
}

// Each active plug-in of the chain is offered the event; true when one took it.
bool deliverToActivePlugins(FxChain& chain, Loop& loop, int status, int channel, int note, float velocity, int offset)
{
    bool taken = false;
    for (PluginFx* plugin : chain.plugins) {
        if (plugin->isActive())
            FxChain::deliverMidiEvent(&chain, plugin, &loop, 0, status, channel, note, velocity, 0, taken, true,
                                      offset);
    }
    return taken;
}

// A chain the loop's MIDI is forwarded to plays it when it always monitors, when its
// track holds no loop or while its track's loops are in play.
bool takesForwardedMidi(const FxChain& target)
{
    return target.isActive()
           && (target.monitorModePlayRec == FxChain::monitorAlwaysOn || !trackHasLoops(target)
               || target.track->blockState != 0);
}

// A chain that sends to other chains forwards the loop MIDI its plug-ins left to the
// chains it sends to: notes transposed by the chain, their velocity at the chain's volume
// and the send's gain. The targets and the loop count the notes at the transposed note.
void forwardToSends(FxChain& chain, Loop& loop, int status, int channel, int note, float velocity, int offset)
{
    if (chain.monitorMuted)
        return;
    const bool noteLike = isNoteStatus(status) || status == MidiStatus::polyPressure;
    const int sent = noteLike ? std::clamp(note + chain.midiTranspose, 0, 127) : note;
    const float level = noteLike ? std::min(float(int(velocity * chain.Volume)), 127.0f) : velocity;
    for (const ChainSend& send : chain.sends) {
        FxChain* target = send.target;
        if (!target || !takesForwardedMidi(*target))
            continue;
        const float sentVelocity = noteLike ? level * send.gain : level;
        const bool byPlugins = deliverToActivePlugins(*target, loop, status, channel, sent, sentVelocity, offset);
        bool taken = byPlugins;
        if (!taken) // the target's MIDI outputs, which count its notes themselves
            FxChain::deliverMidiEvent(target, nullptr, &loop, 0, status, channel, sent, sentVelocity, 0, taken, true,
                                      offset);
        if (!taken || !isNoteStatus(status) || channel < 0)
            continue;
        if (byPlugins) {
            countNote(target->heldNotes[size_t(sent)], status, sentVelocity, channel);
            target->hasHeldNotes = true;
        }
        countNote(loop.heldNotes[size_t(sent)], status, sentVelocity, channel);
    }
    if (isNoteStatus(status))
        showNote(chain, note, status == MidiStatus::noteOn && velocity > 0.0f);
}

// To each active plug-in, else to the chain itself (its MIDI outputs, which count the
// chain's notes themselves); a chain that sends to other chains forwards what its
// plug-ins left. True when the chain took it at the event's own note, which the caller
// then counts for the loop.
bool deliverToChain(FxChain& chain, Loop& loop, int status, int channel, int note, float velocity, int offset)
{
    const bool taken = deliverToActivePlugins(chain, loop, status, channel, note, velocity, offset);
    if (taken && channel >= 0 && note >= 0 && note < midiNoteCount) {
        countNote(chain.heldNotes[size_t(note)], status, velocity, channel);
        chain.hasHeldNotes = true;
    }
    if (taken)
        return true;
    if (chain.chainType == FxChain::Kind::outputToOtherChain) {
        forwardToSends(chain, loop, status, channel, note, velocity, offset);
        return false;
    }
    bool delivered = false;
    FxChain::deliverMidiEvent(&chain, nullptr, &loop, 0, status, channel, note, velocity, 0, delivered, true, offset);
    return delivered;
}

int sampleOffsetOf(float e, const MidiWindow& window, const Song& song, int32_t frames)
{
    const auto d = float(song.beatsPerBlock);
    const auto offset = int32_t((e - (window.to - d)) * float(frames) / d);
    return std::clamp(offset, 0, frames - 1);
}

} // namespace

void playLoopMidiRt(FxChain& chain, Loop& loop, const LoopRange& range, const ChainBlock& chainBlock)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    const Loop* source = loop.isRecordLoop() ? &loop : loop.linkedRecordLoop();
    MidiWindow window;
    if (!source || source->midiEvents.empty() || !workOutWindow(loop, *source, range, window))
        return;
    for (const MidiEvent* event : source->midiEvents) {
        MidiEvent copy(*event);
        copy.partner = nullptr; // the copy must not unlink the source's pair when it goes
        transformCopy(loop, window, copy);
        if (!fallsIntoWindow(loop, *source, window, copy) || isEcho(loop, copy, chainBlock.block.nowMs))
            continue;
        const int offset = sampleOffsetOf(copy.quantizedBeat, window, *loop.song, chainBlock.block.frames);
        // What the event reaches (learned commands, devices, plug-ins) acts with the
        // permission of whoever played it.
        const CallerPermissionScope permission(!copy.restrictedSender);
        if (!deliverToChain(chain, loop, copy.status, copy.channel, copy.note, copy.velocity, offset))
            continue;
        if (copy.channel >= 0 && copy.note >= 0 && copy.note < midiNoteCount)
            countNote(loop.heldNotes[size_t(copy.note)], copy.status, copy.velocity, copy.channel);
    }
}

// The note-off of a note a loop forwarded: once to each chain it sends to, one count of
// the loop's per chain. It goes where the note-on went (the target's plug-ins, else the
// target itself), so that no note is left hanging on the target's outputs.
void releaseForwardedNoteRt(FxChain& chain, Loop& loop, int channel, int note)
{
    uint64_t& counters = loop.heldNotes[size_t(note)];
    for (const ChainSend& send : chain.sends) {
        if (!send.target || nibbleCounter(counters, channel) == 0)
            continue;
        send.target->deliverToPluginsOrOutputs(MidiStatus::noteOff, channel, note, 0.0f, nullptr, 0);
        decrementNibbleCounter(counters, channel);
    }
}

void releaseLeftLoopNotesRt(FxChain& chain, Loop& loop)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (loop.blockState != 0 || loop.previousBlockState == 0 || loop.seamlessFromPrevious || chain.monitorMuted)
        return;
    const bool forwards = chain.chainType == FxChain::Kind::outputToOtherChain && !chain.sends.empty();
    for (int note = 0; note < midiNoteCount; ++note) {
        uint64_t& counters = loop.heldNotes[size_t(note)];
        for (int channel = 0; counters != 0 && channel < midiChannelCount; ++channel) {
            if (nibbleCounter(counters, channel) == 0)
                continue;
            if (forwards) {
                releaseForwardedNoteRt(chain, loop, channel, note);
                continue;
            }
            deliverToChain(chain, loop, MidiStatus::noteOff, channel, note, 0.0f, 0);
            decrementNibbleCounter(counters, channel);
        }
    }
}
