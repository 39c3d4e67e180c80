#pragma once

#include "app/fixedqueue.h"
#include "app/midiassignment.h"
#include "engine/asiodevicemanager.h"
#include "engine/enginefaults.h"
#include "engine/lostblockwatch.h"
#include "engine/mastertape.h"
#include "model/automationloop.h"
#include "model/automationtarget.h"
#include "model/recordingundo.h"
#include "model/songcontext.h"

#include <QColor>
#include <QMutex>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class AutomationLoop;
class ChainBufferRefit;
class EventMarker;
class FxChain;
class LiveRecorderFeed;
class Loop;
namespace VST3 {
class IEditController;
}
class PluginFx;
struct MidiDeviceMapping;

// What the engine reads and writes beyond the driver state: the song and its context, the
// persistent and metronome chains besides the song's, the audio device, the engine's
// flags and options and the plug-in settings. The main window is one (a base class, so
// GUI code keeps reaching these members through mainWindow); engine tests build one of
// their own. The engine block reaches the living one through current(). GUI thread, or
// the engine under engineMutex, unless a member says otherwise.
class EngineContext : public SongContext, public PluginParameterAccess {
public:
    // The chain lists the engine's passes and the MIDI routing tell apart.
    enum class ChainList { song, persistent, metronome };

    // When the engine block starts running the context's code.
    enum class BlockStart { atOnce, onStartEngine };
    // Becomes current() until it is destroyed; installs itself as the model's access to
    // plug-in parameters. A context that opens its audio driver while it is being built
    // asks for onStartEngine: until startEngine() the block runs none of its code, since
    // the virtual functions of a class derived from it are not in place before that class
    // is built.
    explicit EngineContext(BlockStart blockStart = BlockStart::atOnce);
    // Stops the driver, then deletes every chain (see deleteAllChains) and the plug-ins
    // parked for reuse that were made for this context.
    ~EngineContext() override;

    // The context the driver's callbacks and the engine block serve; null while none
    // exists. Any thread.
    static EngineContext* current();

    // Lets the engine block run the context's code from its next block on; called once
    // the object is built to its most derived class. GUI thread.
    void startEngine();
    // The other end: once it returns no block runs the context's code any more (it waits
    // for a block in progress). A class derived from a context that stops its driver in
    // its own destructor calls it in its destructor, before the virtual functions change
    // back. GUI thread.
    void stopEngine();
    // Whether it may. Any thread.
    bool engineStarted() const { return engineStartedFlag.load(std::memory_order_acquire); }

    // Every chain list, in the order they are visited outside the engine's passes: the
    // song's chains, the persistent chains, the metronome chains.
    std::array<std::vector<FxChain*>*, 3> chainLists() { return {&songChains, &persistentChains, &metronomeChains}; }
    // Deletes the chains of every list; a chain leaves its list before it is deleted, as
    // a dying chain's track looks at the other chains. Takes engineMutex.
    void deleteAllChains();
    // Lets go of every reference the chains of every list keep to a dying chain: their
    // sends to it, their input chains and their plug-ins' sidechain sources (by pointer
    // and by name); a chain left without sources gets two process channels again. The
    // buffers are made before one short hold of engineMutex, which the caller must not
    // hold, and the old ones freed after it.
    virtual void removeChainReferences(const FxChain* chain);
    // The two halves of removeChainReferences, for a caller that takes the chain out of its
    // list in the same hold: the new buffers of the chains that lose their last sidechain
    // source with it, made aside (GUI thread, no lock: only it changes the sources), then,
    // under engineMutex, the references let go of and those buffers put in.
    ChainBufferRefit refitWithoutSource(const FxChain* chain);
    void forgetChainReferences(const FxChain* chain, ChainBufferRefit& refit);
    // The chain named so in the song, persistent or metronome chains; null when none.
    FxChain* findChainInAllLists(const QString& name) const;

