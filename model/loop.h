#pragma once

#include "app/midistatus.h"
#include "model/audiobuffer.h"
#include "model/loopoptions.h"
#include "model/objectidentity.h"
#include "model/writtenspans.h"

#include <QColor>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class EventMarker;
class FxChain;
class MidiEvent;
class Song;
class SongContext;
class Track;
struct WavInfo;

// Whether Loop::updateHasAudio keeps the tempo the audio was recorded at.
enum class RecordedTempo { keep, forget };

// One region of a track on the bar timeline: a record loop that captures and holds audio
// and MIDI, a play loop that replays a record loop's material elsewhere (with its own
// offset, speed, transpose and volume), or an AutomationLoop with automation curves.
// Owned by the Track that lists it, by an undo record (a copy), or as a best take by its
// record loop. The audio block reads every field while it holds engineMutex, so buffers
// are replaced only under engineMutex; the looper view reads buffers and peaks under
// loopBufferMutex.
class Loop {
public:
    enum Type { recordLoop = 3, playLoop = 4, automationLoop = 6 };
    // Lock bits of LockedState.
    enum LockBits { audioLocked = 1, midiLocked = 2, fullyLocked = 3 };
    // Jam-cycle states (cycleState, nextCycleState).
    enum CycleRepeatReserveResumeState {
        Idle = 1,
        Record = 2,
        Overdub = 6,
        Done = 8,
        Finished = 9,
        Lock = 10,
        Resume = 24
    };
    // Block flags (blockState and its companions).
    enum BlockFlags { preRoll = 1, inside = 2, endWindow = 4, startInBlock = 8, endInBlock = 16 };
    static constexpr double maximumSpanBars = 1024.0;
    static constexpr int peakStride = 64;
    // The name of a play loop that plays no record loop.
    static inline const QString unlinkedPlayLoopName = QStringLiteral("Play loop");

    // One value per peakStride samples and channel; -1 marks a stale entry.
    using PeakCaches = std::array<std::vector<float>, 2>;
    // A loop's audio and peak caches at a new length, built before the locks are taken
    // (allocating and copying a long loop under engineMutex silences the audio) and
    // installed under them. bufs holds the replaced buffer afterwards, freed with it after
    // the locks.
    struct ResizedAudio {
        ResizedAudio() = default;
        ~ResizedAudio() { freeStereoBuffer(bufs); }
        ResizedAudio(ResizedAudio&& other) noexcept;
        ResizedAudio& operator=(ResizedAudio&& other) noexcept;

        AudioBuffer bufs;
        PeakCaches peaks;
        int32_t frames = 0;           // the new totalBufferSize
        bool built = false;           // bufs holds the new buffer
        bool copiesLoopAudio = true;  // bufs holds the loop's own samples, copied again if a block wrote
        uint32_t writesSeen = 0;      // audioWrites when the old samples were copied
        bool peaksKnown = false;      // peaks hold what the old caches knew of the kept front...
        uint32_t peaksWritesSeen = 0; // ... as of this audioWrites (copied again under the locks if a block wrote)
    };

    // randomSeed is rand15(), or 2 in the offline engine mode.
    Loop(Song* song, Track* track);
    // Frees the audio and the best take, deletes the MIDI events, stops the scripts this
    // loop attached and clears every reference the program keeps to it.
    virtual ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // The song and its context forget the loop (its deletion, or its chain's, is near).
    void forgetReferences();
    // Makes this loop a copy of source: settings, bounds, audio and MIDI of a record loop.
    // With options.lock the buffer and what no block writes are copied aside and the rest
    // in one short hold of engineMutex; without, the caller sees to the locks.
    // Copies serve undo and cutting: they neither attach nor fire the loop scripts.
    virtual void copyFrom(const Loop* source, LoopCopyOptions options);

    // What a block may change of the loop, seen at one block edge: whether it may write the
    // audio (recording, a pending clear, a tape) or change the MIDI events (a song that
    // records) now, whether the loop holds audio, and how many writes of each it had. What
    // no block may write is read aside with no lock held, audio a block may write in short
    // holds (readSamplesAside); the hold that installs the result reads again what changed.
    struct ContentWatch {
        uint32_t audioWrites = 0;
        uint32_t contentWrites = 0;
        bool audioWritable = false;
        bool midiWritable = false;
        bool hasAudio = false;
        bool midiStale = false; // copyEventsAside never found the events still
    };
    // Takes engineMutex for the look when lockEngine. GUI thread.
    ContentWatch watchContent(bool lockEngine) const;
    // Under engineMutex: whether the events read aside since watch must be read again.
    bool midiChangedSince(const ContentWatch& watch) const;

