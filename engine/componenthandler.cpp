/*
 * Takes a plug-in's callbacks for one PluginFx and acts on a single one of them, performEdit,
 * which passes the new value through the owner to its audio client and edit controller. The other
 * edit calls and restartComponent answer that they are not implemented. queryInterface hands out
 * the handler or members of it, so what it gives lives no longer than the handler.
 */
#include "engine/componenthandler.h"

#include "engine/audioclient.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "platform/vst3/interfaceptr.h"

using namespace VST3;

namespace {

// What addRef and release answer: the instance owns the handler, not the plug-in.
constexpr uint32_t uncountedReferences = 1000;

} // namespace

ComponentHandler::ComponentHandler(PluginFx* owner)
    : plugin(owner)
{
}

tresult ComponentHandler::queryInterface(const TUID iid, void** object)
{
    if (offerInterface<IComponentHandler>(iid, object, this)
        || offerInterface<FUnknown>(iid, object, static_cast<IComponentHandler*>(this))
        || offerInterface<IComponentHandler2>(iid, object, &handler2)
        || offerInterface<IProgress>(iid, object, &progress)
        || offerInterface<IVst3ToVst2Wrapper>(iid, object, &vst2Wrapper)
        || offerInterface<IComponentHandlerBusActivation>(iid, object, &busActivation)
        || offerInterface<IEditController2>(iid, object, &editController2))
        return kResultOk;
    *object = nullptr;
    return kNoInterface;
}

uint32_t ComponentHandler::addRef()
{
    return uncountedReferences;
}

uint32_t ComponentHandler::release()
{
    // Nothing is deleted here, however often a plug-in releases.
    return uncountedReferences;
}

tresult ComponentHandler::beginEdit(ParamID)
{
    return kNotImplemented;
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
    if (!plugin)
        return kNotImplemented;
    // Client and controller are checked separately: an edit still reaches one when the other is
    // missing, and the answer is kResultOk even without both.
    if (plugin->audioClient)
        plugin->audioClient->setParameter(id, valueNormalized, 0);
    if (plugin->editController)
        plugin->editController->setParamNormalized(id, valueNormalized);
    // A knob turned in the plug-in's editor changes what the song stores of the plug-in.
    if (plugin->chain)
        plugin->chain->markSongModified();
    return kResultOk;
}

tresult ComponentHandler::endEdit(ParamID)
{
    return kNotImplemented;
}

tresult ComponentHandler::restartComponent(int32_t)
{
    return kNotImplemented;
}
