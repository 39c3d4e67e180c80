/*
 * Gives plug-ins the host's name and the message objects they ask for by class id, and installs
 * one shared instance as their context when none is set.
 */
#include "engine/hostapplication.h"

#include "platform/vst3/hostmessage.h"
#include "platform/vst3/plugprovider.h"

using namespace VST3;

namespace {

// A new host object of the class, with one reference for the caller; null for a class
// the host does not make.
FUnknown* makeHostObject(const TUID cid)
{
    if (IMessage::iid.equals(cid))
        return static_cast<IMessage*>(Hosting::HostMessage::make());
    if (IAttributeList::iid.equals(cid))
        return static_cast<IAttributeList*>(Hosting::HostAttributeList::make());
    return nullptr;
}

} // namespace

tresult HostApplication::getName(String128 name)
{
    const char16_t hostName[] = u"Cadenzio";
    // The range takes in the terminating zero, so nine char16_t are written for the eight letters.
    std::copy(std::begin(hostName), std::end(hostName), name);
    return kResultOk;
}

tresult HostApplication::createInstance(TUID cid, TUID iid, void** object)
{
    if (!object)
        return kInvalidArgument;
    *object = nullptr;
    FUnknown* made = cid && iid ? makeHostObject(cid) : nullptr;
    if (!made)
        return kResultFalse;
    // A successful query adds the caller's reference and release drops the maker's, so exactly one
    // remains; when the interface is refused, the release destroys the object.
    const tresult answer = made->queryInterface(iid, object);
    made->release();
    return answer == kResultOk ? kResultOk : kNoInterface;
}

void useHostApplicationAsPluginContext()
{
    static HostApplication hostApplication;
    if (!Hosting::pluginContext())
        Hosting::setPluginContext(&hostApplication);
}
