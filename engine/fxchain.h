#pragma once

#include "app/midiassignment.h"
#include "app/mididevicemapping.h"
#include "app/midistatus.h"
#include "engine/chainsend.h"
#include "engine/chainsendbyname.h"
#include "engine/chaintap.h"
#include "files/xmlfile.h"
#include "model/audiobuffer.h"

#include <QColor>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class AudioPortMapping;
class AutomationValues;
class ChainWidget;
class EngineContext;
class EventMarker;
class Loop;
class PluginCatalogue;
class PluginFx;
class Song;
class Track;

// How FxChain::writeXml writes a chain.
struct ChainXmlWriteOptions {
    bool includeTrack = false;      // the track's loops ("trackRecordNPlayLoops")
    bool loopDataFiles = false;     // ... with their data files
    bool referToSharedFile = false; // a shared chain's name as "<shared>::<name>"
    bool asSharedFile = false;      // a shared chain's name as its shared name (the chain file)
    bool* dataWritten = nullptr;    // when given, set false if a loop's data file could not be written
};

// How FxChain::readXml reads one.
struct ChainXmlReadOptions {
    bool sharedPartOnly = false;    // the chain came from its shared file: only its name, id,
                                    // sharing, track, solo and activity are read
    bool trackSettingsOnly = false; // the track's settings but not its loops
};

// One chain of the song: a track, a bus, a metronome chain or the master tape. It owns an
// ordered list of hosted plug-ins, names its audio input and output ports (and the port
// records they resolve to), holds its sends to other chains, its MIDI device lists and
// learned controls, its mixer settings (volume, pan, mute, solo, activity, monitoring),
// its colour, the block buffers the engine works in and its Track of loops, which it owns
// with the plug-ins. The engine context keeps chains in its song, persistent and
// metronome chain vectors; the engine block runs them in passes by kind.
//
// The GUI thread builds, edits and destroys chains. Edits of the plug-in list, the sends
// and the buffers are made under engineMutex; the engine block reads everything under it.
// The fields of the engine section are the block's own, carried from block to block.
class FxChain {
public:
    // The chain's kind, numbered as song and chain files store it; no kind has the number 3.
    enum class Kind : int32_t {
        standardChain = 0,
        outputBus = 1,
        outputToOtherChain = 2,
        metronomeChain = 4,
        inputBus = 5,
        masterBus = 6,
        masterTapeChain = 7,
    };
    // What the chain's input monitoring does while the song plays, records or pauses
    // (monitorModePlayRec), in the order every menu lists them.
    enum MonitorPlayRec {
        onlyInRecordLoops = 0,       // "Only in record loops (or if no loop)"
        monitorAlwaysOff = 1,        // "Always off"
        monitorAlwaysOn = 2,         // "Always on"
        inRecordLoopsOrSelected = 3, // "In record loops or when track is selected"
        onlyInRecordLoopsMuted = 4,  // "Only in record loops (muted if track is empty)"
    };
    // The same while the song is stopped (monitorModePause).
    enum MonitorPause {
        pauseAlwaysOff = 0,    // "Always off"
        whileMouseOver = 1,    // "While mouse is over track or widget"
        pauseAlwaysOn = 2,     // "Always on"
        whenTrackSelected = 3, // "When track is selected"
    };
    static constexpr const char* metronomePlayName = "__MetronomePlay__";
    static constexpr const char* metronomeRecordName = "__MetronomeRecord__";
    static constexpr const char* masterTapeName = "__MasterTape__";

    // Creates the chain's Track for the context's song (none without a context), with
    // buffers for the engine's block size and the context's default chain colour; the
    // chain is active once built.
    explicit FxChain(EngineContext* context = nullptr, PluginCatalogue* catalogue = nullptr);
    // Makes the chain inactive, lets go of the references others keep to it (the context's,
    // markers', other chains' sends and sidechains), then destroys its Track with the
    // loops. Every plug-in leaves the chain: parked, deleted, or left alive when unsafe.
    ~FxChain();
    // Lets go of what the engine reads: inactive, forgotten as the master tape and by Jam
    // markers, the chains it sends to and its loops' references. The caller has taken it
    // out of its list, under engineMutex; deleting it afterwards frees the rest. With
    // jamMarkers false the caller has the markers let go of it after the hold
    // (releaseJamMarker): out of every list, no marker can take it again meanwhile.
    void detach(bool jamMarkers = true);
    // The marker no longer plays its jam on this chain. Under engineMutex.
    void releaseJamMarker(EventMarker* marker) const;
    FxChain(const FxChain&) = delete;
    FxChain& operator=(const FxChain&) = delete;

    // ---- Plug-ins (the caller holds engineMutex while the engine runs) ----