    // After every successful driver start or change of the engine format: sets every
    // chain and its plug-ins up for the engine's block size and rate (never for a rate or
    // block size of 0), one chain per short hold: the caller must not hold engineMutex. Then
    // re-applies the song's tempo and signature and lets the engine run blocks of that size.
    void updateAllChainsAudioSetup(bool atStart);
    // Once every chain of a document exists: the sends its chains name become links to the
    // chains of the same list, and so do the plug-ins' sidechain sources (a name no chain
    // has is logged and dropped), then the ports are found by name. GUI thread; takes
    // engineMutex.
    void resolveChainLinks();
    // ---- Ports and metronome chains (metronomechains.cpp) ----

    // Re-resolves by mapped name the song's metronome outputs, then the input, output and
    // tap ports of the song, persistent and metronome chains; create makes missing ports
    // (unmapped). Every port then holds a buffer of the block size when it takes one
    // (AsioDeviceManager::fitPortBuffersUnlocked). The caller holds engineMutex.
    void rebindAudioPorts(bool create);
    // Whether a chain (song, then persistent), a metronome output, a merged metronome
    // output or a metronome chain uses the mapped name, or (when port is given) points at
    // that port under whatever name it stored; message then describes the first use.
    bool checkIoMappedNameInUse(QString& message, const QString& name, const AudioPortMapping* port = nullptr) const;
    // Every chain and the song's metronome outputs store the current mapped name of the
    // port they point at, so that a renamed port keeps its users when they are re-bound by
    // name. The caller holds engineMutex.
    void storeCurrentPortNames();
    // Ports were created for the chains or a driver outside the Preferences dialog; the
    // window shows them there. GUI thread; nothing here.
    virtual void audioPortsCreated();
    // Rebuilds both metronome chains from the song's settings; chooseOutputs: a song
    // without metronome outputs takes the driver's first two. lock: swap under
    // engineMutex (the chains are built outside it). Never marks the song modified.
    void createMetronomeChains(bool chooseOutputs, bool lock);
    // One metronome chain spanning max(2 x numerator, numerator + before, numerator +
    // after) beats, not in any list. Never marks the song modified.
    FxChain* createMetronomeChain(const QString& name, int32_t before, int32_t after, float volume,
                                  float volumeBeforeMute);
    // The song settings dialog shows the merged metronome volume (1.0 after a rebuild).
    virtual void metronomeMergedVolumeReset();
    // The automation curve editor chose this curve (null: a new one): the looper view
    // takes it as its current automation curve. Nothing here.
    virtual void setAutomationDialogTarget(AutomationCurve* curve);
    // Applies the song's tempo and signature again after the block size or the rate
    // changed; nothing while no engine rate is known. lockLoops: loops change under
    // engineMutex.
    virtual void applyTempoAndSignature(double tempo, int32_t numerator, int32_t denominator, bool boundsFlag,
                                        bool lockLoops);
    // Script command resetOfflineTime: restarts the simulated clock in offline engine
    // mode; false, changing nothing, in any other mode.
    bool resetOfflineTime();

    // ---- Transport (enginetransport.cpp) ----
    // The caller starts the transport on its own thread under engineMutex; stops and
    // pauses are only requested, and the engine block carries them out at the end of the
    // block in which it sees the request.

