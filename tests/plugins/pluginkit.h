/*
 * Turns a host's calls into answers from small tables and into entries of a record that tests can
 * read. The host gets a Factory from GetPluginFactory, and createInstance finds the class id in
 * the factory's table, makes the object and hands it out through queryInterface. Objects start
 * with one reference and delete themselves when release drops the last. A TestComponent writes
 * host calls into its ProbeRecord, which a test reaches by asking for ITestProbe; process records
 * the block first and then passes it to the derived class's processAudio. TableController can be
 * laid over such a component, or over another base, to answer parameter calls from a
 * ParameterTable.
 */
#pragma once

// What the test plug-ins share: reference counting and interface answers for plug-in
// objects, a factory with a table of classes, the exported module entry points, and a
// component with buses that records what the host does to it. Plug-ins are built from
// the program's own interface declarations, as separate shared objects in real bundles.

#include "tests/plugins/probe.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace TestPlugins {

using namespace VST3;

// Cuts the text at 127 characters, which keeps the last of the 128 places free for the terminator.
// Places after the terminator are left as they were.
inline void copyText(String128 out, const char16_t* text)
{
    int i = 0;
    for (; text[i] && i < 127; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// The array size is deduced from the destination, so each field is cut to its own length. With
// Size 4, "abcdef" becomes "abc" and a terminator.
template <size_t Size>
void copyText(char (&out)[Size], const char* text)
{
    std::strncpy(out, text, Size - 1);
    // strncpy writes no terminator when the source has Size - 1 characters or more, so the last
    // place is always set here.
    out[Size - 1] = 0;
}

// Chosen when the destination holds UTF-16, so that fillRich can use one call for narrow and wide
// fields alike. Each byte becomes one character; going through unsigned char keeps a byte such as
// 0xE9 at 0x00E9, where a signed char would be widened to 0xFFE9.
template <size_t Size>
void copyText(char16_t (&out)[Size], const char* text)
{
    size_t i = 0;
    for (; text[i] && i < Size - 1; ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

// Reference counting and interface answers for an object implementing Interfaces. A
// class answers for each interface, for IPluginBase when an interface derives from it,
// and for FUnknown through its first interface.
template <typename Derived, typename First, typename... Rest>
class PluginObject : public First, public Rest... {
public:
    // Asks the interfaces in the order of the template arguments and keeps the first answer. The
    // object pointer is written in both cases, null on failure, and a reference is added only on
    // success, which the caller must release.
    tresult queryInterface(const TUID iid, void** object) override
    {
        // Each answer is already cast to its own interface before it becomes a void pointer. With
        // several bases the subobjects lie at different addresses, and a void pointer can no
        // longer be adjusted.
        void* found = answer<First>(iid);
        ((found = found ? found : answer<Rest>(iid)), ...);
        // Every interface brings its own FUnknown base, so a direct cast would be ambiguous. Going
        // through First also gives the same address at each request, which callers may compare to
        // tell whether two pointers mean one object.
        if (!found && FUnknown::iid.equals(iid))
            found = static_cast<FUnknown*>(static_cast<First*>(this));
        *object = found;
        if (!found)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32_t addRef() override { return ++references; }
    uint32_t release() override
    {
        // The count is taken from the decrement itself. Reading the member again could see another
        // thread's change, or memory already freed after the delete below.
        const uint32_t left = --references;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

protected:
    // Protected, so that code outside deletes through release alone, and virtual, because Derived
    // need not be the final class: HangingFactory is deleted as a Factory and still has its own
    // destructor run.
    virtual ~PluginObject() = default;

private:
    template <typename Interface>
    void* answer(const TUID iid)
    {
        if (Interface::iid.equals(iid))
            return static_cast<Interface*>(this);
        // IPluginBase is not in the interface list itself; it is reached through an interface
        // built on it. The cast names that interface because a class that is both component and
        // controller holds two IPluginBase subobjects, and the first in the list answers.
        if constexpr (std::is_base_of_v<IPluginBase, Interface>) {
            if (IPluginBase::iid.equals(iid))
                return static_cast<IPluginBase*>(static_cast<Interface*>(this));
        }
        return nullptr;
    }

    // Starts at one, the reference of whoever created the object; createInstance relies on this
    // when it releases its own.
    std::atomic<uint32_t> references{1};
};

// One row of a factory's table. The texts are kept as pointers, so they must outlive the factory,
// as string literals do. The create function is a plain pointer, which a lambda converts to only
// if it captures nothing.
struct ClassEntry {
    Uid id;
    const char* category;
    const char* name;
    const char* subCategories;
    FUnknown* (*create)(); // a new instance with one reference for the caller
};

// A module's factory: the vendor and the table of its classes.
class Factory : public PluginObject<Factory, IPluginFactory3> {
public:
    // The rows are copied into the factory, but the vendor text is not and must outlive it. An
    // empty list is allowed and gives a factory without classes.
    Factory(const char* factoryVendor, std::initializer_list<ClassEntry> classEntries)
        : vendor(factoryVendor)
        , entries(classEntries)
    {
    }

    tresult queryInterface(const TUID iid, void** object) override
    {
        // The base class compares only with the id of IPluginFactory3 and of FUnknown, so the two
        // older factory interfaces are answered here. They are successive bases of
        // IPluginFactory3, so one pointer serves all three.
        if (IPluginFactory::iid.equals(iid) || IPluginFactory2::iid.equals(iid)) {
            addRef();
            *object = static_cast<IPluginFactory3*>(this);
            return kResultOk;
        }
        return PluginObject::queryInterface(iid, object);
    }
    tresult getFactoryInfo(PFactoryInfo* info) override
    {
        *info = PFactoryInfo{};
        copyText(info->vendor, vendor);
        copyText(info->url, "https://example.invalid/cadenzio-test-plugins");
        copyText(info->email, "tests@example.invalid");
        return kResultOk;
    }
    int32_t countClasses() override { return static_cast<int32_t>(entries.size()); }
    tresult getClassInfo(int32_t index, PClassInfo* info) override
    {
        // A negative index or one past the table is refused before anything is written, so the
        // caller's structure stays as it was.
        if (!valid(index))
            return kInvalidArgument;
        *info = PClassInfo{};
        fillBasic(*info, entries[static_cast<size_t>(index)]);
        return kResultOk;
    }
    tresult getClassInfo2(int32_t index, PClassInfo2* info) override
    {
        if (!valid(index))
            return kInvalidArgument;
        *info = PClassInfo2{};
        fillRich(*info, entries[static_cast<size_t>(index)]);
        return kResultOk;
    }
    tresult getClassInfoUnicode(int32_t index, PClassInfoW* info) override
    {
        if (!valid(index))
            return kInvalidArgument;
        *info = PClassInfoW{};
        fillRich(*info, entries[static_cast<size_t>(index)]);
        return kResultOk;
    }
    tresult setHostContext(FUnknown*) override { return kResultOk; }
    // Clears the result first, so that an unknown class id, which ends in kNoInterface, leaves
    // null behind. If two rows had the same id, the first would be used.
    tresult createInstance(FIDString cid, FIDString iid, void** object) override
    {
        *object = nullptr;
        for (const ClassEntry& entry : entries) {
            if (!entry.id.equals(cid))
                continue;
            // The new object has count 1. When queryInterface succeeds the count goes to 2 and the
            // release brings it back to 1, the host's reference. When the interface is refused,
            // the release takes it from 1 to 0 and the object is deleted, with the result still
            // null.
            FUnknown* instance = entry.create();
            const tresult result = instance->queryInterface(iid, object);
            instance->release();
            return result;
        }
        return kNoInterface;
    }

private:
    // Compares with the table itself, not with countClasses, so a subclass that overrides
    // countClasses does not change which indexes are accepted.
    bool valid(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(entries.size()); }
    // A template because the three class info structures have these fields in common but are
    // separate types. The caller resets the structure beforehand.
    template <typename Info>
    void fillBasic(Info& info, const ClassEntry& entry)
    {
        std::memcpy(info.cid, entry.id.bytes, 16);
        info.cardinality = 0x7FFFFFFF;
        copyText(info.category, entry.category);
        copyText(info.name, entry.name);
    }
    // Serves PClassInfo2 and PClassInfoW; the overloads of copyText pick the character width of
    // each field.
    template <typename Info>
    void fillRich(Info& info, const ClassEntry& entry)
    {
        fillBasic(info, entry);
        info.classFlags = 1;
        copyText(info.subCategories, entry.subCategories);
        copyText(info.vendor, vendor);
        copyText(info.version, "1.2.3");
        copyText(info.sdkVersion, "VST 3.7.9");
    }

    const char* vendor;
    std::vector<ClassEntry> entries;
};

// The module's exported entry points; ModuleEntry and ModuleExit are counted so that a
// test can see the host pair them.
#define CADENZIO_TEST_PLUGIN_MODULE(makeFactory)                                                                       \
    extern "C" {                                                                                                       \
    __attribute__((visibility("default"))) bool ModuleEntry(void*)                                                     \
    {                                                                                                                  \
        return true;                                                                                                   \
    }                                                                                                                  \
    __attribute__((visibility("default"))) bool ModuleExit()                                                           \
    {                                                                                                                  \
        return true;                                                                                                   \
    }                                                                                                                  \
    __attribute__((visibility("default"))) VST3::IPluginFactory* GetPluginFactory()                                    \
    {                                                                                                                  \
        return makeFactory();                                                                                          \
    }                                                                                                                  \
    }

// One bus of a component. Its index towards the host is its place among the buses of the same type
// and direction, so the order of the list matters. The name is not copied here and must outlive
// the component.
struct BusSpec {
    MediaType type;
    BusDirection direction;
    int32_t channels;
    const char16_t* name;
    BusType busType;
    uint32_t flags;
};

// A component and audio processor with a fixed set of buses that records in its probe
// what the host does to it. Derived classes process the audio.
template <typename Derived, typename... Extra>
class TestComponent : public PluginObject<Derived, IComponent, IAudioProcessor, ITestProbe, Extra...> {
public:
    explicit TestComponent(std::vector<BusSpec> busSpecs)
        : buses(std::move(busSpecs))
    {
    }

    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    // Names no separate controller class, and leaves the id it was given unwritten.
    tresult getControllerClassId(TUID) override { return kResultFalse; }
    tresult setIoMode(IoMode) override { return kResultOk; }
    int32_t getBusCount(MediaType type, BusDirection direction) override
    {
        int32_t count = 0;
        // A comparison that holds adds 1. For the four buses of MidiEcho, asking for audio inputs
        // gives 1, and so does asking for event outputs.
        for (const BusSpec& bus : buses)
            count += bus.type == type && bus.direction == direction;
        return count;
    }
    tresult getBusInfo(MediaType type, BusDirection direction, int32_t index, BusInfo& info) override
    {
        const BusSpec* bus = find(type, direction, index);
        if (!bus)
            return kInvalidArgument;
        info.mediaType = type;
        info.direction = direction;
        info.channelCount = bus->channels;
        copyText(info.name, bus->name);
        info.busType = bus->busType;
        info.flags = bus->flags;
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    // Records the request before checking it, so a test also sees calls for buses that do not
    // exist. Requests beyond maxActivations are not kept and the count stops there, so it never
    // exceeds the array.
    tresult activateBus(MediaType type, BusDirection direction, int32_t index, TBool state) override
    {
        if (probe.busActivationCount < ProbeRecord::maxActivations)
            probe.busActivations[probe.busActivationCount++] = {type, direction, index, state != 0};
        return find(type, direction, index) ? kResultOk : kInvalidArgument;
    }
    tresult setActive(TBool state) override
    {
        probe.active = state != 0;
        ++(state ? probe.activeOn : probe.activeOff);
        return kResultOk;
    }
    tresult setState(IBStream*) override { return kResultOk; }
    tresult getState(IBStream*) override { return kResultOk; }

    tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                               int32_t numOuts) override
    {
        // Only the first calls are kept, but the counter below goes on, so a reader must limit it
        // to maxArrangementCalls before using it as an index. The arrays are read only when their
        // count is above zero, as they may be null otherwise.
        if (probe.arrangementCalls < ProbeRecord::maxArrangementCalls) {
            probe.arrangements[probe.arrangementCalls] = {numIns, numOuts, numIns > 0 ? inputs[0] : 0,
                                                          numOuts > 0 ? outputs[0] : 0};
        }
        ++probe.arrangementCalls;
        // Only the number of audio buses decides, not the arrangements asked for. MidiEcho accepts
        // one input and one output whatever their speakers, and answers kResultFalse to none and
        // one.
        const bool fits = numIns == getBusCount(kAudio, kInput) && numOuts == getBusCount(kAudio, kOutput);
        return fits ? kResultOk : kResultFalse;
    }
    tresult getBusArrangement(BusDirection direction, int32_t index, SpeakerArrangement& arrangement) override
    {
        const BusSpec* bus = find(kAudio, direction, index);
        if (!bus)
            return kInvalidArgument;
        // Any channel count other than 1 is reported as stereo.
        arrangement = bus->channels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
        return kResultOk;
    }
    // Only 32-bit samples are accepted, since the recording code reads channelBuffers32.
    tresult canProcessSampleSize(int32_t size) override { return size == kSample32 ? kResultOk : kResultFalse; }
    uint32_t getLatencySamples() override { return latencySamples; }
    tresult setupProcessing(ProcessSetup& setup) override
    {
        ++probe.setupCalls;
        probe.lastSetup = setup;
        // Called after the count and the set-up are stored, so the test's function finds the
        // current ones in the record. The host's call does not return until it does.
        if (probe.duringSetup)
            probe.duringSetup(probe.duringSetupArgument);
        return kResultOk;
    }
    tresult setProcessing(TBool state) override
    {
        probe.processing = state != 0;
        ++(state ? probe.processingOn : probe.processingOff);
        return kResultOk;
    }
    tresult process(ProcessData& data) override
    {
        // Recorded before the derived class runs, so a block is counted even if processAudio
        // throws, as it does in Thrower.
        record(data);
        // Resolved at compile time: Derived must offer an accessible processAudio, which needs no
        // virtual declaration.
        return static_cast<Derived*>(this)->processAudio(data);
    }
    uint32_t getTailSamples() override { return 0; }
    // The record is part of the component, so the pointer is good only while the caller holds a
    // reference to the component.
    ProbeRecord* probeRecord() override { return &probe; }

protected:
    // The value of the parameter's last point in this block, or fallback without one.
    static ParamValue lastValue(ProcessData& data, ParamID id, ParamValue fallback)
    {
        IParameterChanges* changes = data.inputParameterChanges;
        for (int32_t i = 0; changes && i < changes->getParameterCount(); ++i) {
            IParamValueQueue* queue = changes->getParameterData(i);
            int32_t offset = 0;
            // Overwrites the local fallback with the last point, whose offset is dropped: the
            // value counts for the whole block. Passing the present value as fallback, as MidiEcho
            // does with its stall, keeps it through blocks without a change.
            if (queue && queue->getParameterId() == id && queue->getPointCount() > 0)
                queue->getPoint(queue->getPointCount() - 1, offset, fallback);
        }
        return fallback;
    }

    ProbeRecord probe;
    uint32_t latencySamples = 0;

private:
    const BusSpec* find(MediaType type, BusDirection direction, int32_t index) const
    {
        for (const BusSpec& bus : buses) {
            // The index is counted down only for buses that match in type and direction, because
            // the earlier conditions are tested first. In MidiEcho, event input 0 passes over both
            // audio buses and stops at the third entry. A negative index never meets zero, so it
            // finds nothing.
            if (bus.type == type && bus.direction == direction && index-- == 0)
                return &bus;
        }
        return nullptr;
    }

    void record(ProcessData& data)
    {
        ++probe.processCalls;
        probe.lastNumSamples = data.numSamples;
        probe.lastProcessMode = data.processMode;
        recordChannels(data.inputs, data.numInputs);
        recordChannels(data.outputs, data.numOutputs);
        if (data.processContext) {
            probe.lastContext = *data.processContext;
            // The array keeps the first contexts while the counter goes on, so it may exceed
            // maxContexts; lastContext holds the newest one in any case.
            if (probe.contextCount < ProbeRecord::maxContexts)
                probe.contexts[probe.contextCount] = *data.processContext;
            ++probe.contextCount;
        }
        for (int32_t i = 0; data.inputEvents && i < data.inputEvents->getEventCount(); ++i) {
            Event event{};
            // A full array drops further events and the count stays at maxEvents, unlike the
            // context counter above. Events the host's list fails to give are left out.
            if (data.inputEvents->getEvent(i, event) == kResultOk && probe.eventCount < ProbeRecord::maxEvents)
                probe.events[probe.eventCount++] = event;
        }
        IParameterChanges* changes = data.inputParameterChanges;
        for (int32_t i = 0; changes && i < changes->getParameterCount(); ++i) {
            IParamValueQueue* queue = changes->getParameterData(i);
            // Points are stored queue by queue, so they are grouped by parameter and not sorted by
            // sample offset across parameters.
            for (int32_t p = 0; queue && p < queue->getPointCount(); ++p) {
                ProbeRecord::Point point{queue->getParameterId(), 0, 0.0};
                if (queue->getPoint(p, point.sampleOffset, point.value) == kResultOk
                    && probe.pointCount < ProbeRecord::maxPoints)
                    probe.points[probe.pointCount++] = point;
            }
        }
    }

    void recordChannels(AudioBusBuffers* set, int32_t count)
    {
        // A null bus array is passed over, not counted. Within a bus each null channel pointer
        // adds 1, and the sum runs on over all blocks and both directions.
        for (int32_t bus = 0; set && bus < count; ++bus) {
            for (int32_t channel = 0; channel < set[bus].numChannels; ++channel)
                probe.missingChannels += set[bus].channelBuffers32[channel] == nullptr;
        }
    }

    // Not changed after construction, which keeps the pointers returned by find valid.
    std::vector<BusSpec> buses;
};

// A parameter of a test controller.
struct ParameterSpec {
    ParamID id;
    const char16_t* title;
    int32_t stepCount;
    ParamValue defaultValue;
    int32_t flags;
};

// The parameter table of an edit controller: infos, values and the state of the values.
class ParameterTable {
public:
    // The values are sized from the member specs, since the argument has been moved from by then.
    // This needs specs to be declared before values, as members are initialized in that order.
    explicit ParameterTable(std::vector<ParameterSpec> parameterSpecs)
        : specs(std::move(parameterSpecs))
        , values(specs.size())
    {
        // Atomics can be neither copied nor moved, so the vector is made at its full size and then
        // filled; it cannot grow later.
        for (size_t i = 0; i < specs.size(); ++i)
            values[i].store(specs[i].defaultValue);
    }

    int32_t count() const { return static_cast<int32_t>(specs.size()); }
    tresult info(int32_t index, ParameterInfo& info) const
    {
        if (index < 0 || index >= count())
            return kInvalidArgument;
        const ParameterSpec& parameter = specs[static_cast<size_t>(index)];
        info = ParameterInfo{};
        info.id = parameter.id;
        copyText(info.title, parameter.title);
        copyText(info.shortTitle, parameter.title);
        info.stepCount = parameter.stepCount;
        info.defaultNormalizedValue = parameter.defaultValue;
        info.flags = parameter.flags;
        return kResultOk;
    }
    // An unknown id gives 0.0, which looks the same as a parameter at zero; set, in contrast,
    // refuses such an id.
    ParamValue get(ParamID id) const
    {
        const int32_t index = indexOf(id);
        return index < 0 ? 0.0 : values[static_cast<size_t>(index)].load();
    }
    tresult set(ParamID id, ParamValue value)
    {
        const int32_t index = indexOf(id);
        if (index < 0)
            return kInvalidArgument;
        values[static_cast<size_t>(index)].store(value);
        return kResultOk;
    }
    // The state is the bare values in table order, without ids or a header, so reordering the
    // specs changes what a saved state means. Three parameters of 8 bytes give 24 bytes. Each
    // value is loaded by itself, so a change made meanwhile may show in some values and not in
    // others.
    tresult write(IBStream* stream)
    {
        std::vector<ParamValue> written;
        for (const std::atomic<ParamValue>& value : values)
            written.push_back(value.load());
        return stream->write(written.data(), static_cast<int32_t>(written.size() * sizeof(ParamValue)), nullptr);
    }
    tresult read(IBStream* stream)
    {
        // Read into a separate buffer first, so that a failed or short read returns kResultFalse
        // with all present values untouched.
        std::vector<ParamValue> read(values.size());
        int32_t bytes = 0;
        const auto wanted = static_cast<int32_t>(read.size() * sizeof(ParamValue));
        if (stream->read(read.data(), wanted, &bytes) != kResultOk || bytes != wanted)
            return kResultFalse;
        for (size_t i = 0; i < read.size(); ++i)
            values[i].store(read[i]);
        return kResultOk;
    }

private:
    // Gives -1 for an unknown id, which callers must check before the cast to size_t. With a
    // repeated id the first entry is used.
    int32_t indexOf(ParamID id) const
    {
        for (size_t i = 0; i < specs.size(); ++i) {
            if (specs[i].id == id)
                return static_cast<int32_t>(i);
        }
        return -1;
    }

    std::vector<ParameterSpec> specs;
    // A component that is its own controller follows its parameters on the audio thread
    // while the host takes its state on the GUI thread: each value is atomic.
    std::vector<std::atomic<ParamValue>> values;
};

// The edit controller operations over a parameter table, for a controller class or for a
// component that is its own controller. Plain values are the normalized values times plainScale.
template <typename Base>
class TableController : public Base {
public:
    tresult getParameterInfo(int32_t index, ParameterInfo& info) override { return table.info(index, info); }
    int32_t getParameterCount() override { return table.count(); }
    // The plain value with two decimals and " units" ("1.00 units").
    tresult getParamStringByValue(ParamID, ParamValue value, String128 text) override
    {
        char ascii[64];
        // snprintf cuts the text to the buffer, at most 63 characters, which fits a String128 with
        // its terminator. A value of 0.25 at a plainScale of 200 gives "50.00 units".
        std::snprintf(ascii, sizeof ascii, "%.2f units", value * plainScale);
        int i = 0;
        for (; ascii[i]; ++i)
            text[i] = static_cast<char16_t>(ascii[i]);
        text[i] = 0;
        return kResultOk;
    }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kNotImplemented; }
    // The inverse of plainParamToNormalized, which divides by plainScale, so the scale must not be
    // zero. At 200, 0.25 becomes 50 and 50 becomes 0.25 again.
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return value * plainScale; }
    ParamValue plainParamToNormalized(ParamID, ParamValue plain) override { return plain / plainScale; }
    ParamValue getParamNormalized(ParamID id) override { return table.get(id); }
    // Only stores the value; the handler is not told, as the change comes from the host.
    tresult setParamNormalized(ParamID id, ParamValue value) override { return table.set(id, value); }
    tresult setComponentHandler(IComponentHandler* newHandler) override
    {
        // No reference is taken, so the pointer may be used only while the host keeps its handler
        // alive. A later call replaces it, and null clears it.
        handler = newHandler;
        return kResultOk;
    }
    IPlugView* createView(FIDString) override { return nullptr; }

protected:
    // The further arguments go to Base unchanged, so the same class can sit on a component that
    // needs its bus list or on a base that takes nothing.
    template <typename... Args>
    explicit TableController(std::vector<ParameterSpec> specs, Args&&... baseArgs)
        : Base(std::forward<Args>(baseArgs)...)
        , table(std::move(specs))
    {
    }

    ParameterTable table;
    // A derived class sets this to give its parameters another plain range; one scale applies to
    // the whole table.
    double plainScale = 1.0;
    IComponentHandler* handler = nullptr; // the host's, where the plug-in reports its own edits
};

} // namespace TestPlugins
