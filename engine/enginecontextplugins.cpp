// What the engine context tells the song model about the plug-ins its automation targets.
#include "engine/enginecontext.h"

#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/automationtarget.h"
#include "platform/vst3/vst3base.h"

// The result is empty only when findAutomationPlugin finds no plug-in. A plug-in without a module
// still gives a description, with its parameter title but no version.
std::optional<PluginTargetDescription> EngineContext::describePluginTarget(const AutomationTarget& target) const
{
    const PluginFx* plugin = findAutomationPlugin(target);
    if (!plugin)
        return std::nullopt;
    PluginTargetDescription description{plugin->parameterTitle(VST3::ParamID(target.pluginParamId)), std::nullopt};
    if (plugin->module) {
        for (const VST3::Hosting::ClassInfo& info : plugin->module->getFactory().classInfos()) {
            // A factory can list several classes, such as a separate edit controller; the first
            // audio effect class supplies the version, and without one it stays unset.
            if (info.category == VST3::kVstAudioEffectClass) {
                description.audioClassVersion = QString::fromStdString(info.version);
                break;
            }
        }
    }
    return description;
}
