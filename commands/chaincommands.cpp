// The chain, track and plug-in commands of scripts, OSC and QML: chains made, deleted,
// loaded, saved and shared, their ports, sends, kind, colour, volume, pan, monitoring and
// plug-ins, and the queries of a chain's state.
#include "app/myvolumeslider.h"
#include "commands/commandcall.h"
#include "commands/commanddeclaration.h"
#include "commands/commandhost.h"
#include "commands/commandpaths.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "engine/pluginrecycling.h"
#include "looperview/myqopenglwidget.h"
#include "model/track.h"
#include "widgets/chainwidget.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

using enum CommandThread;
using enum CommandAccess;
using Rule = ArgumentRule;

// A parameter's value, normalized (0 ... 1) or plain (in the parameter's own unit).
constexpr Rule parameterArgument()
{
    return Rule::number(-1.0e9, 1.0e9);
}

// A share in percent.
constexpr Rule percentArgument()
{
    return Rule::number(0.0, 100.0);
}

// A humanize range or bias in bars, either way: no more than the coarsest grid.
constexpr Rule humanizeBarsArgument()
{
    return Rule::number(-1024.0, 1024.0);
}

// A pan, clamped to -1 ... 1 (full left to full right).
constexpr Rule panArgument()
{
    return Rule::number(-1.0e6, 1.0e6);
}

// A volume in decibels.
constexpr Rule decibelArgument()
{
    return Rule::number(-1000.0, 40.0);
}

FxChain* chainNamed(CommandHost& host, const CommandCall& call, int index)
{
    return host.commandEngine().findChainByName(call.text(index));
}

// Runs edit on the chain a0 when there is one; its strip shows the change at its next
// refresh.
template <typename Edit>
void editChain(CommandHost& host, const CommandCall& call, Edit edit)
{
    if (FxChain* chain = chainNamed(host, call, 0)) {
        edit(chain);
        chain->requestStripRefresh();
    }
}

bool isBusKind(FxChain::Kind kind)
{
    return kind == FxChain::Kind::outputBus || kind == FxChain::Kind::inputBus || kind == FxChain::Kind::masterBus;
}

QuantizeSettings quantizeSettingsOf(const CommandCall& call)
{
    QuantizeSettings settings;
    settings.value = call.number(1);
    settings.noteOn = call.flag(2) || (call.number(1) > 0.001f && !call.flag(3));
    settings.noteOff = call.flag(3);
    settings.strength = call.flag(4) ? call.number(4) : 100.0f;
    settings.range = call.number(5);
    settings.bias = call.number(6);
    settings.velocity = call.number(7);
    return settings;
}

// Without a1 the strip asks before it goes, as its close button does.
void deleteTrack(CommandHost& host, CommandCall& call)
{
    FxChain* chain = chainNamed(host, call, 0);
    if (!chain || !chain->chainWidget)
        return;
    if (call.integer(1) != 0)
        chain->chainWidget->closeWindow();
    else
        chain->chainWidget->on_pushButtonCloseWindow_clicked();
    host.layoutChainRack(host.commandEngine().songChains, -1);
    host.commandEngine().requestViewRepaint();
}

// The chain files of the commands are plain names inside "FxChains" and "Tracks".
void loadChain(CommandHost& host, CommandCall& call)
{
    const bool asTrack = call.code() == scriptCode("loadTrack");
    const QString command = asTrack ? QStringLiteral("loadTrack") : QStringLiteral("loadChain");
    const QString path = fileInsideFolder(
        host.userFolder(), asTrack ? QStringLiteral("Tracks") : QStringLiteral("FxChains"), call.text(0), command);
    if (path.isEmpty())
        return;
    const bool shared = call.flag(1);
    host.loadChain(path, shared, shared && asTrack);
}

