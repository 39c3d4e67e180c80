#pragma once

#include "files/xmlfile.h"
#include "model/chainpreset.h"
#include "model/markerwindows.h"
#include "model/midieventpool.h"
#include "model/objectidentity.h"
#include "model/undolist.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class AudioPortMapping;
class EventMarker;
class Loop;
class SongContext;

// The song model the main window holds as songInfo: one per process, reset (never
// recreated) for every new or loaded song. It owns the bar-based timeline: tempo and time
// signature, the play position in beats ("ticks") and samples, the per-block timing the
// engine derives from tempo, sample rate and block size, the transport flags, the
// metronome and MIDI pre-record settings, the markers and the undo history.
// Bars are 1-based (bar 1 starts at beat 0) and a beat is one count of the numerator; the
// denominator is only shown, stored and published. The GUI edits the song under
// engineMutex; the audio block advances it once per block while holding that mutex.
class Song {
public:
    // Units of a play loop's offset, in the order the loop properties show them.
    enum OffsetUnit { unitBars = 0, unitTicks = 1, unitSeconds = 2, unitMilliseconds = 3 };
    static constexpr int outputCount = 33;
    // The range of tempos the song settings offer, which every tempo is held to.
    static constexpr double minimumTempo = 1.0;
    static constexpr double maximumTempo = 1015.0;
    // The furthest bar the song reaches, either way from bar 1: hours of music at any
    // tempo, every bar's position in samples and pixels well within range.
    static constexpr double maximumBar = 50000.0;
    static constexpr double defaultTempo = 120.0;  // a new song's
    static constexpr int32_t defaultNumerator = 4; // a new song's beats per bar

    // The defaults, an empty undo history, then reset().
    Song();
    // Deletes the markers (emptying the list under engineMutex) and the undo history with
    // the loops and markers its records keep.
    ~Song();
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    // Back to the state of a new song: output gains, metronome settings and volumes, song
    // length, zoom, modified flags and the transport positions. Markers and the undo
    // history are the main window's to clear.
    void reset();
    // Rewind: every position and counter of the transport to 0 and no current marker;
    // startTick keeps its value.
    void resetTransport();
    // Forgets the pending jump the views show (a seek while stopped replaces it).
    void clearAuxPosition() { pendingJumpViewPosition = 0.0; }

    // Tempo and signature. setTempo ignores a tempo that is not positive, clamps one
    // outside minimumTempo and maximumTempo, recomputes the per-block timing for the running driver, keeps the position
    // in beats and publishes "tempo". applyTempo changes only the tempo in force. These
    // setters and setPosition take engineMutex for their writes (the block reads the
    // timing): from the GUI a short wait, on the audio thread, which holds it, none.
    void setTempo(double bpm);
    void applyTempo(double bpm);
    // The beatsPerSample that setTempo(bpm) would give (the present one when it would
    // refuse bpm or the driver's timing is unknown).
    double beatsPerSampleAt(double bpm) const;
    // The tempo setTempo leaves in force when asked for bpm while current is.
    static double tempoTaken(double bpm, double current);
    // A tempo from a file or a command, before it is set: beyond minimumTempo and
    // maximumTempo it is logged, naming source, and taken as the nearer bound; one that is
    // not positive (or no number) is logged and refused, nothing returned.
    static std::optional<double> tempoFromOutside(double bpm, const QString& source);
    // The tempo a document's memory is judged at: as written when it lies below
    // minimumTempo (what the file asks for is refused whole, not made small by the clamp),
    // else tempoTaken.
    static double tempoJudged(double bpm, double current);
    // The lowest tempo the song reaches (computed on first use).
    double getLowestTempo();
    void updateLowestTempo();
    // Store the value and publish "topNumber" / "bottomNumber"; the caller re-applies the
    // tempo and the bounds of loops and markers.
    void setNumerator(int32_t n);
    void setDenominator(int32_t d);

    // Position. setPosition does nothing before a driver has given the block timing, nor
    // for a position that is no number; it holds the position within maximumBar.
    void setPosition(double beat);
    double updatePositionInBar();
    double currentBar() const;
    double currentBeat() const;
    void setModified(bool value);
    void setModifiedMain(bool value);
    void setModifiedAutosave(bool value);