    // Asks the engine to stop (or pause) at the end of its next block, moving then to
    // targetBeat (-1: stay); lock: take engineMutex. Nothing while an audio export runs
    // or the song neither runs nor pauses. During a free-tempo first recording the
    // request ends the recording instead (freeTempoStopPressed); from a thread holding
    // engineMutex (the engine block at a stop or pause marker) it only raises
    // freeTempoFinishRequested for the GUI timer. GUI, MIDI input or engine block.
    virtual void requestTransportStop(bool lock, bool stop, double targetBeat);
    // Engine block, under engineMutex, at the end of a block with a pending request: the
    // transport stops (stop: the loops leave their states, the temporary markers leave
    // the song) or pauses.
    virtual void executeTransportStop(bool stop);
    // Starts playing or recording, or resumes a pause; the second record press of an
    // armed free-tempo recording starts it. A recording first keeps the takes it may
    // change, for its undo step. False (with the no-driver message) while no
    // driver gives a rate. GUI thread or controller queue 0; takes engineMutex.
    bool startTransport(bool record);
    // Back to the song's start position, count-in again, tracks forget their loops;
    // updateMonitoring: song chains only. Nothing while an audio export runs.
    void rewind(bool lock, bool updateMonitoring);
    // Ends a free-tempo first recording: waits (bounded) for the engine block to end it,
    // derives the tempo from how far the first record loop got (never above 1015 BPM; a
    // recording ended before 1 % of it keeps the tempo) and puts the play head at that
    // loop's end. GUI thread; lock: take engineMutex, never while waiting.
    void finishFreeTempoRecording(bool lock);
    // A free-tempo first recording runs and has not reached its loop's end.
    bool freeTempoRecordingInProgress() const;
    // Sets the song tempo and shows it; the loops' bounds follow it (audio-locked loops
    // excepted), the master tape's write position keeps the time written, and the MIDI
    // of the loops up to the first record loop's end moves with the tempo around each
    // loop's start. lock: take engineMutex.
    void rescaleLoopsToTempo(double tempo, bool lock);
    // Moves the play head (recentre: the views follow); stopped, the loops take their
    // inside or outside state there. Takes engineMutex unless held.
    void setTick(double beat, bool recentre);
    // The play head to the bar (bars count from 1), the views following; true.
    bool setTickAtBar(float bar);
    // Every loop of the song chains leaves its block state (leave scripts fire). The
    // caller holds engineMutex.
    void resetLoopBlockStates();
    // Deletes the temporary markers a stop took out of the song; returns how many. GUI
    // thread; takes engineMutex briefly.
    int deleteRetiredMarkers();
    // The GUI timer's share of the transport: a free-tempo end the engine asked for, the
    // temporary markers a stop retired, the undo step of a recording that has ended.
    void serveTransportRequests();

    // What the transport asks of the program; nothing here, the main window overrides.
    // The record button pressed during a free-tempo recording (here: ends it). GUI thread.
    virtual void freeTempoStopPressed();
    virtual bool audioExportRunning() const;
    // MIDI Stop and the song position pointer to the clock outputs. Any thread; must not block.
    virtual void sendMidiStopAndSongPosition(float bar, int32_t numerator);
    // The looper view's jam cycle back to rest (removeTemporaryMarkers at a full stop).
    // Engine block at a stop, else the GUI thread; under engineMutex.
    virtual void resetJamCycleStates(bool removeTemporaryMarkers);
    virtual void resetAllMeterMaxima();
    // The monitoring flags changed: the buttons follow.
    virtual void monitoringChanged();
    // running, paused or recording changed (script variables). Any thread.
    virtual void transportStateChanged();
    virtual void showNoDriverMessage();
    virtual void showTempoAndSignature(double tempo);
    // The play head moved: the looper view re-centres, the structure view follows.
    virtual void transportPositionMoved();
    // deleteRetiredMarkers deleted some: the section jump they may have set up is gone.
    virtual void temporaryMarkersDeleted();
    // One wait step of finishFreeTempoRecording: offline, one engine block on this
    // thread; else a millisecond's sleep.
    virtual void waitForEngineBlock();

    // ---- Jam mode (engine/jammarkers.cpp) ----
    // The first four run on the audio thread inside the block (the GUI thread offline),
    // under engineMutex.

    // The chain and record loop (into loop, or null) a Jam marker jams on; sets the
    // loop's jamMarkerTarget when it is only to be held, and selects the chain.
    FxChain* findJamLoopForMarker(EventMarker* marker, Loop** loop);
    // The play head (position, in beats) is about to reach an active Jam marker while
    // recording: the jam loop is chosen and takes its first state; the record loops ahead
    // are cleared or held as the marker asks.
    void startJamAtMarker(EventMarker* marker, float position);
    // The jam loop's pass starts: the temporary markers are replaced by a goto from its
    // end back to its start. lock: take engineMutex.
    void startJam(bool lock);
    // Takes every marker of the type out of the song, for the GUI timer to delete
    // (engineMutex when lock). Never allocates.
    void deleteMarkersOfType(int type, bool lock);
    // Script command "startJamMode": jams on the loop, recording or overdubbing; whether
    // the goto marker exists afterwards. Takes engineMutex.
    bool startJamOnLoop(Loop* loop, bool overdub);
    // Binds a Jam marker that names a chain to it (the selected chain, or the first with a
    // record loop at the marker's bar, when no chain has the name). GUI thread; takes
    // engineMutex. Returns true.
    bool resolveJamMarkerTrack(EventMarker* marker);
    // ---- Jam-cycle requests (engine/jamcycle.cpp) ----
    // GUI thread (looper view, scripts) or MIDI thread (learned commands); they take
    // engineMutex when lock is set. The states take effect in the engine's next blocks.

