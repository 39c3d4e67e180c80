// The MIDI content of loops: appending and pairing events, note lengths across the wrap,
// quantizing, humanizing, the play-loop transformation and the notes a loop has to end.
#include "model/enginemode.h"
#include "model/loop.h"

#include "app/messagelog.h"
#include "app/midistatus.h"
#include "app/numberfunctions.h"
#include "app/timebase.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/heldbackrecording.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "model/track.h"
#include "model/vectorroom.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace {

constexpr int noteStacks = 129;
constexpr float endMargin = 0.01f;  // notes end this far before the loop end
constexpr float trimWindow = 0.02f; // a note ending this close past that point is trimmed

void link(MidiEvent* on, MidiEvent* off)
{
    on->partner = off;
    off->partner = on;
}

bool isNote(const MidiEvent* event)
{
    return event->isNoteOn() || event->isNoteOff();
}

// Walks the events in the given order and links each unpaired note-off with the latest
// pending note-on of its note; false when a note-off found none.
template <typename Iterator>
bool pairNotes(Iterator first, Iterator last)
{
    std::vector<std::vector<MidiEvent*>> pending(noteStacks);
    bool complete = true;
    for (; first != last; ++first) {
        MidiEvent* event = *first;
        if (event->partner || !isNote(event) || event->note < 0 || event->note >= noteStacks)
            continue;
        std::vector<MidiEvent*>& stack = pending[size_t(event->note)];
        if (event->isNoteOn()) {
            stack.push_back(event);
        } else if (!stack.empty()) {
            link(stack.back(), event);
            stack.pop_back();
        } else {
            complete = false;
        }
    }
    return complete;
}

// Links every note-off of the list with its note-on, across the wrap when needed; false
// when a second, backward pass was needed.
bool pairEventList(std::vector<MidiEvent*>& events)
{
    for (MidiEvent* event : events) {
        if (isNote(event))
            event->partner = nullptr;
    }
    if (pairNotes(events.begin(), events.end()))
        return true;
    // Notes recorded off-then-on across the wrap: pair each note-off with a later note-on.
    pairNotes(events.rbegin(), events.rend());
    logMessage(QStringLiteral("Not all notes were matched!"));
    return false;
}

// A pass over many events holds engineMutex this many at a time: far below what the block
// may wait for. Each event is an allocation of its own, so the pass reads memory scattered
// over the heap; on a busy machine 4 096 of them took over a millisecond.
constexpr size_t eventsPerHold = 1024;
// Recording may write the events between two holds; the copy starts again so often.
constexpr int stillCopyTries = 4;

// copies holds count fresh events, made or freed here with no lock held.
void resizeCopies(std::vector<MidiEvent*>& copies, size_t count)
{
    while (copies.size() > count) {
        copies.back()->partner = nullptr; // an event of the loop, not to be touched here
        delete copies.back();
        copies.pop_back();
    }
    copies.reserve(count + Loop::midiRoom);
    while (copies.size() < count)
        copies.push_back(new MidiEvent);
}

// One pass over the loop's events, eventsPerHold a hold with the block's turn between;
// false when a write came since the one counted writesSeen.
bool copyEventsInHolds(const Loop& loop, uint32_t writesSeen, std::vector<const MidiEvent*>& originals,
                       std::vector<MidiEvent*>& copies)
{
    for (size_t done = 0; done < copies.size(); done += eventsPerHold) {
        if (done > 0)
            letLockPollersIn();
        const QMutexLocker lock(&engineMutex);
        if (loop.contentWrites.load() != writesSeen)
            return false;
        const size_t end = std::min(copies.size(), done + eventsPerHold);
        for (size_t i = done; i < end; ++i) {
            originals[i] = loop.midiEvents[i];
            copies[i]->copyFieldsOf(*loop.midiEvents[i]);
        }
    }
    return true;
}

} // namespace

template <typename Pred>
void Loop::dropMidiEventsIf(Pred pred)
{
    MidiEventPool& pool = song->midiEventPool;
    const size_t dropped = std::erase_if(midiEvents, [&](MidiEvent* event) {
        if (!pred(event))
            return false;
        pool.giveBack(event);
        return true;
    });
    if (dropped > 0)
        noteContentChange();
}

