/*
 * Loads and saves the device mappings and the names of closed devices, inputs and outputs through
 * the same code. A ListNames value carries the element names of one side and picks the vectors
 * that go with it. Reading walks from the root to a list and its children, sorts them into
 * mappings, closed names and unknown content, and then removes repeated mappings. Writing puts the
 * known parts out first and the unknown ones after them. The closed names to store are worked out
 * separately, from the live device lists and the names stored before.
 */
#include "midi/mididevicelistfile.h"

#include "files/xmlfile.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicemappings.h"

#include <algorithm>
#include <initializer_list>

namespace {

// All 16 bits set, one for each channel. It is an int so that a 32-bit value read from the file
// can be compared with it before it is narrowed.
constexpr int allChannels = 0xFFFF;

// The include flags in the order they are written.
struct FilterFlag {
    const char* attribute;
    bool MidiEventFilter::*flag;
};
// Each attribute here also has to stand in inMappingAttributeNames; otherwise it would count as
// unknown as well and be written twice.
constexpr FilterFlag filterFlags[] = {
    {"includeMidiEvents.eventNoteOnNoteOff", &MidiEventFilter::eventNoteOnNoteOff},
    {"includeMidiEvents.eventController", &MidiEventFilter::eventController},
    {"includeMidiEvents.eventProgramChange", &MidiEventFilter::eventProgramChange},
    {"includeMidiEvents.eventNoteAfterTouch", &MidiEventFilter::eventNoteAfterTouch},
    {"includeMidiEvents.eventChannelAfterTouch", &MidiEventFilter::eventChannelAfterTouch},
    {"includeMidiEvents.eventPitchBend", &MidiEventFilter::eventPitchBend},
};

// What readInMapping understands. An attribute not listed here goes into the extras and is put
// back on the next write.
const std::initializer_list<const char*> inMappingAttributeNames = {"deviceName",
                                                                    "deviceMappedName",
                                                                    "channel",
                                                                    "changeToChannel",
                                                                    "includeMidiEvents.eventNoteOnNoteOff",
                                                                    "includeMidiEvents.eventController",
                                                                    "includeMidiEvents.eventProgramChange",
                                                                    "includeMidiEvents.eventNoteAfterTouch",
                                                                    "includeMidiEvents.eventChannelAfterTouch",
                                                                    "includeMidiEvents.eventPitchBend"};
// Only three, because an output mapping has no filter and no channel change: a changeToChannel
// found on an output element is kept as unknown content and not interpreted.
const std::initializer_list<const char*> outMappingAttributeNames = {"deviceName", "deviceMappedName", "channel"};

// Reads the numbers of one file, remembering whether one of them was no number.
class NumberReader {
public:
    NumberReader(const QString& source, bool& badNumbers)
        : source(source)
        , badNumbers(badNumbers)
    {
    }

