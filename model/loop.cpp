/*
 * Keeps a loop's bounds, stereo buffer, peak caches, MIDI events and, for a play loop, the link to
 * its record loop. New audio is mostly built aside without the locks and swapped in during a short
 * hold, so the audio block does not wait for allocation and copying. The counters audioWrites and
 * contentWrites tell such an edit whether the loop changed while it was being read, so each change
 * of samples or events has to be counted. The clearing done inside the audio block only marks the
 * audio and silences it later in slices.
 */
#include "model/loop.h"

#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "app/textclassification.h"
#include "engine/fxchain.h"
#include "model/asideswap.h"
#include "model/bartext.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "model/eventmarker.h"
#include "model/heldbackrecording.h"
#include "model/loopmemory.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "model/track.h"
#include "preferences/colorpalette.h"
#include "script/myscriptengine.h"

#include <QMutexLocker>
#include <QtAlgorithms>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

double onSampleGrid(double beats, double beatsPerSample)
{
    return beatsPerSample > 0.0 ? double(int64_t((beats + 1e-7) / beatsPerSample)) * beatsPerSample : beats;
}

const QColor overdubColor(216, 162, 0);

void replaceLinkedScript(QString& id, const QString& fileName, const QString& arguments, const Song* song)
{
    // Stopped before the id is overwritten, since the old script could not be reached by its id
    // afterwards.
    scriptEngine.stopScript(id);
    id = scriptEngine.loadLinkedScript(fileName, arguments, false, linkedScriptFolderContext,
                                       {QStringLiteral("Loop script"), song ? song->songFolder() : QString()});
}

} // namespace

Loop::Loop(Song* song, Track* track)
    : song(song)
    , track(track)
    , randomSeed(engineRandom15(2))
{
    // Room for the events the audio block adds (it never grows the list); the GUI timer
    // keeps it (keepMidiRoom).
    midiEvents.reserve(midiRoom);
}

Loop::~Loop()
{
    freeStereoBuffer(bufs);
    delete bestTake;
    forgetReferences();
    // Still calls the track and the song, so where they are set both must be alive when a loop is
    // destroyed.
    deleteMidiEvents();
    // Only ids of scripts this loop attached itself are kept; copies keep none.
    scriptEngine.stopScript(enterScriptId);
    scriptEngine.stopScript(leaveScriptId);
}

void Loop::forgetReferences()
{
    if (context())
        context()->forgetLoop(this);
    if (song && song->loopUsedForJam == this)
        song->loopUsedForJam = nullptr;
    if (song && song->pendingJamLoop == this)
        song->pendingJamLoop = nullptr;
}

void Loop::registerLoopScripts()
{
    replaceLinkedScript(enterScriptId, enterLoopScriptFilename, enterLoopScriptArguments, song);
    replaceLinkedScript(leaveScriptId, leaveLoopScriptFilename, leaveLoopScriptArguments, song);
}

// With options.lock the copy is built aside while the engine runs (copyAside). Without it the
// source's samples and events are read directly, so the caller must see to it that the source does
// not change meanwhile.
void Loop::copyFrom(const Loop* source, LoopCopyOptions options)
{
    if (!source)
        return;
    if (options.lock) {
        copyAside(source, options);
        return;
    }
    copyLoopFields(source, options);
    // Asked after copyLoopFields, which copies the type and turns this loop into a play loop if it
    // ends up without a buffer; then there is nothing to copy samples or events into.
    if (!isRecordLoop())
        return;
    source->copyRun({.count = source->bufs.numSamples}, bufs);
    deleteMidiEvents();
    std::vector<MidiEvent*> events = copyEventsOf({source});
    adoptEvents(events);
    invalidatePeaks(0, totalBufferSize);
}

// Copies a source that may be recording. The samples are read in short steps and the events are
// copied, then both locks are taken to install the result. Samples written since the watch are
// patched in the final hold; if the events changed, they are copied again in another attempt. From
// the second attempt on the recording is held back so that the copy can catch up.
void Loop::copyAside(const Loop* source, const LoopCopyOptions& options)
{
    ContentWatch watch = source->watchContent(true);
    // The bounds are the GUI thread's: the buffer for them is made here.
    ResizedAudio aside;
    const Song* sourceSong = source->song;
    aside.frames = framesOfBounds(std::min(source->loopStart, source->loopEnd), std::max(source->loopStart, source->loopEnd),
                                  sourceSong->numerator, sourceSong->beatsPerSample);
    aside.peaks = stalePeakCaches(aside.frames);
    // The samples come from the source, so nothing of this loop's own audio may be patched into
    // the new buffer, and its old peaks do not apply to it.
    aside.copiesLoopAudio = false;
    const bool copiesAudio = source->isRecordLoop() && float(source->loopStart) != float(source->loopEnd);
    aside.built = copiesAudio && allocateAudio(aside.bufs, aside.frames);
    const SampleRun samples{.count = source->bufs.numSamples};
    if (aside.built)
        source->readSamplesAside(samples, aside.bufs, watch.audioWritable);
    std::vector<MidiEvent*> events;
    HeldBackRecording recording{source};
    for (int attempt = 1;; ++attempt) {
        deleteEventList(events); // copies that a hold found behind the recording
        if (attempt > 1)
            recording.start();
        if (source->isRecordLoop())
            events = pairJoinedCopies(source->copyEventsAside(watch));
        LockEngineAndBuffers hold(true);
        // The last attempt does not go round again: a stale copy is then replaced inside this
        // hold, which is slower for the block but ends the loop.
        if (attempt < midiEditTries && source->isRecordLoop() && source->midiChangedSince(watch))
            continue;
        copySettingsFrom(source, options);
        hasAudio = false;
        firstSoundOffset = lastSoundOffset = -1.0f;
        applyStartEnd(source->loopStart, source->loopEnd, {.resize = true, .continuity = true}, aside);
        // applyStartEnd has just installed the new buffer, so the blocks recorded since the watch
        // are patched straight into bufs.
        if (aside.built)
            source->refreshSamples(samples, bufs, watch.audioWrites);
        updateHasAudio(source->hasAudio);
        recordedTempo = source->recordedTempo;
        stretchCache.insert(stretchCache.end(), source->stretchCache.begin(), source->stretchCache.end());
        if (isRecordLoop()) {
            if (source->midiChangedSince(watch)) {
                deleteEventList(events);
                events = copyEventsOf({source});
            }
            adoptEvents(events);
        }
        // Comes after the copy is installed, in the same hold, so the waiting events reach the
        // source but are not mixed into a copy already checked.
        recording.release();
        noteChange();
        break;
    }
    // Runs after the hold has ended, so the block does not wait for the events to be freed.
    deleteEventList(events);
}

