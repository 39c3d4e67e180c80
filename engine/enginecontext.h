#pragma once

#include "engine/asiodevicemanager.h"
#include "engine/enginefaults.h"
#include "model/automationloop.h"
#include "model/automationtarget.h"
#include "model/songcontext.h"

#include <QMutex>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class FxChain;
class LiveRecorderFeed;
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

    // Becomes current() until it is destroyed; installs itself as the model's access to
    // plug-in parameters.
    EngineContext();
    // Stops the driver, then deletes every chain (see deleteAllChains).
    ~EngineContext() override;

    // The context the driver's callbacks and the engine block serve; null while none
    // exists. Any thread.
    static EngineContext* current();

    // Every chain list, in the order they are visited outside the engine's passes: the
    // song's chains, the persistent chains, the metronome chains.
    std::array<std::vector<FxChain*>*, 3> chainLists() { return {&songChains, &persistentChains, &metronomeChains}; }
    // Deletes the chains of every list; a chain leaves its list before it is deleted, as
    // a dying chain's track looks at the other chains. Takes engineMutex.
    void deleteAllChains();
    // Lets go of every reference other chains keep to a dying chain: their sends to it,
    // their input chains and their plug-ins' sidechain sources. The caller holds
    // engineMutex while the engine runs. The main window also lets go of the names.
    virtual void removeChainReferences(const FxChain* chain);
    // The chain named so in the song, persistent or metronome chains; null when none.
    FxChain* findChainInAllLists(const QString& name) const;

    // After every successful driver start or change of the engine format: sets every
    // chain and its plug-ins up for the engine's block size and rate (never for a rate or
    // block size of 0), re-applies the song's tempo and signature (under engineMutex when
    // atStart), and lets the engine run blocks of that size again.
    void updateAllChainsAudioSetup(bool atStart);
    // Once every chain of a document exists: the sends its chains name become links to the
    // chains of the same list, and so do the plug-ins' sidechain sources (a name no chain
    // has is logged and dropped), then the ports are found by name. GUI thread; takes
    // engineMutex.
    void resolveChainLinks();
    // Re-resolves by mapped name the input, output and tap ports of every chain and the
    // song's metronome outputs, giving found ports fresh buffers; create makes missing
    // ports (unmapped). The caller holds engineMutex.
    void rebindAudioPorts(bool create);
    // Applies the song's tempo and signature again after the block size or the rate
    // changed; nothing while no engine rate is known. lockLoops: loops change under
    // engineMutex.
    virtual void applyTempoAndSignature(double tempo, int32_t numerator, int32_t denominator, bool boundsFlag,
                                        bool lockLoops);
    // Script command resetOfflineTime: restarts the simulated clock in offline engine
    // mode; false, changing nothing, in any other mode.
    bool resetOfflineTime();

    // ---- Transport ----

    // Asks the engine to stop (or pause) at the end of its next block, moving then to
    // targetBeat (-1: stay); lock: take engineMutex. Nothing while the song neither runs
    // nor pauses.
    virtual void requestTransportStop(bool lock, bool stop, double targetBeat);
    // Engine block, under engineMutex, at the end of a block with a pending request: the
    // transport stops (stop) or pauses.
    virtual void executeTransportStop(bool stop);

    // ---- The engine's chain gate ----

    // Whether a chain of the list takes part in a pass of the engine (pass 0 to 6) or in
    // the MIDI routing (pass 4, any kind); slot -1 is the persistent list in pass 0. The
    // monitored flags and the persistent-chain options below decide. Any thread holding
    // engineMutex.
    bool isChainMidiTarget(ChainList list, int32_t kind, int slot, int pass) const;

    // ---- Automation ----

    // The target's present normalized value, NaN when it cannot be resolved.
    double getAutomationParameterValue(const AutomationTarget& target) const;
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
    // the MIDI routing) under engineMutex: it must not block. Nothing while the program
    // has no MIDI outputs.
    virtual void sendMidiShortMessage(const MidiDeviceMapping& device, int status, int channel, int data1, int data2);

    // Logs what the engine block counted in engineFaults and the plug-ins' process faults,
    // each once. GUI thread (the main window's timer).
    void reportEngineFaults();
    // Makes room in the master tape ahead of its write position while it runs, so that the
    // engine never has to grow it (a failure is logged). GUI thread (the main window's
    // timer, the offline renderer between blocks); takes engineMutex and loopBufferMutex
    // only to install a grown buffer.
    void prepareMasterTapeRoom();

    std::vector<FxChain*> persistentChains;    // the persistent chains; owned
    std::vector<FxChain*> metronomeChains;     // the two metronome chains; owned
    AsioDeviceManager asioDeviceManager{this}; // audio driver, named ports, offline renderer
    std::atomic<int> chainsBlockSize{0};       // block size the chains are set up for; the engine skips other blocks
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
    bool songChainsActive = true;                // song chains are monitored ("monitorSongChainsOnly" and its siblings)
    bool persistentChainsActive = false;         // persistent chains are monitored
    bool persistentChainsUntilPlay = false;      // a song was opened with the persistent chains only, until play
    bool masterTapeContinuousRecording = false;  // the master tape records while the song only plays
    float metronomeAllSongsVolume = 1.0f;        // factor on both metronome chains' volume
    std::atomic<bool> cpuAnalysisEnabled{false}; // plug-ins' process times are measured
    std::atomic<bool> automationCurveEditorOpen{false}; // the automation loops rest while it edits
    QString viewEditedCurveId;                          // the curve the looper view edits (captures into)
    LiveRecorderFeed* liveRecorder = nullptr;           // the open live recorder, or null
    std::atomic<bool> structureRefreshRequested{false}; // the song structure is to be redrawn
    AutomationValues automationValues;                  // the block's automation values (room made here)
    EngineFaults engineFaults;                          // counted by the block, reported by reportEngineFaults

private:
    // The edit controller of a plug-in parameter target's plug-in, or null.
    VST3::IEditController* automationController(const AutomationTarget& target) const;
    // Sets the target; false when it cannot be reached.
    bool applyAutomationValue(const AutomationTarget& target, AutomationTargetState* state, double value);

    QMutex driverResetMutex; // handleDriverReset against itself
};