    // Copies a run of the samples with no lock held, or, when a block may write them, in
    // short holds of engineMutex with the block's turn between them: a block that records
    // writes the memory the copy reads. GUI thread, without engineMutex.
    void readSamplesAside(const SampleRun& run, AudioBuffer& dest, bool blockMayWrite) const;
    // Under engineMutex, in the hold that installs a copy read aside after write number
    // writesSeen (audioWrites): copies again what blocks wrote into the run since, the runs
    // they wrote when the loop still knows them, else the whole run.
    void refreshSamples(const SampleRun& run, AudioBuffer& dest, uint32_t writesSeen) const;

    // ---- Bounds, buffer, read position (loop records) ----

    // Sets the bounds in bars (a > b is swapped) and every derived value, the song's length
    // too unless options.outsideSong; refused without a song or for a span above 1024 bars.
    // Takes engineMutex when options.lockEngine, then loopBufferMutex (so a caller holding
    // loopBufferMutex must hold engineMutex too).
    void setStartEnd(double a, double b, LoopBoundsOptions options);
    // The first half of setStartEnd, without locks: the buffer (when options.resize) and
    // the peak caches for the bounds a < b, the loop's audio copied to the buffer's front;
    // sized for the song's timing or for beatsPerSample (a tempo about to be set).
    ResizedAudio prepareStartEnd(double a, double b, LoopBoundsOptions options,
                                 std::optional<double> beatsPerSample = std::nullopt) const;
    // The second half, with the locks setStartEnd takes held: stores the bounds and
    // installs what prepareStartEnd built (copying the audio again when a block wrote
    // into the loop meanwhile).
    void applyStartEnd(double a, double b, LoopBoundsOptions options, ResizedAudio& aside);
    // Record loops: (re)allocates two channels of totalBufferSize (or samples when > 0)
    // frames, keeping the old samples at the front; installs them under engineMutex when
    // lockEngine. False for other loops, an empty span or a failed allocation.
    bool resizeBuffer(int32_t samples, bool lockEngine);
    static PeakCaches stalePeakCaches(int32_t frames);
    // Replaces buffer's content with frames of silence, as every buffer of this loop's audio
    // is made: the master tape's inside a reservation (SongContext::masterTapeGrowth), so
    // that its take grows in place however long the tape was made or reopened. False when
    // it cannot allocate.
    bool allocateAudio(AudioBuffer& buffer, int64_t frames) const;
    // Fills aside with frames of silence and stale peaks; false when it cannot allocate.
    bool silentAudio(ResizedAudio& aside, int32_t frames) const;
    // Stale peak caches for totalBufferSize, swapped in under the locks.
    void resizePeakCaches();
    // Marks the peaks of written samples stale and counts the write (audioWrites and the
    // song's contentCount); every writer of the audio calls it.
    void invalidatePeaks(int32_t first, int32_t count);
    // Counts a write of something the looper view draws of the loop (its bounds, name,
    // state, settings, links) in the song's changeCount; every writer of such a field
    // calls it after the write. Any thread.
    void noteChange() const;
    // Counts a write of the loop's MIDI events or curve points (contentWrites and the
    // song's contentCount); every writer of them calls it after the write. Any thread.
    void noteContentChange();
    // The sample index of a beat, stored as readPosition, and the loop gain there. Audio
    // thread, under engineMutex, in each block in which the loop is active.
    int32_t setReadPosition(double beat);
    // The play offset inside the record loop in samples, stored.
    int32_t updatePlayOffsetSamples();
    void setOffsetBar(double bar);
    void setRecordLink(Loop* recordLoop);
    // A play loop forgets its record loop ("Play loop", no link).
    void resetPlayLink();
    // The loop a play loop plays: the record loop's best take when used and as long as
    // the record loop, else the record loop.
    Loop* linkedRecordLoop() const;
    // The chord of the song's chord sheet at bar, transposed by midiNoteTranspose; a play
    // loop reads the sheet where its record loop's material was played. Empty when the
    // sheet has none there. GUI thread.
    QString chordAtBar(double bar) const;
    // A play loop keeps its name; a record loop's name is made unique on its track with "#".
    // GUI thread; takes engineMutex.
    void rename(const QString& name, bool makeUnique);
    // The name or the alternative name, written under engineMutex (taken here). GUI thread.
    void setName(const QString& name);
    void setAlternativeName(const QString& name);
    // The two exclusive mute flags of a record loop: muting while recording but not
    // playing wins over muting while recording.
    void setMuteFlags(bool whileRecording, bool whileRecordingButNotPlaying)
    {
        muteWhileRecordingButNotPlaying = whileRecordingButNotPlaying;
        muteWhileRecording = whileRecording && !whileRecordingButNotPlaying;
    }
    void setLockedState(int bits, LockedStateOptions options);
    void markDone();
    // Silences a record loop's audio: a silent buffer made aside replaces it under the
    // locks (engineMutex when lockEngine). GUI thread.
    void clearAudio(bool force, bool lockEngine);
    // GUI thread: clears the unlocked parts of the loop (the audio as clearAudio does).
    void clearData(LoopClearOptions options);
    // Audio thread, under engineMutex: the same, keeping the first options.keptSamples of
    // the audio (what a jump that landed at the loop's start has recorded since). The rest
    // is not zeroed here: clearPendingAudioRt silences it a slice per block, ahead of what
    // the block records, and the loop counts as silent there meanwhile.
    void clearDataRt(LoopClearOptions options);
    // Audio thread, under engineMutex, once per block before the loops run: silences the
    // next slice (at least slice frames) of audio that clearDataRt left to silence. True
    // while some is left.
    bool clearPendingAudioRt(int32_t slice);
    void deleteMidiEvents();
    // Sets hasAudio; with value, records where the sound starts and ends in the loop.
    void updateHasAudio(bool value, RecordedTempo tempo = RecordedTempo::keep);
    // The best take's audio and MIDI become the loop's own (the loop is then done): copied
    // aside, exchanged under engineMutex and loopBufferMutex. GUI thread.
    void copyBestTakeIn();
    // Loads the record loop's best take from the song's "Best_Take" folder: the copy is
    // built and read aside and takes the place of the old one under engineMutex (when lock).
    void makeBestTake(bool lock);
    // Replaces the loop's audio by what build makes aside (it fills a ResizedAudio with a
    // buffer of the loop's new length, false when it cannot), swapped in under the locks
    // (engineMutex when lockEngine) with stale peaks; the old buffer goes after them.
    // hasAudio, when given, is updated with the exchange. GUI thread.
    bool replaceAudio(const std::function<bool(ResizedAudio&)>& build, bool lockEngine,
                      std::optional<bool> hasAudio = std::nullopt);
    // Reads the loop's data files (its id with ".wav" and ".mid") from the song's folder
    // (documentPath without its extension) and its subfolder, bringing audio of another
    // rate to the engine rate; logs when nothing could be loaded and reportErrors.
    virtual void loadData(const QString& documentPath, const QString& subfolder, LoopLoadOptions options);
    // Writes the data files of a record loop (its id with ".wav" and ".mid"; a file whose
    // content the loop no longer has is deleted, unless unreadData keeps it) or of an automation loop (".xml") into
    // subfolder of the song folder, or of the chain's folder in "./Tracks" when
    // options.sharedAsTrack. The content is copied under engineMutex first, so the engine
    // may run. True when every file was written; a failure is logged and leaves the
    // previous file as it was. Updates midiOffsetBar. GUI thread.
    bool writeData(const QString& subfolder, LoopWriteOptions options);
    // The data files the loop's last load refused (damaged, or of a kind this build cannot
    // load; resolved paths), GUI thread: writeData keeps each as it is, or copies it into
    // another song folder, until the loop has content of that kind again. A file that was
    // missing is no such file. eventWrites: contentWrites after that load.
    struct UnreadData {
        QString audio;
        QString events; // the MIDI file, or an automation loop's curves
        uint32_t eventWrites = 0;
    };
    UnreadData unreadData;
    // Replaces a record loop's audio by a WAV file; its bounds follow the duration of the
    // samples the file holds at the song's tempo. False when the file's header cannot be
    // read or those samples last longer than a loop may (logged).
    bool loadWavFile(const QString& path, bool lockEngine);
    // Hands the enter and leave script files to the script engine under enterScriptId and
    // leaveScriptId, replacing the scripts attached before; an empty file withdraws its
    // script. GUI thread.
    void registerLoopScripts();
    // Exchanges every sample with other when both have the same shape (undo of audio edits).
    bool swapAudio(Loop* other);
    QColor displayColor() const;
    void assignDisplayRow(bool updateTrackRows);
    // Writes the loop's state to the debug output.
    void dump() const;
    // 0 "Bars", 1 "Ticks", 2 "sec", 3 "ms"; -1 for any other text.
    int delayUnitIndex() const;

