#include "model/track.h"

#include "app/midistatus.h"
#include "app/numberfunctions.h"
#include "app/textclassification.h"
#include "app/timebase.h"
#include "engine/fxchain.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/heldbackrecording.h"
#include "model/loop.h"
#include "model/loopdatapaths.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "model/trackpropertiesdialog.h"
#include "model/undoaction.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

std::vector<QuantizePreset> defaultQuantizePresets()
{
    return {{1.0f, QStringLiteral("1")},
            {0.5f, QStringLiteral("1/2")},
            {0.25f, QStringLiteral("1/4")},
            {0.125f, QStringLiteral("1/8")},
            {0.0625f, QStringLiteral("1/16 ")},
            {0.03125f, QStringLiteral("1/32")},
            {0.015625f, QStringLiteral("1/64")},
            {float(1.0 / 3.0), QStringLiteral("1/3")},
            {float(1.0 / 6.0), QStringLiteral("1/6")},
            {float(1.0 / 12.0), QStringLiteral("1/12")},
            {float(1.0 / 24.0), QStringLiteral("1/24")},
            {float(1.0 / 48.0), QStringLiteral("1/48")},
            {0.0f, QString()}};
}

} // namespace

Track::Track(FxChain* chain, Song* song, const QString* chainName)
    : chainName(chainName)
    , trackId(QString::fromStdString(makeUniqueId()))
    , chain(chain)
    , song(song)
    , quantizePresets(defaultQuantizePresets())
    , sortedQuantizePresets(quantizePresets)
{
    std::stable_sort(sortedQuantizePresets.begin(), sortedQuantizePresets.end(),
                     [](const QuantizePreset& a, const QuantizePreset& b) {
                         return a.bars != b.bars ? a.bars < b.bars : a.name < b.name;
                     });
}

Track::~Track()
{
    // Play loops on other tracks must not keep playing loops that are going away.
    if (SongContext* songContext = context()) {
        for (FxChain* other : songContext->songChains) {
            if (!other->track || other->track == this)
                continue;
            for (Loop* loop : other->track->loops) {
                if (loop->isPlayLoop() && loop->recordLink && loop->recordLink->track == this)
                    loop->resetPlayLink();
            }
        }
    }
    currentRecordLoop = currentPlayLoop = lastUsedLoop = nullptr;
    for (Loop* loop : loops)
        delete loop;
    loops.clear();
    deleteTrackPropertiesDialog(this);
}

QString Track::name() const
{
    return chainName ? *chainName : QString();
}

SongContext* Track::context() const
{
    return song ? song->context : nullptr;
}

bool Track::isMetronomeTrack() const
{
    return chain && chain->isMetronome();
}

bool Track::isMasterTapeTrack() const
{
    return chain && chain->chainType == FxChain::Kind::masterTapeChain;
}

Loop* Track::addLoop(const QString& name, const QString& id, double start, double end, int type, LoopAddOptions options)
{
    Q_ASSERT(options.lockEngine || engineMutex.isHeldByCurrentThread());
    Loop* loop = type == Loop::automationLoop ? new AutomationLoop(song, this) : new Loop(song, this);
    loop->loopType = type;
    loop->loopName = type == Loop::recordLoop && !options.oneOfMany ? makeUniqueLoopName(name) : name;
    loop->loopID = id;
    loop->setStartEnd(start, end, {.resize = true, .placeRow = options.placeRow});
    {
        LockIf guard(engineMutex, options.lockEngine);
        loops.push_back(loop);
        if (!options.oneOfMany)
            updateContinuity();
        if (options.sort)
            std::stable_sort(loops.begin(), loops.end(), compareLoopsByStart);
    }
    finishAddingLoop(loop, options.oneOfMany);
    return loop;
}

