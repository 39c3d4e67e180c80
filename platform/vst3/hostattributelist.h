#pragma once

#include "platform/vst3/hostobject.h"
#include "platform/vst3/vst3controller.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace VST3::Hosting {

// The attributes of a message the host made for a plug-in: values by name, each of the
// type it was set with; a getter of another type finds nothing. Owned by its references.
// Any thread, one at a time (a message is passed on, not shared while it is filled).
class HostAttributeList final : public CountedHostObject<HostAttributeList, IAttributeList> {
public:
    // A new list with one reference for the caller.
    static HostAttributeList* make() { return new HostAttributeList; }

    tresult setInt(AttrID id, int64_t value) override;
    tresult getInt(AttrID id, int64_t& value) override;
    tresult setFloat(AttrID id, double value) override;
    tresult getFloat(AttrID id, double& value) override;
    tresult setString(AttrID id, const TChar* string) override;
    tresult getString(AttrID id, TChar* string, uint32_t sizeInBytes) override;
    tresult setBinary(AttrID id, const void* data, uint32_t sizeInBytes) override;
    tresult getBinary(AttrID id, const void*& data, uint32_t& sizeInBytes) override;

private:
    using Value = std::variant<int64_t, double, std::u16string, std::vector<char>>;

    HostAttributeList() = default;
    friend class CountedHostObject<HostAttributeList, IAttributeList>;
    ~HostAttributeList() = default;

    tresult set(AttrID id, Value value);
    template <typename Type>
    const Type* find(AttrID id) const;
    template <typename Type>
    tresult get(AttrID id, Type& value) const;

    std::map<std::string, Value> values;
};

} // namespace VST3::Hosting
