/*
 * Builds, edits and tears down a chain, and passes MIDI events and automation through it while the
 * audio thread may be running. Values the engine reads, such as Active, Volume and the colour,
 * change under engineMutex, while slow work such as allocating and waiting can be kept outside it.
 * Two pairs of records have to stay in step: each send with the target's inputChains, and the
 * plug-in list with isInstrument and lastActivePlugin, which are recomputed from it. Muting and
 * activity share Volume and VolumeBeforeMute, so deactivating mutes first and activating unmutes
 * last. Teardown starts with detach, before the plug-ins, buffers and track go.
 */
#include "engine/fxchain.h"

#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "engine/asiodriverstate.h"
#include "engine/audioclient.h"
#include "engine/audioportmapping.h"
#include "engine/enginecontext.h"
#include "engine/plugincatalogue.h"
#include "engine/pluginadding.h"
#include "engine/pluginfx.h"
#include "engine/pluginrecycling.h"
#include "engine/sharedfields.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "model/track.h"
#include "model/trackpropertiesdialog.h"

#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// Statuses pass to an audio client as they are, their channel cleared.
using ClientEvent = VST3::Hosting::MidiClientEvent;
static_assert(ClientEvent::NoteOff == MidiStatus::noteOff && ClientEvent::NoteOn == MidiStatus::noteOn
              && ClientEvent::PolyPressure == MidiStatus::polyPressure
              && ClientEvent::Controller == MidiStatus::controller
              && ClientEvent::ProgramChange == MidiStatus::programChange
              && ClientEvent::ChannelPressure == MidiStatus::channelPressure
              && ClientEvent::PitchBend == MidiStatus::pitchBend);

// The track's flag word bit for a muted (or deactivating) chain.
constexpr uint32_t mutedTrackFlag = 128;

bool isInstrumentRecord(const PluginRecord& record)
{
    // Sub-categories set by the user replace the record's own ones instead of adding to them. A
    // record with only "Effect" in the user list is therefore no instrument, even if subCategories
    // names one.
    if (!record.userSubCategories.isEmpty())
        return record.userSubCategories.contains(QLatin1String("Instrument"))
               || record.userSubCategories.contains(QLatin1String("instrument"));
    return record.subCategories.contains(QLatin1String("Instrument"))
           || record.subCategories.contains(QLatin1String("instrument"));
}

void clearPortBuffer(AudioPortMapping* port)
{
    if (!port || !port->buffer)
        return;
    // The block size is clamped so that a negative one counts as an empty block.
    std::fill_n(port->buffer, std::max(asioDriverState.blockSize, 0), 0.0f);
    port->cleared = true;
}

void waitIfAsked(const Song* song, bool wait)
{
    if (wait)
        FxChain::waitForEngineBlock(song);
}

} // namespace

FxChain::FxChain(EngineContext* context, PluginCatalogue* catalogue)
    : catalogue(catalogue)
    , context(context)
    , song(context ? &context->songInfo : nullptr)
{
    allocateBuffers(asioDriverState.blockSize, 2);
    Volume = 1.0f;
    // The track gets the address of Name, not its text, so Name has to stay a member that lives as
    // long as the track; the destructor deletes the track before the members go.
    track = new Track(this, song, &Name);
    heldNotes.fill(0);
    if (context)
        setColor(context->defaultChainColor());
    Active = true;
}

void FxChain::allocateBuffers(int32_t blockSize, int32_t channelCount)
{
    // The new set is swapped in and the old one leaves with the local when it goes out of scope.
    // Allocation, swap and release all happen within this call, so a caller that wants a short
    // hold of engineMutex builds a BlockBuffers itself and only exchanges it under the lock.
    BlockBuffers buffers(blockSize, channelCount);
    exchangeBlockBuffers(buffers);
}

FxChain::BlockBuffers::BlockBuffers(int32_t blockSize, int32_t channelCount)
{
    // A block size of zero or less leaves the set empty; exchanging such a set is how the
    // destructor takes the chain's buffers away.
    if (blockSize <= 0)
        return;
    // A set that cannot be allocated stays without channels; the others are still made.
    const bool allocated = allocateAudioBuffer(process, channelCount, blockSize)
                           & allocateStereoBuffer(output, blockSize) & allocateStereoBuffer(receive, blockSize);
    if (!allocated)
        logMessage(QStringLiteral("Allocation Error!"), true);
}

