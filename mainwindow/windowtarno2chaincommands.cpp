// The window's operations that change one chain by name or number: its ports, taps,
// sends, kind, colour, volume and mute, its plug-ins' parameters, and the offline switch
// of every plug-in. Scripts, controllers and shortcuts call them on the GUI thread (the
// volume and the sends also on another thread holding engineMutex); the dispatcher's
// chain, track and plug-in commands reach them too.
#include "mainwindow/windowtarno2.h"

#include "app/myvolumeslider.h"
#include "engine/audioportmapping.h"
#include "engine/chaintap.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "engine/sharedfields.h"
#include "looperview/myqopenglwidget.h"
#include "model/enginelocks.h"
#include "preferences/colortexts.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"

#include <QColor>
#include <QMutexLocker>

#include <array>
#include <cmath>

namespace {

struct KindWord {
    const char* word;
    FxChain::Kind kind;
};

// Both "Standard" and "Receiver" lead to standardChain, so the table maps words to kinds but
// cannot turn a kind back into one certain word. The comparison in setChainType is exact,
// including case.
constexpr std::array<KindWord, 7> kindWords{{
    {"Standard", FxChain::Kind::standardChain},
    {"Receiver", FxChain::Kind::standardChain},
    {"OutputBus", FxChain::Kind::outputBus},
    {"OutputToOtherChain", FxChain::Kind::outputToOtherChain},
    {"Metronome", FxChain::Kind::metronomeChain},
    {"InputBus", FxChain::Kind::inputBus},
    {"MasterBus", FxChain::Kind::masterBus},
}};

// The port setters call this after their engineMutex hold has ended, so the widget work does not
// lengthen it. A chain without a strip has nothing to show.
void showRoutingChange(FxChain* chain)
{
    if (!chain->chainWidget)
        return;
    chain->chainWidget->updateOutputModeIndicators();
    chain->requestStripRefresh();
}

// The channels in use reach the highest slot that names a port: naming only the second
// port still uses two channels.
int32_t channelsNamed(const QString& first, const QString& second)
{
    return !second.isEmpty() ? 2 : !first.isEmpty() ? 1 : 0;
}

// A 1, 2 or 3 after a port name picks its channels (left, right, both); 0 when the text
// is no such number.
int channelChoice(const QString& text)
{
    bool isNumber = false;
    const int value = text.toInt(&isNumber, 10);
    // "2" gives 2, while "4" and "Out 2" give 0, which setAudioTapTo takes to mean that the text
    // is the next port's name.
    return isNumber && value >= 1 && value <= 3 ? value : 0;
}

} // namespace

// ---- Ports ----

bool WindowTarno2::setAudioInputs(const QString& chainText, const QString& first, const QString& second)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain)
        return false;
    {
        // Names, ports and channel count change in one hold, so other holders of the mutex never
        // see a count that belongs to the old names.
        const QMutexLocker locker(&engineMutex);
        bindChainPorts(chain->Input0, chain->inputPort[0], first, AudioPortMapping::input);
        bindChainPorts(chain->Input1, chain->inputPort[1], second, AudioPortMapping::input);
        // The count comes from the stored names, not the arguments, because an empty argument
        // keeps its slot. With "A" and "B" stored, passing "C" and an empty text leaves "C" and
        // "B", so the count stays 2.
        chain->numInputs = channelsNamed(chain->Input0, chain->Input1);
    }
    showRoutingChange(chain);
    return true;
}

bool WindowTarno2::setAudioOutputs(const QString& chainText, const QString& first, const QString& second)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain) {
        // A text that finds no chain may still be a metronome name, whose outputs can be set
        // before its chain exists. setMetronomeOutputs ignores other texts. The false result says
        // that no chain was found, not that nothing was stored.
        setMetronomeOutputs(chainText, first, second);
        createMetronomeChains(false, true);
        return false;
    }
    {
        const QMutexLocker locker(&engineMutex);
        bindChainPorts(chain->Output0, chain->outputPort[0], first, AudioPortMapping::output);
        bindChainPorts(chain->Output1, chain->outputPort[1], second, AudioPortMapping::output);
        chain->numOutputs = channelsNamed(chain->Output0, chain->Output1);
    }
    showRoutingChange(chain);
    return true;
}

