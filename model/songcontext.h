#pragma once

#include "model/mastertapegrowth.h"
#include "model/song.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class AutomationTarget;
class EventMarker;
class FxChain;
class Loop;

// What the automation data file records of a plug-in parameter target.
struct PluginTargetDescription {
    QString parameterTitle;
    std::optional<QString> audioClassVersion; // of the module's first audio class, when it has one
};

// What the song model needs of the program around it: the song itself, its chains in
// rack order (each owns one Track), the loops and markers the program keeps references
// to, and the model's few settings. The song reaches it as Song::context. The engine's
// EngineContext extends it and the main window is one (so GUI code keeps reaching these
// members through mainWindow); model tests build one of their own. GUI thread, or any
// thread holding engineMutex, unless a member says otherwise.
class SongContext {
public:
    // Makes the song's context this object.
    SongContext();
    virtual ~SongContext();
    SongContext(const SongContext&) = delete;
    SongContext& operator=(const SongContext&) = delete;

    // ---- Loops and chains of the song ----

    // Caches in firstRecordLoop and returns the record loop a recording from the song's
    // start begins with: the earliest start on the active song chains (master tape, jam-
    // locked and fully locked loops left out); on an equal start the earlier end, and the
    // selected track's loop wins a tie. Any thread (it writes only the cache).
    Loop* findFirstRecordLoop();
    // The loop with the smallest start bar (the largest end bar) over the song chains,
    // only active ones when asked; the first (last) found on equality. Null when none.
    Loop* findFirstLoop(bool activeOnly) const;
    Loop* findLastLoop(bool activeOnly) const;
    // The active marker with the smallest (largest) bar, the first found on equality.
    EventMarker* findFirstActiveMarker() const;
    EventMarker* findLastActiveMarker() const;
    // The first record loop named exactly name on the chain's track; a chainText names the
    // chain instead (findChainByName). Null when none.
    Loop* findRecordLoopByName(FxChain* chain, const QString& chainText, const QString& name) const;
    // Links every play loop without a record loop (every one when forced) to the record
    // loop of its name: on its own track first when asked, else on the track its stored
    // record-loop track id names; then every play loop re-applies its offset.
    // Linear in the loops of the tracks read.
    void relinkPlayLoops(bool force, bool ownTrackFirst);
    void relinkPlayLoopsOfChain(FxChain* chain, bool force, bool ownTrackFirst);
    // relinkPlayLoops for a song just read, whatever its size: the links are found without
    // engineMutex and made under it a few hundred loops at a time. GUI thread (the only
    // one that changes the loop lists), without the lock held.
    void relinkPlayLoopsInSteps(bool force, bool ownTrackFirst);
    // The one path by which everything that keeps a pointer into the song forgets a loop
    // that leaves its track or dies, a marker that leaves the song or dies, and a chain
    // that dies (the loops of its track then go one by one). The model calls them wherever
    // it takes such an object out or deletes it; the window adds its own references and
    // the looper view's. GUI thread, or any thread holding engineMutex.
    virtual void forgetLoop(const Loop* loop);
    virtual void forgetMarker(const EventMarker* marker);
    virtual void forgetChain(const FxChain* chain);
    // songLength = the largest loop end and the largest marker bar, active or not.
    void computeSongEnd();
    // Recomputes the rows of every song track for the looper view and repaints it when a
    // track's count of rows changed.
    void computeAllverticalSlots();
    // The first loop of a song chain's track whose name or id is the text, or null.
    Loop* findLoopByNameOrId(const QString& text) const;
    // The loop of a song chain's track, and the song chain's track, of that identity; null
    // when none is (any more): a loop parked in the undo history is not found. The caller
    // holds engineMutex (asserted).
    Loop* findLoopByIdentity(ObjectIdentity identity) const;
    Track* findTrackByIdentity(ObjectIdentity identity) const;
    // The first loop of the type starting exactly at the bar on an active song chain,
    // skipping audio-locked loops (on an instrument chain MIDI-locked ones too) and, when
    // asked, loops with content (the song's pending jam loop still counts as empty with
    // MIDI only). Null when none.
    Loop* findLoopStartingAt(int loopType, double bar, bool skipLoopsWithContent) const;
    // The loop a play loop plays: its record loop's best take when it uses best takes and
    // the take has as many samples as the record loop, else its record loop.
    Loop* getLinkedRecordLoop(const Loop* playLoop) const;
    // The first song chain in rack order whose name, track id or 1-based number is the
    // text (exact); null when none. Persistent chains are never found.
    FxChain* findChainByName(const QString& text) const;
    // Every record loop of the song chains gets both lock bits added (its saved state
    // stays); stopped, the first record loop is looked for again. Takes engineMutex.
    void lockAllRecordLoops();
    // A record loop has a saved lock state: it was locked on its own.
    bool hasIndividuallyLockedLoops();
    // Every record loop loses its locks; with keepIndividualLocks a loop whose saved state
    // has a lock bit gets that state back. Takes engineMutex.
    void unlockAllRecordLoops(bool keepIndividualLocks);
    // Every loop of the song chains loses its audio and MIDI, locked material excepted;
    // each loop's content changes under engineMutex. GUI thread.
    void clearAllLoopsData();
    // Every play loop of the song takes the name of the record loop it plays, or loses a
    // link whose record loop is gone.
    void renamePlayLoopsAfterRecordLoops();