// Clips the run to both buffers: 50 samples from position 100 of a buffer with 120 give 20. A
// negative start or a run past the end copies nothing.
void Loop::copyRun(const SampleRun& run, AudioBuffer& dest) const
{
    const int channels = std::min(dest.numChannels, bufs.numChannels);
    const int32_t count = std::min({run.count, bufs.numSamples - run.first, dest.numSamples - run.destFirst});
    if (run.first < 0 || run.destFirst < 0 || count <= 0)
        return;
    for (int c = 0; c < channels; ++c)
        std::copy_n(bufs.channels[c] + run.first, count, dest.channels[c] + run.destFirst);
}

// Copies in one go when the block cannot write, otherwise in steps with a hold each: 10000 samples
// take steps of 4096, 4096 and 1808. The block may write between two steps, so the result can mix
// old and new samples until refreshSamples patches it under the lock.
void Loop::readSamplesAside(const SampleRun& run, AudioBuffer& dest, bool blockMayWrite) const
{
    if (!blockMayWrite) {
        copyRun(run, dest);
        return;
    }
    // A step's copy keeps a hold far below what the block may wait for. Its room is
    // touched before the hold: the first writes into fresh memory fault its pages in. Steps
    // of 16384 frames held the lock 0.5 to 1.5 ms on a loaded machine (a cut of an endless
    // loop that records copies hundreds of them).
    constexpr int32_t stepFrames = 4096;
    for (int32_t done = 0; done < run.count; done += stepFrames) {
        if (done > 0)
            letLockPollersIn();
        const SampleRun step{run.first + done, std::min(stepFrames, run.count - done), run.destFirst + done};
        const int32_t room = std::min(step.count, dest.numSamples - step.destFirst);
        for (int c = 0; c < dest.numChannels && room > 0; ++c)
            std::fill_n(dest.channels[c] + step.destFirst, room, 0.0f);
        const QMutexLocker engine(&engineMutex);
        copyRun(step, dest);
    }
}

// Brings a copy up to date with what was written after writesSeen. Only the written part inside
// the run is copied: for a run of 500 samples from 1000, a write to samples 1400 up to 1600 copies
// 100 samples to place 400 of the run. If the record of spans does not reach back that far, the
// whole run is copied.
void Loop::refreshSamples(const SampleRun& run, AudioBuffer& dest, uint32_t writesSeen) const
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (audioWrites.load() == writesSeen)
        return;
    // Added in 64 bits, because the first sample plus the count may exceed 32.
    const int64_t runEnd = int64_t(run.first) + run.count;
    const bool known = writtenSpans.forEachSince(writesSeen, [&](int32_t first, int32_t end) {
        const int32_t from = std::max(first, run.first);
        const int32_t to = int32_t(std::min<int64_t>(end, runEnd));
        if (from < to)
            copyRun({from, to - from, run.destFirst + (from - run.first)}, dest);
    });
    if (!known)
        copyRun(run, dest);
}

// Takes the counters and flags in one hold, so they describe the same moment. Take the watch
// before reading the loop, or a write in between goes unnoticed.
Loop::ContentWatch Loop::watchContent(bool lockEngine) const
{
    const LockIf engine(engineMutex, lockEngine);
    return {.audioWrites = audioWrites.load(),
            .contentWrites = contentWrites.load(),
            .audioWritable = blockMayWriteAudio(),
            .midiWritable = blockMayWriteMidi(),
            .hasAudio = hasAudio};
}

bool Loop::midiChangedSince(const ContentWatch& watch) const
{
    return watch.midiStale || contentWrites.load() != watch.contentWrites;
}

// The block records into a record loop only while the song records and the loop is
// neither done nor audio-locked; it silences one after a clear it began; it writes tapes
// (a master tape, a recorder's or an export's, none in a song track) whenever they run.
// A song that only plays reads its loops: only this (the GUI) thread starts a recording.
bool Loop::blockMayWriteAudio() const
{
    // When in doubt the answer is yes: a needless yes only costs copying in steps, while a wrong
    // no would let samples be read while the block writes them.
    if (!song || !track || track->isMasterTapeTrack() || pendingClearFrom >= 0)
        return true;
    const bool recordable = isRecordLoop() && !(LockedState & audioLocked) && !(cycleState & Done);
    return recordable && song->recording;
}

// The block and the MIDI thread change a loop's events only while the song records or
// waits to (armed, paused while recording: a note-off still ends its note): they record
// notes, close them at the end of a pass, fade overdubs, clear and re-quantize after a
// free-tempo start; a fully locked loop only plays. A loop the song only plays is read,
// never written. Each such write counts in contentWrites within its hold, which tells a
// write the watch did not foresee (a recording started by another thread).
bool Loop::blockMayWriteMidi() const
{
    if (!song)
        return true;
    const bool songRecords =
        song->recording || song->recordArmed || song->freeTempoRecordArmed || song->pausedWhileRecording;
    return songRecords && LockedState != fullyLocked;
}

// Copies made here serve undo and cutting: they keep the script settings but neither
// attach the scripts nor fire them, so a copy never starts or leaks a user's script.
void Loop::copyLoopFields(const Loop* source, const LoopCopyOptions& options)
{
    copySettingsFrom(source, options);
    // Cleared before setStartEnd, which would otherwise carry this loop's old samples over into
    // the new buffer (copyKeptAudio looks at hasAudio).
    hasAudio = false;
    firstSoundOffset = lastSoundOffset = -1.0f;
    setStartEnd(source->loopStart, source->loopEnd, {.resize = true, .continuity = true});
    updateHasAudio(source->hasAudio);
    recordedTempo = source->recordedTempo;
    stretchCache.insert(stretchCache.end(), source->stretchCache.begin(), source->stretchCache.end());
    noteChange();
}

