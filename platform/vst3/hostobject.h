#pragma once

// The FUnknown part of the host's own objects that their owner keeps by value (event
// lists, parameter changes, streams). Plug-ins may take and drop references while they
// use them; the owner's lifetime decides, so the count never deletes anything.

#include "platform/vst3/interfaceptr.h"

#include <atomic>

namespace VST3 {

template <typename Interface>
class HostObject : public Interface {
public:
    HostObject() = default;
    // A copy is a new object with a count of its own.
    HostObject(const HostObject&)
        : Interface()
    {
    }
    HostObject& operator=(const HostObject&) { return *this; }

    tresult queryInterface(const TUID iid, void** answer) override
    {
        if (offerInterface<Interface>(iid, answer, this)
            || offerInterface<FUnknown>(iid, answer, static_cast<Interface*>(this)))
            return kResultOk;
        *answer = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return ++references; }
    uint32_t release() override { return --references; }

private:
    std::atomic<uint32_t> references{1};
};

} // namespace VST3