void Track::insertLoop(Loop* loop, LoopInsertOptions options)
{
    Q_ASSERT(options.lockEngine || engineMutex.isHeldByCurrentThread());
    if (!loop)
        return;
    {
        LockIf guard(engineMutex, options.lockEngine);
        loop->track = this;
        loops.push_back(loop);
        if (options.sort)
            std::stable_sort(loops.begin(), loops.end(), compareLoopsByStart);
    }
    finishAddingLoop(loop, false);
}

void Track::finishAddingLoop(Loop* loop, bool oneOfMany)
{
    loop->noteChange();
    SongContext* songContext = context();
    if (loop->isRecordLoop() && songContext && !oneOfMany)
        songContext->findFirstRecordLoop();
    if (isMasterTapeTrack())
        loop->LockedState = loop->savedLockedState = Loop::fullyLocked;
    if (!songContext || isMetronomeTrack() || isMasterTapeTrack())
        return;
    songContext->lastCreatedLoop = loop;
    if (loop->isRecordLoop())
        songContext->lastCreatedRecordLoop = loop;
    else if (loop->isPlayLoop())
        songContext->lastCreatedPlayLoop = loop;
}

QString Track::makeUniqueLoopName(const QString& name) const
{
    return firstFreeName(name, [this](const QString& candidate) {
        return std::any_of(loops.begin(), loops.end(),
                           [&](const Loop* loop) { return loop->isRecordLoop() && loop->loopName == candidate; });
    });
}

QString Track::firstFreeName(const QString& name, const std::function<bool(const QString&)>& taken)
{
    QString candidate = name;
    for (int n = 1; taken(candidate); ++n)
        candidate = name + QLatin1Char(' ') + QString::number(n);
    return candidate;
}

void Track::removeLoop(Loop* loop, bool lock)
{
    Q_ASSERT(lock || engineMutex.isHeldByCurrentThread());
    if (!loop || loop->track != this)
        return;
    LockEngineAndBuffers guard(lock);
    double end = 0.0;
    const auto found = std::find(loops.begin(), loops.end(), loop);
    const bool shrank = found != loops.end();
    if (shrank) {
        end = loop->loopEnd;
        loops.erase(found);
        forgetLoop(loop);
        loop->selected = false;
        loop->noteChange();
    }
    SongContext* songContext = context();
    if (songContext && float(end) == float(song->songLength))
        songContext->computeSongEnd();
    if (shrank && songContext)
        songContext->renamePlayLoopsAfterRecordLoops();
}

void Track::forgetLoop(Loop* loop)
{
    for (Loop** reference : {&currentRecordLoop, &currentPlayLoop, &lastUsedLoop}) {
        if (*reference == loop)
            *reference = nullptr;
    }
    SongContext* songContext = context();
    if (!songContext)
        return;
    const bool wasFirstRecordLoop = songContext->firstRecordLoop == loop;
    songContext->forgetLoop(loop);
    if (wasFirstRecordLoop)
        songContext->findFirstRecordLoop();
}

void Track::deleteLoop(Loop*& loop, bool lock)
{
    Q_ASSERT(lock || engineMutex.isHeldByCurrentThread());
    if (!loop || loop->track != this)
        return;
    LockEngineAndBuffers guard(lock);
    // Taken first: the caller's reference may be one the forget path clears (the looper
    // view's loop being drawn).
    Loop* doomed = std::exchange(loop, nullptr);
    removeLoop(doomed, false);
    delete doomed;
}

void Track::removeLoopWithUndo(Loop* loop, bool lock)
{
    Q_ASSERT(lock || engineMutex.isHeldByCurrentThread());
    if (!loop || loop->track != this)
        return;
    LockEngineAndBuffers guard(lock);
    song->undoList.pushLoopAction(UndoAction::deleteLoop, loop, QString(), clockNowMsPrecise());
    removeLoop(loop, false);
}

Loop* Track::findLoopById(const QString& id) const
{
    const auto found = std::find_if(loops.begin(), loops.end(), [&](const Loop* loop) { return loop->loopID == id; });
    return found != loops.end() ? *found : nullptr;
}