    // Conversions with the current tempo, signature and block timing.
    double barToBeat(double bar) const;
    int32_t beatsToSamples(double beats) const;
    double samplesToBeats(int64_t samples) const;
    double beatOnSampleGrid(double beats) const;
    static double barsToUnit(const Song* song, int unit, double bars);
    static double unitToBars(const Song* song, int unit, double value);

    // The window before a record loop in which played MIDI is captured into it.
    void setMidiPreRecordBars(double bars);
    // Once per block before the loops run (audio thread): the three metronome flags.
    void updateMetronomeTickWindow();

    // The song folder of songFilename (its path without the extension) as an absolute
    // path; empty for an empty songFilename or one without an extension. The song's own
    // scripts may lie there.
    QString songFolder() const;
    // songFolder, created when missing. GUI thread.
    QString makeSongFolder() const;

    // Markers (the list is kept sorted; see compareMarkers). Each takes engineMutex when
    // lock is set; without it the caller holds it (asserted). A marker joins a list in
    // order at its place; one out of order takes it at its end, for sortMarkersAside. A
    // null marker to insertMarkerSorted says markers were moved in place (GUI thread).
    // A new marker is built whole before the song holds it: setUp gives it what its kind
    // needs besides name, type and bar (destination, script, flags), and only then is it
    // inserted, in one hold, so the block never meets a marker half made.
    using MarkerSetUp = std::function<void(EventMarker&)>;
    // addMarker makes the name unique first (name, name1, name2...); placeMarker keeps it
    // as given, and costs the hold no walk over the names.
    EventMarker* addMarker(const QString& name, int type, double bar, bool lock, const MarkerSetUp& setUp = {});
    EventMarker* placeMarker(const QString& name, int type, double bar, bool lock, const MarkerSetUp& setUp = {});
    void insertMarkerSorted(EventMarker* marker, bool lock);
    // After markers were switched on or off or moved in place: the list may be out of
    // order until sortMarkersAside puts it back (the block walks all of it meanwhile).
    // Any thread holding engineMutex (asserted).
    void markersReordered();
    // Puts a list that markersReordered marked back in order: sorted aside from a copy and
    // swapped in, so that no hold (and no audio block) sorts it, whatever its length; the
    // window's timer calls it at every tick, and the GUI paths that reorder right after
    // their hold. Whether the list is in order. GUI thread, engineMutex not held.
    bool sortMarkersAside();
    // The markers that may lie at bar: while the block finds the list in order (see
    // MarkerWindows) those about the bar, found by halving (the block asks for every loop
    // in every block), else the whole list. Under engineMutex.
    std::span<EventMarker* const> markersMaybeAt(double bar) const;
    void removeMarker(EventMarker* marker, bool lock);
    // Markers made aside (in no list yet) join the end of the list, in their order: the
    // longer list is made outside the lock from a copy of the list and exchanged in one
    // hold that only compares the list with that copy (a song being opened has no markers
    // yet), whatever their number. GUI thread, engineMutex not held.
    void appendMarkers(const std::vector<EventMarker*>& made);
    // Every marker leaves the list in one short hold and is deleted after it. GUI thread,
    // engineMutex not held.
    void deleteAllMarkers();
    EventMarker* findMarkerById(const QString& id) const;
    // The song's marker of that identity, null when none is (any more). The caller holds
    // engineMutex (asserted).
    EventMarker* findMarkerByIdentity(ObjectIdentity identity) const;
    // The markers as the song document's "MarkerList" element (in the document's pool, not
    // attached): one "Marker" per marker in list order, leaving out the temporary types and
    // lyrics lines. Copies the list in short holds and writes from the copy. GUI thread.
    XmlNode* writeMarkerList(XmlDocument& document) const;
    // Appends a marker for each named "Marker" of the element's first "MarkerList" child,
    // in document order, without sorting; a Script marker's script is registered with the
    // script engine. A bad number keeps its default and is logged naming source (the
    // document; empty: songFilename), the element and the attribute; a marker whose bar or
    // destination is not finite or lies beyond maximumBar is logged so and left out. The
    // markers are made aside and appended together (appendMarkers). GUI thread.
    void readMarkerList(const XmlNode* parent, const QString& source = QString());
    EventMarker* findMarkerByIdOrName(const QString& text) const;

    // The document whose song folder receives and supplies the loop data files; the song
    // writer points it at the file being written for the duration of the save.
    QString songFilename;
    QString songName;