void Loop::copySettingsFrom(const Loop* source, const LoopCopyOptions& options)
{
    if (options.copyTrack)
        track = source->track;
    loopType = source->loopType;
    loopAlternativeName = source->loopAlternativeName;
    // The type and track must be set by now: rename leaves play loops alone and looks for equal
    // names among the loops of the track. A play loop gets its name from setRecordLink instead,
    // when the link is copied.
    rename(source->loopName, options.makeUniqueName);
    recordLoopTrackID = source->recordLoopTrackID;
    if (options.copyLink)
        setRecordLink(source->linkedRecordLoop());
    readPosition = source->readPosition;
    loopID = options.newId ? QString::fromStdString(makeUniqueId()) : source->loopID;
    song = source->song;
    LockedState = source->LockedState;
    savedLockedState = source->savedLockedState;
    cycleState = source->cycleState;
    nextCycleState = source->nextCycleState;
    displayRow = source->displayRow;
    muteWhileRecording = source->muteWhileRecording;
    muteWhileRecordingButNotPlaying = source->muteWhileRecordingButNotPlaying;
    heldNotes = source->heldNotes;
    blockState = source->blockState;
    blockStateAfterJump = source->blockStateAfterJump;
    previousBlockState = source->previousBlockState;
    loopFadeIn = source->loopFadeIn;
    loopFadeInStartVolume = source->loopFadeInStartVolume;
    loopFadeOut = source->loopFadeOut;
    loopFadeOutEndVolume = source->loopFadeOutEndVolume;
    originStartBar = source->originStartBar;
    originEndBar = source->originEndBar;
    offsetBar = source->offsetBar;
    playOffsetSamples = source->playOffsetSamples;
    playbackSpeed = source->playbackSpeed;
    changeMidiPitchWithSpeed = source->changeMidiPitchWithSpeed;
    midiNoteTranspose = source->midiNoteTranspose;
    loopVolume = source->loopVolume;
    currentGain = source->currentGain;
    loopOverdubRatio = source->loopOverdubRatio;
    enterLoopScriptFilename = source->enterLoopScriptFilename;
    enterLoopScriptArguments = source->enterLoopScriptArguments;
    leaveLoopScriptFilename = source->leaveLoopScriptFilename;
    leaveLoopScriptArguments = source->leaveLoopScriptArguments;
    enterScriptApplyToLinkedPlayLoops = source->enterScriptApplyToLinkedPlayLoops;
    leaveScriptApplyToLinkedPlayLoops = source->leaveScriptApplyToLinkedPlayLoops;
}

// Leaves the other object with an empty buffer and not marked as built, so the samples have one
// owner and the emptied object cannot be installed as new audio.
Loop::ResizedAudio::ResizedAudio(ResizedAudio&& other) noexcept
    : bufs(std::exchange(other.bufs, AudioBuffer()))
    , peaks(std::move(other.peaks))
    , frames(other.frames)
    , built(std::exchange(other.built, false))
    , copiesLoopAudio(other.copiesLoopAudio)
    , writesSeen(other.writesSeen)
    , peaksKnown(other.peaksKnown)
    , peaksWritesSeen(other.peaksWritesSeen)
{
}

Loop::ResizedAudio& Loop::ResizedAudio::operator=(ResizedAudio&& other) noexcept
{
    if (this != &other) {
        freeStereoBuffer(bufs);
        bufs = std::exchange(other.bufs, AudioBuffer());
        peaks = std::move(other.peaks);
        frames = other.frames;
        built = std::exchange(other.built, false);
        copiesLoopAudio = other.copiesLoopAudio;
        writesSeen = other.writesSeen;
        peaksKnown = other.peaksKnown;
        peaksWritesSeen = other.peaksWritesSeen;
    }
    return *this;
}

// Fills the caches with -1, the mark of a peak that has yet to be worked out. A last stride that
// is only partly filled gets an entry too: one frame more than peakStride gives two entries.
Loop::PeakCaches Loop::stalePeakCaches(int32_t frames)
{
    // Rounded up in 64 bits: the longest loop has the largest 32-bit frame count.
    const size_t entries = frames < 1 ? 0 : size_t((int64_t(frames) + Loop::peakStride - 1) / Loop::peakStride);
    return {std::vector<float>(entries, -1.0f), std::vector<float>(entries, -1.0f)};
}

void Loop::setStartEnd(double a, double b, LoopBoundsOptions options)
{
    // The master tape grows for as long as a take lasts.
    const bool masterTape = track && track->isMasterTapeTrack();
    // A span beyond the limit leaves the loop as it is. The two bars may come in either order.
    if (!song || (std::fabs(b - a) > maximumSpanBars && !masterTape))
        return;
    buildAsideAndSwap(
        [&] {
            std::optional aside(prepareStartEnd(std::min(a, b), std::max(a, b), options));
            // A record loop that holds audio keeps it, and its bounds, when the new
            // buffer cannot be had: bounds without audio to match would play silence.
            if (options.resize && isRecordLoop() && float(a) != float(b) && !aside->built) {
                reportFailedAllocation(aside->frames);
                // A loop without any buffer goes on with the new bounds; applyStartEnd then turns
                // it into a play loop, unless it lies outside the song.
                if (bufs.channels)
                    aside.reset();
            }
            return aside;
        },
        [&](ResizedAudio& aside) { applyStartEnd(a, b, options, aside); }, {.engine = options.lockEngine});
}

void Loop::reportFailedAllocation(int64_t frames) const
{
    constexpr double megabyte = 1024.0 * 1024.0;
    // Two channels of float samples: 1048576 frames make 8.0 MB.
    logMessage(QStringLiteral("The loop \"%1\" could not be given the %2 MB of audio its new bounds need%3")
                   .arg(loopName)
                   .arg(double(frames) * 2.0 * sizeof(float) / megabyte, 0, 'f', 1)
                   .arg(bufs.channels ? QStringLiteral(": it keeps its bounds and audio") : QString()),
               true);
}

// Does the slow part of a change of bounds, allocating and copying, without touching the loop. a
// must not lie after b. A given beatsPerSample replaces the song's when the frames are counted.
Loop::ResizedAudio Loop::prepareStartEnd(double a, double b, LoopBoundsOptions options,
                                         std::optional<double> beatsPerSample) const
{
    ResizedAudio aside;
    aside.frames = framesOfBounds(a, b, song->numerator, beatsPerSample.value_or(song->beatsPerSample));
    aside.peaks = stalePeakCaches(aside.frames);
    copyKnownPeaks(aside, options.lockEngine);
    if (options.resize && isRecordLoop() && float(a) != float(b))
        buildResizedBuffer(aside, aside.frames, options.lockEngine);
    return aside;
}

void Loop::applyStartEnd(double a, double b, LoopBoundsOptions options, ResizedAudio& aside)
{
    Q_ASSERT(loopBufferMutex.isHeldByCurrentThread());
    const bool inSong = !options.outsideSong;
    // When the song ended with this loop, its length follows the new end and so may shrink: a loop
    // from 5 to 9 cut to 7 takes a song of length 9 to 7. Has to be tested before loopEnd is
    // overwritten.
    if (inSong && float(song->songLength) == float(loopEnd))
        song->songLength = std::max(a, b);
    loopStart = std::min(a, b);
    loopEnd = std::max(a, b);
    startSeconds = barToSeconds(loopStart, song);
    endSeconds = barToSeconds(loopEnd, song);
    startBeat = (loopStart - 1.0) * song->numerator;
    endBeat = (loopEnd - 1.0) * song->numerator;
    if (inSong)
        song->songLength = std::max(song->songLength, loopEnd);
    lengthBars = loopEnd - loopStart;
    lengthBeats = endBeat - startBeat;
    lengthSeconds = endSeconds - startSeconds;
    const double s = song->beatsPerSample;
    // Both ends are put on the grid, not the length, so a loop that ends at a beat and one that
    // starts there agree on the sample.
    lengthBeatsOnGrid = onSampleGrid(endBeat, s) - onSampleGrid(startBeat, s);
    totalBufferSize = aside.frames;
    // Must come before swapInResizedBuffer, which counts an audio write; the peaks copied aside
    // would then look outdated and be copied again under the lock.
    installResizedPeaks(aside);
    swapInResizedBuffer(aside);
    if (options.resize) {
        if (!bufs.channels && isRecordLoop() && inSong)
            loopType = playLoop;
        // Capped at the samples really there, in case the buffer in place is shorter than the new
        // bounds ask for.
        if (isRecordLoop())
            totalBufferSize = std::min(totalBufferSize, bufs.numSamples);
    }
    if (options.placeRow && track)
        assignDisplayRow(false);
    if (options.continuity && track)
        track->updateContinuity();
    if (inSong && !isOnMetronomeChain())
        song->setModified(true);
    noteChange();
}