Loop* Track::findLoop(const QString& text) const
{
    if (text.isEmpty())
        return nullptr;
    const auto found = std::find_if(loops.begin(), loops.end(),
                                    [&](const Loop* loop) { return loop->loopName == text || loop->loopID == text; });
    return found != loops.end() ? *found : nullptr;
}

Loop* Track::loopAt(double bar) const
{
    const float at = float(bar);
    const auto found = std::find_if(loops.begin(), loops.end(), [at](const Loop* loop) {
        return float(loop->loopStart) < at && at < float(loop->loopEnd);
    });
    return found != loops.end() ? *found : nullptr;
}

Loop* Track::loopStartingAt(double bar) const
{
    const float at = float(bar);
    const auto found =
        std::find_if(loops.begin(), loops.end(), [at](const Loop* loop) { return float(loop->loopStart) == at; });
    return found != loops.end() ? *found : nullptr;
}

bool Track::isRangeFree(double a, double b) const
{
    return std::all_of(loops.begin(), loops.end(), [a, b](const Loop* loop) {
        return float(loop->loopEnd) <= float(a) || float(loop->loopStart) >= float(b);
    });
}

Loop* Track::cutLoopAt(Loop* loop, double bar, const QString& name, bool lockEngine)
{
    Q_ASSERT(lockEngine || engineMutex.isHeldByCurrentThread());
    if (!loop || loop->track != this || !(float(loop->loopStart) < float(bar) && float(bar) < float(loop->loopEnd)))
        return nullptr;
    if (loop->isAutomationLoop())
        return cutAutomationLoopAt(static_cast<AutomationLoop*>(loop), bar, name, lockEngine);
    // The second part with its tail and the first part's shorter buffer are made before
    // the locks (allocating and copying a long loop under engineMutex silences the audio);
    // one hold puts them in place.
    Loop::ContentWatch watch;
    size_t eventCount = 0;
    {
        LockIf engine(engineMutex, lockEngine);
        watch = loop->watchContent(false);
        eventCount = loop->midiEvents.size();
    }
    std::unique_ptr<Loop> part = newCutPart(loop, bar, name, eventCount);
    const std::optional<SampleRun> tail = cutTailRun(loop, part.get());
    if (tail && watch.hasAudio)
        loop->readSamplesAside(*tail, part->bufs, lockEngine && watch.audioWritable);
    const LoopBoundsOptions bounds{.resize = true, .lockEngine = lockEngine, .continuity = true};
    Loop::ResizedAudio frontAudio = loop->prepareStartEnd(loop->loopStart, bar, bounds);
    // The events are split on copies; the loop's own go after the hold.
    std::vector<MidiEvent*> front;
    const bool midiAside = loop->isRecordLoop();
    Loop* second = nullptr;
    HeldBackRecording recording{loop};
    for (int attempt = 1;; ++attempt) {
        // Copies that a hold found behind the recording.
        deleteEventList(front);
        deleteEventList(part->midiEvents);
        if (midiAside && attempt > 1)
            recording.start();
        if (midiAside)
            front = splitCutMidiAside(loop->copyEventsAside(watch), part.get(), bar);
        LockIf engine(engineMutex, lockEngine);
        QMutexLocker buffers(&loopBufferMutex);
        if (attempt < midiEditTries && midiAside && loop->midiChangedSince(watch))
            continue;
        second = part.release();
        if (tail && loop->hasAudio) {
            // What a block recorded into the loop since the copy, or all of it when the
            // loop had no audio then.
            loop->refreshSamples(*tail, second->bufs, watch.audioWrites);
            second->invalidatePeaks(0, tail->destFirst + tail->count);
            second->updateHasAudio(true);
        }
        loops.push_back(second);
        std::stable_sort(loops.begin(), loops.end(), compareLoopsByStart);
        if (midiAside && !loop->midiChangedSince(watch)) {
            loop->adoptEvents(front);
        } else {
            deleteEventList(second->midiEvents);
            moveCutMidi(loop, second, bar);
        }
        loop->applyStartEnd(loop->loopStart, bar, bounds, frontAudio);
        if (second->isPlayLoop())
            second->setRecordLink(context() ? context()->getLinkedRecordLoop(loop) : loop->linkedRecordLoop());
        second->LockedState = loop->LockedState;
        second->savedLockedState = loop->savedLockedState;
        finishAddingLoop(second, false);
        // Notes played after the bar while the cut waited belong to the second part.
        recording.release([&](const Loop*, const MidiEvent* event) {
            return float(event->bar) > float(bar) ? second : loop;
        });
        if (!song->running && context())
            context()->findFirstRecordLoop();
        break;
    }
    // The loop's events before the cut, or the unused copies.
    deleteEventList(front);
    return second;
}