    // The jam button: moves the record loops of the selected track under the play head
    // one step through record, overdub, lock and resume (all of them to the first one's
    // new states) and lays the temporary marker of the new state. forceJam: an idle loop
    // re-records even when it is held; startInOverdub: a first jam starts overdubbing.
    // Whether a loop was found.
    bool cycleRepeatReserveResume(bool forceJam, bool lock, bool startInOverdub);
    // The jam loop (else the selected track's record loop under the play head) records,
    // overdubs or locks from its next pass; while the song does not record, the loop is
    // unlocked and leaves the jam cycle instead.
    void setNextStateToRecord(bool lock = true);
    void setNextStateToOverdub(bool lock = true);
    void setNextStateToLock(bool lock = true);
    // The jam loop resumes the song at its end: the temporary goto gives way to an
    // end-resume marker, and the song forgets its jam loop.
    void setNextStateToResume(bool lock = true);
    // The jam loop is held from its next pass on; the song forgets its jam loop.
    void jamOutNow(bool lock = true);
    // Every loop of every song chain leaves the jam cycle; with deleteMarkers the temporary
    // markers go too. Forgets the jam loop and the pending one.
    void resetCycleRepeatReserveResumeState(bool deleteMarkers, bool lock);

    // The chain the looper view has selected, and its selection by the jam mode; here the
    // chains' selected flags, which the window's view keeps.
    virtual FxChain* jamSelectedChain() const;
    virtual void selectJamChain(FxChain* chain);

    // ---- The engine's chain gate ----

    // Whether a chain of the list takes part in a pass of the engine (pass 0 to 6) or in
    // the MIDI routing (pass 4, any kind); slot -1 is the persistent list in pass 0. The
    // monitored flags and the persistent-chain options below decide. Any thread holding
    // engineMutex.
    bool isChainMidiTarget(ChainList list, int32_t kind, int slot, int pass) const;

    // ---- Automation ----

    // Binding (automationbinding.cpp). A track text names a chain by findChainByName (it
    // counts only with a track); plug-in texts are instance ids or names.

    // The target the texts name: with a plug-in text and a known track a plug-in
    // parameter (found when the parameter is); with a known track "Volume"/"volume" or
    // "Pan"/"pan" of the chain; otherwise "Volume"/"volume" is the main volume. found
    // tells whether the target can be reached.
    AutomationTarget resolveAutomationParameter(const QString& track, const QString& plugin, const QString& parameter,
                                                bool& found);
    // Binds the loop's curve of that name (made when missing) to the target the texts
    // name, colours it and sets its two end points at its baseline (the target's present
    // value when none is stored). False, changing nothing, when the target is not found.
    // GUI thread; takes engineMutex.
    bool addAutomationCurve(AutomationLoop* loop, const QString& curveName, const QString& track, const QString& plugin,
                            const QString& parameter, const QColor& color);
    // The same for a target already resolved (the curve editor carries the chosen
    // parameter's id rather than its title). False when there is no loop.
    bool bindAutomationCurve(AutomationLoop* loop, const QString& curveName, const AutomationTarget& target,
                             const QColor& color);
    // The target's present normalized value (volume sqrt(gain / maximum gain), pan
    // pan x 0.5 + 0.5), NaN when it has none. GUI thread, or the engine block for held
    // targets.
    double getAutomationParameterValue(const AutomationTarget& target) const;
    // The parameter id the text names (a number, else a title) on the plug-in: the
    // track's when a track is named (a missing track is logged), else instance as given
    // or the first song chain's plug-in of that text. -1 when none.
    int32_t findPluginParameterId(const QString& track, const QString& plugin, const QString& parameter,
                                  PluginFx*& instance) const;
    // The plug-in parameter's normalized value; NaN (logged once until a value is read)
    // when the track or plug-in is missing.
    double getPluginParameterValue(const QString& track, const QString& plugin, uint32_t id) const;
    // The first plug-in of that instance id or name on the song chains, in rack order.
    PluginFx* findPluginOnSongChains(const QString& plugin) const;
    // Writes the message to Qt's information log and the message log. Any thread.
    static void logInfo(const QString& message);
    // Sets a target from a value clamped to [0, 1] unless it equals the last value
    // applied; a target out of reach is logged with its fields. GUI thread.
    bool setParameterFromAutomation(const AutomationTarget& target, double value) override;
    // The same for the engine block: through the target's state, without the table's lock
    // and without logging; a target out of reach is counted in engineFaults. False then.
    bool setParameterFromAutomationRt(const AutomationTarget& target, AutomationTargetState* state, double value);
    // The plug-in of a plug-in parameter target (its chain by trackId, the plug-in by
    // pluginId); null when either is missing.
    PluginFx* findAutomationPlugin(const AutomationTarget& target) const;
    bool normalizedToPlain(const AutomationTarget& target, double normalized, double& plain) const override;
    bool plainToNormalized(const AutomationTarget& target, double plain, double& normalized) const override;
    bool valueText(const AutomationTarget& target, double normalized, QString& text) const override;
    // The title of the parameter and the version of the plug-in module's first audio class.
    std::optional<PluginTargetDescription> describePluginTarget(const AutomationTarget& target) const override;

