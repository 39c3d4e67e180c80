#pragma once

// Holding plug-in interfaces: a reference-counting pointer, the question for another
// interface of an object, and the answer of a host object to that question.

#include "platform/vst3/vst3base.h"

#include <utility>

namespace VST3 {

// Owns one reference of an interface: released when the pointer lets go of it.
template <typename Interface>
class IPtr {
public:
    IPtr() = default;
    // Takes a reference the caller already owns (as createInstance and queryInterface give).
    static IPtr adopt(Interface* object)
    {
        IPtr pointer;
        pointer.object = object;
        return pointer;
    }
    // Adds a reference of its own to a borrowed pointer.
    static IPtr share(Interface* object)
    {
        if (object)
            object->addRef();
        return adopt(object);
    }
    IPtr(const IPtr& other)
        : object(other.object)
    {
        if (object)
            object->addRef();
    }
    IPtr(IPtr&& other) noexcept
        : object(std::exchange(other.object, nullptr))
    {
    }
    IPtr& operator=(IPtr other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~IPtr() { reset(); }

    void reset()
    {
        if (Interface* old = std::exchange(object, nullptr))
            old->release();
    }
    Interface* get() const { return object; }
    Interface* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    Interface* object = nullptr;
};

// The object's interface of the given kind, or an empty pointer when it has none.
template <typename Interface>
IPtr<Interface> queryInterface(FUnknown* object)
{
    void* answer = nullptr;
    if (object && object->queryInterface(Interface::iid.bytes, &answer) == kResultOk && answer)
        return IPtr<Interface>::adopt(static_cast<Interface*>(answer));
    return {};
}

// For queryInterface of host objects: when iid names Interface, hands out object with a
// new reference and returns true.
template <typename Interface>
bool offerInterface(const TUID iid, void** answer, Interface* object)
{
    if (!Interface::iid.equals(iid))
        return false;
    object->addRef();
    *answer = object;
    return true;
}

// The whole queryInterface of a host object with one interface: that interface and
// FUnknown, nothing else.
template <typename Interface>
tresult answerInterface(const TUID iid, void** answer, Interface* object)
{
    if (offerInterface<Interface>(iid, answer, object) || offerInterface<FUnknown>(iid, answer, object))
        return kResultOk;
    *answer = nullptr;
    return kNoInterface;
}

} // namespace VST3