// The second part of a cut, outside the track: its name, a new id, the loop's kind and
// the bounds from the bar to the loop's end, with a buffer for them.
std::unique_ptr<Loop> Track::newCutPart(const Loop* loop, double bar, const QString& name, size_t eventCount)
{
    auto part = std::make_unique<Loop>(song, this);
    part->loopType = loop->loopType;
    part->loopName = part->isRecordLoop() ? makeUniqueLoopName(name) : name;
    part->loopID = QString::fromStdString(makeUniqueId());
    part->setStartEnd(bar, loop->loopEnd, {.resize = true, .outsideSong = true});
    // Room for the events after the bar: they move over under the lock.
    part->midiEvents.reserve(eventCount + Loop::midiRoom);
    // As a loop added to the song: without a buffer it can only play another's.
    if (part->isRecordLoop() && !part->bufs.channels)
        part->loopType = Loop::playLoop;
    return part;
}

// The second part takes the audio after the cut, aligned to the end of the old buffer.
std::optional<SampleRun> Track::cutTailRun(const Loop* loop, const Loop* second)
{
    if (!loop->isRecordLoop() || !isStereoBuffer(loop->bufs) || !isStereoBuffer(second->bufs))
        return std::nullopt;
    const int32_t newSize = std::min(second->totalBufferSize, second->bufs.numSamples);
    const int32_t shift = loop->totalBufferSize - newSize;
    const int32_t skipped = std::max(0, -shift);
    return SampleRun{.first = shift + skipped, .count = newSize - skipped, .destFirst = skipped};
}

// Every MIDI event after the cut bar moves to the second part; events exactly at the bar
// stay.
void Track::moveCutMidi(Loop* loop, Loop* second, double bar)
{
    if (!loop->isRecordLoop())
        return;
    std::erase_if(loop->midiEvents, [&](MidiEvent* event) {
        if (!(float(event->bar) > float(bar)))
            return false;
        // A note split by the cut loses its link on both sides.
        if (event->partner && event->partner->partner == event)
            event->partner->partner = nullptr;
        event->partner = nullptr;
        event->cycleId = second->m_cycleID;
        second->midiEvents.push_back(event);
        return true;
    });
    second->rebuildNotePairs();
    loop->noteContentChange();
    second->noteContentChange();
}

// moveCutMidi on copies (copyEventsAside), aside: the part gets the copies after the bar,
// paired among themselves; the loop keeps the others, with the pairs that do not cross the
// bar.
std::vector<MidiEvent*> Track::splitCutMidiAside(std::vector<MidiEvent*> copies, Loop* part, double bar)
{
    const auto afterCut = [bar](const MidiEvent* event) { return float(event->bar) > float(bar); };
    std::vector<MidiEvent*> front;
    front.reserve(copies.size() + Loop::midiRoom);
    for (MidiEvent* copy : copies) {
        if (afterCut(copy)) {
            copy->cycleId = part->m_cycleID;
            part->midiEvents.push_back(copy);
        } else {
            front.push_back(copy);
        }
    }
    for (MidiEvent* copy : front) {
        if (copy->partner && afterCut(copy->partner))
            copy->partner = nullptr;
    }
    for (MidiEvent* copy : part->midiEvents)
        copy->partner = nullptr;
    part->rebuildNotePairs();
    return front;
}