FxChain::BlockBuffers::~BlockBuffers()
{
    for (AudioBuffer* buffers : {&process, &output, &receive})
        freeStereoBuffer(*buffers);
}

void FxChain::exchangeBlockBuffers(BlockBuffers& buffers)
{
    // Only the buffer records change places; nothing is allocated or freed here.
    std::swap(processBuffers, buffers.process);
    std::swap(outputBuffers, buffers.output);
    std::swap(receiveBuffers, buffers.receive);
}

void FxChain::releaseJamMarker(EventMarker* marker) const
{
    // A marker that has since been given another chain keeps that chain and its track name.
    if (marker->jamChain == this) {
        marker->jamChain = nullptr;
        marker->trackName.clear();
    }
}

bool FxChain::isActive() const
{
    return Active;
}

FxChain::~FxChain()
{
    detach();
    for (PluginFx* plugin : plugins)
        releaseFromChain(plugin);
    // The chains it feeds as a sidechain source read its output buffers in the block until
    // they let go of it: the buffers go after that.
    if (context)
        context->removeChainReferences(this);
    allocateBuffers(0, 0);
    // Undo records of the track keep loops that refer to it.
    if (song)
        song->undoList.removeTrack(track);
    delete track;
}

void FxChain::detach(bool jamMarkers)
{
    Active = false;
    if (context)
        context->forgetChain(this);
    if (song && jamMarkers) {
        for (EventMarker* marker : song->markers)
            releaseJamMarker(marker);
    }
    // The entries stay in sends, and the destructor calls detach again, so each target must be
    // null or still alive at that time too.
    for (const ChainSend& send : sends) {
        if (send.target)
            send.target->removeInputChain(this);
    }
    if (track) {
        for (Loop* loop : track->loops)
            loop->forgetReferences();
    }
}

PluginFx* FxChain::addPlugin(const QString& name, bool recyclingAllowed, bool active)
{
    return adoptChainPlugin(*this, makeChainPlugin(*this, name, recyclingAllowed), active);
}

bool FxChain::removePlugin(PluginFx* plugin)
{
    const auto found = std::find(plugins.begin(), plugins.end(), plugin);
    if (!plugin || found == plugins.end())
        return false;
    plugins.erase(found);
    releaseFromChain(plugin);
    // Both values are derived from the list. Without the second update lastActivePlugin could go
    // on pointing to the plug-in just released.
    updateInstrumentFlag();
    updateLastActivePlugin();
    return true;
}

void FxChain::movePluginUp(PluginFx* plugin)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread()); // the audio thread walks the list
    const auto found = std::find(plugins.begin(), plugins.end(), plugin);
    if (!plugin || found == plugins.end() || found == plugins.begin())
        return;
    std::iter_swap(found, std::prev(found));
    // The order decides which plug-in is the last active one: with A and B both active, moving B
    // up gives B, A, and lastActivePlugin changes from B to A.
    updateLastActivePlugin();
}

void FxChain::movePluginDown(PluginFx* plugin)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread()); // the audio thread walks the list
    const auto found = std::find(plugins.begin(), plugins.end(), plugin);
    if (!plugin || found == plugins.end() || std::next(found) == plugins.end())
        return;
    std::iter_swap(found, std::next(found));
    updateLastActivePlugin();
}

PluginFx* FxChain::findPlugin(const QString& text) const
{
    // Id and name are tested together in list order, so an earlier plug-in whose name matches wins
    // over a later one whose ID matches.
    const auto found = std::find_if(plugins.begin(), plugins.end(),
                                    [&](const PluginFx* plugin) { return plugin->ID == text || plugin->Name == text; });
    return found == plugins.end() ? nullptr : *found;
}

void FxChain::updateInstrumentFlag()
{
    isInstrument = false;
    for (const PluginFx* plugin : plugins) {
        // A slot without a module is not looked up, so a plug-in that is listed but not loaded
        // does not make the chain an instrument.
        const PluginRecord* record = plugin->module && catalogue ? catalogue->findByName(plugin->Name, 0) : nullptr;
        if (record && isInstrumentRecord(*record))
            isInstrument = true;
    }
}