    FxChain* chain() const;
    // The program around the loop's song; null for a loop without one.
    SongContext* context() const;
    bool isOnMetronomeChain() const;
    bool isRecordLoop() const { return loopType == recordLoop; }
    bool isPlayLoop() const { return loopType == playLoop; }
    bool isAutomationLoop() const { return loopType == automationLoop; }
    bool isOverdubbing() const { return (cycleState & 6) == 6; }

    // ---- Block state (the part the model's editing needs) ----
    // Audio thread, under engineMutex; the GUI asks too, while it holds engineMutex.

    // Whether the loop takes part in the current pass of the running song; a loop that a
    // "First empty loop" Jam marker takes becomes the song's pending jam loop.
    bool isEngaged();
    // An active goto marker stands at loopEnd (with onlyIntoLoop: one jumping into the loop).
    bool gotoMarkerAtEnd(bool onlyIntoLoop) const;
    // An active Jam marker stands at loopStart.
    bool hasJamMarkerAtStart() const;
    // Where a block starting at blockStartBeat and lasting blockLengthBeats stands
    // relative to the loop (BlockFlags); single precision, as the flags always were.
    int32_t blockStateFlags(float blockStartBeat, float blockLengthBeats);
    // Takes the flags of this block (and those seen from a jump's destination): ends a
    // pass's notes, counts passes, and with fireScripts hands changes to the scripts.
    void applyBlockState(int32_t flags, int32_t flagsAfterJump, bool newPass, bool fireScripts);
    // The script half of applyBlockState: counts a jump back as a new pass and keeps the
    // flags the scripts last saw.
    void setAppliedBlockState(int32_t flags);
    // The enter or leave script of owner that the change of subject's flags from old to
    // flags starts, handed off to run outside the block (see ScriptHandOff).
    static void fireLoopScripts(const Loop* owner, const Loop* subject, int32_t old, int32_t flags);
    // Song samples from beat (on the sample grid) to the sample the loop's start falls in,
    // the buffer's sample 0; negative past it.
    double samplesToStart(double beat) const;
    // Block samples before the loop starts, seen from beat: minimum when the start is
    // already reached, maximum when it lies beyond this block.
    int32_t samplesBeforeStart(double beat, int32_t minimum, int32_t maximum) const;
    // Samples left until the loop's end (or its buffer's), seen from beat, within bounds.
    int32_t samplesUntilEnd(double beat, int32_t minimum, int32_t maximum) const;
    double endBeatOnSampleGrid() const;
    // Whether the song sample index falls into the current block.
    bool isSampleInCurrentBlock(int64_t index) const;
    // The lock ramp (gain on the recorded input) and the edge fade (gain on the played
    // output) over the next count samples of the buffer from position on, the buffer's
    // end not among them, as they step sample by sample: each sample's edge fade gain goes
    // to edgeGains and its lock ramp gain to lockGains (either may be null). samplesToJump
    // is that of the first sample, negative when no jump is pending. Runs over which a
    // gain holds are filled at once. True when every sample's gains are the first's: then
    // only the first sample's are sure to be written.
    bool stepRamps(int32_t position, int64_t samplesToJump, int32_t count, float* edgeGains, float* lockGains);