// An empty name keeps the slot; a name the driver does not know is kept without a port.
void WindowTarno2::bindChainPorts(QString& name, AudioPortMapping*& port, const QString& newName, int32_t direction)
{
    // The caller must hold engineMutex across both slots and the count, which is why this method
    // does not lock for itself.
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (newName.isEmpty())
        return;
    name = newName;
    port = asioDeviceManager.findOrCreatePort(newName, direction, nullptr, false, true);
}

// Stores the outputs in the song as well as in the chain, so the choice is kept while the
// metronome chain is absent. The play and record names select different chains but write the same
// song fields.
void WindowTarno2::setMetronomeOutputs(const QString& chainName, const QString& first, const QString& second)
{
    const bool play = chainName == QLatin1String(FxChain::metronomePlayName);
    if (!play && chainName != QLatin1String(FxChain::metronomeRecordName))
        return;
    FxChain* chain = play ? metronomePlayChain : metronomeRecordChain;
    const QMutexLocker locker(&engineMutex);
    const std::array<QString, 2> names{first, second};
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].isEmpty())
            continue;
        AudioPortMapping* port =
            asioDeviceManager.findOrCreatePort(names[i], AudioPortMapping::output, nullptr, false, true);
        // The metronome chain may not exist; the song fields below are written either way.
        if (chain) {
            (i == 0 ? chain->Output0 : chain->Output1) = names[i];
            chain->outputPort[i] = port;
        }
        songInfo.metronomeOutput[i] = port;
        songInfo.metronomeOutputNames[i] = names[i];
        // The last slot named decides the count: only the first gives 1, only the second gives 2,
        // and two empty names leave it unchanged.
        songInfo.metronomeOutputCount = int32_t(i) + 1;
    }
}

// Reads a flat list of port names, each optionally followed by its channel choice. Without a
// choice, taps alternate left and right by the number already made in this call: "A", "1", "B"
// puts A on the left and, as the second tap, B on the right.
bool WindowTarno2::setAudioTapTo(const QString& chainText, const QStringList& texts)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain)
        return false;
    std::vector<ChainTap> taps;
    int made = 0;
    for (int i = 0; i < texts.size(); ++i) {
        AudioPortMapping* port =
            asioDeviceManager.findOrCreatePort(texts[i], AudioPortMapping::output, nullptr, false, false);
        const int channels = i + 1 < texts.size() ? channelChoice(texts[i + 1]) : 0;
        // The choice is consumed before the port is tested, so the digit after an unknown port is
        // not read as a port name.
        if (channels != 0)
            ++i;
        // A skipped port does not advance the alternation: if the first of two plain names is
        // unknown, the second becomes tap 0 and goes left.
        if (!port)
            continue;
        // The choice works as two bits, 1 for left and 2 for right, so 3 sets both.
        const bool left = channels != 0 ? (channels & 1) != 0 : made % 2 == 0;
        const bool right = channels != 0 ? (channels & 2) != 0 : made % 2 == 1;
        taps.push_back({port, port->mappedName, left, right});
        ++made;
    }
    {
        // The taps were gathered beforehand, so the hold covers only the append. They join the
        // chain's existing taps and do not replace them.
        const QMutexLocker locker(&engineMutex);
        chain->taps.insert(chain->taps.end(), taps.begin(), taps.end());
    }
    chain->requestStripRefresh();
    return true;
}

// ---- Sends, kind, colour ----

