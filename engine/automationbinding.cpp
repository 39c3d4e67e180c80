// Turning the texts users and scripts name automation targets by (a track, a plug-in, a
// parameter) into targets, binding curves to them and reading their present values.
#include "engine/enginecontext.h"

#include "app/messagelog.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/track.h"

#include <QMutexLocker>

#include <cmath>
#include <limits>

namespace {

// NaN rather than 0.0 or -1 marks a missing value, since 0.0 is a real reading. It compares
// unequal even to itself, so callers must test for it with std::isnan.
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// Just these two spellings match: "VOLUME" or a text with a space around it does not.
bool isVolumeText(const QString& text)
{
    return text == QLatin1String("Volume") || text == QLatin1String("volume");
}

bool isPanText(const QString& text)
{
    return text == QLatin1String("Pan") || text == QLatin1String("pan");
}

QString trackNotFound(const QString& track)
{
    return QStringLiteral("ERROR! setPluginParameterValue - Track not found: %1").arg(track);
}

} // namespace

// The chain found for track decides the kind of target: with a plug-in text it is a plug-in
// parameter, without one the chain's volume or pan. When no chain with a track is found, the
// target is global, which knows volume but not pan. The target comes back partly filled even when
// found is false, so callers must check found before using it.
AutomationTarget EngineContext::resolveAutomationParameter(const QString& track, const QString& plugin,
                                                           const QString& parameter, bool& found)
{
    AutomationTarget target;
    found = false;
    const FxChain* chain = findChainByName(track);
    const bool hasTrack = chain && chain->track;
    if (!plugin.isEmpty() && hasTrack) {
        target.type = AutomationTarget::pluginParameter;
        target.trackId = chain->track->trackId;
        // The target keeps the plug-in's text, not the instance, so each later reading looks the
        // plug-in up again.
        target.pluginId = plugin;
        PluginFx* instance = chain->findPlugin(plugin);
        const int32_t id = findPluginParameterId(track, plugin, parameter, instance);
        if (id != -1) {
            target.pluginParamId = id;
            found = true;
        }
    } else if (hasTrack) {
        target.type = AutomationTarget::chain;
        target.trackId = chain->track->trackId;
        if (isVolumeText(parameter))
            target.generalId = AutomationTarget::volume;
        else if (isPanText(parameter))
            target.generalId = AutomationTarget::pan;
        found = target.generalId != -1;
    } else {
        target.type = AutomationTarget::global;
        if (isVolumeText(parameter))
            target.generalId = AutomationTarget::volume;
        found = target.generalId != -1;
    }
    return target;
}

// The names are resolved before bindAutomationCurve takes engineMutex, and a target that is not
// found leaves the loop untouched.
bool EngineContext::addAutomationCurve(AutomationLoop* loop, const QString& curveName, const QString& track,
                                       const QString& plugin, const QString& parameter, const QColor& color)
{
    if (!loop)
        return false;
    bool found = false;
    const AutomationTarget target = resolveAutomationParameter(track, plugin, parameter, found);
    return found && bindAutomationCurve(loop, curveName, target, color);
}

bool EngineContext::bindAutomationCurve(AutomationLoop* loop, const QString& curveName, const AutomationTarget& target,
                                        const QColor& color)
{
    if (!loop)
        return false;
    // Held to the last point, so that the engine never applies a half-bound curve.
    const QMutexLocker locker(&engineMutex);
    // A name the loop already has keeps its curve and gets the new target; no second curve is
    // made.
    if (AutomationCurve* existing = loop->findCurve(curveName))
        existing->setTarget(target);
    else if (!loop->addCurve(curveName, target))
        return false;
    AutomationCurve* curve = loop->findCurve(curveName);
    if (!curve)
        return false;
    // A negative baseline counts as not set yet and is taken from the target's present value. One
    // of 0.0 or more is kept when the curve is bound again, and a target without a value leaves
    // the baseline as it was.
    if (curve->baselineValue() < 0.0) {
        const double value = getAutomationParameterValue(curve->target);
        if (!std::isnan(value))
            curve->setBaselineValue(value);
    }
    curve->curveColor = color;
    const double baseline = curve->baselineValue();
    // Both ends of the curve get the baseline, so a new curve holds one level from 0.0 to 1.0.
    curve->setPoint(0.0, baseline, {.dragging = false, .clamp = true});
    curve->setPoint(1.0, baseline, {.dragging = false, .clamp = true});
    return true;
}