// The three-argument form names no track: the plug-in is looked for on every chain.
void setPluginParameter(CommandHost& host, CommandCall& call)
{
    const bool plain = call.code() == scriptCode("setPluginParameterPlain");
    const int first = call.count() == 4 ? 1 : 0;
    if (call.count() != 3 && call.count() != 4)
        return;
    const QString track = first == 1 ? call.text(0) : QString();
    if (plain)
        host.setPluginParameterPlain(track, call.text(first), call.text(first + 1), call.number(first + 2));
    else
        host.setPluginParameterValue(track, call.text(first), call.text(first + 1), call.number(first + 2));
}

void addPlugin(CommandHost& host, CommandCall& call)
{
    const bool recycle = host.commandEngine().useRecycleBin;
    if (call.count() == 2)
        host.addPlugin(call.text(0), call.text(1), recycle);
    else if (call.count() == 3)
        call.storeText(0, host.addPlugin(call.text(1), call.text(2), recycle));
}

// A chain file written on request; the browsers list it.
template <bool (CommandHost::*write)(const QString&, double)>
void writeChainFile(CommandHost& host, CommandCall& call)
{
    if ((host.*write)(call.text(0), call.number(1)))
        host.refreshBrowsers();
}

void setMonitorModeWhilePlaying(CommandHost& host, CommandCall& call)
{
    const int mode = call.integer(1);
    editChain(host, call, [&](FxChain* chain) {
        if (chain->chainWidget && mode >= 0 && mode <= 4 && !isBusKind(chain->chainType))
            chain->monitorModePlayRec = mode;
    });
}

void setMonitorModeWhileStopped(CommandHost& host, CommandCall& call)
{
    const int mode = call.integer(1);
    editChain(host, call, [&](FxChain* chain) {
        if (call.count() == 2 && mode >= 0 && mode <= 3)
            chain->monitorModePause = mode;
    });
}

void setPluginActiveState(CommandHost& host, CommandCall& call)
{
    editChain(host, call, [&](FxChain* chain) {
        const auto plugin = std::find_if(chain->plugins.begin(), chain->plugins.end(),
                                         [&](const PluginFx* each) { return each->Name == call.text(1); });
        if (plugin != chain->plugins.end())
            (*plugin)->setActive(call.flag(2));
    });
}

// --- Queries: the answer goes to the variable a0, the chain is a1 ---

const FxChain* queriedChain(CommandHost& host, const CommandCall& call)
{
    return chainNamed(host, call, 1);
}

// The three components into a0 a1 a2 of the chain a3; black without one.
void getTrackColor(CommandHost& host, CommandCall& call)
{
    const FxChain* chain = host.commandLooperView() ? chainNamed(host, call, 3) : nullptr;
    const QColor color = chain ? QColor::fromString(QLatin1Char('#') + chain->chainColor) : QColor(0, 0, 0);
    call.storeInteger(0, color.red());
    call.storeInteger(1, color.green());
    call.storeInteger(2, color.blue());
}

// A volume query answers 0 before the looper view exists.
float queriedVolume(CommandHost& host, const CommandCall& call)
{
    const FxChain* chain = queriedChain(host, call);
    return chain && host.commandLooperView() ? chain->Volume : 0.0f;
}

// The Chain and Track forms of the pan and volume commands: one declaration each, under
// two codes.
consteval CommandDeclaration panCommand(std::string_view word)
{
    return command(
        word, engine, open, arguments(Rule::name(), panArgument()), [](CommandHost& host, CommandCall& call) {
            editChain(host, call, [&](FxChain* chain) { chain->setPan(std::clamp(call.number(1), -1.0f, 1.0f)); });
        });
}

consteval CommandDeclaration volumeCommand(std::string_view word, bool inDecibels)
{
    if (inDecibels)
        return command(word, engine, open, arguments(Rule::name(), decibelArgument()),
                       [](CommandHost& host, CommandCall& call) {
                           host.setTrackVolumeByName(call.text(0), call.number(1), true);
                       });
    return command(
        word, engine, open, arguments(Rule::name(), gainArgument()),
        [](CommandHost& host, CommandCall& call) { host.setTrackVolumeByName(call.text(0), call.number(1), false); });
}