    // Appends an instance of the named plug-in: a parked one when recycling is allowed and
    // on and the name is not excluded, else a new one. Never null (an instance that could
    // not load stays as an inactive slot).
    PluginFx* addPlugin(const QString& name, bool recyclingAllowed, bool active);
    // Takes the plug-in out of the chain (see releaseFromChain); false when it is not in it.
    bool removePlugin(PluginFx* plugin);
    // One place towards the start (the end) of the list; nothing for a plug-in not in it.
    // Under engineMutex: the audio thread walks the list.
    void movePluginUp(PluginFx* plugin);
    void movePluginDown(PluginFx* plugin);
    // The first plug-in whose instance id or name is the text; null when none.
    PluginFx* findPlugin(const QString& text) const;
    // The chain is an instrument when one of its plug-ins is catalogued as one.
    void updateInstrumentFlag();
    // The last plug-in of the list that is active and has an audio client, or null.
    void updateLastActivePlugin();

    // ---- Sends (under engineMutex while the engine runs) ----

    // Sets the gain of the send to the chain of the target's name, else adds a send to the
    // target and makes this chain one of the target's input chains.
    void setOutputToChain(FxChain* target, float gain);
    // Adds the chain to inputChains unless it is there; removes its first occurrence.
    void addInputChain(FxChain* chain);
    void removeInputChain(FxChain* chain);
    // Removes this chain from the target's input chains and drops every send to a chain
    // of the target's name.
    void disconnectFrom(FxChain* target);

    // The chain's block buffers for a block size: processBuffers with channelCount
    // channels (2, or 4 while a plug-in takes a sidechain input), outputBuffers and
    // receiveBuffers with 2. A block size of 0 leaves the chain without buffers. GUI
    // thread, under engineMutex while the engine runs.
    void allocateBuffers(int32_t blockSize, int32_t channelCount);
    // The same buffers made aside, without a lock; exchangeBlockBuffers puts them in
    // (under engineMutex while the engine runs) and leaves the chain's old ones in the
    // set, which frees them when it goes.
    struct BlockBuffers {
        BlockBuffers(int32_t blockSize, int32_t channelCount);
        ~BlockBuffers();
        BlockBuffers(const BlockBuffers&) = delete;
        BlockBuffers& operator=(const BlockBuffers&) = delete;

        AudioBuffer process;
        AudioBuffer output;
        AudioBuffer receive;
    };
    void exchangeBlockBuffers(BlockBuffers& buffers);

    // ---- Mixer settings (GUI thread) ----

    // The chain's activity; an inactive chain is skipped by the engine and the MIDI routing.
    bool isActive() const;
    // toggleActive when value differs from the activity.
    void setActive(bool value, bool wait);
    // Deactivating mutes first, then under engineMutex clears the port buffers the chain
    // names (they are filled again by the engine); activating restores the volume. wait:
    // returns after the engine has run a block with the change.
    void toggleActive(bool wait);
    // Returns the new notSolo.
    bool toggleSolo();
    // Mute is a volume of 0 with the volume before it kept; nothing when already muted
    // (unmuted). wait as for toggleActive.
    void mute(bool wait);
    void unmute(bool wait);
    // Pan -1 (left) to 1 (right); the left gain falls for a pan to the right and the
    // right one for a pan to the left.
    void setPan(float pan);
    // Returns once the engine has had time for a block after a change; at once while the
    // calling thread holds engineMutex (the block could not run).
    static void waitForEngineBlock(const Song* song);
    // Hexadecimal RGB without "#"; the looper view repaints.
    void setColor(const QString& hexadecimal);
    // ---- The chain element of song, persistent-chain and chain files (chainxml.cpp) ----

    // The chain as a "ChainInfo" element, allocated in the document and not attached: its
    // settings, ports, taps, sends, MIDI devices and learned controls, with includeTrack
    // its track's loops (loopDataFiles: their data files too), then its plug-ins. A shared
    // chain is named "<shared>::<name>" with referToSharedFile, or by its shared name with
    // asSharedFile. GUI thread, without the lock.
    XmlNode* writeXml(XmlDocument& document, const ChainXmlWriteOptions& options);
    // Applies a "ChainInfo" element to the chain (see ChainXmlReadOptions); the chain is
    // inactive while it is read and takes the element's activity at the end. A damaged
    // number keeps the field and is logged naming source. Ports, sends and sidechains
    // stay named: the caller resolves them (EngineContext::resolveChainLinks). GUI thread.
    void readXml(const XmlNode* element, const QString& dataFolder, const ChainXmlReadOptions& options,
                 const QString& source);