// With samples of 0 or less the buffer is rebuilt at its present size, or left alone if that
// fails. Returns whether a new buffer was built.
bool Loop::resizeBuffer(int32_t samples, bool lockEngine)
{
    if (!isRecordLoop())
        return false;
    bool built = false;
    buildAsideAndSwap(
        [&] {
            std::optional<ResizedAudio> aside(std::in_place);
            aside->frames = samples > 0 ? samples : totalBufferSize;
            if (samples > 0) {
                aside->peaks = stalePeakCaches(samples);
                copyKnownPeaks(*aside, lockEngine);
            }
            if (float(loopStart) != float(loopEnd))
                built = buildResizedBuffer(*aside, aside->frames, lockEngine);
            if (!built && samples <= 0)
                aside.reset();
            return aside;
        },
        [&](ResizedAudio& aside) {
            totalBufferSize = aside.frames;
            if (samples > 0)
                installResizedPeaks(aside);
            // After the peaks, as in applyStartEnd, because the swap counts an audio write.
            swapInResizedBuffer(aside);
        },
        {.engine = lockEngine});
    return built;
}

bool Loop::buildResizedBuffer(ResizedAudio& aside, int32_t frames, bool lockEngine) const
{
    if (!allocateAudio(aside.bufs, frames))
        return false;
    aside.built = true;
    // Read before the samples are copied, so that a block writing during the copy counts as later
    // and swapInResizedBuffer patches its samples in.
    aside.writesSeen = audioWritesAtBlockEdge(lockEngine);
    copyKeptAudio(aside, lockEngine);
    return true;
}

// Does nothing when no buffer was built, so the loop keeps its old one. After the swap the old
// samples are in aside and are freed with it.
void Loop::swapInResizedBuffer(ResizedAudio& aside)
{
    if (!aside.built)
        return;
    // A block recorded into the loop while its old samples were copied.
    if (aside.copiesLoopAudio && hasAudio)
        refreshSamples({.count = bufs.numSamples}, aside.bufs, aside.writesSeen);
    std::swap(bufs, aside.bufs);
    countAudioWrite();
}

bool Loop::allocateAudio(AudioBuffer& buffer, int64_t frames) const
{
    const SongContext* owner = track && track->isMasterTapeTrack() ? track->context() : nullptr;
    if (owner)
        return reserveStereoBuffer(buffer, frames, owner->masterTapeGrowth.capacityFor(frames));
    return allocateStereoBuffer(buffer, frames);
}

bool Loop::silentAudio(ResizedAudio& aside, int32_t frames) const
{
    aside.frames = frames;
    aside.peaks = stalePeakCaches(frames);
    aside.copiesLoopAudio = false;
    aside.built = allocateAudio(aside.bufs, frames);
    return aside.built;
}

// When build returns false nothing is swapped and the loop keeps its audio. A given audio value
// sets hasAudio in the same hold as the swap, so no block sees the new samples with the old flag.
bool Loop::replaceAudio(const std::function<bool(ResizedAudio&)>& build, bool lockEngine, std::optional<bool> audio)
{
    return buildAsideAndSwap(
        [&] {
            std::optional<ResizedAudio> aside(std::in_place);
            if (!build(*aside))
                aside.reset();
            return aside;
        },
        [&](ResizedAudio& aside) {
            swapInAudio(aside);
            if (audio)
                updateHasAudio(*audio);
        },
        {.engine = lockEngine});
}

void Loop::swapInAudio(ResizedAudio& aside)
{
    Q_ASSERT(loopBufferMutex.isHeldByCurrentThread());
    std::swap(bufs, aside.bufs);
    std::swap(peakCaches, aside.peaks);
    totalBufferSize = aside.frames;
    // A clear still waiting was meant for the old samples and would silence the new ones.
    pendingClearFrom = -1;
    countAudioWrite();
}

// Reads the flags in a short hold and copies afterwards. Without lockEngine the samples are read
// in one go, so the caller has to keep the block out. A loop without audio copies nothing.
void Loop::copyKeptAudio(ResizedAudio& aside, bool lockEngine) const
{
    bool blockMayWrite = false;
    bool keepsAudio = false;
    {
        const LockIf engine(engineMutex, lockEngine);
        blockMayWrite = lockEngine && blockMayWriteAudio();
        keepsAudio = hasAudio;
    }
    if (keepsAudio)
        readSamplesAside({.count = bufs.numSamples}, aside.bufs, blockMayWrite);
}

// Read where no block runs, so a block that writes later is seen to have written.
uint32_t Loop::audioWritesAtBlockEdge(bool lockEngine) const
{
    LockIf engine(engineMutex, lockEngine);
    return audioWrites.load();
}

// Keeps the known peaks when the loop shrinks or stays the same size: with 80 old entries, 60 new
// ones take the first 60 values. When it grows, all entries stay stale. The old caches end up in
// peaks, for the caller to free.
void Loop::installPeakCaches(PeakCaches& peaks)
{
    for (size_t c = 0; c < peaks.size(); ++c) {
        if (peaks[c].size() <= peakCaches[c].size())
            std::copy_n(peakCaches[c].begin(), peaks[c].size(), peaks[c].begin());
    }
    std::swap(peakCaches, peaks);
}

void Loop::copyKnownPeaks(ResizedAudio& aside, bool lockEngine) const
{
    // Noted before the peaks are copied, so that installResizedPeaks can tell whether a write has
    // made the copy outdated.
    aside.peaksWritesSeen = audioWritesAtBlockEdge(lockEngine);
    for (size_t c = 0; c < aside.peaks.size(); ++c) {
        if (aside.peaks[c].size() <= peakCaches[c].size())
            std::copy_n(peakCaches[c].begin(), aside.peaks[c].size(), aside.peaks[c].begin());
    }
    aside.peaksKnown = true;
}