void FxChain::updateLastActivePlugin()
{
    lastActivePlugin = nullptr;
    // The loop runs to the end so that a later active plug-in replaces an earlier one; with none
    // active the null set above remains.
    for (PluginFx* plugin : plugins) {
        if (plugin->isActive())
            lastActivePlugin = plugin;
    }
}

void FxChain::setOutputToChain(FxChain* target, float gain)
{
    if (!target)
        return;
    const auto found = std::find_if(sends.begin(), sends.end(),
                                    [&](const ChainSend& send) { return send.target->Name == target->Name; });
    // On a match only the gain changes. The send keeps the target pointer it already has, and the
    // inputChains lists are left alone.
    if (found != sends.end()) {
        found->gain = gain;
        return;
    }
    sends.push_back({target, gain});
    target->addInputChain(this);
}

void FxChain::addInputChain(FxChain* chain)
{
    // One entry per source is what lets removeInputChain stop after erasing a single match.
    if (std::find(inputChains.begin(), inputChains.end(), chain) == inputChains.end())
        inputChains.push_back(chain);
}

void FxChain::removeInputChain(FxChain* chain)
{
    const auto found = std::find(inputChains.begin(), inputChains.end(), chain);
    if (found != inputChains.end())
        inputChains.erase(found);
}

// Sends are matched by the target's name, as a chain read again from a file is another
// object of the same name.
void FxChain::disconnectFrom(FxChain* target)
{
    if (!target)
        return;
    target->removeInputChain(this);
    for (auto send = sends.begin(); send != sends.end();) {
        if (send->target->Name != target->Name) {
            ++send;
            continue;
        }
        // The send may point to another object than target with the same name, so both have to let
        // go of this chain: target above, the send's own object here.
        send->target->removeInputChain(this);
        send = sends.erase(send);
    }
}

void FxChain::setActive(bool value, bool wait)
{
    if (value != Active)
        toggleActive(wait);
}

void FxChain::toggleActive(bool wait)
{
    // Mute comes before the lock is taken: waitForEngineBlock returns at once for a thread that
    // holds engineMutex, so the engine would get no time to play a block at volume 0 before the
    // chain goes inactive. A chain already at 0 skips this and keeps its VolumeBeforeMute.
    if (Active && Volume != 0.0f)
        mute(wait);
    {
        QMutexLocker locker(&engineMutex);
        if (Active) {
            Active = false;
            // Deactivating also ends a solo, and activating again does not bring it back.
            notSolo = true;
            for (AudioPortMapping* port : inputPort)
                clearPortBuffer(port);
            for (const ChainTap& tap : taps)
                clearPortBuffer(tap.port);
            for (AudioPortMapping* port : outputPort)
                clearPortBuffer(port);
        } else {
            Active = true;
        }
    }
    if (context)
        context->requestViewRepaint();
    // An ordinary chain at volume 0.8 goes to 0 with 0.8 kept when deactivated, and returns to 0.8
    // here. A chain that was muted before it was deactivated also comes back unmuted.
    if (Active && Volume == 0.0f)
        unmute(wait);
    if (song && context && !song->running && song->computeTempoFromFirstRecordLoop)
        context->findFirstRecordLoop();
}

bool FxChain::toggleSolo()
{
    // The flag is inverted: a result of false means that the chain is now soloed.
    notSolo = !notSolo;
    return notSolo;
}

void FxChain::mute(bool wait)
{
    // Without this return a second mute would store 0 in VolumeBeforeMute, and unmute would then
    // restore silence.
    if (chainVolume(*this) == 0.0f)
        return;
    if (track)
        track->setFlags(mutedTrackFlag, true);
    {
        // Under the lock, so that the engine's read of the volume is not a data race.
        QMutexLocker locker(&engineMutex);
        VolumeBeforeMute = Volume;
        Volume = 0.0f;
    }
    // The two metronome chains, known by their reserved names, also leave the volume with the
    // song. Unmute takes it from there, so the song's value wins over the chain's own.
    if (song && Name == QLatin1String(metronomeRecordName))
        song->metronomeRecordVolumeBeforeMute = VolumeBeforeMute;
    else if (song && Name == QLatin1String(metronomePlayName))
        song->metronomePlayVolumeBeforeMute = VolumeBeforeMute;
    waitIfAsked(song, wait);
}