float Loop::quantizeStep() const
{
    return track ? track->quantizeValue() : 0.0f;
}

bool Loop::isQuantizedKind(const MidiEvent* event) const
{
    return (event->isNoteOn() && track->quantizeNoteOn) || (event->isNoteOff() && track->quantizeNoteOff)
           || (event->status == MidiStatus::polyPressure && track->quantizeNoteOn);
}

void Loop::appendMidiEvent(MidiEvent* event)
{
    event->cycleId = m_cycleID;
    midiEvents.push_back(event);
    noteContentChange();
}

bool Loop::keepMidiEvent(MidiEvent* event)
{
    if (midiEvents.size() == midiEvents.capacity()) {
        song->midiEventPool.giveBack(event);
        song->midiEventPool.shortages.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    appendMidiEvent(event);
    return true;
}

void Loop::keepMidiRoom()
{
    keepRoomUnderEngineLock(midiEvents, midiRoom);
}

void Loop::pairNoteOff(MidiEvent* noteOff)
{
    for (auto it = midiEvents.rbegin(); it != midiEvents.rend(); ++it) {
        MidiEvent* event = *it;
        if (event != noteOff && event->isNoteOn() && event->note == noteOff->note && !event->partner) {
            link(event, noteOff);
            return;
        }
    }
}

void Loop::computeNoteLength(MidiEvent* on, MidiEvent* off, bool wraps)
{
    const double timeBars = double(off->timeMs - on->timeMs) * song->tempo / (song->numerator * 60000.0);
    const double captureBars = double(off->captureBar) - double(on->captureBar);
    double length = captureBars > 0.01 && captureBars < timeBars ? captureBars : timeBars;
    if (wraps)
        length += lengthBars;
    if (!(length > 0.0))
        length = 0.01;
    on->noteLengthBar = on->quantizedLengthBar = float(length);
    off->noteLengthBar = off->quantizedLengthBar = float(-length);
    if (quantizeStep() > 1e-6f) {
        if (track->quantizeNoteOn)
            on->quantizedLengthBar = off->quantizedBar - on->quantizedBar;
        if (track->quantizeNoteOff)
            off->quantizedLengthBar = -on->quantizedLengthBar;
    }
    noteContentChange();
}

void Loop::completeNoteOff(MidiEvent* off)
{
    if (!off->isNoteOff() || !track)
        return;
    if (!off->partner)
        pairNoteOff(off);
    MidiEvent* on = off->partner;
    if (!on)
        return;
    computeNoteLength(on, off, false);
    if (on->bar != on->captureBar)
        placeNoteOffAfterMovedNoteOn(on, off);
    if (on->noteLengthBar < 0.0f && gotoMarkerAtEnd(false) && lengthBars > 0.0) {
        const double length = on->noteLengthBar;
        on->noteLengthBar = float(std::trunc(1.0 - length / lengthBars) * lengthBars + length);
    }
    off->noteLengthBar = -on->noteLengthBar;
    completeQuantizedLengths(on, off);
    off->quantizedBeat = (off->quantizedBar - 1.0f) * float(song->numerator);
    noteContentChange();
}

// A note-on that was moved (pre-recorded MIDI) takes its note-off along, within the loop.
void Loop::placeNoteOffAfterMovedNoteOn(MidiEvent* on, MidiEvent* off)
{
    const float step = quantizeStep();
    off->bar = on->bar + on->noteLengthBar;
    if (!track->quantizeNoteOff || step < 1e-6f)
        off->quantizedBar = off->bar;
    else if (on->quantizedBar > off->quantizedBar)
        off->quantizedBar = on->quantizedBar + step; // as quantizeEvent places such a note-off
    if (on->quantizedBar - song->barsPerBlock >= off->quantizedBar)
        off->bar += float(song->barsPerBlock);
    if (off->bar > loopEnd) {
        if (gotoMarkerAtEnd(false) && lengthBars > 0.0) {
            ++off->cycleId;
            off->bar -= float(std::trunc((off->bar - loopEnd) / lengthBars + 1.0) * lengthBars);
        } else {
            off->bar = float(loopEnd);
        }
    }
    off->beat = (off->bar - 1.0f) * float(song->numerator);
}

void Loop::completeQuantizedLengths(MidiEvent* on, MidiEvent* off)
{
    const float step = quantizeStep();
    if (step < 1e-5f || (!track->quantizeNoteOn && !track->quantizeNoteOff)) {
        on->quantizedLengthBar = on->noteLengthBar;
        off->quantizedLengthBar = off->noteLengthBar;
        return;
    }
    on->quantizedLengthBar = off->quantizedBar - on->quantizedBar;
    if (on->quantizedLengthBar > 0.0f)
        return;
    if (track->quantizeNoteOff) {
        off->quantizedBar += step;
        on->quantizedLengthBar += step;
    } else {
        off->quantizedBar = on->quantizedBar + on->noteLengthBar;
        on->quantizedLengthBar = on->noteLengthBar;
    }
}

bool Loop::rebuildNotePairs()
{
    const bool complete = pairEventList(midiEvents);
    noteContentChange();
    return complete;
}

std::vector<MidiEvent*> Loop::copyEventsOf(std::initializer_list<const Loop*> sources)
{
    size_t count = midiRoom;
    for (const Loop* source : sources)
        count += source->midiEvents.size();
    std::vector<MidiEvent*> copies;
    copies.reserve(count);
    for (const Loop* source : sources) {
        for (const MidiEvent* event : source->midiEvents)
            copies.push_back(new MidiEvent(*event));
    }
    return pairJoinedCopies(std::move(copies));
}

std::vector<MidiEvent*> Loop::pairJoinedCopies(std::vector<MidiEvent*> first, std::vector<MidiEvent*> second)
{
    first.reserve(first.size() + second.size() + midiRoom);
    first.insert(first.end(), second.begin(), second.end());
    for (MidiEvent* copy : first)
        copy->partner = nullptr; // paired among themselves below
    pairEventList(first);
    return first;
}

std::vector<MidiEvent*> Loop::copyEventsAside(ContentWatch& watch) const
{
    // A caller that holds the lock reads the events as they stand.
    if (!watch.midiWritable || engineMutex.isHeldByCurrentThread())
        return copyLinkedEvents(midiEvents, midiRoom);
    std::vector<const MidiEvent*> originals;
    std::vector<MidiEvent*> copies;
    bool still = false;
    for (int attempt = 0; attempt < stillCopyTries && !still; ++attempt) {
        size_t count = 0;
        {
            const QMutexLocker lock(&engineMutex);
            watch.contentWrites = contentWrites.load();
            count = midiEvents.size();
        }
        resizeCopies(copies, count);
        originals.resize(count);
        still = copyEventsInHolds(*this, watch.contentWrites, originals, copies);
    }
    watch.midiStale = !still;
    linkCopiedPartners(originals, copies);
    return copies;
}

void Loop::adoptEvents(std::vector<MidiEvent*>& events)
{
    midiEvents.swap(events);
    for (MidiEvent* event : midiEvents)
        event->cycleId = m_cycleID;
    noteContentChange();
}

void Loop::pairMidiNotes()
{
    rebuildNotePairs();
    for (MidiEvent* event : midiEvents) {
        if (!event->isNoteOn())
            continue;
        if (event->partner) {
            computeNoteLength(event, event->partner, event->bar > event->partner->bar);
            continue;
        }
        logMessage(QString::asprintf("Error, no matching event for : (*event)->bar = %f (*event)->note = "
                                     "%d (*event)->status = %d (*event)->noteLengthBar = %f",
                                     double(event->bar), event->note, event->status, double(event->noteLengthBar)));
    }
}

void Loop::quantizeEvent(MidiEvent* event, bool lock)
{
    if (!track)
        return;
    LockIf guard(engineMutex, lock);
    const float step = quantizeStep();
    const float numerator = float(song->numerator);
    if (isQuantizedKind(event) && step >= 1e-6f) {
        event->quantizedBar = std::trunc((event->bar + step / 2.0f) / step) * step;
        event->quantizedBeat = numerator * (event->quantizedBar - 1.0f);
    } else {
        event->quantizedBar = event->bar;
        event->quantizedBeat = event->beat;
    }
    noteContentChange();
    MidiEvent* partner = event->partner;
    if (!partner || !(event->isNoteOff() || event->status == MidiStatus::polyPressure))
        return;
    if (event->isNoteOff() && !(partner->noteLengthBar > 0.0f))
        completeNoteOff(event);
    const bool wraps = gotoMarkerAtEnd(false);
    if (event->isNoteOff() && track->quantizeNoteOff) {
        if (event->quantizedBar < partner->quantizedBar && !wraps)
            event->quantizedBar = partner->quantizedBar + step;
    } else if (partner->quantizedBar > event->bar) {
        event->quantizedBar = wraps ? event->bar : partner->quantizedBar + partner->noteLengthBar;
    } else {
        event->quantizedBar = event->bar;
    }
    if (event->isNoteOff() && event->quantizedBar - partner->quantizedBar > 2.0 * song->barsPerBlock)
        event->quantizedBar -= float(song->barsPerBlock);
    event->quantizedBeat = (event->quantizedBar - 1.0f) * numerator;
    noteContentChange();
}

// Notes recorded while the copies were quantized leave them behind: they are made and
// quantized again, with the recording held back after the first time, rather than the
// events quantized under the lock.
void Loop::requantizeAside()
{
    if (!isRecordLoop())
        return;
    HeldBackRecording recording{this};
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1)
            recording.start();
        RequantizedMidi aside = requantizeMidiAside(0.0, loopEnd);
        const QMutexLocker lock(&engineMutex);
        if (attempt < midiEditTries && aside.twin && midiChangedSince(aside.watch))
            continue;
        applyRequantizedMidi(aside);
        recording.release();
        return;
    }
}