bool WindowTarno2::setOtherChainOutput(const QString& chainText, const QString& targetText, float gain)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain)
        return false;
    // A target that is not found is no error here: it selects the branch that removes every send
    // of the chain.
    FxChain* target = findChainByName(targetText);
    {
        const QMutexLocker locker(&engineMutex);
        if (target) {
            chain->setOutputToChain(target, gain);
            // Adding a send also changes the chain's kind; removing the sends below leaves the
            // kind as it is.
            chain->chainType = FxChain::Kind::outputToOtherChain;
        } else {
            // The loop walks a copy, so changes that disconnectFrom makes to chain->sends cannot
            // invalidate the iteration.
            for (const ChainSend& send : std::vector<ChainSend>(chain->sends))
                chain->disconnectFrom(send.target);
            chain->sends.clear();
            // Sends still waiting by name must go too, or resolveNamedChainSends could later turn
            // them into real sends.
            chain->namedSends.clear();
        }
    }
    chain->requestStripRefresh();
    // False also follows a successful removal of the sends, since it reports only whether a target
    // was found.
    return target != nullptr;
}

bool WindowTarno2::setChainType(const QString& chainText, const QString& word)
{
    FxChain* chain = findChainByName(chainText);
    const auto found = std::find_if(kindWords.begin(), kindWords.end(),
                                    [&word](const KindWord& entry) { return word == QLatin1String(entry.word); });
    // The word is checked before the chain, so an unknown word is logged even when the chain is
    // missing too; a missing chain alone fails silently.
    if (found == kindWords.end()) {
        logInfo(QStringLiteral("Chain type not supported : [%1]").arg(word));
        return false;
    }
    if (!chain)
        return false;
    // Compares kinds, not words: "Receiver" on a chain set by "Standard" succeeds without a lock
    // or a new layout.
    if (chain->chainType == found->kind)
        return true;
    {
        const QMutexLocker locker(&engineMutex);
        chain->chainType = found->kind;
    }
    if (chain->chainWidget) {
        showRoutingChange(chain);
        layoutChainRack(songChains, -1);
    }
    return true;
}

bool WindowTarno2::setChainColor(const QString& chainText, const QString& first, const QString& second,
                                 const QString& third)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain)
        return false;
    const QColor color = parseScriptColor(first, second, third);
    if (!color.isValid()) {
        logInfo(QStringLiteral("setChainColor: invalid color input [%1][%2][%3]").arg(first, second, third));
        return false;
    }
    // QColor::name() gives "#rrggbb" and the chain receives it without the hash, so "#ff8000" is
    // passed as "ff8000".
    chain->setColor(color.name().mid(1));
    chain->requestStripRefresh();
    return true;
}

// ---- Volume and mute ----

bool WindowTarno2::setTrackVolumeByName(const QString& chainText, float value, bool inDecibels)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain)
        return false;
    // Decibels become a linear gain: 0 dB gives 1.0, -20 dB gives 0.1 and 20 dB gives 10. A linear
    // value passes through unchanged, and neither form is clamped here.
    setChainVolume(*chain, inDecibels ? std::pow(10.0f, value / 20.0f) : value);
    // Requests a refresh instead of moving the slider, because this call may come from outside the
    // GUI thread, where Qt widgets must not be touched.
    chain->requestStripRefresh();
    return true;
}

// Returns null for a number outside the song's chains; the volume, pan and mute overloads taking a
// chain accept that and do nothing.
FxChain* WindowTarno2::chainOfTrackNumber(int track) const
{
    const int index = jamTrackIndex(track);
    return index >= 0 && index < int(songChains.size()) ? songChains[size_t(index)] : nullptr;
}

void WindowTarno2::setTrackVolume(int track, double volume)
{
    setTrackVolume(chainOfTrackNumber(track), volume);
}

// Sets the chain's volume first and then the strip's, so a chain without a strip still changes.
// Since it touches the widget directly, it belongs on the GUI thread.
void WindowTarno2::setTrackVolume(FxChain* chain, double volume)
{
    if (!chain)
        return;
    setChainVolume(*chain, float(volume));
    if (chain->chainWidget)
        chain->chainWidget->setVolume(float(volume));
}

void WindowTarno2::setVolumeSelectedTrack(double volume)
{
    setTrackVolume(getSelectedChain(), volume);
}

void WindowTarno2::setPanTrack(int track, double pan)
{
    setPanTrack(chainOfTrackNumber(track), pan);
}