    // ---- MIDI content ----
    // Events change under engineMutex, on the audio thread (recording, pass ends, overdub),
    // the MIDI thread (recording through the chain routing) and the GUI thread (edits).

    void appendMidiEvent(MidiEvent* event);
    // GUI thread, engineMutex not held: keeps room for midiRoom / 2 more events in
    // midiEvents (built aside, swapped under the lock), so that the block appends without
    // growing it.
    void keepMidiRoom();
    static constexpr size_t midiRoom = 512;
    void pairNoteOff(MidiEvent* noteOff);
    void completeNoteOff(MidiEvent* noteOff);
    void computeNoteLength(MidiEvent* noteOn, MidiEvent* noteOff, bool wraps);
    // Links every note-off with its note-on (across the wrap when needed); false when a
    // second, backward pass was needed.
    bool rebuildNotePairs();
    void pairMidiNotes();
    // Fresh copies of the sources' events, one loop's after the other's, with room for what
    // the block adds, paired among themselves. A source's events must not change
    // meanwhile: aside when no block writes them, else under engineMutex.
    static std::vector<MidiEvent*> copyEventsOf(std::initializer_list<const Loop*> sources);
    // Fresh copies of the events in their order, each linked to the copy of its partner,
    // with room for what the block adds, as they were when watch.contentWrites counted.
    // GUI thread, without engineMutex: read with no lock when watch says that no block or
    // MIDI thread may change them, else a few thousand a hold, from the start again
    // when a write came between two holds; after a few tries watch is marked stale, so
    // that the hold installing the result copies under the lock (midiChangedSince).
    std::vector<MidiEvent*> copyEventsAside(ContentWatch& watch) const;
    // Copies made aside, one list after the other, unlinked and paired among themselves
    // as copyEventsOf pairs them.
    static std::vector<MidiEvent*> pairJoinedCopies(std::vector<MidiEvent*> first, std::vector<MidiEvent*> second = {});
    // Under engineMutex: events replace the loop's (which end up in events), as of this
    // pass (the block plays none of them before the next).
    void adoptEvents(std::vector<MidiEvent*>& events);
    void quantizeEvent(MidiEvent* event, bool lock);
    void quantizeAllEvents(bool lock);
    // New humanize values for every event, written under engineMutex a slice of the list
    // at a time (the block and the MIDI thread read them as they quantize notes). GUI
    // thread, engineMutex not held.
    void reseedHumanize();
    // GUI thread, engineMutex not held: quantizeAllEvents on a copy of the events made
    // aside (copyEventsAside), whose results go into the live events in one short hold
    // (all under the lock when the block changed the events meanwhile).
    void requantizeAside();
    // The events moved by shiftBars and quantized for a loop ending at end, worked out
    // on copies (see requantizeAside) for applyRequantizedMidi.
    struct RequantizedMidi {
        ContentWatch watch;
        double shiftBars = 0.0;
        std::unique_ptr<Loop> twin; // the copies, in the live events' order; null: in place
    };
    RequantizedMidi requantizeMidiAside(double shiftBars, double end) const;
    // Under engineMutex: the quantized copies replace the live events (the old ones leave
    // with the twin), or the events are moved and quantized in place when the block
    // changed them meanwhile.
    void applyRequantizedMidi(RequantizedMidi& aside);
    // Applied by the engine to each event it plays: transformPlayEvent (play loops),
    // applyQuantizeStrength, humanizeEvent.
    void applyQuantizeStrength(MidiEvent* event) const;
    void humanizeEvent(MidiEvent* event, int index) const;
    void transformPlayEvent(MidiEvent* event, int transpose) const;
    // Audio thread, under engineMutex: the end of a pass, the overdub fade, the notes held
    // when recording starts, the note-offs for everything the loop still sounds.
    void closeNotesAtEnd();
    void applyOverdubRatioToMidi();
    void recordMidiNotesHeld(const MidiEvent* event);
    void releaseHeldNotes();
    // Takes engineMutex itself.
    void clearMidi(MidiClearOptions options);
    // Recording starts: the MIDI of the chain's inputs that arrived within the pre-record
    // window (before nowMs, in milliseconds since start; the clock's now by default) is
    // taken into the loop at its start. Under engineMutex.
    void capturePreRecordedMidi();
    void capturePreRecordedMidi(int32_t nowMs);
    // A live event of the chain's input (of the song's pool): quantised, a note-off paired
    // with its note-on, the held notes taken in first when the loop is empty; kept unless
    // it is a note-off without note-on or, while the song pauses, anything but a note-off.
    // True when kept; otherwise it went back to the pool. Under engineMutex.
    bool recordLiveMidiEvent(MidiEvent* event);
    // While an edit of the events waits for them to stand still (HeldBackRecording), what
    // the block and the MIDI thread record into the loop waits in room (taken here), in
    // its order, instead of changing the events under the edit. Under engineMutex; false
    // (room untouched) when another edit holds the recording back already.
    bool holdBackRecording(std::vector<MidiEvent*>& room) const;
    // Under engineMutex: recording goes into the events again; returns what waited, in its
    // order, for the edit to record (recordHeldBackEvent) and the room to free after the
    // hold.
    std::vector<MidiEvent*> stopHoldingBack() const;
    // Under engineMutex: an event held back from this or another loop is recorded as the
    // block would have recorded it.
    void recordHeldBackEvent(MidiEvent* event);
    void updateMidiBeatPositions();
    // Sends one message to the loop's chain; true when it was taken. Any thread holding
    // engineMutex.
    bool sendMidiToChain(int status, int channel, int note, float velocity);