const CommandDeclaration chainCommands[] = {
    // Adding lays the rack out already: a second layout doubled the cost of every track.
    command("addChain", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) { host.addChain(call.text(0)); }),
    command("addPlugin", gui, open, argumentsWhenCount(2, Rule::name(), Rule::name()),
            argumentsWhenCount(3, Rule::name(), Rule::name(), Rule::name()), addPlugin),
    command("deleteTrack", gui, open, arguments(Rule::name(), Rule::flag()), deleteTrack),
    command("disablePluginRecycling", gui, open, arguments(Rule::name()),
            [](CommandHost&, CommandCall& call) { disablePluginRecycling(call.text(0)); }),
    command("duplicateTrack", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                if (FxChain* chain = chainNamed(host, call, 0); chain && chain->track)
                    host.duplicateTrack(chain);
            }),
    command("enablePluginRecycling", gui, open, arguments(Rule::name()),
            [](CommandHost&, CommandCall& call) { enablePluginRecycling(call.text(0)); }),
    command("getBankInfo", gui, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                const TrackBank bank = host.trackBank();
                call.storeInteger(0, bank.current + 1);
                call.storeInteger(1, bank.size);
            }),
    command("loadChain", gui, privileged, arguments(Rule::fileIn("FxChains"), Rule::flag()), loadChain),
    command("loadTrack", gui, privileged, arguments(Rule::fileIn("Tracks"), Rule::flag()), loadChain),
    // Re-quantizing rebuilds the track's events aside from the engine's lock.
    command("quantizeTrack", gui, open,
            arguments(Rule::name(), Rule::number(0.0, 1024.0), Rule::flag(), Rule::flag(), percentArgument(),
                      humanizeBarsArgument(), humanizeBarsArgument(), percentArgument()),
            [](CommandHost& host, CommandCall& call) {
                if (FxChain* chain = chainNamed(host, call, 0); chain && chain->track)
                    chain->track->setQuantizeSettings(quantizeSettingsOf(call));
            }),
    command("reorderChains", gui, open, arguments(countArgument()),
            [](CommandHost& host, CommandCall& call) {
                host.layoutChainRack(host.commandEngine().songChains, call.integer(0));
            }),
    command("saveChain", gui, privileged, arguments(Rule::name(), Rule::flag()),
            writeChainFile<&CommandHost::saveChain>),
    command("saveTrack", gui, privileged, arguments(Rule::name(), Rule::flag()),
            writeChainFile<&CommandHost::saveTrack>),
    command("selectTrack", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                if (MyQOpenGLWidget* view = host.commandLooperView())
                    view->setSelectedChain(chainNamed(host, call, 0), true);
            }),
    // The ports, the sends and the kind show on the strips and in the rack's layout.
    command(
        "setAudioInputs", gui, open, arguments(Rule::name(), Rule::name(), Rule::name()),
        [](CommandHost& host, CommandCall& call) { host.setAudioInputs(call.text(0), call.text(1), call.text(2)); }),
    command(
        "setAudioOutputs", gui, open, arguments(Rule::name(), Rule::name(), Rule::name()),
        [](CommandHost& host, CommandCall& call) { host.setAudioOutputs(call.text(0), call.text(1), call.text(2)); }),
    command("setAudioTapTo", gui, open, withRest(arguments(Rule::name()), Rule::name()),
            [](CommandHost& host, CommandCall& call) { host.setAudioTapTo(call.text(0), call.textsFrom(1)); }),
    command("setChainColor", gui, open, arguments(Rule::name(), Rule::name(), Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                host.setChainColor(call.text(0), call.text(1), call.text(2), call.text(3));
            }),
    panCommand("setChainPan"),
    command("setChainRecordPlayMonitorMode", engine, open, arguments(Rule::name(), countArgument()),
            setMonitorModeWhilePlaying),
    command("setChainStopMonitorMode", engine, open, arguments(Rule::name(), countArgument()),
            setMonitorModeWhileStopped),
    command("setChainType", gui, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) { host.setChainType(call.text(0), call.text(1)); }),
    volumeCommand("setChainVolume", false),
    volumeCommand("setChainVolumeDB", true),
    // The kind and the sends show on the strips and in the rack's layout.
    command("setOtherChainOutput", gui, open, arguments(Rule::name(), Rule::name(), gainArgument()),
            [](CommandHost& host, CommandCall& call) {
                host.setOtherChainOutput(call.text(0), call.text(1), call.count() == 2 ? 1.0f : call.number(2));
            }),
    command("setPluginActiveState", engine, open, arguments(Rule::name(), Rule::name(), Rule::flag()),
            setPluginActiveState),
    // Parameters go through the plug-in's edit controller, which the GUI thread owns.
    command("setPluginParameterPlain", gui, open,
            argumentsWhenCount(3, Rule::name(), Rule::name(), parameterArgument()),
            argumentsWhenCount(4, Rule::name(), Rule::name(), Rule::name(), parameterArgument()), setPluginParameter),
    command("setPluginParameterValue", gui, open,
            argumentsWhenCount(3, Rule::name(), Rule::name(), parameterArgument()),
            argumentsWhenCount(4, Rule::name(), Rule::name(), Rule::name(), parameterArgument()), setPluginParameter),
    // Muting goes through the strip's fade.
    command("setTrackActiveState", gui, open, arguments(Rule::name(), Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                editChain(host, call, [&](FxChain* chain) {
                    if (chain->chainWidget && call.flag(1) != chain->isActive())
                        chain->toggleActive(false);
                });
            }),
    // Whether the looper view shows the track is the GUI thread's: the view and the mixer
    // strip read it, no block does.
    command("setTrackDisplayState", gui, open, arguments(Rule::name(), Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                if (FxChain* chain = chainNamed(host, call, 0)) {
                    chain->visibleInLooperView = call.flag(1);
                    host.commandEngine().requestViewRepaint();
                }
            }),
    panCommand("setTrackPan"),
    volumeCommand("setTrackVolume", false),
    volumeCommand("setTrackVolumeDB", true),
    command("shareChain", gui, privileged, arguments(Rule::name(), Rule::flag()),
            writeChainFile<&CommandHost::shareChain>),
    command("shareTrack", gui, privileged, arguments(Rule::name(), Rule::flag()),
            writeChainFile<&CommandHost::shareTrack>),
    command("unshareChain", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) { host.unshareChain(call.text(0)); }),

    // --- Queries ---

    command("getTrackActiveState", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                const FxChain* chain = queriedChain(host, call);
                call.storeInteger(0, chain && chain->isActive() ? 1 : 0);
            }),
    command("getTrackColor", engine, open, arguments(Rule::name(), Rule::name(), Rule::name(), Rule::name()),
            getTrackColor),
    command("getTrackDisplayState", gui, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                const FxChain* chain = queriedChain(host, call);
                call.storeInteger(0, !chain || chain->visibleInLooperView ? 1 : 0);
            }),
    command("getTrackPosition", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                const FxChain* chain = queriedChain(host, call);
                call.storeInteger(0, chain && host.commandLooperView() ? chain->listIndex() + 1 : 0);
            }),
    command("getTrackVolume", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) { call.storeNumber(0, queriedVolume(host, call)); }),
    command("getTrackVolumeDB", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                call.storeNumber(0, 20.0f * std::log10(queriedVolume(host, call)));
            }),
    command("getTrackVolumeFader", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                const float fader = std::sqrt(queriedVolume(host, call) / MyVolumeSlider::maxGain()) * 127.0f;
                call.storeInteger(0, std::isfinite(fader) ? int64_t(fader) : 0);
            }),
};

} // namespace

std::span<const CommandDeclaration> chainCommandDeclarations()
{
    return chainCommands;
}
