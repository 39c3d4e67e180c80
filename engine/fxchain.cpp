#include "engine/fxchain.h"

#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "engine/asiodriverstate.h"
#include "engine/audioclient.h"
#include "engine/enginecontext.h"
#include "engine/plugincatalogue.h"
#include "engine/pluginfx.h"
#include "engine/pluginrecycling.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "model/track.h"

#include <algorithm>

namespace {

// Statuses pass to an audio client as they are, their channel cleared.
using ClientEvent = VST3::Hosting::MidiClientEvent;
static_assert(ClientEvent::NoteOff == MidiStatus::noteOff && ClientEvent::NoteOn == MidiStatus::noteOn
              && ClientEvent::PolyPressure == MidiStatus::polyPressure
              && ClientEvent::Controller == MidiStatus::controller
              && ClientEvent::ProgramChange == MidiStatus::programChange
              && ClientEvent::ChannelPressure == MidiStatus::channelPressure
              && ClientEvent::PitchBend == MidiStatus::pitchBend);

bool isInstrumentRecord(const PluginRecord& record)
{
    if (!record.userSubCategories.isEmpty())
        return record.userSubCategories.contains(QLatin1String("Instrument"))
               || record.userSubCategories.contains(QLatin1String("instrument"));
    return record.subCategories.contains(QLatin1String("Instrument"))
           || record.subCategories.contains(QLatin1String("instrument"));
}

} // namespace

FxChain::FxChain(EngineContext* context, PluginCatalogue* catalogue)
    : catalogue(catalogue)
    , context(context)
    , song(context ? &context->songInfo : nullptr)
{
    allocateBuffers(asioDriverState.blockSize, 2);
    Volume = 1.0f;
    track = new Track(this, song, &Name);
    heldNotes.fill(0);
    Active = true;
}

void FxChain::allocateBuffers(int32_t blockSize, int32_t channelCount)
{
    for (AudioBuffer* buffers : {&processBuffers, &outputBuffers, &receiveBuffers})
        freeStereoBuffer(*buffers);
    if (blockSize <= 0)
        return;
    // A set that cannot be allocated stays without channels; the others are still made.
    const bool allocated = allocateAudioBuffer(processBuffers, channelCount, blockSize)
                           & allocateStereoBuffer(outputBuffers, blockSize)
                           & allocateStereoBuffer(receiveBuffers, blockSize);
    if (!allocated)
        logMessage(QStringLiteral("Allocation Error!"), true);
}

bool FxChain::isActive() const
{
    return Active;
}

FxChain::~FxChain()
{
    Active = false;
    for (PluginFx* plugin : plugins)
        releaseFromChain(plugin);
    if (context)
        context->forgetChain(this);
    allocateBuffers(0, 0);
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

PluginFx* FxChain::addPlugin(const QString& name, bool recyclingAllowed, bool active)
{
    PluginFx* plugin = nullptr;
    if (recyclingAllowed && context && context->useRecycleBin && !isPluginRecyclingDisabled(name))
        plugin = takeRecycledPlugin(name);
    if (!plugin)
        plugin = new PluginFx(context, catalogue, name);
    ++livePluginCount;
    plugin->chain = this;
    plugin->setActive(active);
    plugins.push_back(plugin);
    updateInstrumentFlag();
    updateLastActivePlugin();
    return plugin;
}

bool FxChain::removePlugin(PluginFx* plugin)
{
    const auto found = std::find(plugins.begin(), plugins.end(), plugin);
    if (!plugin || found == plugins.end())
        return false;
    plugins.erase(found);
    releaseFromChain(plugin);
    updateInstrumentFlag();
    updateLastActivePlugin();
    return true;
}

PluginFx* FxChain::findPlugin(const QString& text) const
{
    const auto found = std::find_if(plugins.begin(), plugins.end(),
                                    [&](const PluginFx* plugin) { return plugin->ID == text || plugin->Name == text; });
    return found != plugins.end() ? *found : nullptr;
}

void FxChain::updateInstrumentFlag()
{
    isInstrument = false;
    for (const PluginFx* plugin : plugins) {
        const PluginRecord* record = plugin->module && catalogue ? catalogue->findByName(plugin->Name, 0) : nullptr;
        if (record && isInstrumentRecord(*record))
            isInstrument = true;
    }
}

void FxChain::updateLastActivePlugin()
{
    lastActivePlugin = nullptr;
    for (PluginFx* plugin : plugins) {
        if (plugin->isActive())
            lastActivePlugin = plugin;
    }
}

// Without a plug-in the event goes to the chain's MIDI outputs; the note-ons passed on and
// not yet ended are counted, so that the engine can end them when the chain stops.
void FxChain::deliverMidiEvent(FxChain* chain, PluginFx* plugin, Loop* sendingLoop, uint64_t device, int status,
                               int channel, int data1, float data2, int extra, bool& delivered, bool fromLoop,
                               int sampleOffset)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (!chain || !chain->Active || channel < 0 || channel >= midiChannelCount || data1 < 0 || data1 > 127)
        return;
    if (plugin) {
        if (!plugin->isActive())
            return;
        ClientEvent event;
        event.type = uint8_t(status & MidiStatus::kindMask);
        event.channel = uint8_t(channel);
        event.data0 = uint8_t(data1);
        event.data1 = uint8_t(std::clamp(data2, 0.0f, 127.0f));
        event.timestamp = sampleOffset;
        delivered = plugin->audioClient->onEvent(event, 0);
        return;
    }
    uint64_t& counters = chain->heldNotes[size_t(data1)];
    if (status == MidiStatus::noteOn && data2 > 0.0f)
        incrementNibbleCounter(counters, channel);
    else if (status == MidiStatus::noteOff || status == MidiStatus::noteOn)
        decrementNibbleCounter(counters, channel);
    chain->hasHeldNotes =
        std::any_of(chain->heldNotes.begin(), chain->heldNotes.end(), [](uint64_t word) { return word != 0; });
    delivered = true;
}