    // A channel word: 0 and what lies beyond 16 bits stand for all channels.
    uint16_t channelWord(const XmlNode* node, const char* name) const
    {
        // Preset to the default, which is what remains when the attribute gives no number.
        int32_t value = allChannels;
        if (!readXmlNumber(source, node, name, value))
            badNumbers = true;
        // The range is checked before the cast to 16 bits: 65537 becomes 65535 here, where a bare
        // cast would make it 1. So 0, -1 and 70000 all give 65535, while 5 stays 5, the mask of
        // channels 1 and 3.
        return uint16_t(value <= 0 || value > allChannels ? allChannels : value);
    }
    void flag(const XmlNode* node, const char* name, bool& value) const
    {
        // badNumbers is only ever set, never cleared, so one reader can gather the result of a
        // whole file and the caller chooses the starting value.
        if (!readXmlFlag(source, node, name, value))
            badNumbers = true;
    }

private:
    // Both members are references: the path and the flag have to outlive the reader, and the const
    // methods can still set the caller's flag.
    const QString& source;
    bool& badNumbers;
};

std::string attributeText(const XmlNode* node, const char* name)
{
    return xmlAttributeText(node->first_attribute(name)).toStdString();
}

MidiDeviceMapping readNames(const XmlNode* element)
{
    MidiDeviceMapping mapping;
    mapping.deviceName = attributeText(element, "deviceName");
    mapping.deviceMappedName = attributeText(element, "deviceMappedName");
    // Done before anything compares names, so an element without a mapped name and one that spells
    // out the device name there count as the same mapping, and the extras are filed under the
    // completed name.
    if (mapping.deviceMappedName.empty())
        mapping.deviceMappedName = mapping.deviceName;
    return mapping;
}

// Files the unknown attributes under the list side and the two names, not under a position,
// because dropEarlierTwins shifts positions afterwards. extraAttributes searches with the same
// three values.
void keepUnknownAttributes(MidiDeviceListExtras& extras, bool input, const MidiDeviceMapping& mapping,
                           const XmlNode* element)
{
    auto attributes = unknownXmlAttributes(element, input ? inMappingAttributeNames : outMappingAttributeNames);
    if (!attributes.empty())
        extras.mappingAttributes.push_back(
            {input, mapping.deviceName, mapping.deviceMappedName, std::move(attributes)});
}

MidiDeviceMapping readInMapping(const NumberReader& numbers, const XmlNode* element)
{
    MidiDeviceMapping mapping = readNames(element);
    mapping.channel = numbers.channelWord(element, "channel");
    mapping.changeToChannel = numbers.channelWord(element, "changeToChannel");
    for (const FilterFlag& flag : filterFlags)
        numbers.flag(element, flag.attribute, mapping.includeMidiEvents.*flag.flag);
    // A loop-back port delivers what was sent to it, on the channel it was sent on.
    if (mapping.deviceMappedName == virtualMidiDeviceName)
        mapping.changeToChannel = allChannels;
    return mapping;
}

// changeToChannel and the event filter stay at the defaults of MidiDeviceMapping.
MidiDeviceMapping readOutMapping(const NumberReader& numbers, const XmlNode* element)
{
    MidiDeviceMapping mapping = readNames(element);
    mapping.channel = numbers.channelWord(element, "channel");
    return mapping;
}

// Of the mappings with the same device and mapped name, the last one stays, in its place.
void dropEarlierTwins(std::vector<MidiDeviceMapping>& mappings)
{
    // With mappings A, B, A the first A finds a twin behind it and is left out, which gives B, A.
    // The survivor thus takes the later place in the order that lookups walk.
    std::vector<MidiDeviceMapping> kept;
    for (size_t i = 0; i < mappings.size(); ++i) {
        // The search begins one past i, so a mapping never meets itself; for the last one the
        // range is empty and it is kept.
        const bool laterTwin = std::any_of(mappings.begin() + qsizetype(i) + 1, mappings.end(), [&](const auto& later) {
            return later.deviceName == mappings[i].deviceName && later.deviceMappedName == mappings[i].deviceMappedName;
        });
        if (!laterTwin)
            kept.push_back(mappings[i]);
    }
    mappings = std::move(kept);
}

// A name already present keeps its first place.
void appendOnce(std::vector<std::string>& names, const std::string& name)
{
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

// One list element: its mappings, its closed devices and what this build does not know.
struct ListNames {
    // Chooses the side wherever the two differ: vectors, extras, and the attributes that are read
    // and written.
    bool input;
    const char* list;
    const char* mapping;
    const char* disable;
};
constexpr ListNames inputNames{true, "MidiInList", "MidiInMapping", "MidiInDisable"};
constexpr ListNames outputNames{false, "MidiOutList", "MidiOutMapping", "MidiOutDisable"};

void readList(const NumberReader& numbers, const XmlNode* root, const ListNames& names, MidiDeviceList& list)
{
    // Only the first list element of this name is read. Without one, this side of the list stays
    // empty and that is no error.
    const XmlNode* element = root->first_node(names.list);
    if (!element)
        return;
    std::vector<MidiDeviceMapping>& mappings = names.input ? list.inMappings : list.outMappings;
    std::vector<std::string>& disabled = names.input ? list.disabledInputs : list.disabledOutputs;
    for (const XmlNode* child = element->first_node(); child; child = child->next_sibling()) {
        // Comments and text between the elements are nodes too and carry nothing to read.
        if (child->type() != rapidxml::node_element)
            continue;
        // rapidxml hands out a name as pointer and length and need not terminate it, so the length
        // has to be passed on.
        const std::string name(child->name(), child->name_size());
        if (name == names.mapping) {
            mappings.push_back(names.input ? readInMapping(numbers, child) : readOutMapping(numbers, child));
            // Uses the mapping just appended, with its names completed, so it has to follow the
            // push_back directly.
            keepUnknownAttributes(list.extras, names.input, mappings.back(), child);
        } else if (name == names.disable) {
            appendOnce(disabled, attributeText(child, "deviceName"));
        }
    }
    // Has to wait for the end of the loop, since a later twin is known only once every child has
    // been read.
    dropEarlierTwins(mappings);
    (names.input ? list.extras.inListAttributes : list.extras.outListAttributes) = unknownXmlAttributes(element, {});
    (names.input ? list.extras.inListElements : list.extras.outListElements) =
        unknownXmlElements(element, {names.mapping, names.disable});
}

// The result points into extras and holds only while mappingAttributes is unchanged; nullptr means
// that the mapping had no unknown attributes.
const std::vector<XmlElementCopy::Attribute>* extraAttributes(const MidiDeviceListExtras& extras, bool input,
                                                              const MidiDeviceMapping& mapping)
{
    for (const auto& entry : extras.mappingAttributes) {
        if (entry.input == input && entry.deviceName == mapping.deviceName
            && entry.deviceMappedName == mapping.deviceMappedName)
            return &entry.attributes;
    }
    return nullptr;
}

void writeMapping(XmlDocument& document, XmlNode* listElement, const ListNames& names, const MidiDeviceMapping& mapping,
                  const MidiDeviceListExtras& extras)
{
    XmlNode* element = appendElement(document, listElement, names.mapping);
    setXmlAttribute(document, element, "deviceName", QString::fromStdString(mapping.deviceName));
    setXmlAttribute(document, element, "deviceMappedName", QString::fromStdString(mapping.deviceMappedName));
    setXmlAttribute(document, element, "channel", int(mapping.channel));
    // Written for inputs only, to match outMappingAttributeNames; on an output these attributes
    // would come back as unknown ones at the next read.
    if (names.input) {
        setXmlAttribute(document, element, "changeToChannel", int(mapping.changeToChannel));
        for (const FilterFlag& flag : filterFlags)
            setXmlAttribute(document, element, flag.attribute, mapping.includeMidiEvents.*flag.flag ? 1 : 0);
    }
    if (const auto* attributes = extraAttributes(extras, names.input, mapping))
        appendXmlAttributes(document, element, *attributes);
}

// The list element is written even when it has no children. Children come out grouped as mappings,
// closed names and unknown elements, each group in its own order, so a file that mixed them is
// regrouped by a rewrite.
void writeList(XmlDocument& document, XmlNode* root, const ListNames& names, const MidiDeviceList& list)
{
    XmlNode* element = appendElement(document, root, names.list);
    appendXmlAttributes(document, element, names.input ? list.extras.inListAttributes : list.extras.outListAttributes);
    for (const MidiDeviceMapping& mapping : names.input ? list.inMappings : list.outMappings)
        writeMapping(document, element, names, mapping, list.extras);
    for (const std::string& name : names.input ? list.disabledInputs : list.disabledOutputs)
        setXmlAttribute(document, appendElement(document, element, names.disable), "deviceName",
                        QString::fromStdString(name));
    for (const XmlElementCopy& copy : names.input ? list.extras.inListElements : list.extras.outListElements)
        copy.appendTo(document, element);
}

template <typename Device>
std::vector<std::string> closedNames(const std::vector<std::unique_ptr<Device>>& devices,
                                     const std::vector<std::string>& wereClosed)
{
    // Example: with A closed, B open and wereClosed holding B and C, the first loop adds A. The
    // second skips B, which has a record, and adds C, which has none, so the result is A, C.
    std::vector<std::string> names;
    for (const auto& device : devices) {
        if (device->handle == 0)
            appendOnce(names, device->deviceName);
    }
    for (const std::string& name : wereClosed) {
        // Any record of that name counts, open or closed: the first loop has already decided about
        // present devices, and one opened since then has to drop out of the stored names.
        const bool known =
            std::any_of(devices.begin(), devices.end(), [&](const auto& device) { return device->deviceName == name; });
        if (!known)
            appendOnce(names, name);
    }
    return names;
}

} // namespace

XmlFileState readMidiDeviceListFile(const QString& path, MidiDeviceList& list, bool& badNumbers)
{
    XmlDocument document;
    std::vector<char> buffer;
    const XmlFileState state = readXmlFile(path.toStdString(), buffer, document, configurationFileBytes);
    if (state != XmlFileState::Parsed)
        return state;
    const XmlNode* root = rootElement(document);
    if (!root)
        return XmlFileState::NotFoundOrEmpty;
    // Filled apart from list and moved over it only at the end, so the early returns above leave
    // the caller's data alone and a successful read replaces it whole instead of adding to it.
    MidiDeviceList read;
    const NumberReader numbers(path, badNumbers);
    readList(numbers, root, inputNames, read);
    readList(numbers, root, outputNames, read);
    // version and type are left out of the extras, so a rewrite does not put the values of the
    // file that was read back on the root.
    read.extras.rootAttributes = unknownXmlAttributes(root, {"version", "type"});
    read.extras.rootElements = unknownXmlElements(root, {inputNames.list, outputNames.list});
    list = std::move(read);
    return XmlFileState::Parsed;
}

bool writeMidiDeviceListFile(const QString& path, const MidiDeviceList& list)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "MidiIOList");
    // The root's unknown attributes and elements go back at the same level they were read from;
    // those of the lists are handled in writeList.
    appendXmlAttributes(document, root, list.extras.rootAttributes);
    writeList(document, root, inputNames, list);
    writeList(document, root, outputNames, list);
    for (const XmlElementCopy& copy : list.extras.rootElements)
        copy.appendTo(document, root);
    return writeXmlFile(path, document);
}

std::vector<std::string> closedMidiInputNames(const std::vector<std::string>& wereClosed)
{
    return closedNames(midiInputDevices, wereClosed);
}

std::vector<std::string> closedMidiOutputNames(const std::vector<std::string>& wereClosed)
{
    return closedNames(midiOutputDevices, wereClosed);
}