    // Whether the live input is silent while the song is stopped (monitorModePause).
    bool isSilentWhenStopped() const;
    // The chain's index in the context's song chains, else in its persistent chains; -1.
    int listIndex() const;
    // An edit of the chain, its plug-ins or their parameters: a song chain marks the song
    // modified (the title's "*", the question at closing, the autosave); a persistent
    // chain belongs to no song. GUI thread.
    void markSongModified();
    bool isMetronome() const { return chainType == Kind::metronomeChain; }

    // ---- Engine (audio thread, under engineMutex) ----

    // The automation loops of the track that are enabled: each marks whether the song's
    // beat lies inside it and puts its curves' values for this block into values.
    void tickAutomationLoops(AutomationValues& values, const QString& viewEditedCurveId);

    // ---- MIDI into the chain (fxchainmidi.cpp); any thread holding engineMutex ----

    // Applies the learned assignments (the context's global ones with applyGlobal, the
    // chain's, the plug-in's), then, unless delivered is set already, hands the event
    // once to the plug-in (notes transposed; a program change sets the plug-in's program
    // parameter), or without a plug-in to the chain's MIDI outputs, counting the notes it
    // passes on in heldNotes; delivered is set when it was taken.
    static void deliverMidiEvent(FxChain* chain, PluginFx* plugin, Loop* sendingLoop, uint64_t device, int status,
                                 int channel, int data1, float value, int64_t timestamp, bool& delivered,
                                 bool applyGlobal, int sampleOffset);
    // deliverMidiEvent to each active plug-in of the chain; when none took it, to the
    // chain itself (its MIDI outputs), or, for a loop's event (sendingLoop) on a chain
    // that sends to other chains, to those chains, where the loop's notes sound. True
    // when it was delivered. Any thread holding engineMutex.
    bool deliverToPluginsOrOutputs(int status, int channel, int data1, float data2, Loop* sendingLoop,
                                   int sampleOffset);
    // An event that came in on the chain's input (from a device, or from another chain:
    // device 0): placed on the timeline (dropped early in a count-in), recorded with
    // fromInput into the armed MIDI record loops, then, when the monitoring lets the live
    // event through, offered to each plug-in's learn capture and delivered to the
    // plug-ins, else the chain's outputs, else forwarded to the chains it feeds. Notes
    // outside minMidiNumber..maxMidiNumber are dropped.
    static void receiveMidiEvent(FxChain* chain, uint64_t device, int msg, int status, int channel, int data1,
                                 float value, int64_t timestamp, int32_t timeMs, bool fromInput, int sampleOffset);
    // The recording step of receiveMidiEvent alone; tried is set when a loop took a look
    // at the event; true when one kept it.
    static bool recordMidiEvent(FxChain* chain, uint64_t device, int msg, int status, int channel, int data1,
                                float value, int64_t timestamp, int32_t timeMs, bool& tried);

private:
    // The parts of readXml: mixer settings; routing, kind, devices and learned controls;
    // the plug-ins.
    void readSettingsXml(const XmlNode* element, const QString& source);
    void readLinksXml(const XmlNode* element, const QString& source);
    void readPluginsXml(const XmlNode* element, const QString& source);

public:
    std::vector<PluginFx*> plugins;                       // in processing order, owned
    PluginCatalogue* catalogue = nullptr;                 // creates the plug-ins
    AudioPortMapping* inputPort[2] = {nullptr, nullptr};  // left, right; resolved from Input0, Input1
    QString Input0;                                       // name of the left input port; empty when none
    QString Input1;                                       // name of the right input port
    std::vector<ChainTap> taps;                           // output ports tapped into an output bus
    AudioPortMapping* outputPort[2] = {nullptr, nullptr}; // left, right; resolved from Output0, Output1
    QString Output0;                                      // name of the left output port
    QString Output1;                                      // name of the right output port
    int32_t numInputs = 0;                                // audio input channels used (0..2)
    int32_t numOutputs = 0;                               // audio output channels used (0..2)
    QString Name = QStringLiteral("NotNamedYet");         // the chain's name
    std::vector<ChainSendByName> namedSends;              // sends read from a file, until resolved
    std::vector<ChainSend> sends;                         // where a chain of kind 2 sends its result
    std::vector<FxChain*> inputChains;                    // the chains that send into this one, once each
    std::vector<MidiDeviceMapping> midiDevicesIn;         // the MIDI inputs the chain listens to
    std::vector<MidiDeviceMapping> midiDevicesOut;        // the MIDI outputs the chain plays
    std::vector<MidiAssignment> midiAssignments;          // MIDI controls learned for the chain
    bool midiAssignedActive = true;                       // its MIDI-learn assignments are in force
    MidiAssignment midiLearnCapture;                      // the pending MIDI-learn capture of the chain
    int32_t minMidiNumber = 0;                            // lowest note the chain accepts
    int32_t maxMidiNumber = 127;                          // highest note the chain accepts
    int32_t midiTranspose = 0;                            // semitones added to incoming notes
    AudioBuffer processBuffers;                           // the plug-ins work in these (2 or 4 channels)
    AudioBuffer outputBuffers;                            // the chain's result of the block, 2 channels
    AudioBuffer receiveBuffers;                           // the sum of what other chains send into it
    bool receivedAudio = false;                           // another chain sent into receiveBuffers this block
    EngineContext* context = nullptr;                     // the program around the chain
    Song* song = nullptr;                                 // the context's song
    Track* track = nullptr;                               // created and owned by the chain
    PluginFx* lastActivePlugin = nullptr;
    bool isInstrument = false;
    bool hasHeldNotes = false;
    std::array<uint64_t, midiNoteCount> heldNotes{}; // per note, 16 four-bit counters (one per channel)
    // Under engineMutex: what the plug-ins play acts with no more permission than those who
    // played into them (takePluginMidiSender). Restricted from an event of a caller without
    // the permission until that caller's notes have ended and a privileged event comes.
    bool pluginMidiRestricted = false;
    int32_t restrictedNotesHeld = 0;
    QString chainColor = QStringLiteral("191919");   // hexadecimal RGB without "#"
    QColor color{0x19, 0x19, 0x19};
    QColor nameColor{Qt::white}; // the colour of the chain's name
    Kind chainType = Kind::standardChain;
    float Volume = 1.0f;                       // linear gain the engine follows
    std::array<float, 2> volumeSmoothed{1, 1}; // the engine's current gains (left, right)
    bool isShared = false;                     // shared between songs through a chain file
    bool sharedAsTrack = false;                // shared with its loops (a track file)
    QString sharedName;                        // the shared file's name
    float Pan = 0.0f;                          // -1 left .. 1 right
    std::array<float, 2> panGain{1, 1};        // left and right gains of Pan
    std::array<float, 2> panGainSmoothed{1, 1};
    float VolumeBeforeMute = 1.0f;
    bool notSolo = true;
    bool selected = false; // its track is selected in the looper view
    bool activeStateBeforeSolo = true;
    int32_t monitorModePlayRec = onlyInRecordLoops;
    int32_t monitorModePause = pauseAlwaysOn;
    // The pointer is over the track's row in the looper view or over one of its strips;
    // written by the GUI, read by the block for the monitoring mode that follows it.
    std::atomic<bool> hoveredInView{false};
    bool monitorMuted = false; // written by the engine: the live input is not monitored this block
    float monitorGain = 0.0f;  // the engine's current input-monitor gain
    bool visibleInLooperView = true;
    bool Active = false; // see isActive; true once constructed

