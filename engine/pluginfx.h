#pragma once

#include "app/fixedqueue.h"
#include "app/midiassignment.h"
#include "files/xmlfile.h"
#include "platform/asio/asio.h"
#include "platform/vst3/audiohost.h"
#include "platform/vst3/interfaceptr.h"
#include "platform/vst3/module.h"
#include "platform/vst3/plugprovider.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AudioClient;
class ComponentHandler;
namespace EditorHost {
class MyWindowController;
class Window;
} // namespace EditorHost
class FxChain;
class PluginCatalogue;
class EngineContext;
class Song;

// One hosted VST 3 plug-in instance in a chain. Made from a catalogue name: it loads the
// module of the first active record of that name, creates the class's component and
// edit controller, fixes stereo bus arrangements, allocates its own channel buffers and
// creates the AudioClient the real-time block calls once per block. It keeps the
// processing-time statistics and the transport bookkeeping of the real-time block.
//
// Construction and destruction run on the GUI thread (the set-up and the removal from
// the recycling pool under engineMutex). Parameter edits may come from any thread.
class PluginFx {
public:
    // Creates the instance of the named plug-in. An instance without module (blacklisted,
    // not in the catalogue, module not loadable) stays inactive for good; one whose module
    // lacks the class is active but has no audio client, so it is never processed.
    PluginFx(EngineContext* context, PluginCatalogue* catalogue, const QString& name);
    // Leaves the recycling pool, stops the audio client, then releases controller,
    // component, provider and (with its last holder) the module. What the plug-in throws
    // meanwhile is logged and the release goes on.
    ~PluginFx();
    PluginFx(const PluginFx&) = delete;
    PluginFx& operator=(const PluginFx&) = delete;

    // Active, with an audio client and not being set up (setUpForFormat): the real-time
    // block processes it and MIDI reaches it.
    bool isActive() const;
    // Active only with a loaded module.
    void setActive(bool value);

    // The controller's normalized value; 0 without controller.
    double getParamNormalized(VST3::ParamID id) const;
    // Audio thread: the processor takes the value through its parameter queue at the next
    // block it processes, and the controller is told from the GUI thread
    // (applyOutputParameterChanges): a controller is never called here. False without an
    // audio client. Never allocates.
    bool automateParameterRt(VST3::ParamID id, double value);
    // To the controller and, through the audio client's queue, to the processor, held
    // within 0 ... 1; true when either took it (false for NaN). Any thread.
    bool setParameterNormalized(VST3::ParamID id, double value);
    // A plain value through the controller's conversion; without controller clamped to 0..1.
    bool setParameterPlain(VST3::ParamID id, double plainValue);
    // The trimmed text as a decimal id, else the id of the first parameter titled so (in
    // any letter case), else -1.
    int32_t findParameterId(const QString& text) const;
    // The title of the parameter; empty without controller or such a parameter.
    QString parameterTitle(VST3::ParamID id) const;
    // Finds the parameter flagged as program change: its id, step count and title; false
    // without controller or such a parameter (the id is then -1).
    bool findProgramChangeParameter();
    // The latency as "64 samples (1.33 ms)" ("0 sample (0.00 ms)"); empty without component.
    QString latencyText() const;

    // Opens the plug-in's editor in a window of its own, titled "<Name> - Audio: <in> IN,
    // <out> OUT - <latency>": a hidden editor is shown again and an open one brought to the
    // front; else the controller's view "editor" gets a new window. Nothing without a view;
    // a view that cannot be embedded is reported and not shown. editorOpen tells the
    // outcome. See pluginfxeditor.cpp. GUI thread.
    void showEditor();
    // Hides the editor window; it stays for the next showEditor.
    void closeEditor();
    // Gives the controller the values the processor reported for its output parameters
    // and those automation gave the processor (the editor window asks while it is open,
    // the main window's timer always). GUI thread.
    void applyOutputParameterChanges();

    // Takes the parameter values that differ from their defaults and, unless the
    // catalogue restores this plug-in by parameters only, the component state. Needs
    // controllers and audio clients on both sides.
    bool copyParametersFrom(PluginFx* other);
    // The instance as a "Plugin" element of a chain element, allocated in the document and
    // not attached: its identity and flags, its MIDI-learn assignments, the parameters
    // that differ from their defaults or are learned, the component's and the
    // controller's state chunks (as far as the module is loaded) and its sidechain
    // sources. GUI thread; the plug-in is asked without the lock.
    XmlNode* writeXml(XmlDocument& document) const;
    // Applies a "Plugin" element to the instance just made for it: its assignments, and as
    // the catalogue's state mode says the parameter values (under engineMutex) and the
    // state chunks, then its sidechain sources by name. Nothing for a null element or an
    // instance without controller or audio client. A damaged number or chunk is skipped
    // and logged naming source. GUI thread, while the chain is inactive.
    void readXml(const XmlNode* element, const QString& source);

    // copyParametersFrom, the sidechain sources (leaving out this instance's own chain),
    // alwaysOnTop and Active: a duplicated chain's copy of the instance.
    bool copyFrom(PluginFx* other);