namespace {

void moveEvents(const std::vector<MidiEvent*>& events, double bars, int numerator)
{
    if (bars == 0.0)
        return;
    for (MidiEvent* event : events) {
        event->bar += float(bars);
        event->captureBar += float(bars);
        event->beat += float(numerator * bars);
    }
}

} // namespace

Loop::RequantizedMidi Loop::requantizeMidiAside(double shiftBars, double end) const
{
    RequantizedMidi aside;
    aside.shiftBars = shiftBars;
    if (!isRecordLoop())
        return aside;
    std::unique_ptr<Loop> twin = scratchTwin();
    twin->loopEnd = end;
    {
        // A goto marker at the end decides how notes wrap; the block changes the markers,
        // so the twin quantizes with what one hold saw.
        const QMutexLocker lock(&engineMutex);
        aside.watch = watchContent(false);
        twin->gotoAtEndSeen = twin->gotoMarkerAtEnd(false);
    }
    // The copies keep the order and the pairs of the live events, whose place they take.
    aside.twin = std::move(twin);
    std::vector<MidiEvent*>& copies = aside.twin->midiEvents;
    copies = copyEventsAside(aside.watch);
    moveEvents(copies, shiftBars, song->numerator);
    aside.twin->quantizeAllEvents(false);
    aside.twin->track = nullptr; // the twin's end must not touch the track
    return aside;
}

