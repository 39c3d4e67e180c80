#pragma once

// The FUnknown part of the host's own objects: those that their owner keeps by value
// (event lists, parameter changes, streams), and those that plug-ins own through their
// references (messages and attribute lists the host makes for them).

#include "platform/vst3/interfaceptr.h"

#include <atomic>

namespace VST3 {

// Plug-ins may take and drop references while they use the object; the owner's lifetime
// decides, so the count never deletes anything.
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
        return answerInterface<Interface>(iid, answer, this);
    }
    uint32_t addRef() override { return ++references; }
    uint32_t release() override { return --references; }

private:
    std::atomic<uint32_t> references{1};
};

// An object made for a plug-in and deleted with its last reference; it starts with the
// one reference of whoever asked for it. Derived is the final class.
template <typename Derived, typename Interface>
class CountedHostObject : public Interface {
public:
    CountedHostObject() = default;
    CountedHostObject(const CountedHostObject&) = delete;
    CountedHostObject& operator=(const CountedHostObject&) = delete;

    tresult queryInterface(const TUID iid, void** answer) override
    {
        return answerInterface<Interface>(iid, answer, this);
    }
    uint32_t addRef() override { return ++references; }
    uint32_t release() override
    {
        const uint32_t left = --references;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

protected:
    ~CountedHostObject() = default;

private:
    std::atomic<uint32_t> references{1};
};

} // namespace VST3