    // Timeline.
    double tempo = defaultTempo;          // beats per minute, as saved and shown
    double currentTempo = defaultTempo;   // tempo in force (lower while a free-tempo song plays)
    double lowestTempo = -1.0;            // cache; -1 until computed
    int32_t numerator = defaultNumerator; // beats per bar
    int32_t denominator = 4;              // note value of a beat
    double tick = 0.0;                    // play position in beats from bar 1
    double startTick = 0.0;               // where playing starts; follows tick while stopped
    double startTickOnSampleGrid = 0.0;   // the looper view's last seek, on the sample grid
    int64_t samplePosition = 0;           // play position in samples
    double positionInBar = 0.0;           // metronome position in the two-bar tick pattern, in beats
    double songLength = 0.0;              // last bar used by any loop end or marker

    // Per-block timing, derived by setTempo.
    double beatsPerSample = 1.0;
    double beatsPerBlock = 1.0; // 0 stops the engine from advancing
    double barsPerBlock = 1.0;
    double blockSeconds = 1.0;
    int32_t rampSamples = 0; // de-click ramps of loops and monitors
    double rampBeats = 0.0;
    double rampStep = 0.0;  // 1 / rampSamples
    double blockStep = 0.0; // 1 / block size

    // MIDI pre-record and free tempo.
    double midiPreRecordBar = 0.125;
    double midiPreRecordWindowBars = 0.0;
    double midiPreRecordWindowBeats = 0.0;
    bool computeTempoFromFirstRecordLoop = false;
    float freeTempoLowerLimit = 80.0f;
    bool freeTempoPending = false;

    // Transport flags, written by the main window's transport and the engine's stop. The
    // GUI reads them without the lock (its displays, the autosave, the device poll) while
    // the block's stop writes them: each is atomic.
    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> recording{false};
    std::atomic<bool> pausedWhileRecording{false};
    bool recordArmed = false;
    bool freeTempoRecordArmed = false;

    // Metronome (counts in beats). One metronome loop is made per tick, so the counts stay
    // within what the song settings offer: a count-in up to 64 ticks, a count-on up to 1200.
    static constexpr int32_t maxMetronomeTicksBefore = 64;
    static constexpr int32_t maxMetronomeTicksAfter = 1200;
    int32_t nbMetronomeTickBeforeStartRecording = 0;
    int32_t nbMetronomeTickAfterStartRecording = 0;
    int32_t nbMetronomeTickBeforeStartPlaying = 0;
    int32_t nbMetronomeTickAfterStartPlaying = 0;
    bool recordMetronomeAlwaysOn = false;
    bool playMetronomeAlwaysOn = false;
    float metronomeRecordVolume = 1.0f;
    float metronomeRecordVolumeBeforeMute = 1.0f;
    float metronomePlayVolume = 1.0f;
    float metronomePlayVolumeBeforeMute = 1.0f;
    float metronomeMergedAudioVolume = 1.0f;
    QString firstTickFile;
    QString otherTicksFile;
    std::array<AudioPortMapping*, 2> metronomeOutput{}; // left and right
    std::array<QString, 2> metronomeOutputNames;        // their names while unresolved
    int32_t metronomeOutputCount = 0;
    std::vector<AudioPortMapping*> metronomeMergedOutput; // at most 32
    int32_t metronomeMode = 1;                            // 0 no flags, 2 no count-in flags, other values all
    double countInStartTick = 0.0;
    double countInTick = 0.0;
    double afterStartTick = 0.0;
    bool metronomeAfterStart = false;
    std::atomic<bool> metronomeCountIn{false}; // also read by the GUI's time display
    bool metronomeAlwaysOn = false;

    // Display and other song settings.
    double screenRefreshRate = 60.0; // Hz of the main window's screen
    double refreshRate = 60.0;       // Hz at which the looper view redraws, as in effect
    double nbOfPixelForBar = 80.0;
    double horizontalScrollOffset = 0.0;
    double verticalScrollOffset = 0.0;
    double pendingJumpViewPosition = 0.0; // where the views show a pending jump
    double displayTick = 0.0;             // the play-head position the looper view shows, in beats
    int32_t minGridSpacing = 20;          // pixels: closer grid lines of a level are not drawn
    float lyricsZoomFactor = 1.0f;
    int32_t markerRegionBehavior = 0;
    std::array<ChainPresetList, 4> presetLists;
    std::array<QString, 4> presetListNames{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                           QStringLiteral("D")};

    // The program around the song (set by the SongContext that holds it); null for a
    // song on its own, which then publishes nothing and keeps no program references.
    SongContext* context = nullptr;