void Loop::applyRequantizedMidi(RequantizedMidi& aside)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (!aside.twin || midiChangedSince(aside.watch)) {
        moveEvents(midiEvents, aside.shiftBars, song->numerator);
        quantizeAllEvents(false);
        return;
    }
    // The quantized copies take the events' place, in their order and with their pairs;
    // the twin takes the old ones away after the hold.
    midiEvents.swap(aside.twin->midiEvents);
    noteContentChange();
}

void Loop::quantizeAllEvents(bool lock)
{
    if (!isRecordLoop())
        return;
    LockIf guard(engineMutex, lock);
    for (MidiEvent* event : midiEvents) {
        if (event->isNoteOn())
            event->noteLengthBar = -1.0f;
    }
    for (MidiEvent* event : midiEvents)
        quantizeEvent(event, false);
}

void Loop::reseedHumanize()
{
    // Each value stands for itself, so slices of the list may get theirs in separate holds;
    // each hold looks at the list again, as the block may have added notes meanwhile.
    for (size_t first = 0;; first += eventsPerHold) {
        if (first > 0)
            letLockPollersIn();
        const QMutexLocker lock(&engineMutex);
        const size_t end = std::min(midiEvents.size(), first + eventsPerHold);
        for (size_t i = first; i < end; ++i)
            midiEvents[i]->reseedHumanize();
        noteContentChange();
        if (end == midiEvents.size())
            return;
    }
}