void FxChain::unmute(bool wait)
{
    if (chainVolume(*this) != 0.0f)
        return;
    if (track)
        track->setFlags(mutedTrackFlag, false);
    if (song && Name == QLatin1String(metronomeRecordName))
        VolumeBeforeMute = song->metronomeRecordVolumeBeforeMute;
    else if (song && Name == QLatin1String(metronomePlayName))
        VolumeBeforeMute = song->metronomePlayVolumeBeforeMute;
    {
        QMutexLocker locker(&engineMutex);
        Volume = VolumeBeforeMute;
    }
    waitIfAsked(song, wait);
}

// A change of volume is a single store the engine sees at its next block; waiting lets
// the caller go on only once the engine has played a block with it. Under engineMutex the
// block cannot run, so a wait there would only hold the audio up.
void FxChain::waitForEngineBlock(const Song* song)
{
    // This is a timed wait, not a signal from the engine: one block length plus a quarter as
    // margin. With blockSeconds at 0.01 the thread sleeps 12.5 ms.
    if (song && !engineMutex.isHeldByCurrentThread())
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(song->blockSeconds * 1000.0 * 1.25));
}

void FxChain::setPan(float pan)
{
    Pan = pan;
    // One side is lowered and the other stays at 1, so the centre plays at full gain on both. A
    // pan of 0.5 gives 0.5 and 1, a pan of -0.25 gives 1 and 0.75. The value is not clamped:
    // beyond 1 or -1 a gain would turn negative.
    panGain[0] = 1.0f - std::max(pan, 0.0f);
    panGain[1] = 1.0f + std::min(pan, 0.0f);
}

void FxChain::setColor(const QString& hexadecimal)
{
    // Parsing is done before the lock to keep the hold short; the text and the colour made from it
    // then change together.
    const QColor parsed(QLatin1Char('#') + hexadecimal);
    {
        const QMutexLocker locker(&engineMutex);
        chainColor = hexadecimal;
        color = parsed;
    }
    if (context)
        context->requestViewRepaint();
    // The track's properties dialog shows the chain's colours on its chain button.
    if (QObject* dialog = track ? trackPropertiesDialog(track).data() : nullptr)
        QMetaObject::invokeMethod(dialog, "updateColorButton");
}

bool FxChain::isSilentWhenStopped() const
{
    switch (monitorModePause) {
    case pauseAlwaysOff:
        return true;
    case whileMouseOver:
        return !hoveredInView.load(std::memory_order_relaxed);
    case pauseAlwaysOn:
        return false;
    case whenTrackSelected:
        return !selected;
    // A stored number outside the enum counts as monitoring switched on.
    default:
        return false;
    }
}

int FxChain::listIndex() const
{
    if (!context)
        return -1;
    // The result does not tell which list it belongs to: an index of 2 can mean the third song
    // chain or the third persistent one.
    for (const std::vector<FxChain*>* chains : {&context->songChains, &context->persistentChains}) {
        const auto found = std::find(chains->begin(), chains->end(), this);
        if (found != chains->end())
            return int(found - chains->begin());
    }
    return -1;
}

void FxChain::markSongModified()
{
    if (!context || !song)
        return;
    const std::vector<FxChain*>& songChains = context->songChains;
    if (std::find(songChains.begin(), songChains.end(), this) != songChains.end())
        song->setModified(true);
}

void FxChain::tickAutomationLoops(AutomationValues& values, const QString& viewEditedCurveId)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (!track || !song)
        return;
    const double beat = song->currentBeat();
    for (Loop* loop : track->loops) {
        if (!loop || !loop->isAutomationLoop())
            continue;
        // The end beat is excluded, so for loops at 4 to 8 and 8 to 12 beat 8 lies only in the
        // second.
        const bool inside = beat >= loop->startBeat && beat < loop->endBeat;
        loop->appliedBlockState = inside ? Loop::inside : 0;
        const auto* automation = static_cast<const AutomationLoop*>(loop);
        // Only active decides here, not inside: curves are also applied for a loop the beat lies
        // outside of, after its appliedBlockState has been set for this block.
        if (automation->active)
            automation->applyCurvesAt(values, viewEditedCurveId);
    }
}