AutomationLoop* Track::cutAutomationLoopAt(AutomationLoop* loop, double bar, const QString& name, bool lockEngine)
{
    Q_ASSERT(lockEngine || engineMutex.isHeldByCurrentThread());
    if (!loop || loop->track != this || !(float(loop->loopStart) < float(bar) && float(bar) < float(loop->loopEnd)))
        return nullptr;
    LockIf guard(engineMutex, lockEngine);
    auto* part = new AutomationLoop(nullptr, nullptr);
    auto* original = new AutomationLoop(nullptr, nullptr); // untouched copy the curves are re-mapped from
    insertLoop(part, {.sort = true});
    const LoopCopyOptions copy{.makeUniqueName = true, .newId = true, .copyTrack = true, .copyLink = true};
    part->copyFrom(loop, copy);
    original->copyFrom(loop, copy);
    const double oldEnd = loop->loopEnd;
    loop->setStartEnd(loop->loopStart, bar, {.resize = true, .continuity = true});
    part->setStartEnd(bar, oldEnd, {.resize = true, .continuity = true});
    loop->stretchCurvesFrom(original);
    part->stretchCurvesFrom(original);
    part->rename(name, true);
    delete original;
    std::stable_sort(loops.begin(), loops.end(), compareLoopsByStart);
    part->noteChange();
    return part;
}

bool Track::mergeLoops(Loop* a, Loop* b, bool lockEngine)
{
    Q_ASSERT(lockEngine || engineMutex.isHeldByCurrentThread());
    if (!a || !b || a == b || a->track != this)
        return false;
    if (b->loopStart < a->loopStart)
        std::swap(a, b);
    if (float(a->loopEnd) != float(b->loopStart) || a->loopType != b->loopType)
        return false;
    const double lengthA = a->lengthBars;
    const double lengthB = b->lengthBars;
    const int32_t oldSamplesOfA = a->bufs.numSamples;
    const LoopBoundsOptions bounds{.resize = true, .placeRow = true, .lockEngine = lockEngine, .continuity = true};
    // The joined buffer and events are built before the locks: a long copy under them
    // silences the audio.
    Loop::ResizedAudio joined = a->prepareStartEnd(a->loopStart, b->loopEnd, bounds);
    Loop::ContentWatch watchOfA;
    Loop::ContentWatch watchOfB;
    {
        // Read between two blocks: a block that writes into a or b after it is seen below.
        LockIf engine(engineMutex, lockEngine);
        watchOfA = a->watchContent(false);
        watchOfB = b->watchContent(false);
    }
    // b's audio after a's old samples.
    const bool joinsAudio = a->isRecordLoop() && joined.built && isStereoBuffer(b->bufs);
    const SampleRun audioOfB{.count = b->bufs.numSamples, .destFirst = oldSamplesOfA};
    if (joinsAudio)
        b->readSamplesAside(audioOfB, joined.bufs, lockEngine && watchOfB.audioWritable);
    const auto midiChanged = [&] { return a->midiChangedSince(watchOfA) || b->midiChangedSince(watchOfB); };
    std::vector<MidiEvent*> events;
    HeldBackRecording recording{a, b};
    for (int attempt = 1;; ++attempt) {
        deleteEventList(events); // copies that a hold found behind the recording
        if (a->isRecordLoop() && attempt > 1)
            recording.start();
        if (a->isRecordLoop())
            events = Loop::pairJoinedCopies(a->copyEventsAside(watchOfA), b->copyEventsAside(watchOfB));
        // engineMutex (when asked) before loopBufferMutex: the global order.
        LockIf engine(engineMutex, lockEngine);
        QMutexLocker buffers(&loopBufferMutex);
        if (attempt < midiEditTries && a->isRecordLoop() && midiChanged())
            continue;
        // A block recorded into b meanwhile.
        if (joinsAudio)
            b->refreshSamples(audioOfB, joined.bufs, watchOfB.audioWrites);
        a->applyStartEnd(a->loopStart, b->loopEnd, bounds, joined);
        if (a->isRecordLoop()) {
            if (joinsAudio && b->hasAudio && isStereoBuffer(b->bufs))
                a->updateHasAudio(true);
            if (midiChanged()) {
                deleteEventList(events);
                events = Loop::copyEventsOf({a, b});
            }
            a->adoptEvents(events);
            // What b recorded while the merge waited is a's now.
            recording.release([a](const Loop*, const MidiEvent*) { return a; });
        }
        if (a->isAutomationLoop())
            joinCurves(static_cast<AutomationLoop*>(a), static_cast<AutomationLoop*>(b), lengthA, lengthB);
        if (b->track == this) {
            removeLoop(b, false);
            // Nothing reaches b once its references are gone: its events and buffer go
            // after the hold.
            b->forgetReferences();
            b->song = nullptr;
            b->track = nullptr;
        } else {
            b = nullptr;
        }
        a->assignDisplayRow(true);
        break;
    }
    // a's events before the join.
    deleteEventList(events);
    delete b;
    return true;
}