    // ---- What the model asks of the engine and the GUI ----

    // Audio thread (or the GUI thread): sets a target from an automation value clamped to
    // [0, 1]. False (and logged) for a target out of reach; without an engine nothing is.
    virtual bool setParameterFromAutomation(const AutomationTarget& target, double value);
    // Describes the plug-in parameter a target of type 3 names; none when its chain or its
    // plug-in is gone, and always without an engine. GUI thread.
    virtual std::optional<PluginTargetDescription> describePluginTarget(const AutomationTarget& target) const;
    // Publishes a song value as a script variable ("tempo", "topNumber" ...); nothing
    // without a variable store.
    virtual void publishVariable(const char* name, const QString& value);
    // The chord the song's chord sheet shows at bar; empty without a sheet or a chord
    // there. GUI thread.
    virtual QString chordAtBar(double bar) const;
    // The song's position was set while stopped (bar 1 = the start): the MIDI clock
    // outputs are told. Nothing without them. Any thread.
    virtual void locateMidiClock(double bar);
    // A document being read has built one more loop (Track::readLoopsXml), so that a long
    // load can show how far it has come; nothing here. GUI thread.
    virtual void loopReadFromDocument();
    // Whether a document being read is read on (asked between its chains, loops and
    // markers): false once the program is asked to close meanwhile, so that a long load
    // stops where it is and the close is served. True here. GUI thread.
    virtual bool keepLoading();
    // Asks the looper view to draw the song again at its next frame (counts a change the
    // view shows, Song::changeCount). Any thread.
    void requestViewRepaint() { songInfo.noteChange(); }

    Song songInfo;
    std::vector<FxChain*> songChains; // the song's chains in rack order; owned

    QString projectFilePath;                  // the song's file; empty while untitled
    FxChain* masterTapeChain = nullptr;       // the chain "__MasterTape__", when there is one
    Loop* masterTapeLoop = nullptr;           // the loop the master tape records into
    int64_t masterTapePosition = 0;           // its recording position in samples
    MasterTapeGrowth masterTapeGrowth;        // how the tape's buffer is reserved and grows
    Loop* firstRecordLoop = nullptr;          // cache of findFirstRecordLoop
    Loop* freeTempoLoop = nullptr;            // the loop of a running free-tempo first recording
    Loop* lastCreatedLoop = nullptr;          // script variables "lastCreatedLoopID" and "...Color"
    Loop* lastCreatedRecordLoop = nullptr;    // "lastCreatedRecordLoopID" and "...Color"
    Loop* lastCreatedPlayLoop = nullptr;      // "lastCreatedPlayLoopID" and "...Color"
    EventMarker* lastCreatedMarker = nullptr; // "lastCreatedMarkerID"
    float bufferTransitionWidth = 0.006f;     // de-click ramp length in seconds
    int looperMode = 0;                       // 0, 1 or 2 (script command "setLooperMode")
    bool audioClearsPending = false;          // a loop's clearDataRt left audio to silence (engineMutex)

private:
    // A play loop and the record loop it is to link to (null: it keeps its link).
    struct PlayLoopLink {
        Loop* playLoop = nullptr;
        Loop* recordLoop = nullptr;
    };

    template <typename Visit>
    void forEachRecordLoop(Visit visit);
    // The play loops of the chains' tracks in order, each with its new record loop.
    std::vector<PlayLoopLink> findPlayLoopLinks(const std::vector<FxChain*>& chains, bool force,
                                                bool ownTrackFirst) const;
    void applyPlayLoopLinks(const std::vector<PlayLoopLink>& links, size_t first, size_t end);
};