void EngineContext::setAutomationDialogTarget(AutomationCurve*)
{
}

double EngineContext::getAutomationParameterValue(const AutomationTarget& target) const
{
    const double maximumGain = AutomationTargetTable::maximumGain(target);
    // Volume curves are quadratic: a gain is maximumGain times the square of the curve value, and
    // this takes the root to go back. With a maximum of 2.0, a gain of 0.5 gives sqrt(0.25) = 0.5.
    // Gains above the maximum read as 1.0, and a maximum of zero or less gives 0.0 instead of a
    // division by zero.
    const auto volumeValue = [maximumGain](double gain) {
        return maximumGain <= 0.0 ? 0.0 : std::sqrt(std::clamp(gain / maximumGain, 0.0, 1.0));
    };
    switch (target.type) {
    case AutomationTarget::global:
        return target.generalId == AutomationTarget::volume ? volumeValue(songInfo.mainVolume) : noValue;
    case AutomationTarget::chain: {
        const FxChain* chain = findChainByName(target.trackId);
        if (!chain)
            return noValue;
        if (target.generalId == AutomationTarget::volume)
            return volumeValue(chain->Volume);
        if (target.generalId == AutomationTarget::pan)
            return double(chain->Pan) * 0.5 + 0.5;
        // Pan moves from a range centred on 0 to one centred on 0.5: -1 becomes 0.0, 0 becomes 0.5
        // and 1 becomes 1.0.
        return noValue;
    }
    case AutomationTarget::pluginParameter:
        return getPluginParameterValue(target.trackId, target.pluginId, uint32_t(target.pluginParamId));
    default:
        return noValue;
    }
}

// With a track named, instance is overwritten by what that chain holds, null when the plug-in is
// not there. Without one, an instance passed in is used as it is, and a null one is searched for.
// Returns -1 when no plug-in is found.
int32_t EngineContext::findPluginParameterId(const QString& track, const QString& plugin, const QString& parameter,
                                             PluginFx*& instance) const
{
    if (!track.isEmpty()) {
        const FxChain* chain = findChainByName(track);
        if (!chain || !chain->track) {
            logInfo(trackNotFound(track));
            return -1;
        }
        instance = chain->findPlugin(plugin);
    }
    if (track.isEmpty() && !instance)
        instance = findPluginOnSongChains(plugin);
    return instance ? instance->findParameterId(parameter) : -1;
}

// The first match in the order of songChains wins; persistentChains are not searched.
PluginFx* EngineContext::findPluginOnSongChains(const QString& plugin) const
{
    for (const FxChain* chain : songChains) {
        if (PluginFx* found = chain->findPlugin(plugin))
            return found;
    }
    return nullptr;
}

// A target out of reach reads as no value (NaN): its curve keeps its baseline. The engine
// block asks for held targets every block, so a failure is logged once until a value is
// read again.
double EngineContext::getPluginParameterValue(const QString& track, const QString& plugin, uint32_t id) const
{
    const FxChain* chain = track.isEmpty() ? nullptr : findChainByName(track);
    if (!track.isEmpty() && (!chain || !chain->track)) {
        // exchange returns the old flag, so one failure is logged. A missing track and a missing
        // plug-in share the flag.
        if (!pluginValueFailureLogged.exchange(true))
            logInfo(trackNotFound(track));
        return noValue;
    }
    const PluginFx* instance = chain ? chain->findPlugin(plugin) : findPluginOnSongChains(plugin);
    if (instance && instance->editController) {
        pluginValueFailureLogged = false;
        return instance->getParamNormalized(VST3::ParamID(id));
    }
    if (!pluginValueFailureLogged.exchange(true))
        logInfo(
            QStringLiteral("ERROR! setPluginParameterValue - Plugin [%1] not found  on track [%2]").arg(plugin, track));
    return noValue;
}

void EngineContext::logInfo(const QString& message)
{
    // The message goes in as an argument, because a percent sign in a track or plug-in name would
    // otherwise be read as a format.
    qInfo("%s", message.toUtf8().constData());
    logMessage(message);
}