// The points of both curves, re-mapped onto the joined span; b's last point ends it.
void Track::joinCurves(AutomationLoop* a, const AutomationLoop* b, double lengthA, double lengthB)
{
    const double joined = a->lengthBars;
    if (a->curves.size() != b->curves.size() || joined <= 0.0)
        return;
    for (size_t i = 0; i < a->curves.size(); ++i) {
        AutomationCurve* into = a->curves[i];
        const AutomationCurve* from = b->curves[i];
        if (into->name() != from->name())
            continue;
        const std::vector<AutomationPoint> own = into->points();
        into->clearPoints();
        for (const AutomationPoint& point : own)
            into->setPoint(lengthA * point.x / joined, point.y);
        const std::vector<AutomationPoint>& other = from->points();
        for (size_t j = 0; j < other.size(); ++j) {
            const double x = j + 1 == other.size() ? 1.0 : (lengthB * other[j].x + lengthA) / joined;
            into->setPoint(x, other[j].y);
        }
    }
}

Loop* Track::loopMaterial(const Loop* loop)
{
    if (!loop)
        return nullptr;
    return loop->isPlayLoop() ? loop->linkedRecordLoop() : const_cast<Loop*>(loop);
}

// The loops that start where a loop ends (in single precision) are found among the
// sorted starts: a track of n loops costs n log n, not n squared, and this runs under
// engineMutex after every edit of a track's bounds.
void Track::updateContinuity()
{
    if (isMetronomeTrack())
        return;
    using Start = std::pair<float, Loop*>;
    std::vector<Start> starts;
    starts.reserve(loops.size());
    for (Loop* loop : loops) {
        loop->seamlessToNext = loop->seamlessFromPrevious = loop->followedByLoop = loop->followedByRecordLoop = false;
        starts.emplace_back(float(loop->loopStart), loop);
    }
    const auto byStart = [](const Start& x, const Start& y) { return x.first < y.first; };
    std::sort(starts.begin(), starts.end(), byStart);
    for (Loop* a : loops) {
        const Loop* materialA = loopMaterial(a);
        const auto [first, last] =
            std::equal_range(starts.begin(), starts.end(), Start{float(a->loopEnd), nullptr}, byStart);
        for (auto next = first; materialA && next != last; ++next) {
            Loop* b = next->second;
            const Loop* materialB = loopMaterial(b);
            if (a == b || !materialB)
                continue;
            if (materialA == materialB) {
                const Loop* recordA = a->recordLink ? a->recordLink : a;
                const Loop* recordB = b->recordLink ? b->recordLink : b;
                const double endOfA =
                    std::fmod((a->loopEnd - a->loopStart) * a->playbackSpeed + a->offsetBar, recordA->lengthBars)
                    + recordA->loopStart;
                const double startOfB = std::fmod(b->offsetBar, recordB->lengthBars) + recordB->loopStart;
                if (float(endOfA) == float(startOfB))
                    a->seamlessToNext = b->seamlessFromPrevious = true;
            }
            a->followedByLoop = true;
            if (b->isRecordLoop())
                a->followedByRecordLoop = true;
        }
    }
}

