#pragma once

#include "platform/vst3/hostattributelist.h"
#include "platform/vst3/interfaceptr.h"

#include <string>

namespace VST3::Hosting {

// A message the host made for a plug-in (a component and its controller send each other
// messages through their connection): an id text and an attribute list of its own.
// Owned by its references.
class HostMessage final : public CountedHostObject<HostMessage, IMessage> {
public:
    // A new message with one reference for the caller.
    static HostMessage* make() { return new HostMessage; }

    // Null until an id is set.
    FIDString getMessageID() override;
    void setMessageID(FIDString id) override;
    // The message's list; it stays the message's (no reference is added).
    IAttributeList* getAttributes() override;

private:
    HostMessage();
    friend class CountedHostObject<HostMessage, IMessage>;
    ~HostMessage() = default;

    std::string id;
    bool hasId = false;
    IPtr<HostAttributeList> attributes;
};

} // namespace VST3::Hosting