bool FxChain::deliverToPluginsOrOutputs(int status, int channel, int data1, float data2, Loop* sendingLoop,
                                        int sampleOffset)
{
    bool delivered = false;
    // One delivered flag runs through all the calls, so a later plug-in's call sees whether an
    // earlier one took the event. The loop goes on regardless, as each active plug-in gets its
    // call.
    for (PluginFx* plugin : plugins) {
        if (plugin->isActive())
            deliverMidiEvent(this, plugin, sendingLoop, 0, status, channel, data1, data2, 0, delivered,
                             sendingLoop != nullptr, sampleOffset);
    }
    if (delivered)
        return true;
    if (sendingLoop && chainType == Kind::outputToOtherChain && !sends.empty()) {
        // A loop's notes on a chain that sends to other chains sound there, so they end
        // there too (one step only: sends may form a ring).
        for (const ChainSend& send : sends) {
            // The call stands to the left of the || so that it runs for each target; the other way
            // round, the first target to take the event would keep it from the rest. The null loop
            // makes the enclosing condition false in the target, which ends the forwarding after
            // one step.
            if (send.target)
                delivered = send.target->deliverToPluginsOrOutputs(status, channel, data1, data2, nullptr, sampleOffset)
                            || delivered;
        }
        return delivered;
    }
    deliverMidiEvent(this, nullptr, sendingLoop, 0, status, channel, data1, data2, 0, delivered, sendingLoop != nullptr,
                     sampleOffset);
    return delivered;
}

QString chainKindCode(FxChain::Kind kind)
{
    // Indexed by the value of Kind, so the order must follow the enum and the unused place 3 must
    // stay filled: metronomeChain, 4, finds "ME". A negative kind becomes a huge size_t and gives
    // an empty string like any other value out of range.
    static const char* const codes[] = {"ST", "OB", "TO", "RC", "ME", "IB", "MB", "MT"};
    const auto index = size_t(kind);
    return index < std::size(codes) ? QLatin1String(codes[index]) : QString();
}

void moveChainToIndex(std::vector<FxChain*>& chains, FxChain* chain, int index, bool visibleOnly)
{
    const auto counts = [visibleOnly](const FxChain* other) { return !visibleOnly || other->visibleInLooperView; };
    // Each pass finds the chain afresh and moves it one counted place. With A, hidden B, C, D and
    // visibleOnly, moving A to index 2 gives C, B, A, D, then C, B, D, A, and the third pass
    // stops; B keeps its slot. No move needs more swaps than there are chains, which bounds the
    // loop.
    for (size_t pass = 0; pass <= chains.size(); ++pass) {
        int position = 0;
        size_t at = chains.size();
        for (size_t i = 0; i < chains.size(); ++i) {
            if (!counts(chains[i]))
                continue;
            if (chains[i] == chain) {
                at = i;
                break;
            }
            ++position;
        }
        // A chain that is not in the vector, or is hidden while only visible ones count, leaves at
        // on the end and nothing moves.
        if (at == chains.size() || position == index)
            break;
        // The neighbour it trades places with is the next (previous) chain that counts.
        if (position < index) {
            size_t next = at + 1;
            while (next < chains.size() && !counts(chains[next]))
                ++next;
            // An index past the end leaves the chain behind the last one that counts.
            if (next == chains.size())
                break;
            std::swap(chains[at], chains[next]);
        } else {
            // For an index of 0 or more, position is at least 1 here, so a chain that counts lies
            // before at and the first decrement starts above 0. Callers must not pass a negative
            // index.
            size_t previous = at;
            do {
                --previous;
            } while (previous > 0 && !counts(chains[previous]));
            if (!counts(chains[previous]))
                break;
            std::swap(chains[at], chains[previous]);
        }
    }
    if (chain && chain->context) {
        chain->context->requestViewRepaint();
        chain->context->layoutChainRack();
    }
}

bool splitScopedName(const QString& text, QString& filePart, QString& chainPart)
{
    const qsizetype at = text.indexOf(QLatin1String("::"));
    if (at < 0)
        return false;
    filePart = text.left(at);
    // Later separators stay in the second part: "a::b::c" gives "a" and "b::c". A text that starts
    // with "::" succeeds with an empty file part.
    chainPart = text.mid(at + 2);
    return true;
}

bool isNameUnique(const std::vector<FxChain*>& chains, const QString& oldName, const QString& newName)
{
    // The chain being renamed is usually in the vector itself, so without the first test keeping
    // its own name would count as a clash. Names are compared exactly, including case.
    return newName == oldName
           || std::none_of(chains.begin(), chains.end(), [&](const FxChain* chain) { return chain->Name == newName; });
}
