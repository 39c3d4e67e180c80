#pragma once

#include "engine/asiodevicemanager.h"
#include "model/songcontext.h"

#include <QMutex>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class AutomationTarget;
class FxChain;

// What the engine reads and writes beyond the driver state: the song and its context, the
// persistent and metronome chains besides the song's, the audio device, the engine's
// flags and the plug-in settings. The main window is one (a base class, so GUI code keeps
// reaching these members through mainWindow); engine tests build one of their own. The
// engine block reaches the living one through current(). GUI thread, or the engine under
// engineMutex, unless a member says otherwise.
class EngineContext : public SongContext {
public:
    // Becomes current() until it is destroyed.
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

    // After every successful driver start or change of the engine format: sets every
    // chain and its plug-ins up for the engine's block size and rate, re-applies the
    // song's tempo and signature (under engineMutex when atStart), and lets the engine
    // run blocks of that size again.
    void updateAllChainsAudioSetup(bool atStart);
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

    // The target's present normalized value, NaN when it cannot be resolved.
    double getAutomationParameterValue(const AutomationTarget& target) const;
    bool setParameterFromAutomation(const AutomationTarget& target, double value) override;
    // The title of the parameter and the version of the plug-in module's first audio class.
    std::optional<PluginTargetDescription> describePluginTarget(const AutomationTarget& target) const override;

    // GUI thread, queued there by a driver's reset request: the transport stops and the
    // driver stops, staying stopped until the user restarts it.
    virtual void handleDriverReset();
    // Called when a plug-in's creation found whether it has a sidechain input (2) or not
    // (1); the plug-in catalogue keeps it. Nothing here: the main window has the catalogue.
    virtual void setPluginSidechainState(const QString& name, int32_t value);

    std::vector<FxChain*> persistentChains;    // the persistent chains; owned
    std::vector<FxChain*> metronomeChains;     // the two metronome chains; owned
    AsioDeviceManager asioDeviceManager{this}; // audio driver, named ports, offline renderer
    std::atomic<int> chainsBlockSize{0};       // block size the chains are set up for; the engine skips other blocks
    std::atomic<bool> songProcessingEnabled{true}; // while false the engine skips its blocks (song or driver opening)
    std::atomic<bool> driverRestarting{
        false};                // set under engineMutex while the driver restarts; the engine skips blocks
    bool useRecycleBin = true; // removed plug-ins are parked for reuse (MyConf.xml setting)
    bool persistentChainsActiveWhenLoadingSong = false; // the persistent chains play on while a song loads
    float metronomeAllSongsVolume = 1.0f;               // factor of both metronome chains' output gains
    bool pluginLoadErrorFlag = false;                   // a plug-in was not in the catalogue or could not be loaded

private:
    QMutex driverResetMutex; // handleDriverReset against itself
};