// Takes the prepared peaks with a mere swap when they belong to new content or when no audio was
// written since they were copied. Otherwise the loop's present peaks are copied again here, under
// the lock.
void Loop::installResizedPeaks(ResizedAudio& aside)
{
    const bool newContent = aside.built && !aside.copiesLoopAudio;
    if (newContent || (aside.peaksKnown && audioWrites.load() == aside.peaksWritesSeen))
        std::swap(peakCaches, aside.peaks);
    else
        installPeakCaches(aside.peaks);
}

void Loop::resizePeakCaches()
{
    // Declared before the guard and therefore destroyed after it: the old caches, swapped into it,
    // are freed once the locks are released.
    PeakCaches fresh = stalePeakCaches(totalBufferSize);
    LockEngineAndBuffers guard(true);
    installPeakCaches(fresh);
    countAudioWrite();
}

void Loop::noteChange() const
{
    if (song)
        song->noteChange();
}

// midiChangedSince compares this counter, so an event change that does not come through here lets
// an edit install an outdated copy over it.
void Loop::noteContentChange()
{
    contentWrites.fetch_add(1, std::memory_order_relaxed);
    if (song)
        song->noteContentChange();
}

// For writes without a known span, such as a swapped buffer. The older spans are forgotten, so a
// copy begun before this write is refreshed as a whole.
void Loop::countAudioWrite()
{
    writtenSpans.forgetThrough(nextAudioWrite());
}

uint32_t Loop::nextAudioWrite()
{
    const uint32_t write = audioWrites.fetch_add(1) + 1;
    if (song)
        song->noteContentChange();
    return write;
}

// Call it after each write of samples. The write is counted even if the range is empty or outside
// the loop; only the peaks are left alone then. The range is clipped to the loop: 500 samples from
// 900 in a loop of 1000 end at sample 999.
void Loop::invalidatePeaks(int32_t first, int32_t count)
{
    writtenSpans.note(nextAudioWrite(), first, count);
    if (first < 0 || count <= 0 || first >= totalBufferSize)
        return;
    const int32_t last = first + std::min(count, totalBufferSize - first) - 1;
    for (std::vector<float>& cache : peakCaches) {
        if (cache.empty())
            continue;
        const size_t from = size_t(first / peakStride);
        const size_t to = std::min(size_t(last / peakStride), cache.size() - 1);
        for (size_t i = from; i <= to; ++i)
            cache[i] = -1.0f;
    }
}

// Sets the read position for the beat, kept within the buffer, and the gain that applies there.
// The song must be set.
int32_t Loop::setReadPosition(double beat)
{
    const double position = song->beatsPerSample != 0.0 ? -samplesToStart(beat) : 0.0;
    readPosition = int32_t(std::clamp(position, 0.0, double(totalBufferSize)));
    // The first setting mutes only while the song records, the second whenever it runs.
    if ((song->recording && muteWhileRecordingButNotPlaying) || (song->running && muteWhileRecording)) {
        currentGain = 0.0f;
        return readPosition;
    }
    // Avoids dividing by zero below; the gain keeps its former value.
    if (totalBufferSize == 0)
        return readPosition;
    // The fades are measured as fractions of the loop. With volume 1, start volume 0 and a fade-in
    // up to 0.25, the gain at 0.125 is 0.5. Where both fades cover a position, the fade-out wins
    // because it is worked out last.
    const float f = float(readPosition) / float(totalBufferSize);
    float gain = loopVolume;
    if (loopFadeIn != 0.0f && f < loopFadeIn)
        gain = (loopVolume - loopFadeInStartVolume) * std::min(f / loopFadeIn, 1.0f) + loopFadeInStartVolume;
    if (loopFadeOut != 1.0f && f > loopFadeOut)
        gain =
            loopVolume - (loopVolume - loopFadeOutEndVolume) * std::min((f - loopFadeOut) / (1.0f - loopFadeOut), 1.0f);
    currentGain = std::max(gain, 0.0f);
    return readPosition;
}

// Turns the offset in bars into samples by its share of the loop: 1 bar of 4 in a buffer of 96000
// gives 24000. In reverse playback the result is wrapped into the record loop's buffer.
int32_t Loop::updatePlayOffsetSamples()
{
    const int32_t before = playOffsetSamples;
    if (song && lengthBars != 0.0)
        playOffsetSamples = int32_t(totalBufferSize * offsetBar / lengthBars);
    if (playbackSpeed < 0.0 && recordLink && recordLink->totalBufferSize > 0)
        playOffsetSamples %= recordLink->totalBufferSize;
    if (playOffsetSamples != before)
        noteChange();
    return playOffsetSamples;
}

// With a record loop of known length the offset is wrapped into it: for 4 bars, 9 becomes 1 and -1
// becomes 3. Without one only the sign is dropped.
void Loop::setOffsetBar(double bar)
{
    const double length = recordLink ? recordLink->lengthBars : 0.0;
    if (!recordLink || length <= 0.0) {
        offsetBar = std::fabs(bar);
    } else {
        bar = std::fmod(bar, length);
        if (bar < 0.0)
            bar += length;
        // Adding the length to a tiny negative offset can round up to the length itself, which is
        // the start of the next pass and so becomes 0.
        offsetBar = bar < length ? bar : 0.0;
    }
    noteChange();
}

// Null drops the link but keeps the name, while resetPlayLink resets the name as well.
// recordLoopTrackID is filled only when the record loop sits on another track than this one.
void Loop::setRecordLink(Loop* recordLoop)
{
    recordLink = recordLoop;
    noteChange();
    if (!recordLoop)
        return;
    loopName = recordLoop->loopName;
    recordLoopTrackID = recordLoop->track && recordLoop->track != track ? recordLoop->track->trackId : QString();
}

void Loop::resetPlayLink()
{
    loopName = unlinkedPlayLoopName;
    recordLoopTrackID.clear();
    recordLink = nullptr;
    noteChange();
}

// The best take stands in for the record loop only when both have the same number of samples, so
// that positions worked out for one also fit the other.
Loop* Loop::linkedRecordLoop() const
{
    if (useBestTake && isPlayLoop() && recordLink && recordLink->bestTake
        && recordLink->bestTake->bufs.numSamples == recordLink->bufs.numSamples)
        return recordLink->bestTake;
    return recordLink;
}

QString Loop::chordAtBar(double bar) const
{
    SongContext* songContext = context();
    if (!songContext)
        return {};
    const Loop* source = isPlayLoop() ? linkedRecordLoop() : nullptr;
    const double sheetBar = source ? barInRecordLoop(bar, *source) : bar;
    const QString chord = songContext->chordAtBar(sheetBar);
    return QString::fromStdString(transposeChordName(chord.toStdString(), midiNoteTranspose));
}

