#include "engine/fxchain.h"

#include "app/numberfunctions.h"
#include "mainwindow/windowtarno2.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "model/track.h"

namespace {

constexpr int noteOff = 128;
constexpr int noteOn = 144;

} // namespace

FxChain::FxChain(Song* song, PluginCatalogue* catalogue)
    : catalogue(catalogue)
    , song(song)
{
    Volume = 1.0f;
    track = new Track(this, song, &Name);
    heldNotes.fill(0);
    Active = true;
}

bool FxChain::isActive() const
{
    return Active;
}

FxChain::~FxChain()
{
    Active = false;
    if (mainWindow && mainWindow->masterTapeChain == this) {
        mainWindow->masterTapeChain = nullptr;
        mainWindow->masterTapeLoop = nullptr;
        mainWindow->masterTapePosition = 0;
    }
    freeStereoBuffer(outputBuffers);
    if (song) {
        for (EventMarker* marker : song->markers) {
            if (marker->jamChain == this) {
                marker->jamChain = nullptr;
                marker->trackName.clear();
            }
        }
        // Undo records of the track keep loops that refer to it.
        song->undoList.removeTrack(track);
    }
    delete track;
}

// Without a plug-in the event goes to the chain's MIDI outputs; the note-ons passed on and
// not yet ended are counted, so that the engine can end them when the chain stops.
void FxChain::deliverMidiEvent(FxChain* chain, PluginFx* plugin, Loop* sendingLoop, uint64_t device, int status,
                               int channel, int data1, float data2, int extra, bool& delivered, bool fromLoop,
                               int sampleOffset)
{
    if (!chain || !chain->Active || channel < 0 || channel > 15 || data1 < 0 || data1 > 127)
        return;
    uint64_t& counters = chain->heldNotes[size_t(data1)];
    if (status == noteOn && data2 > 0.0f)
        incrementNibbleCounter(counters, channel);
    else if (status == noteOff || status == noteOn)
        decrementNibbleCounter(counters, channel);
    chain->hasHeldNotes = std::any_of(chain->heldNotes.begin(), chain->heldNotes.end(),
                                      [](uint64_t word) { return word != 0; });
    delivered = true;
}