    // ---- Audio processing (GUI thread; SoundTouch does the stretching) ----

    void timeStretch(float fromTempo, float toTempo, bool lockEngine);
    void pitchShift(float semitones);
    float detectBpm(float percent);
    // Converts the audio from one sample rate to another; false for rates out of range.
    bool resampleAudio(double fromRate, double toRate, LoopResampleOptions options);

    // ---- Settings, bounds and content ----

    Loop* bestTake = nullptr; // owned hidden copy from the "Best_Take" folder
    bool useBestTake = false;
    bool seamlessToNext = false; // continuity flags (Track::updateContinuity)
    bool seamlessFromPrevious = false;
    bool followedByLoop = false;
    bool followedByRecordLoop = false;
    // The names are written on the GUI thread only, which draws them, and under engineMutex
    // (setName, setAlternativeName, rename): other threads read them under it (the getter
    // commands), the GUI thread reads them as they are. Commands that rename a loop are GUI
    // commands.
    QString loopName;
    QString loopAlternativeName;
    QString loopID;
    // This loop object's own number; copyFrom leaves it (see ObjectIdentity).
    const ObjectIdentity identity = newObjectIdentity();
    QString recordLoopTrackID; // a play loop's record loop on another track
    int32_t loopType = 0;
    Song* song = nullptr;
    Track* track = nullptr;
    int32_t displayRow = 0;
    bool selected = false;
    bool muteWhileRecording = false;
    bool muteWhileRecordingButNotPlaying = false;
    QString enterScriptId; // script engine keys of the attached scripts
    QString leaveScriptId;
    QString enterLoopScriptFilename;
    QString enterLoopScriptArguments;
    QString leaveLoopScriptFilename;
    QString leaveLoopScriptArguments;
    bool enterScriptApplyToLinkedPlayLoops = false;
    bool leaveScriptApplyToLinkedPlayLoops = false;
    AudioBuffer bufs;                   // owned
    std::vector<MidiEvent*> midiEvents; // owned
    double playbackSpeed = 1.0;         // negative plays backwards
    bool changeMidiPitchWithSpeed = false;
    int32_t midiNoteTranspose = 0;
    QString delayUnity = QStringLiteral("Bars");
    double midiOffsetBar = 0.0;
    int32_t totalBufferSize = 0;            // loop length in samples
    PeakCaches peakCaches;                  // one value per 64 samples; -1 stale
    std::atomic<uint32_t> audioWrites{0};   // see invalidatePeaks
    WrittenSpans writtenSpans;              // where the latest audioWrites wrote
    std::atomic<uint32_t> contentWrites{0}; // see noteContentChange
    float loopFadeIn = 0.0f;                // fractions of the loop length
    float loopFadeInStartVolume = 0.0f;
    float loopFadeOut = 1.0f;
    float loopFadeOutEndVolume = 0.0f;
    float loopVolume = 1.0f;
    float loopOverdubRatio = 1.0f;
    float recordedTempo = -1.0f;
    float lastStretchTempo = -1.0f;
    // A tempo change leaves this loop's audio as it is and fits its bounds to that audio
    // (the BPM dialog's song tempo action sets it around the change).
    bool keepAudioOnTempoChange = false;
    std::vector<std::pair<float, QString>> stretchCache; // tempo -> rendered WAV file
    // The block cleared the audio: the renderings no longer match (the GUI thread forgets
    // them, the block must not free).
    std::atomic<bool> stretchCacheStale{false};
    // The bounds before the looper view's edit (saved when the loop is selected or pressed);
    // a move's undo record reverts to them.
    double originStartBar = 1.0;
    double originEndBar = 1.0;
    int32_t jamHighlightFrames = 0; // frames the looper view still shows the jam caption
    bool jamMarkerTarget = false;
    int32_t randomSeed = 0;
    QColor customColor{0, 0, 0};
    bool useCustomColor = false;
    double loopStart = 1.0;
    double loopEnd = 1.0;
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    double startBeat = 0.0;
    double endBeat = 0.0;
    double lengthBars = 0.0;
    double lengthBeats = 0.0;
    double lengthBeatsOnGrid = 0.0;
    double lengthSeconds = 0.0;
    int32_t LockedState = 0;
    int32_t savedLockedState = 0;
    int32_t playOffsetSamples = 0;
    float firstSoundOffset = -1.0f;
    float lastSoundOffset = -1.0f;
    double offsetBar = 0.0;
    Loop* recordLink = nullptr;
    bool hasAudio = false;