// Maps a song bar to the bar that plays from the record loop. A play loop at bar 9 linked to a
// record loop from 1 to 5, without an offset, maps bar 10 to 2; bar 15 first gives 7 and, one pass
// of 4 bars taken off, 3. A bar exactly on the record loop's end stays there.
double Loop::barInRecordLoop(double bar, const Loop& source) const
{
    double mapped = bar - (loopStart - source.loopStart) + offsetBar;
    const double length = source.lengthBars;
    if (length <= 0.0)
        return mapped;
    // Whole passes at once: a loop far from its record loop needs no long walk.
    if (mapped < source.loopStart)
        mapped += std::ceil((source.loopStart - mapped) / length) * length;
    else if (mapped > source.loopEnd)
        mapped -= std::ceil((mapped - source.loopEnd) / length) * length;
    return mapped;
}

void Loop::setName(const QString& name)
{
    const QMutexLocker locker(&engineMutex);
    loopName = name;
}

void Loop::setAlternativeName(const QString& name)
{
    const QMutexLocker locker(&engineMutex);
    loopAlternativeName = name;
}

// Play loops are skipped, as they are named after their record loop. A name has to be unique only
// within the track: next to "Take" and "Take#", a loop renamed to "Take" becomes "Take##". Linked
// play loops are renamed at the end even if the name did not change.
void Loop::rename(const QString& name, bool makeUnique)
{
    if (isPlayLoop())
        return;
    const QMutexLocker locker(&engineMutex);
    if (name != loopName) {
        loopName = name;
        if (isRecordLoop() && track && makeUnique) {
            const auto taken = [this] {
                return std::any_of(track->loops.begin(), track->loops.end(),
                                   [this](const Loop* other) { return other != this && other->loopName == loopName; });
            };
            while (taken())
                loopName += QLatin1Char('#');
        }
        noteChange();
    }
    if (SongContext* songContext = context())
        songContext->renamePlayLoopsAfterRecordLoops();
}

void Loop::setLockedState(int bits, LockedStateOptions options)
{
    const double bar = song->currentBar();
    // The ramp is for an audio lock that is new, on a running song with the play head inside the
    // loop. LockedState is left unchanged on this path, and only the saved state may already hold
    // the new bits.
    if (options.allowRamp && (bits & audioLocked) && !(savedLockedState & audioLocked) && song->running
        && bar >= loopStart && bar <= loopEnd) {
        // The lock takes effect when the ramp has faded the input out.
        lockRampUpPending = false;
        lockRampDownPending = true;
        lockRampActive = true;
        if (options.alsoSaved)
            savedLockedState = bits;
        return;
    }
    LockedState = bits;
    if (options.alsoSaved)
        savedLockedState = bits;
    noteChange();
    if (options.refresh && !song->running && context())
        context()->findFirstRecordLoop();
}

void Loop::markDone()
{
    cycleState = nextCycleState = Done;
    noteChange();
}

// force lifts only the protection of an overdubbing loop; a finished or audio-locked loop is not
// cleared even then.
bool Loop::audioClearable(bool force) const
{
    return isRecordLoop() && !(cycleState & Done) && (!isOverdubbing() || force) && !(LockedState & audioLocked)
           && bufs.channels && bufs.numSamples > 0;
}

void Loop::clearAudio(bool force, bool lockEngine)
{
    if (!isRecordLoop() || (cycleState & Done) || (isOverdubbing() && !force))
        return;
    if (audioClearable(force)) {
        const int32_t frames = bufs.numSamples;
        // The silent buffer has the same size as the old one, so bounds and positions still fit,
        // and hasAudio goes false in the same hold.
        replaceAudio([this, frames](ResizedAudio& aside) { return silentAudio(aside, frames); }, lockEngine, false);
        forgetStaleRenderings();
    }
    if (!isOnMetronomeChain())
        song->setModifiedMain(true);
}

// Each lock bit protects its own half, so an audio-locked loop can still lose its MIDI events and
// the other way round.
void Loop::clearData(LoopClearOptions options)
{
    if (!(LockedState & audioLocked))
        clearAudio(options.force, true);
    if (!(LockedState & midiLocked))
        clearMidi({.recapture = options.recapture, .force = options.force});
    if (midiEvents.empty() && !hasAudio) {
        QMutexLocker lock(&engineMutex);
        firstSoundOffset = lastSoundOffset = -1.0f;
    }
}

// The audio block's form of clearData. Silencing a long buffer would take too long here, so the
// start of the silent part is noted and clearPendingAudioRt does the work later. With 1000 kept
// samples the clear begins at sample 1000, and the loop still counts as having audio if it had any
// before.
void Loop::clearDataRt(LoopClearOptions options)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (audioClearable(options.force)) {
        const int32_t first = std::clamp(options.keptSamples, 0, bufs.numSamples);
        pendingClearFrom = first < bufs.numSamples ? first : -1;
        hasAudio = first > 0 && hasAudio;
        noteChange();
        stretchCacheStale.store(true, std::memory_order_relaxed);
        if (SongContext* songContext = context())
            songContext->audioClearsPending = true;
    }
    if (isRecordLoop() && !(cycleState & Done) && (!isOverdubbing() || options.force) && !isOnMetronomeChain())
        song->setModifiedMain(true);
    if (!(LockedState & midiLocked))
        clearMidi({.recapture = options.recapture, .force = options.force});
    if (midiEvents.empty() && !hasAudio)
        firstSoundOffset = lastSoundOffset = -1.0f;
}

// Silences the next slice and returns whether more is left. With a clear pending from 10000 in
// 48000 samples and slices of 32768, the first call ends at 42768 and returns true, the second
// does the last 5232 and returns false.
bool Loop::clearPendingAudioRt(int32_t slice)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (pendingClearFrom < 0)
        return false;
    // The buffer may have become shorter since the clear was noted; then nothing is written and
    // the clear is over.
    const int32_t first = std::min(pendingClearFrom, bufs.numSamples);
    const int32_t count = std::min(slice, bufs.numSamples - first);
    for (int c = 0; c < bufs.numChannels && count > 0; ++c)
        std::fill_n(bufs.channels[c] + first, count, 0.0f);
    invalidatePeaks(first, count);
    pendingClearFrom = first + count < bufs.numSamples ? first + count : -1;
    return pendingClearFrom >= 0;
}

// The renderings are files on disk the GUI thread forgets; the block only marks them stale.
void Loop::forgetStaleRenderings()
{
    stretchCacheStale.store(false, std::memory_order_relaxed);
    stretchCache.clear();
}

void Loop::deleteMidiEvents()
{
    // The links between events are cut in a pass of their own, so that no event points to one
    // already deleted.
    for (MidiEvent* event : midiEvents)
        event->partner = nullptr;
    for (MidiEvent* event : midiEvents)
        delete event;
    midiEvents.clear();
    if (track)
        track->resetNoteRange();
    noteContentChange();
}