    // Links and collections.
    std::vector<EventMarker*> markers; // owned, sorted
    EventMarker* currentMarker = nullptr;
    EventMarker* jamGotoMarker = nullptr;
    Loop* loopUsedForJam = nullptr;
    Loop* pendingJamLoop = nullptr;
    UndoList undoList;
    // ---- The looper view's commands ----
    // Counts the resets (a song closed or a new one begun): what the view copied from an
    // earlier song is forgotten when this has changed.
    uint32_t resetCount = 0;
    // ---- What the looper view shows ----
    // Every writer of something the view draws (a loop's bounds, name, state or settings,
    // the loop list of a track, a chain's row, a marker) counts its write in changeCount
    // after making it; writers of a loop's samples, MIDI events or curve points count in
    // contentCount instead (and in the loop's own counters), so that a loop being recorded
    // does not make the view draw everything else again. The view's frame clock compares
    // the two counts with those it last drew, a few instructions under engineMutex, and
    // its pictures last as long as the counts stay. Any thread (the audio thread too: an
    // increment neither allocates nor waits).
    std::atomic<uint64_t> changeCount{0};
    std::atomic<uint64_t> contentCount{0};
    void noteChange() { changeCount.fetch_add(1, std::memory_order_relaxed); }
    void noteContentChange() { contentCount.fetch_add(1, std::memory_order_relaxed); }
    // ----
    // Set by edits on any thread (the block's clear of a loop it records anew too), read
    // by the window title and the autosave without the lock: atomic.
    std::atomic<bool> modified{false};
    std::atomic<bool> modifiedSinceAutosave{false};

    // ---- State of the audio thread ----
    // The engine block's bookkeeping, kept here so that it lives with the song; the block
    // reads and writes it under engineMutex. The GUI side posts requests here (stop,
    // pause, free-tempo end, the main volume) and reads the measures (peaks, block times).
    bool stopRequested = false;
    bool pauseRequested = false;
    bool stopKind = false;
    double stopTargetTick = -1.0;
    int32_t nextMarkerSample = 0;
    // The list may be out of order (see markersReordered): set under engineMutex, read
    // without it by the timer's look whether to sort.
    std::atomic<bool> markersNeedSorting{false};
    uint64_t markerReorders = 0; // counts the calls of markersReordered; under engineMutex
    int32_t markerBeatsNumerator = 0; // the numerator the markers' beats were last worked out with; under engineMutex
    MarkerWindows markerWindows;
    double jumpDistanceBeats = 0.0;
    int64_t blockStartSample = 0;
    QElapsedTimer blockStartTimer;
    QElapsedTimer blockEndTimer;
    int32_t countInSamples = 0;
    int32_t afterStartSamples = 0;
    double lastJumpLandingBar = 0.0;
    // "CombinedGoto": carries the goto the look-ahead follows (chained gotos land at the
    // last destination); active and showMarkerName set mean its jump is pending in this
    // block. Never in markers.
    std::unique_ptr<EventMarker> combinedGoto;
    double mainVolume = 1.0;
    std::array<double, outputCount> outputGains{};
    std::array<double, outputCount> outputPeaks{};
    std::atomic<int64_t> blockTimeNs{0}; // the GUI's CPU meter reads both
    std::atomic<int64_t> maxBlockTimeNs{0};
    int32_t midiPanicCounter = -1;
    bool freeTempoEndRequested = false;
    float metronomeMergedGain = 1.0f; // follows metronomeMergedAudioVolume block by block

    // The loops' MIDI events the audio thread makes and drops come from and go back here.
    MidiEventPool midiEventPool;

    // The marker list as it is, copied in one short hold. GUI thread, engineMutex not held.
    std::vector<EventMarker*> copyOfMarkerList() const;

private:
    void storeTempoAndTiming(double bpm);
    void refreshMarkerBeats();
    static bool hasMarkerNamed(const std::vector<EventMarker*>& listed, const QString& name);
    QString unusedMarkerName(const QString& name, bool lock) const;
    void refreshLyricsTags();
};

// The tempo whose beat lasts a whole multiple of 8 samples at the engine sample rate.
double roundTempoToSampleGrid(double bpm);

// The loop-data threshold (script command "setLoopDataThreshold"): a positive value is
// the input level a recorded sample must exceed to count as sound. Any thread.
void setAudioThreshold(float value);
float audioThreshold();
