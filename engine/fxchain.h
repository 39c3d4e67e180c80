#pragma once

#include "model/audiobuffer.h"

#include <QString>

#include <array>
#include <cstdint>

class AudioPortMapping;
class Loop;
class PluginCatalogue;
class PluginFx;
class Song;
class Track;

// One chain of the song: a track, a bus, a metronome chain or the master tape. It owns its
// Track of loops. The main window keeps chains in its vectors; the engine runs them in
// passes by kind. Edited on the GUI thread under engineMutex.
class FxChain {
public:
    enum Kind {
        standardChain = 0,
        outputBus = 1,
        outputToOtherChain = 2,
        metronomeChain = 4,
        inputBus = 5,
        masterBus = 6,
        masterTapeChain = 7,
    };

    // Creates the chain's Track; the chain is active once built.
    FxChain(Song* song, PluginCatalogue* catalogue);
    // Makes the chain inactive, lets go of the references others keep to it, then
    // destroys its Track with the loops.
    ~FxChain();
    FxChain(const FxChain&) = delete;
    FxChain& operator=(const FxChain&) = delete;

    bool isActive() const { return Active; }
    bool isMetronome() const { return chainType == metronomeChain; }

    // Hands one MIDI event to a plug-in of the chain, or without a plug-in to the
    // chain's MIDI outputs, counting the notes it passes on in heldNotes; delivered is
    // set when the event was taken. Any thread holding engineMutex.
    static void deliverMidiEvent(FxChain* chain, PluginFx* plugin, Loop* sendingLoop, uint64_t device,
                                 int status, int channel, int data1, float data2, int extra, bool& delivered,
                                 bool fromLoop, int sampleOffset);

    PluginCatalogue* catalogue = nullptr;
    std::array<AudioPortMapping*, 2> outputPort{}; // left and right output ports; null when not connected
    QString Name = QStringLiteral("NotNamedYet"); // the chain's name
    AudioBuffer outputBuffers;                    // the chain's result of the block, 2 channels
    Song* song = nullptr;
    Track* track = nullptr;                       // created and owned by the chain
    bool hasHeldNotes = false;
    std::array<uint64_t, 128> heldNotes{};        // per note, 16 four-bit counters (one per channel)
    int32_t chainType = standardChain;            // Kind
    float Volume = 1.0f;                          // linear gain the engine follows
    float Pan = 0.0f;                             // -1 left .. 1 right
    bool selected = false;                        // its track is selected in the looper view
    bool Active = false;                          // the engine skips inactive chains
};