// Sets the flag and, while the play head is inside the loop, widens the range in which sound was
// heard. The offsets are in bars from the loop start, with -1 for none: at tick 22, with the loop
// starting at beat 16 and numerator 4, the offset is 1.5.
void Loop::updateHasAudio(bool value, RecordedTempo tempo)
{
    if (hasAudio != value) {
        hasAudio = value;
        noteChange();
    }
    if (tempo == RecordedTempo::forget)
        recordedTempo = -1.0f;
    if (!value) {
        firstSoundOffset = lastSoundOffset = -1.0f;
        return;
    }
    if (!song || song->numerator == 0)
        return;
    const float bars = float((song->tick - startBeat) / song->numerator);
    if (!(bars > 0.0f && bars < float(lengthBars)))
        return;
    const float threshold = audioThreshold();
    if (threshold > 0.0f) {
        // Looks at the sample just behind the read position. With a threshold of 0 this test is
        // skipped and the position counts as sound.
        const int32_t index = std::max(0, readPosition - 1);
        if (!isStereoBuffer(bufs) || index >= bufs.numSamples)
            return;
        if (!(bufs.channels[0][index] > threshold || bufs.channels[1][index] > threshold))
            return;
    }
    // The first offset is set once and kept, while the last one only moves forward.
    if (firstSoundOffset == -1.0f)
        firstSoundOffset = bars;
    if (bars > lastSoundOffset)
        lastSoundOffset = bars;
}

void Loop::makeBestTake(bool lock)
{
    if (!isRecordLoop() || !track)
        return;
    const QString documentPath = context() ? context()->projectFilePath : QString();
    buildAsideAndSwap(
        [&] {
            // Nobody sees the copy while it is read; its load still installs what it read
            // the one way every load does, under both locks for a moment.
            auto take = std::make_unique<Loop>(song, nullptr);
            take->loopName = loopName;
            take->track = track;
            take->loopType = recordLoop;
            take->setStartEnd(loopStart, loopEnd, {.resize = true});
            take->loopID = loopID;
            take->useBestTake = true;
            track->loadLoopData(documentPath, take.get(), QStringLiteral("Best_Take"), {.lockEngine = true});
            if (take->midiEvents.empty() && !take->hasAudio)
                take.reset();
            // An empty copy replaces the old one too: there is no best take any more.
            return std::make_optional(std::move(take));
        },
        [this](std::unique_ptr<Loop>& take) {
            Loop* old = std::exchange(bestTake, take.release());
            // The old take goes back into the pointer, so it is not destroyed in the middle of the
            // swap.
            take.reset(old);
            noteChange();
        },
        {.engine = lock, .buffers = false});
}

namespace {

// A loop's new audio and MIDI while they are exchanged; the old ones afterwards.
struct LoopMaterial {
    LoopMaterial() = default;
    ~LoopMaterial()
    {
        for (MidiEvent* event : events)
            event->partner = nullptr;
        qDeleteAll(events);
    }
    LoopMaterial(const LoopMaterial&) = delete;
    LoopMaterial& operator=(const LoopMaterial&) = delete;

    Loop::ResizedAudio audio;
    std::vector<MidiEvent*> events;
};

} // namespace

void Loop::copyBestTakeIn()
{
    const Loop* take = bestTake;
    if (!take || !isStereoBuffer(take->bufs) || !isStereoBuffer(bufs))
        return;
    buildAsideAndSwap(
        [&] {
            auto material = std::make_unique<LoopMaterial>();
            ResizedAudio& audio = material->audio;
            if (!allocateAudio(audio.bufs, bufs.numSamples))
                return std::unique_ptr<LoopMaterial>();
            // The two buffers may differ in length, so only the part they share is copied.
            const int32_t frames = std::min(bufs.numSamples, take->bufs.numSamples);
            for (int c = 0; c < 2; ++c)
                std::copy_n(take->bufs.channels[c], frames, audio.bufs.channels[c]);
            audio.frames = totalBufferSize;
            audio.peaks = stalePeakCaches(audio.frames);
            audio.built = true;
            audio.copiesLoopAudio = false;
            // Copied with midiRoom, so that the block can add events later without growing the
            // list.
            material->events = copyLinkedEvents(take->midiEvents, midiRoom);
            return material;
        },
        [&](LoopMaterial& material) {
            swapInAudio(material.audio);
            if (take->hasAudio)
                updateHasAudio(true);
            // Done while the old events are still in place, before adoptEvents exchanges them.
            releaseHeldNotes();
            adoptEvents(material.events);
            // A finished loop is not recorded into or cleared, which keeps the best take just
            // copied in.
            markDone();
        });
}

// Refuses loops of different shape, because totalBufferSize and the peak caches stay with their
// loop and must still fit the buffer. It takes no lock, so the caller needs to hold what protects
// both buffers.
bool Loop::swapAudio(Loop* other)
{
    if (!other || bufs.numChannels <= 0 || bufs.numChannels != other->bufs.numChannels
        || bufs.numSamples != other->bufs.numSamples)
        return false;
    // Whole buffers: each goes on with the allocation it was made with (see freeStereoBuffer).
    std::swap(bufs, other->bufs);
    invalidatePeaks(0, totalBufferSize);
    other->invalidatePeaks(0, other->totalBufferSize);
    return true;
}

QColor Loop::displayColor() const
{
    if (useCustomColor)
        return customColor;
    if (isPlayLoop())
        return colorPalette.color(QStringLiteral("Play Loop"));
    if (LockedState == fullyLocked)
        return colorPalette.color(QStringLiteral("Locked Loop"));
    QColor color = colorPalette.color(QStringLiteral("Record Loop"));
    if (LockedState == midiLocked)
        color = colorPalette.color(QStringLiteral("MIDI Locked Loop"));
    else if (LockedState == audioLocked)
        color = colorPalette.color(QStringLiteral("Audio Locked Loop"));
    // From here on later tests override earlier ones: done beats a partial lock, overdubbing beats
    // done, and a mute setting beats them all. A custom colour, a play loop and a full lock have
    // returned before.
    if (cycleState & Done)
        color = colorPalette.color(QStringLiteral("Temporary Locked Loop"));
    if (isOverdubbing())
        color = overdubColor;
    if (muteWhileRecording)
        color = colorPalette.color(QStringLiteral("Mute While Record And Play Loop"));
    else if (muteWhileRecordingButNotPlaying)
        color = colorPalette.color(QStringLiteral("Mute While Record Loop"));
    return color;
}