void Loop::applyQuantizeStrength(MidiEvent* event) const
{
    if (!track || quantizeStep() < 1e-6f)
        return;
    const float keep = (100.0f - track->quantizeStrength) / 100.0f;
    const float shift = (event->bar - event->quantizedBar) * keep;
    const MidiEvent* partner = event->partner;
    const float partnerShift = partner ? (partner->bar - partner->quantizedBar) * keep : 0.0f;
    float lengthChange = 0.0f;
    if (event->isNoteOn()) {
        if (track->quantizeNoteOn) {
            event->quantizedBar += shift;
            lengthChange = shift;
        }
        if (track->quantizeNoteOff)
            lengthChange -= partnerShift;
    } else if (event->isNoteOff()) {
        if (track->quantizeNoteOff) {
            event->quantizedBar += shift;
            lengthChange += shift;
        }
        if (track->quantizeNoteOn)
            lengthChange -= partnerShift;
    }
    event->quantizedBar += track->humanizeBias;
    if (event->quantizedLengthBar != -1.0f)
        event->quantizedLengthBar -= lengthChange;
    event->quantizedBeat = (event->quantizedBar - 1.0f) * float(song->numerator);
}

void Loop::humanizeEvent(MidiEvent* event, int index) const
{
    if (!track || !isNote(event))
        return;
    if (track->humanizeRange != 0.0f) {
        const int slot =
            ((index + randomSeed) % MidiEvent::humanizeCount + MidiEvent::humanizeCount) % MidiEvent::humanizeCount;
        float shift = track->humanizeRange * event->humanize[size_t(slot)];
        if (event->partner) {
            // Keep the note's span [begin, end] inside the loop when it was inside before.
            const float length = std::fabs(event->quantizedLengthBar);
            const double begin = event->isNoteOn() ? event->quantizedBar : event->quantizedBar - length;
            const double end = begin + length;
            if (begin > 0.0) {
                if (loopStart <= begin && loopStart > begin + shift)
                    shift = float(loopStart - begin);
                if (loopEnd >= end && loopEnd < end + shift)
                    shift = float(loopEnd - end);
            }
        }
        event->quantizedBar += shift;
        event->quantizedBeat = (event->quantizedBar - 1.0f) * float(song->numerator);
    }
    if (event->isNoteOn() && track->humanizeVelocity != 0.0f) {
        const int random = engineRandom15(8191);
        event->velocity *= 1.0f - track->humanizeVelocity / 100.0f * (float(random) / 32767.0f);
    }
}

void Loop::transformPlayEvent(MidiEvent* event, int transpose) const
{
    if (!isPlayLoop() || !recordLink || playbackSpeed == 0.0)
        return;
    const double speed = playbackSpeed;
    const double recordStart = recordLink->loopStart;
    event->noteLengthBar = float(event->noteLengthBar / speed);
    if (event->quantizedLengthBar != -1.0f)
        event->quantizedLengthBar = float(event->quantizedLengthBar / speed);
    if (transpose != 0 && (isNote(event) || event->status == MidiStatus::polyPressure)) {
        event->note = std::clamp(event->note + transpose, 0, 127);
        if (track)
            track->widenNoteRange(event->note);
    }
    const auto map = [&](float bar) { return float((bar - recordStart - offsetBar) / speed + recordStart); };
    event->bar = map(event->bar);
    event->captureBar = map(event->captureBar);
    event->quantizedBar = map(event->quantizedBar);
    if (speed < 0.0 && isNote(event)) {
        event->status = event->isNoteOn() ? MidiStatus::noteOff : MidiStatus::noteOn;
        if (event->partner)
            event->velocity = event->partner->velocity;
    }
    event->beat = (event->bar - 1.0f) * float(song->numerator);
    event->quantizedBeat = (event->quantizedBar - 1.0f) * float(song->numerator);
}

