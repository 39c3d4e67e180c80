/*
 * Keeps a message's attributes as variants in a map by name. The setters copy what they are given
 * and store it through set(); the getters look it up through find(), which gives null for a null
 * id, a missing name or a value of another type, and then leave the caller's output untouched.
 */
#include "platform/vst3/hostattributelist.h"

#include <algorithm>

namespace VST3::Hosting {

tresult HostAttributeList::set(AttrID id, Value value)
{
    if (!id)
        return kInvalidArgument;
    // Replaces an earlier value of that name, even one of another type.
    values[id] = std::move(value);
    return kResultOk;
}

template <typename Type>
const Type* HostAttributeList::find(AttrID id) const
{
    if (!id)
        return nullptr;
    const auto found = values.find(id);
    return found == values.end() ? nullptr : std::get_if<Type>(&found->second);
}

template <typename Type>
tresult HostAttributeList::get(AttrID id, Type& value) const
{
    const Type* stored = find<Type>(id);
    if (!stored)
        return kResultFalse;
    value = *stored;
    return kResultOk;
}

tresult HostAttributeList::setInt(AttrID id, int64_t value)
{
    return set(id, value);
}

tresult HostAttributeList::getInt(AttrID id, int64_t& value)
{
    return get(id, value);
}

tresult HostAttributeList::setFloat(AttrID id, double value)
{
    return set(id, value);
}

tresult HostAttributeList::getFloat(AttrID id, double& value)
{
    return get(id, value);
}

tresult HostAttributeList::setString(AttrID id, const TChar* string)
{
    if (!string)
        return kInvalidArgument;
    return set(id, std::u16string(string));
}

tresult HostAttributeList::getString(AttrID id, TChar* string, uint32_t sizeInBytes)
{
    const std::u16string* stored = find<std::u16string>(id);
    // The size counts bytes, not characters: 10 bytes give room for 5, so at most 4 characters and
    // the terminating zero. A longer text is cut and still reported as kResultOk.
    const size_t room = sizeInBytes / sizeof(TChar);
    if (!stored || !string || room == 0)
        return kResultFalse;
    const size_t count = std::min(stored->size(), room - 1);
    std::copy_n(stored->data(), count, string);
    string[count] = 0;
    return kResultOk;
}

tresult HostAttributeList::setBinary(AttrID id, const void* data, uint32_t sizeInBytes)
{
    // Null data of size 0 is accepted and stored as an empty value.
    if (!data && sizeInBytes > 0)
        return kInvalidArgument;
    const auto* bytes = static_cast<const char*>(data);
    return set(id, std::vector<char>(bytes, bytes + sizeInBytes));
}

tresult HostAttributeList::getBinary(AttrID id, const void*& data, uint32_t& sizeInBytes)
{
    const std::vector<char>* stored = find<std::vector<char>>(id);
    if (!stored)
        return kResultFalse;
    // No copy is made: the pointer leads into the stored vector and holds until this name is set
    // again or the list is destroyed.
    data = stored->data();
    sizeInBytes = static_cast<uint32_t>(stored->size());
    return kResultOk;
}

} // namespace VST3::Hosting