    // ---- State of the audio thread ----

    // Carried by the engine block from one block to the next, under engineMutex. Other
    // threads write it as requests the block takes up at its next run (the jam-cycle
    // states, the lock ramp flags that setLockedState and a script command set), or while
    // they hold engineMutex (copies, undo, edits of a stopped song).
    int32_t readPosition = 0;                        // sample index inside the buffer
    float currentGain = 1.0f;                        // volume with fades at readPosition
    std::array<uint64_t, midiNoteCount> heldNotes{}; // per note, 16 four-bit counters (one per channel)
    int32_t m_cycleID = 0;                           // pass counter
    double lastBlockBar = -1.0;                      // song bar of the last block (pass counting)
    int32_t blockState = 0;                          // BlockFlags
    int32_t previousBlockState = 0;
    int32_t blockStateAfterJump = 0;
    int32_t appliedBlockState = 0;
    float edgeFadeGain = 0.0f;     // de-click gain at the buffer edges
    int32_t edgeFadeDirection = 0; // +1 rising, -1 falling
    bool lockRampUpPending = false;
    bool lockRampDownPending = false;
    bool lockRampingUp = false;
    bool lockRampingDown = false;
    float lockRampGain = 1.0f; // gain on the input while a lock ramps
    bool lockRampActive = false;
    int32_t cycleState = Idle; // CycleRepeatReserveResumeState
    int32_t nextCycleState = Idle;
    int32_t pendingClearFrom = -1; // first sample clearDataRt left to silence, or -1

protected:
    void copyLoopFields(const Loop* source, const LoopCopyOptions& options);
    // The settings and block state of copyLoopFields, without the bounds and the audio.
    void copySettingsFrom(const Loop* source, const LoopCopyOptions& options);
    // The files of writeData, basePath being the folder and the loop id.
    virtual bool writeDataFiles(const QString& basePath, bool addToTempoFiles);

private:
    bool stopOrPauseRequested() const;
    // copyFrom with options.lock: the buffer and the events built aside, one hold.
    void copyAside(const Loop* source, const LoopCopyOptions& options);
    // Under engineMutex (or aside, see ContentWatch).
    bool blockMayWriteAudio() const;
    bool blockMayWriteMidi() const;
    // Counts a write of the whole buffer (audioWrites, the song's contentCount).
    void countAudioWrite();
    // Counts a write of the samples and returns its number.
    uint32_t nextAudioWrite();
    // Copies the run, as much of it as both buffers hold; the caller sees to the lock.
    void copyRun(const SampleRun& run, AudioBuffer& dest) const;
    // Whether a clear may silence the audio (a record loop neither done nor audio-locked,
    // overdubbing only when forced, with a buffer).
    bool audioClearable(bool force) const;
    // A bar of this play loop mapped to where source's material plays it, brought into
    // source's bounds by whole source lengths.
    double barInRecordLoop(double bar, const Loop& source) const;
    // Step 3 of taking new block flags: whether they end a pass (then held notes go).
    enum class FlagChange { ignore, store, endPass };
    FlagChange classifyFlagChange(int32_t& flags, bool newPass);
    void endPassNotes();
    // One sample of a lock ramp under way at the read position; false when no ramp is.
    bool stepLockRamp(int32_t position);
    // Whether a jam loop's lock ramp holds its edge fade at full gain.
    bool holdsJamGain() const;
    // stepRamps where no lock ramp moves and the edge fade stays at the bound it reached
    // (silence or full gain) for all count samples: the loop's state as stepping would
    // leave it and the first sample's gains; false, changing nothing, in any other case.
    bool holdsRampsAtBound(int32_t position, int64_t samplesToJump, int32_t count, float* edgeGains, float* lockGains);
    // The edge fade over at most count samples from position on, for as long as it moves
    // one way (towards silence near a jump or the end of the material); returns the
    // samples stepped, steady when the gain held over all of them.
    int32_t stepEdgeFade(int32_t position, int64_t samplesToJump, int32_t count, float* gains, bool& steady);
    // Whether the edge fade falls at position (near a jump, or with less than a ramp of
    // material left), and for how many samples of at most count that stays so.
    int32_t edgeFadeRun(int32_t position, int64_t samplesToJump, int32_t count, bool& falling) const;
    // What loadData reads of the data files, aside from the loop.
    struct DataFiles;
    // The file's samples at the engine rate in frames frames (a file of another rate is
    // read at its own rate, then resampled), with stale peaks; nothing for a file that
    // cannot be loaded.
    std::optional<ResizedAudio> decodeWavAside(const QString& path, const WavInfo& info, int32_t frames) const;
    // The file's events in a loop nobody else sees, paired and quantized as this loop's.
    bool readMidiAside(const QString& path, DataFiles& files) const;
    // With the locks held: what readDataFiles found replaces the loop's content.
    void installDataFiles(DataFiles& files);
    // A loop nobody else sees, of this loop's song, track, kind and bounds: new content is
    // built in it aside.
    std::unique_ptr<Loop> scratchTwin() const;
    // Set on a twin quantized aside: what gotoMarkerAtEnd(false) found in a hold, as the
    // block changes the song's markers.
    std::optional<bool> gotoAtEndSeen;
    void forgetStaleRenderings();
    // The folder writeData writes into ("" for bare names); none when it cannot be named.
    std::optional<QString> dataWriteFolder(const QString& subfolder, bool sharedAsTrack) const;
    bool writeAudioFile(const QString& path, bool addToTempoFiles);
    bool writeMidiFile(const QString& path);
    bool copyAudioForWriting(AudioBuffer& copy) const;
    bool loadStretchedFromCache(float toTempo, bool lockEngine);
    bool isQuantizedKind(const MidiEvent* event) const;
    float quantizeStep() const;
    void placeNoteOffAfterMovedNoteOn(MidiEvent* on, MidiEvent* off);
    // Appends an event of the song's pool when midiEvents has room; otherwise gives it
    // back and counts the shortage. Under engineMutex, never allocates.
    bool keepMidiEvent(MidiEvent* event);
    // Removes the events pred picks and gives them back to the song's pool. Under
    // engineMutex, never allocates.
    template <typename Pred>
    void dropMidiEventsIf(Pred pred);
    bool movesToNextLoop(const MidiEvent* noteOn) const;
    // A captured pre-record event: quantized, and kept unless a note-off finds no note-on.
    bool takePreRecordedEvent(MidiEvent* event);
    // Keeps a recorded event waiting while holding back; when the room is full, what waits
    // is recorded first, in its order, and holding back ends (the edit then finds writes).
    bool waitsHeldBack(MidiEvent* event);
    // Holding back defers the block's writes and changes no content: an edit that only
    // reads the loop (a copy) holds it back too.
    mutable std::vector<MidiEvent*> heldBackEvents; // of the song's pool
    mutable bool holdingBack = false;
    void completeQuantizedLengths(MidiEvent* on, MidiEvent* off);
    void closeSoundingNote(MidiEvent* on, double endBar);
    // With the locks held: the built buffer, its length and fresh peak caches become the
    // loop's (new content: nothing of the old peaks is kept); the old buffer goes back
    // into aside.
    void swapInAudio(ResizedAudio& aside);
    // With the locks held: the prepared peaks, keeping what the old ones knew of a shorter
    // front.
    void installPeakCaches(PeakCaches& peaks);
    // Without locks: what the old peak caches know of the front aside's peaks keep, copied
    // into them (a long loop's caches are too long to copy under the locks).
    void copyKnownPeaks(ResizedAudio& aside, bool lockEngine) const;
    // With the locks held: aside's peaks become the loop's, keeping what the old ones knew.
    void installResizedPeaks(ResizedAudio& aside);
    // Allocates aside.bufs of frames samples and copies the kept front of the audio into
    // it, noting the write count; false when the allocation fails.
    bool buildResizedBuffer(ResizedAudio& aside, int32_t frames, bool lockEngine) const;
    // Logs that the loop's audio for frames could not be allocated.
    void reportFailedAllocation(int64_t frames) const;
    // Copies the samples the loop keeps into aside's buffer; with lockEngine, aside when no
    // block may write the audio, else in short steps under engineMutex.
    void copyKeptAudio(ResizedAudio& aside, bool lockEngine) const;
    // With the locks held: the built buffer replaces bufs, copied again first when a block
    // wrote into the loop since.
    void swapInResizedBuffer(ResizedAudio& aside);
    uint32_t audioWritesAtBlockEdge(bool lockEngine) const;
    std::vector<float> interleavedCopy(int32_t first, int32_t frames) const;
    static void writeDeinterleaved(const std::vector<float>& interleaved, int32_t frames, AudioBuffer& target);
};

// Whether a sample rate can be audio at all (1 kHz to 768 kHz); a WAV header with any
// other rate is damaged.
bool isUsableSampleRate(double rate);

// The order of a track's loops: null first, then the earlier start (single precision),
// record loops before others at the same start, then the earlier end.
bool compareLoopsByStart(const Loop* a, const Loop* b);

// a | b; with a loop that is not engaged, the pre-roll and end-window bits (1 and 4)
// are dropped from a result that has them.
int32_t loopBlockFlagsFilter(int32_t a, int32_t b, Loop* loop);