void Loop::closeNotesAtEnd()
{
    if (!isRecordLoop() || LockedState == fullyLocked)
        return;
    double endBar;
    if (stopOrPauseRequested()) {
        endBar = song->currentBar();
    } else {
        if (gotoMarkerAtEnd(false))
            return; // the loop wraps: its notes go on
        endBar = endBeat / song->numerator + 1.0;
    }
    const float limit = float(loopEnd) - endMargin;
    const size_t count = midiEvents.size(); // note-offs appended below are not revisited
    bool trimmed = false;
    for (size_t i = 0; i < count; ++i) {
        MidiEvent* event = midiEvents[i];
        if (event->isNoteOff() && event->bar > loopEnd) {
            const float shift = event->bar - limit;
            const float quantizedShift = event->quantizedBar - limit;
            event->bar = event->quantizedBar = limit;
            event->noteLengthBar += shift;
            if (event->quantizedLengthBar != -1.0f)
                event->quantizedLengthBar += quantizedShift;
            trimmed = true;
        } else if (event->isNoteOn() && event->noteLengthBar != -1.0f) {
            const float end = event->bar + event->noteLengthBar;
            if (end > limit && end < limit + trimWindow) {
                event->noteLengthBar = limit - event->bar;
                if (event->quantizedLengthBar != -1.0f)
                    event->quantizedLengthBar = limit - event->quantizedBar;
                trimmed = true;
            }
        } else if (event->isNoteOn()) {
            if (movesToNextLoop(event))
                sendMidiToChain(MidiStatus::noteOff, event->channel, event->note, 0.0f);
            else
                closeSoundingNote(event, endBar);
        }
    }
    // Closing gave the other open notes a length, so only the moved ones still match.
    dropMidiEventsIf([this](const MidiEvent* event) {
        return event->isNoteOn() && event->noteLengthBar == -1.0f && movesToNextLoop(event);
    });
    if (trimmed)
        noteContentChange();
}

// A note-on played just before the next loop sounds there instead.
bool Loop::movesToNextLoop(const MidiEvent* noteOn) const
{
    return followedByLoop && noteOn->bar >= loopEnd - song->midiPreRecordBar;
}

// Gives a note still sounding at the end of the pass its note-off.
void Loop::closeSoundingNote(MidiEvent* on, double endBar)
{
    const float limit = float(loopEnd) - endMargin;
    MidiEvent* off = song->midiEventPool.takeCopy(*on);
    if (!off)
        return;
    off->partner = nullptr;
    off->status = MidiStatus::noteOff;
    off->velocity = 0.0f;
    off->bar = float(endBar) - endMargin;
    off->beat = (off->bar - 1.0f) * float(song->numerator);
    off->timeMs = clockMsSinceStart();
    quantizeEvent(off, false);
    off->quantizedBar = std::min(off->quantizedBar, limit);
    on->noteLengthBar = float(loopEnd) - on->bar;
    off->noteLengthBar = -on->noteLengthBar;
    if (!keepMidiEvent(off))
        return;
    pairNoteOff(off);
    completeNoteOff(off);
    sendMidiToChain(MidiStatus::noteOff, off->channel, off->note, 0.0f);
}