    // ---- What the engine asks of the program (the main window overrides) ----

    // GUI thread, queued there by a driver's reset request: the driver stops, then the
    // transport, staying stopped until the user restarts it.
    virtual void handleDriverReset();
    // Called when a plug-in's creation found whether it has a sidechain input (2) or not
    // (1); the plug-in catalogue keeps it. Nothing here: the main window has the catalogue.
    virtual void setPluginSidechainState(const QString& name, int32_t value);
    // The colour a new chain takes, as hexadecimal RGB without "#": the palette's.
    virtual QString defaultChainColor() const;
    // The chains' order changed: the chain rack is laid out again. GUI thread.
    virtual void layoutChainRack();
    // Sends one short MIDI message to a MIDI output device of a chain. Engine block (or
    // the MIDI routing) under engineMutex: it must not block. Here nothing; the main
    // window sends it.
    virtual void sendMidiShortMessage(const MidiDeviceMapping& device, int status, int channel, int data1, int data2);
    // Hands the command of a learned MIDI event (its eventId, the event and the value
    // delivered) to the controller queue. Never the audio thread, engineMutex not held.
    // Here nothing; the main window queues it.
    virtual void queueLearnedCommand(const MidiAssignment& command);
    // Queues the commands the block's loop playback fired (blockLearnedCommands). The
    // window's timer, and an offline render after each block; engineMutex not held.
    void serveBlockLearnedCommands();

    // Logs what the engine block counted in engineFaults and the plug-ins' process faults,
    // each once. GUI thread (the main window's timer).
    void reportEngineFaults();
    // Feeds lostBlockWatch the blocks lost so far (the engine finding its lock busy, the
    // driver's missed cycles, the blocks a driver restart took) and logs a warning for each
    // incident once it is over. True when it logged. GUI thread (the main window's timer).
    bool reportLostBlocks();
    // Tells every plug-in's controller the values its processor reported or was given by
    // automation in the block. GUI thread (the main window's timer).
    void forwardParameterChangesToControllers();
    // Makes room in the master tape ahead of its write position while it runs, so that the
    // engine never has to grow it (a failure is logged). GUI thread (the main window's
    // timer, the offline renderer between blocks); takes engineMutex and loopBufferMutex
    // only to install a grown buffer.
    void prepareMasterTapeRoom();

