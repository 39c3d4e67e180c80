#pragma once

#include "app/midistatus.h"
#include "engine/chaintap.h"
#include "model/audiobuffer.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class AudioPortMapping;
class EngineContext;
class Loop;
class PluginCatalogue;
class PluginFx;
class Song;
class Track;

// One chain of the song: a track, a bus, a metronome chain or the master tape. So far its
// ordered list of hosted plug-ins, its named audio ports and the port records they resolve
// to, its name, its kind and activity, its output buffers and its Track of loops; it owns
// the plug-ins and the Track. The main window keeps chains in its song, persistent and
// metronome chain vectors; the engine reads them under engineMutex, the main window
// re-binds the ports by name whenever the port list changes, and callers hold engineMutex
// while they change the plug-in list.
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

    // Creates the chain's Track for the context's song (none without a context); the
    // chain is active once built.
    explicit FxChain(EngineContext* context = nullptr, PluginCatalogue* catalogue = nullptr);
    // Makes the chain inactive, lets go of the references others keep to it, then
    // destroys its Track with the loops. Every plug-in leaves the chain: parked, deleted,
    // or left alive when unsafe to delete.
    ~FxChain();
    FxChain(const FxChain&) = delete;
    FxChain& operator=(const FxChain&) = delete;

    // Appends an instance of the named plug-in: a parked one when recycling is allowed and
    // on and the name is not excluded, else a new one. Never null (an instance that could
    // not load stays as an inactive slot).
    PluginFx* addPlugin(const QString& name, bool recyclingAllowed, bool active);
    // Takes the plug-in out of the chain (see releaseFromChain); false when it is not in it.
    bool removePlugin(PluginFx* plugin);
    // The first plug-in, in list order, whose instance id or name is the text; null if none.
    PluginFx* findPlugin(const QString& text) const;
    // The chain is an instrument when one of its plug-ins is catalogued as one.
    void updateInstrumentFlag();
    // The last plug-in of the list that is active and has an audio client, or null.
    void updateLastActivePlugin();

    // The chain's block buffers for a block size: processBuffers with channelCount
    // channels (2, or 4 while a plug-in takes a sidechain input), outputBuffers and
    // receiveBuffers with 2. A block size of 0 leaves the chain without buffers. GUI
    // thread, under engineMutex while the engine runs.
    void allocateBuffers(int32_t blockSize, int32_t channelCount);

    // The chain's activity; an inactive chain is skipped by the engine.
    bool isActive() const;
    bool isMetronome() const { return chainType == Kind::metronomeChain; }

    // Hands one MIDI event to an active plug-in of the chain (its audio client's event
    // input, at the sample offset), or without a plug-in to the chain's MIDI outputs,
    // counting the notes it passes on in heldNotes; delivered is set when the event was
    // taken. Any thread holding engineMutex.
    static void deliverMidiEvent(FxChain* chain, PluginFx* plugin, Loop* sendingLoop, uint64_t device, int status,
                                 int channel, int data1, float data2, int extra, bool& delivered, bool fromLoop,
                                 int sampleOffset);

    std::vector<PluginFx*> plugins; // in processing order, owned
    PluginFx* lastActivePlugin = nullptr;
    bool isInstrument = false;
    PluginCatalogue* catalogue = nullptr;                 // creates the plug-ins
    AudioPortMapping* inputPort[2] = {nullptr, nullptr};  // left, right; resolved from Input0, Input1
    QString Input0;                                       // name of the left input port; empty when none
    QString Input1;                                       // name of the right input port
    std::vector<ChainTap> taps;                           // output ports tapped into an output bus
    AudioPortMapping* outputPort[2] = {nullptr, nullptr}; // left, right; resolved from Output0, Output1
    QString Output0;                                      // name of the left output port
    QString Output1;                                      // name of the right output port
    QString Name = QStringLiteral("NotNamedYet");         // the chain's name
    bool isShared = false;                                // shared between songs through a chain file
    bool sharedAsTrack = false;                           // shared with its loops, in "./Tracks"
    QString sharedName;                                   // the shared file's name, without folder and extension
    AudioBuffer processBuffers;                           // the plug-ins work in these
    AudioBuffer outputBuffers;                            // the chain's result of the block, 2 channels
    AudioBuffer receiveBuffers;                           // the sum of what other chains send into it
    EngineContext* context = nullptr;                     // the engine's settings for the chain's plug-ins
    Song* song = nullptr;                                 // the context's song
    Track* track = nullptr;                               // created and owned by the chain
    bool hasHeldNotes = false;
    std::array<uint64_t, midiNoteCount> heldNotes{}; // per note, 16 four-bit counters (one per channel)
    Kind chainType = Kind::standardChain;
    QString chainColor = QStringLiteral("191919"); // hexadecimal RGB without "#"
    QColor nameColor{Qt::white};                   // the colour of the chain's name
    float level = 0.0f;                            // left-channel peak of the last block
    float peakLevel = 0.0f;                        // largest block peak of either channel since the last reset
    float Volume = 1.0f;                           // linear gain the engine follows
    float Pan = 0.0f;                              // -1 left .. 1 right
    bool selected = false;                         // its track is selected in the looper view
    bool Active = false;                           // see isActive; true once constructed
};