    // Own channel buffers: max(2, inputs) and max(2, outputs) channels of blockSize floats;
    // none for a block size of 0. inputChannels and outputChannels take the counts.
    void allocateBuffers(int32_t inputs, int32_t outputs, int32_t blockSize);
    void freeBuffers();
    // The same buffers made aside (no lock, nothing of the instance touched), to be
    // exchanged in under engineMutex while the engine may process the instance; the
    // exchange leaves the old ones in the set, freed with it.
    struct OwnBuffers {
        std::vector<float> samples;
        std::vector<float*> inputs;
        std::vector<float*> outputs;
        int32_t inputChannels = 0;
        int32_t outputChannels = 0;
        int32_t blockSize = 0;
    };
    static OwnBuffers makeOwnBuffers(int32_t inputs, int32_t outputs, int32_t blockSize);
    void exchangeOwnBuffers(OwnBuffers& buffers);
    // Sets the audio client up for a new engine format (stopped, set up, started again:
    // milliseconds for some plug-ins) and exchanges in own buffers made aside for it. The
    // instance leaves the reach of the block and the MIDI routing in a short hold, which
    // pass it over as a bypassed one meanwhile; the set-up runs with no lock held; the
    // buffers and the instance come back in a second short hold. A client whose set-up
    // fails stays as it was left (not processing). GUI thread, engineMutex not held.
    void setUpForFormat(int32_t blockSize, double sampleRate, OwnBuffers& buffers);
    // Tells the audio client whether it renders offline, which sets it up again, out of
    // the block's and the MIDI routing's reach like setUpForFormat. GUI thread,
    // engineMutex not held.
    void setOfflineProcessing(bool offline);

    // One measured process call (audio thread); the read-outs are in percent of the
    // song's block duration and may be read by the GUI at any time.
    void addProcessTime(int64_t nanoseconds);
    void resetProcessTimeStats();
    double maxCpuPercent() const;
    double meanCpuPercent() const;
    double cpuStdDevPercent() const;

    // True when the instance may be deleted: not for plug-in names and factory vendors
    // known to misbehave when destroyed.
    bool isSafeToDelete() const;
    // Parks the instance in the recycling pool when recycling is on and allowed for its
    // name; true when it went there (the caller must not delete it then).
    bool parkForRecycling();

    PluginCatalogue* catalogue = nullptr;
    EngineContext* context = nullptr;  // recycling and load errors are its settings
    Song* song = nullptr;              // the context's song
    FxChain* chain = nullptr;          // the owning chain, set by FxChain::addPlugin
    QString Name;                      // the class name, the catalogue key
    QString Path;                      // the module path from the catalogue
    QString CID;                       // the class id's text
    VST3::Hosting::Module::Ptr module; // shared by the instances of one module
    std::shared_ptr<VST3::Hosting::PlugProvider> plugProvider;
    std::shared_ptr<AudioClient> audioClient; // null when the set-up failed
    VST3::IPtr<VST3::IComponent> component;
    VST3::IPtr<VST3::IEditController> editController;
    bool hasEventInput = false;   // only such plug-ins get transport updates
    bool singleComponent = false; // the component is its own controller
    VST3::Hosting::Buffers ownBuffers;
    std::vector<MidiAssignment> midiAssignments;                      // learned MIDI of the plug-in and its parameters
    bool midiAssignedActive = true;                                   // its MIDI-learn assignments are in force
    bool alwaysOnTop = false;                                         // the editor window stays on top
    bool editorOpen = false;                                          // the editor window is shown
    std::shared_ptr<EditorHost::MyWindowController> windowController; // of the last view made
    std::shared_ptr<EditorHost::Window> editorWindow;                 // empty once released
    int32_t sidechainState = 0;            // the catalogue's: 0 unknown, 1 no sidechain input, 2 one
    std::vector<FxChain*> sidechainChains; // chains whose output feeds the sidechain input
    std::vector<QString> sidechainNames;   // the same sources as read from a file
    bool recycled = false;                 // taken back from the recycling pool
    int32_t inputChannels = 0;             // summed channels of the audio input buses
    int32_t outputChannels = 0;
    QString ID; // the instance id, made when the module path is found
    int32_t programChangeParamId = -1;
    int32_t programChangeStepCount = 0;
    QString programChangeTitle;
    double transportBeat = -10.0; // the real-time block's transport bookkeeping
    double previousTransportBeat = -20.0;
    int64_t transportBlock = -1;
    int64_t previousTransportBlock = -2;
    ASIOTime transportRecord{}; // copy of the block's time info when transportBeat was taken
    ASIOTime previousTransportRecord{};
    bool Active = false;
    std::atomic<float> totalProcessTime{0.0f};    // seconds
    std::atomic<float> meanProcessTime{0.0f};     // seconds
    std::atomic<float> processTimeVariance{0.0f}; // seconds squared
    std::atomic<float> maxProcessTime{0.0f};      // seconds
    std::atomic<int32_t> processCallCount{0};

    // Learned events the MIDI thread and the block leave to the plug-in's strip (editor
    // toggles, parameter displays); under engineMutex. Fixed room, as the block pushes: a
    // burst beyond it loses displays only, the processor has taken every value.
    FixedQueue<MidiAssignment, 64> pendingLearnEvents;
    MidiAssignment midiLearnCapture; // the pending MIDI-learn capture of a parameter

private:
    void loadClass();
    bool setup(const QString& name, VST3::Hosting::PlugProvider& provider, bool& sidechainFound);
    void setupBuses(VST3::MediaType type, VST3::SpeakerArrangement wanted[2], bool& sidechainFound);
    void learnSidechainState(bool sidechainFound);
    void reportLoadError(const QString& text);
    void releasePlugIn();
    void releaseEditor();
    QString editorTitle() const;
    void transferComponentState(PluginFx& other);
    double blockSeconds() const;
    // The two short holds around a set-up of the audio client: setUp runs between them on
    // the client with no lock held, while the instance is marked being set up; finish runs
    // in the second hold, with or without a client.
    void setUpOutsideTheLock(const std::function<void(AudioClient&)>& setUp, const std::function<void()>& finish);

    std::unique_ptr<ComponentHandler> componentHandler;
    bool beingSetUp = false; // under engineMutex: setUpOutsideTheLock has the client to itself
    std::vector<float> ownSamples;
    std::vector<float*> ownInputs;
    std::vector<float*> ownOutputs;
};