// Pan is applied only through the strip's console widget, so without a strip or console the call
// has no effect.
void WindowTarno2::setPanTrack(FxChain* chain, double pan)
{
    if (chain && chain->chainWidget && chain->chainWidget->consoleWidget)
        chain->chainWidget->consoleWidget->setPan(float(pan), true);
}

void WindowTarno2::setPanSelectedTrack(double pan)
{
    setPanTrack(getSelectedChain(), pan);
}

void WindowTarno2::toggleMuteTrack(int track)
{
    toggleMuteTrack(chainOfTrackNumber(track));
}

void WindowTarno2::toggleMuteTrack(FxChain* chain)
{
    if (!chain)
        return;
    // Volume 0 is what counts as muted, so a chain whose volume was simply set to 0 is unmuted by
    // the next toggle.
    if (chainVolume(*chain) != 0.0f)
        chain->mute(false);
    else
        chain->unmute(false);
    // The volume is read again because mute or unmute has just changed it.
    if (chain->chainWidget)
        chain->chainWidget->setVolume(chainVolume(*chain));
}

// A typed 0 mutes and any other typed number unmutes, each only when needed.
void WindowTarno2::toggleMuteSelectedTrack()
{
    FxChain* chain = getSelectedChain();
    if (!chain)
        return;
    int typed = 0;
    // Typed 0 at volume 0.8 compares true with true and mutes; typed 5 at volume 0 compares false
    // with false and unmutes. Typed 0 at volume 0 differs and does nothing. With no typed number
    // it simply toggles.
    if (!takeTypedNumber(typed) || (typed == 0) == (chainVolume(*chain) != 0.0f))
        toggleMuteTrack(chain);
}

// ---- Plug-ins ----

bool WindowTarno2::setPluginParameterValue(const QString& track, const QString& plugin, const QString& parameter,
                                           double value)
{
    return setPluginParameter(track, plugin, parameter, value, false);
}

bool WindowTarno2::setPluginParameterPlain(const QString& track, const QString& plugin, const QString& parameter,
                                           double value)
{
    return setPluginParameter(track, plugin, parameter, value, true);
}

// Shared by the normalized and plain setters. Normalized values run from 0 to 1 as VST3 defines
// them; plain ones are in the parameter's own units.
bool WindowTarno2::setPluginParameter(const QString& track, const QString& plugin, const QString& parameter,
                                      double value, bool plain)
{
    PluginFx* instance = nullptr;
    const int32_t id = findPluginParameterId(track, plugin, parameter, instance);
    // The lookup reports two failures: a null instance means the track or plug-in was not found,
    // and -1 with an instance means the parameter was not. Testing the instance first gives the
    // right message.
    if (!instance) {
        logInfo(
            QStringLiteral("ERROR! setPluginParameterValue - Plugin [%1] not found  on track [%2]").arg(plugin, track));
        return false;
    }
    if (id == -1) {
        logInfo(QStringLiteral("ERROR! setPluginParameterValue - Invalid parameter name or ID for [%1] on plugin [%2]")
                    .arg(parameter, plugin));
        return false;
    }
    const bool set = plain ? instance->setParameterPlain(VST3::ParamID(id), value)
                           : instance->setParameterNormalized(VST3::ParamID(id), value);
    if (!set)
        logInfo(QStringLiteral("ERROR! setPluginParameterValue - Failed to set parameter [%1] on plugin [%2]")
                    .arg(parameter, plugin));
    return set;
}

// Each plug-in is set up again between short holds of its own: the MIDI thread still takes
// the lock while the engine mode switches. Only this thread changes the chain lists and
// their plug-ins, so they are walked without the lock.
void WindowTarno2::setAllPluginsOfflineProcessing(bool offline)
{
    // The braces hold pointers, because listing the vectors themselves would copy them.
    for (std::vector<FxChain*>* list : {&persistentChains, &metronomeChains, &songChains}) {
        for (FxChain* chain : *list) {
            for (PluginFx* plugin : chain->plugins)
                plugin->setOfflineProcessing(offline);
        }
    }
}