bool Track::updateRowCount(bool replaceLoops)
{
    if (replaceLoops) {
        for (Loop* loop : loops)
            loop->assignDisplayRow(false);
    }
    int32_t rows = 0;
    for (const Loop* loop : loops)
        rows = std::max(rows, loop->displayRow);
    const bool changed = rows != rowCount;
    rowCount = rows;
    return changed;
}

bool Track::setCurrentRecordLoop(Loop* loop, bool alsoLastUsed)
{
    if (loop == currentRecordLoop)
        return true;
    if (loop)
        lastUsedLoop = loop;
    currentRecordLoop = loop;
    if (alsoLastUsed)
        lastUsedLoop = loop;
    return true;
}

bool Track::setCurrentPlayLoop(Loop* loop)
{
    if (loop == currentPlayLoop)
        return true;
    if (loop && !loop->isEngaged())
        return false;
    currentPlayLoop = loop;
    return true;
}

uint32_t Track::setFlags(uint32_t bits, bool on)
{
    const uint32_t old = flags;
    if (on) {
        flags |= bits;
        return flags;
    }
    flags &= ~bits;
    return old;
}

void Track::setQuantizeSettings(const QuantizeSettings& settings)
{
    // The text must name the grid itself: with an absolute tolerance of 0.01 a grid of
    // 1/16 would come out as 1/14, so small grids get a tolerance of 1 % of their value.
    const double tolerance = std::min(0.01, 0.01 * std::fabs(settings.value));
    const QString text = QString::fromStdString(approximateFractionText(settings.value, 100, tolerance));
    const float bars = float(fractionToDouble(text.toStdString()));
    {
        // The MIDI thread and the block quantize the notes they record with these.
        const QMutexLocker lock(&engineMutex);
        quantizeText = text;
        quantizeBars = bars;
        quantizeNoteOn = settings.noteOn;
        quantizeNoteOff = settings.noteOff;
        quantizeStrength = settings.strength;
        humanizeRange = std::fabs(settings.range);
        humanizeBias = settings.bias;
        humanizeVelocity = settings.velocity;
    }
    if (song)
        song->noteChange();
    // Each loop's events are quantized on a copy and written back in a short hold.
    for (Loop* loop : loops)
        loop->requantizeAside();
}

void Track::reseedHumanize()
{
    for (Loop* loop : loops)
        loop->reseedHumanize();
}

void Track::resetNoteRange()
{
    if (noteMin == 127 && noteMax == -1)
        return;
    noteMin = 127;
    noteMax = -1;
    if (song)
        song->noteChange();
}

void Track::widenNoteRange(int note)
{
    if (note >= noteMin && note <= noteMax)
        return;
    noteMin = std::min(noteMin, note);
    noteMax = std::max(noteMax, note);
    if (song)
        song->noteChange();
}

void Track::addHeldNote(uint64_t device, int status, int data1, int channel, int data2)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    for (HeldNote& held : heldNotes) {
        if (held.status == status && held.channel == channel && held.device == device
            && (status != MidiStatus::controller || held.data1 == data1)) {
            held.data1 = data1;
            held.data2 = data2;
            return;
        }
    }
    heldNotes.push_back({device, status, data1, channel, data2, song ? float(song->currentBar()) : 0.0f});
}

void Track::loadLoopData(const QString& documentPath, Loop* loop, const QString& subfolder, LoopLoadOptions options)
{
    if (!loop)
        return;
    if (chain && chain->isShared && chain->sharedAsTrack) {
        const QString sharedDocument = sharedTrackDocumentPath(chain->sharedName);
        if (!sharedDocument.isEmpty())
            loop->loadData(sharedDocument, subfolder, options);
        return;
    }
    loop->loadData(documentPath, subfolder, options);
}