// Puts the loop on the lowest row of its track where it overlaps no other loop. With a loop from 1
// to 5 on row 0, one from 5 to 9 also gets row 0 and one from 4 to 8 gets row 1. Loops with the
// same loopID are not counted as overlapping.
void Loop::assignDisplayRow(bool updateTrackRows)
{
    if (!track || isOnMetronomeChain())
        return;
    // Draws both ends in slightly, so loops that merely touch do not count as overlapping.
    constexpr double shrink = 5.96e-7;
    const double a = loopStart + shrink;
    const double b = loopEnd - shrink;
    const auto overlapsOnRow = [&](int row) {
        return std::any_of(track->loops.begin(), track->loops.end(), [&](const Loop* other) {
            if (other == this || other->loopID == loopID || other->displayRow != row)
                return false;
            return (other->loopStart > a && other->loopStart < b) || (other->loopEnd > a && other->loopEnd < b)
                   || (other->loopStart <= a && other->loopEnd >= b);
        });
    };
    int row = 0;
    int raises = 0;
    // The limit rises with each occupied row, so the search goes on until a row is free.
    for (int pass = 0; pass < track->rowCount + 1 + raises; ++pass) {
        if (!overlapsOnRow(row))
            break;
        ++row;
        ++raises;
    }
    if (displayRow != row) {
        displayRow = row;
        noteChange();
    }
    if (updateTrackRows)
        track->updateRowCount(false);
}

void Loop::dump() const
{
    qInfo("Loop : [%s:%s]", qUtf8Printable(track ? track->name() : QString()), qUtf8Printable(loopName));
    qInfo("start = %f end = %f", loopStart, loopEnd);
    if (useCustomColor)
        qInfo("    Custom color: %s", qUtf8Printable(customColor.name()));
    qInfo("    Number of MIDI events : %d", int(midiEvents.size()));
    qInfo("    Locked state = %d", LockedState);
    qInfo("    Tick position = %d Real tick position = %d", blockState, appliedBlockState);
    qInfo("    Cycle state = %d", cycleState);
    qInfo("    NextCycle state = %d", nextCycleState);
    qInfo("    m_cycleID = %d", m_cycleID);
    qInfo("    bufs.numSamples = %d", bufs.numSamples);
    qInfo("    totalBufferSize = %d", totalBufferSize);
    qInfo("    Track noteMin = %d, noteMax = %d", track ? track->noteMin : 127, track ? track->noteMax : -1);
    if (midiEvents.empty() || midiEvents.size() > 4)
        return;
    for (const MidiEvent* event : midiEvents) {
        qInfo("        Event : s %d c %d n %d v %f b %f bq %f l %f lq %f t %d [%llX %llX]", event->status,
              event->channel, event->note, double(event->velocity), double(event->bar), double(event->quantizedBar),
              double(event->noteLengthBar), double(event->quantizedLengthBar), event->timeMs,
              static_cast<unsigned long long>(reinterpret_cast<quintptr>(event)),
              static_cast<unsigned long long>(reinterpret_cast<quintptr>(event->partner)));
    }
}

int Loop::delayUnitIndex() const
{
    static const QString units[] = {QStringLiteral("Bars"), QStringLiteral("Ticks"), QStringLiteral("sec"),
                                    QStringLiteral("ms")};
    for (int i = 0; i < 4; ++i) {
        if (delayUnity == units[i])
            return i;
    }
    return -1;
}

SongContext* Loop::context() const
{
    return song ? song->context : nullptr;
}

FxChain* Loop::chain() const
{
    return track ? track->chain : nullptr;
}

bool Loop::isOnMetronomeChain() const
{
    const FxChain* owner = chain();
    return owner && owner->isMetronome();
}

bool Loop::stopOrPauseRequested() const
{
    return song && (song->stopRequested || song->pauseRequested);
}

// Tells whether the loop takes part now. Play loops, MIDI-locked loops, loops in pre-roll and
// those on the metronome or without a chain take part whenever the song runs; for others the
// count-in and the markers at the loop start decide. It may also set the song's pendingJamLoop, so
// it is not a mere query.
bool Loop::isEngaged()
{
    if (!song || !song->running)
        return false;
    if ((LockedState & midiLocked) || (blockState & preRoll) || isPlayLoop() || !chain() || chain()->isMetronome())
        return true;
    if (song->metronomeCountIn) {
        const double countIn =
            song->recording ? song->nbMetronomeTickBeforeStartRecording : song->nbMetronomeTickBeforeStartPlaying;
        // Compares the ticks left in the count-in with the bars allowed for early MIDI. With a
        // count-in of 8 from tick 0, numerator 4 and midiPreRecordBar 1, the loop stays out until
        // tick 4.
        if (countIn - song->countInTick + song->countInStartTick > song->numerator * song->midiPreRecordBar)
            return false;
    }
    for (const EventMarker* marker : song->markers) {
        if (!marker->active || float(marker->markerBar) != float(loopStart))
            continue;
        if (marker->isGoto() && float(marker->destinationBar) != float(marker->markerBar))
            return false; // the jump skips the loop
        // A Jam marker matters only while recording, with its lock option set and for a chain
        // other than this loop's. Such a marker then keeps the loop out, unless it asks for the
        // first empty loop and this is the one found.
        if (!song->recording || marker->markerType != EventMarker::jamMarker || marker->value2 == 0.0
            || marker->jamChain == chain())
            continue;
        if (marker->trackName != QLatin1String("First empty loop"))
            return false;
        if (!context() || context()->findLoopStartingAt(recordLoop, loopStart, true) != this)
            return false;
        song->pendingJamLoop = this;
    }
    return true;
}

bool Loop::gotoMarkerAtEnd(bool onlyIntoLoop) const
{
    if (!song)
        return false;
    // The remembered answer says only that there is such a marker, not where it leads, so it
    // cannot serve onlyIntoLoop.
    if (gotoAtEndSeen && !onlyIntoLoop)
        return *gotoAtEndSeen;
    const std::span<EventMarker* const> atEnd = song->markersMaybeAt(loopEnd);
    return std::any_of(atEnd.begin(), atEnd.end(), [this, onlyIntoLoop](const EventMarker* marker) {
        // The span may hold markers at other bars, so the bar is compared again, in single
        // precision.
        if (!marker->active || !marker->isGoto() || float(marker->markerBar) != float(loopEnd))
            return false;
        return !onlyIntoLoop || (marker->destinationBeat >= startBeat && marker->destinationBeat < endBeat);
    });
}

// Null comes first, then the earlier start. At the same start a record loop comes before a play
// loop whatever their lengths, and otherwise the one that ends first: a record loop from 1 to 5
// sorts before a play loop from 1 to 3.
bool compareLoopsByStart(const Loop* a, const Loop* b)
{
    if (!a || !b)
        return !a && b;
    if (float(a->loopStart) != float(b->loopStart))
        return float(a->loopStart) < float(b->loopStart);
    if (a->isRecordLoop() != b->isRecordLoop())
        return a->isRecordLoop();
    return float(a->loopEnd) < float(b->loopEnd);
}