void Loop::applyOverdubRatioToMidi()
{
    if (!isRecordLoop() || isOnMetronomeChain() || (LockedState & midiLocked) || loopOverdubRatio == 1.0f)
        return;
    for (MidiEvent* event : midiEvents) {
        event->velocityFactor = std::min(1.0f, event->velocityFactor * loopOverdubRatio);
        if (event->isNoteOn())
            event->velocity = std::clamp(event->velocity * loopOverdubRatio, 1.0f, 127.0f);
    }
    noteContentChange();
    // Events faded below a tenth leave the loop.
    dropMidiEventsIf([](const MidiEvent* event) { return event->velocityFactor < 0.1f; });
}

void Loop::recordMidiNotesHeld(const MidiEvent* event)
{
    if (!track)
        return;
    for (const HeldNote& held : track->heldNotes) {
        if (held.data1 == event->note && held.status == event->status && held.channel == event->channel)
            continue;
        MidiEvent* copy = song->midiEventPool.takeCopy(*event);
        if (!copy)
            return;
        copy->partner = nullptr;
        copy->status = held.status;
        copy->note = held.data1;
        copy->channel = held.channel;
        copy->velocity = float(held.data2);
        if (!keepMidiEvent(copy))
            return;
        if (held.bar < loopStart - song->midiPreRecordBar)
            sendMidiToChain(held.status, held.channel, held.data1, float(held.data2));
    }
}

void Loop::clearMidi(MidiClearOptions options)
{
    {
        // The block changes the loop's state and the song's free-tempo start: they are
        // read in the same hold as the clear.
        QMutexLocker lock(&engineMutex);
        if (!isRecordLoop() || previousBlockState == preRoll || isOnMetronomeChain())
            return;
        if (song->freeTempoPending && context() && context()->freeTempoLoop == this && !options.recapture)
            return;
        if ((cycleState & Done) || !(options.force || (!isOverdubbing() && !(LockedState & midiLocked))))
            return;
        if (options.fromPositionOnly) {
            const double position = song->tick;
            dropMidiEventsIf([position](const MidiEvent* event) { return event->quantizedBeat >= position; });
        } else {
            for (int note = 0; note < midiNoteCount; ++note) {
                if (heldNotes[size_t(note)] == 0)
                    continue;
                const auto first = std::find_if(midiEvents.begin(), midiEvents.end(),
                                                [note](const MidiEvent* event) { return event->note == note; });
                if (first != midiEvents.end())
                    sendMidiToChain(MidiStatus::noteOff, (*first)->channel, note, 0.0f);
                heldNotes[size_t(note)] = 0;
            }
            dropMidiEventsIf([](const MidiEvent*) { return true; });
            if (track)
                track->resetNoteRange();
        }
        if (options.recapture)
            capturePreRecordedMidi();
    }
    song->setModifiedMain(true);
}

void Loop::releaseHeldNotes()
{
    for (int note = 0; note < midiNoteCount; ++note) {
        // Most notes are held on no channel: one look for all sixteen counters.
        if (heldNotes[size_t(note)] == 0)
            continue;
        bool delivered = false;
        for (int channel = 0; channel < midiChannelCount; ++channel) {
            for (int n = nibbleCounter(heldNotes[size_t(note)], channel); n > 0; --n)
                delivered = sendMidiToChain(MidiStatus::noteOff, channel, note, 0.0f) || delivered;
        }
        if (delivered)
            heldNotes[size_t(note)] = 0;
    }
    if (!track)
        return;
    for (const HeldNote& held : track->heldNotes) {
        if (held.data1 == sustainController && held.data2 <= 62)
            sendMidiToChain(MidiStatus::controller, held.channel, sustainController, 0.0f);
    }
}

void Loop::updateMidiBeatPositions()
{
    const float numerator = float(song->numerator);
    for (MidiEvent* event : midiEvents) {
        event->beat = (event->bar - 1.0f) * numerator;
        event->quantizedBeat = (event->quantizedBar - 1.0f) * numerator;
    }
    noteContentChange();
}

bool Loop::sendMidiToChain(int status, int channel, int note, float velocity)
{
    FxChain* owner = chain();
    if (!owner)
        return false;
    // The chain's instruments end what they sound; a chain without plug-ins passes the
    // message to its MIDI outputs.
    return owner->deliverToPluginsOrOutputs(status, channel, note, velocity, this, 0);
}