    // ---- Its strip ----
    // The strip that shows and owns the chain (none in the engine's own tests), the
    // chain's number within the current track bank (0 or less shows none) and its strip's
    // place in its rack.
    ChainWidget* chainWidget = nullptr;
    int32_t chainNumber = 0;
    int32_t rackPosition = 0;

    // ---- State of the audio thread ----
    // Kept by the engine block from one block to the next; the GUI reads the meters and
    // the note display without a lock (relaxed atomics).
    float monitorTarget = 0.0f;      // where monitorGain goes in this block
    bool monitorMutedBefore = false; // monitorMuted of the previous block
    std::atomic<float> level{0.0f};  // largest routed sample of the last block
    std::atomic<float> levelRight{0.0f};
    std::atomic<float> peakLevel{0.0f};   // raised by the engine, lowered by the GUI
    std::atomic<uint32_t> noteDisplay{0}; // bit n: a note among 4n..4n+3 sounds (bit 0 also MIDI out)
    // Volume or Pan changed off the GUI thread (automation in the block, a controller); the
    // strip's GUI timer takes the flag and shows them.
    std::atomic<bool> mixerValuesMoved{false};
    // Something else the strip shows changed (a command's monitor mode, port, plug-in
    // state): the strip's GUI timer takes the flag and draws itself again. Any thread.
    std::atomic<bool> stripRefreshRequested{false};
    void requestStripRefresh() { stripRefreshRequested.store(true, std::memory_order_release); }
};

// The chain's kind code on its strip ("ST", "OB", "TO", "RC", "ME", "IB", "MB", "MT").
QString chainKindCode(FxChain::Kind kind);

// Moves the chain to index in the vector by neighbour swaps (counting only chains shown
// in the looper view with visibleOnly), then the context lays its chain rack out again.
void moveChainToIndex(std::vector<FxChain*>& chains, FxChain* chain, int index, bool visibleOnly);
// Splits "file::chain" at the first "::"; false (the outputs untouched) without one.
bool splitScopedName(const QString& text, QString& filePart, QString& chainPart);
// True when newName equals oldName or no chain of the vector has it.
bool isNameUnique(const std::vector<FxChain*>& chains, const QString& oldName, const QString& newName);