    std::vector<FxChain*> persistentChains;    // the persistent chains; owned
    std::vector<FxChain*> metronomeChains;     // the two metronome chains; owned
    AsioDeviceManager asioDeviceManager{this}; // audio driver, named ports, offline renderer
    std::atomic<int> chainsBlockSize{0};       // block size the chains are set up for; the engine skips other blocks
    std::atomic<bool> songIsLoading{false};    // MIDI input is ignored while set (read by the MIDI thread)
    MidiAssignment midiLearnCapture;           // the pending MIDI-learn capture
    // The learned commands, script links and QML controls; changed under engineMutex (the
    // MIDI thread walks it).
    std::vector<MidiAssignment> midiAssignments;
    // Learned commands that loop playback fired inside the block, which may neither
    // allocate nor run a command; under engineMutex.
    FixedQueue<MidiAssignment, 64> blockLearnedCommands;
    // Whether a learn capture takes an event by its include and exclude texts (the MIDI
    // subsystem's filter, over its device names); none: every event.
    bool (*midiLearnTextFilter)(const MidiAssignment& capture) = nullptr;
    std::atomic<bool> songProcessingEnabled{true}; // a song is open; while false only persistent chains may run
    std::atomic<bool> driverRestarting{
        false};                       // set under engineMutex while the driver restarts; the engine skips blocks
    bool useRecycleBin = true;        // removed plug-ins are parked for reuse (MyConf.xml setting)
    bool pluginLoadErrorFlag = false; // a plug-in was not in the catalogue or could not be loaded

    // The engine's options and flags (preferences, monitor and script commands).
    bool persistentChainsActiveWhenLoadingSong = false; // persistent chains run while no song is open
    bool persistentChainsActiveWhenSongIsEmpty = false; // ... and while the song has no chains
    bool persistentInputBussesAlwaysActive = false;
    bool persistentOutputBussesAlwaysActive = false;
    bool songChainsActive = true;               // song chains are monitored ("monitorSongChainsOnly" and its siblings)
    bool persistentChainsActive = false;        // persistent chains are monitored
    bool persistentChainsUntilPlay = false;     // a song was opened with the persistent chains only, until play
    bool masterTapeContinuousRecording = false; // the master tape records while the song only plays
    bool clearJamLoopsWhenStartAtOrBefore = true;       // a jam start clears the record loops ahead (a start
                                                        // at a Jam loop's own start keeps it otherwise)
    bool resumeAfterLock = false;                       // the jam button resumes the song after a lock
    float metronomeAllSongsVolume = 1.0f;               // factor on both metronome chains' volume
    std::atomic<bool> cpuAnalysisEnabled{false};        // plug-ins' process times are measured
    std::atomic<bool> automationCurveEditorOpen{false}; // the automation loops rest while it edits
    QString viewEditedCurveId;                          // the curve the looper view edits (captures into)
    QString factoryFolder;                    // the installation folder: factory scripts, interfaces, "data/Sounds"
    LiveRecorderFeed* liveRecorder = nullptr; // the open live recorder, or null
    std::atomic<bool> structureRefreshRequested{false}; // the song structure is to be redrawn
    AutomationValues automationValues;                  // the block's automation values (room made here)
    EngineFaults engineFaults;                          // counted by the block, reported by reportEngineFaults

    // The transport's state and options.
    static constexpr int retiredMarkerRoom = 256;
    static constexpr int freeTempoEndWaitSteps = 2000; // about two seconds, or 2000 offline blocks
    FxChain* metronomeRecordChain = nullptr;           // "__MetronomeRecord__"
    FxChain* metronomePlayChain = nullptr;             // "__MetronomePlay__"
    bool clearAllLoopsAtStartRecordBar1 = true;        // recording from the start clears every loop
    bool autoSaveSnapshotAtEndOfSong = false;          // a recording from the start that reaches the end
    bool activateGotoMarkersAtStartRecordBar1 = true;  // recording from the start re-activates goto markers
    RecordingUndo recordingUndo;                       // the takes a recording may change (GUI thread)
    float recordStartPosition = 0.0f;                  // beat of the last record start
    double transportStartMs = 0.0;                     // clockNowMsPrecise of the last fresh start
    std::atomic<bool> autoSnapshotRequested{false};    // raised by the transport stop on the engine block
    std::atomic<bool> freeTempoFinishRequested{false}; // raised where finishing cannot wait; served by the GUI timer
    std::atomic<bool> midiClockStartRequested{false};  // the MIDI clock sends Start or Continue at its next tick
    std::array<EventMarker*, retiredMarkerRoom> retiredMarkers{}; // taken out of the song by a stop
    int retiredMarkerCount = 0;                                   // under engineMutex
    bool markersAwaitRetirement = false;                       // some found the parking area full (under engineMutex)
    LostBlockWatch lostBlockWatch;                             // GUI thread
    mutable std::atomic<bool> pluginValueFailureLogged{false}; // getPluginParameterValue

