/*
 * Holds a message's id beside the attribute list created with it.
 */
#include "platform/vst3/hostmessage.h"

namespace VST3::Hosting {

HostMessage::HostMessage()
    : attributes(IPtr<HostAttributeList>::adopt(HostAttributeList::make()))
{
}

FIDString HostMessage::getMessageID()
{
    return hasId ? id.c_str() : nullptr;
}

void HostMessage::setMessageID(FIDString newId)
{
    // The flag tells an unset id from an empty one; passing null unsets it.
    hasId = newId != nullptr;
    id = newId ? newId : "";
}

IAttributeList* HostMessage::getAttributes()
{
    return attributes.get();
}

} // namespace VST3::Hosting