    // ---- Spares of the loop engine (engine/enginespares.cpp) ----
    // The block lays and removes markers and makes and drops loop MIDI without the
    // allocator: it takes what the GUI timer made ready and leaves what it dropped.

    // GUI thread, engineMutex not held: tops up the song's MIDI events, the room in the
    // loops' event lists and in the marker list, and the jam's spare goto markers.
    void replenishEngineSpares();
    // A spare temporary goto marker (not in the song yet), or null when none is ready
    // (counted). Under engineMutex.
    EventMarker* takeSpareJamMarker();
    // Takes the marker out of the song's list and leaves it for deleteRetiredMarkers;
    // nothing of the song keeps pointing at it. Under engineMutex, never allocates.
    void retireMarker(EventMarker* marker);
    // Removes the marker from the song's list and forgets it as the current or jam goto
    // marker; false when the song does not hold it. Under engineMutex, never allocates.
    bool takeMarkerOutOfSong(EventMarker* marker);
    // The MIDI clock outputs follow the transport: a start asked for by the play handler
    // (from the song's start or not), the ticks of each block (before a jump is carried
    // out; not while rendering offline), and the play head's new place after a jump. Here
    // nothing; the main window's clock overrides. Audio thread, under engineMutex: must
    // neither block nor allocate.
    virtual void startMidiClockRt(bool fromSongStart);
    virtual void tickMidiClockRt(int32_t frames);
    virtual void repositionMidiClockRt(double beat);
    static constexpr int spareJamMarkerRoom = 16;
    static constexpr size_t markerListRoom = 32;
    std::array<EventMarker*, spareJamMarkerRoom> spareJamMarkers{}; // under engineMutex
    int spareJamMarkerCount = 0;

private:
    bool chooseDefaultMetronomeOutputs(bool lock);
    // The loops whose bounds follow the tempo, each with its length and peak caches for a
    // new tempo built aside: rescaleLoopsToTempo's first half, without the lock.
    using TempoAsides = std::vector<std::pair<Loop*, Loop::ResizedAudio>>;
    TempoAsides prepareTempoRescale(double tempo) const;
    // The second half, under engineMutex and loopBufferMutex: the tempo and the loops'
    // bounds change together.
    void applyTempoRescale(double tempo, TempoAsides& asides);
    // The steps of applyTempoRescale; ratio is the new tempo over the old.
    void rescaleMasterTapePosition(double ratio);
    void rescaleLoopMidi(Loop& loop, double ratio);
    void addMetronomeLoops(FxChain& chain, int32_t beats);
    // The steps of startTransport and finishFreeTempoRecording.
    bool prepareFreshStart(bool record);
    void startFreeTempoRecording();
    void clearLoopsForRecording(bool freeTempoStarted);
    void prepareMasterTape();
    // GUI thread, engineMutex not held.
    void rearmMarkers();
    void rearmMarker(EventMarker* marker, bool fromTheStart);
    void startRunning(bool record, bool resuming);
    void setMetronomeChainsActive(bool record, bool play);
    void setCountInOrigin(bool record);
    void setAppliedStatesAtPosition();
    void waitForFreeTempoEnd();
    void retireTemporaryMarkers();

    // The edit controller of a plug-in parameter target's plug-in, or null.
    VST3::IEditController* automationController(const AutomationTarget& target) const;
    // Sets the target; false when it cannot be reached. From the block (inBlock) a plug-in
    // parameter reaches the processor alone (see PluginFx::automateParameterRt).
    bool applyAutomationValue(const AutomationTarget& target, AutomationTargetState* state, double value, bool inBlock);

    QMutex driverResetMutex; // handleDriverReset against itself
    std::atomic<bool> engineStartedFlag;
};
