/*
 * Matches MIDI events against learned assignments, works out the value a match delivers, captures
 * events for learning, and converts assignments to and from XML. matches changes nothing, while
 * deliveredValue updates the toggle state, so it should run once per matching event.
 * offerToCapture fills the device, status, channel, data1 and value that matches compares. readXml
 * reads through AttributeReader, which remembers whether a number failed, and it keeps unknown
 * attributes for writeXml to put back.
 */
#include "app/midiassignment.h"

#include "app/messagelog.h"

#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace {

using Element = rapidxml::xml_node<char>;

// The attributes of the element, in the order they are written.
constexpr const char* knownAttributes[] = {
    "MidiLearnIndex",         "MidiLearnScope",      "InterfacePathID", "MidiLearnId",
    "midiLearnName",          "midiLearnScriptName", "scriptArguments", "useMidiEventAsArguments",
    "MidiMappedName",         "MidiLearnMsg",        "MidiLearnStatus", "MidiLearnChannel",
    "MidiLearnNote",          "MidiLearnVelocity",   "MidiEventType",   "MidiEventType2",
    "MidiDebounceToggleTime", "MidiLearnMin",        "MidiLearnMax",    "MidiLearnMinMaxChanged",
    "MidiSameDevice",         "MidiSameStatus",      "MidiSameChannel"};

// An attribute that writeXml writes must be in this list too; otherwise readXml would store it as
// unknown and the next writeXml would write it twice.
bool isKnownAttribute(const QByteArray& name)
{
    return std::any_of(std::begin(knownAttributes), std::end(knownAttributes),
                       [&name](const char* known) { return name == known; });
}

// Null means the attribute is missing; a present but empty one gives an empty text. The callers
// read up to a terminating null, so the element must come from a parse that terminates its
// strings.
const char* attributeText(const Element* element, const char* name)
{
    const rapidxml::xml_attribute<char>* attribute = element->first_attribute(name);
    return attribute ? attribute->value() : nullptr;
}

// Reads numbers as the older readers did (leading blanks and a sign, then digits up to
// the first other character, "12ab" is 12), but a text without a number or beyond 32 bits
// leaves the field as it was and is logged, instead of ending the whole file's reading.
class AttributeReader {
public:
    AttributeReader(const Element* element, const QString& source)
        : element(element)
        , source(source)
    {
    }

    bool has(const char* name) const { return attributeText(element, name) != nullptr; }

    // True when the attribute was present and held a number.
    bool readInt(const char* name, int32_t& field)
    {
        long long number = 0;
        if (!readNumber(name, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), number))
            return false;
        field = int32_t(number);
        return true;
    }
    // An unsigned 32-bit number; a negative text wraps, as the writer gives ids above
    // 2^31 as negative numbers.
    bool readUnsigned(const char* name, uint32_t& field)
    {
        // The accepted range joins the signed and the unsigned one. An id of 3000000000 is written
        // as -1294967296, and the cast below turns that back into 3000000000; the positive
        // spelling is accepted as well.
        long long number = 0;
        if (!readNumber(name, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max(), number))
            return false;
        field = uint32_t(number);
        return true;
    }
    // Separates two cases: a missing attribute sets the field to missing, while one that is
    // present but unreadable leaves the field alone and counts as a failure.
    void readFlag(const char* name, bool& field, bool missing)
    {
        int32_t number = 0;
        if (readInt(name, number))
            field = number != 0;
        else if (!has(name))
            field = missing;
    }
    void readText(const char* name, QByteArray& field, bool emptyWhenMissing)
    {
        if (const char* text = attributeText(element, name))
            field = QByteArray(text);
        else if (emptyWhenMissing)
            field.clear();
    }
    bool allRead() const { return !failed; }

private:
    // A missing attribute returns false without counting as a failure. number may hold an
    // out-of-range result when this returns false, so callers copy it to their field only on true.
    bool readNumber(const char* name, long long lowest, long long highest, long long& number)
    {
        const char* text = attributeText(element, name);
        if (!text)
            return false;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
        // otherwise reject a good number.
        errno = 0;
        number = std::strtoll(text, &end, 10);
        if (end == text || errno == ERANGE || number < lowest || number > highest) {
            logMessage(QStringLiteral("MidiAssigned in %1: the attribute %2 holds no usable number (\"%3\"); it keeps "
                                      "its default")
                           .arg(source, QLatin1String(name), QString::fromUtf8(text)),
                       true);
            failed = true;
            return false;
        }
        return true;
    }

    const Element* element;
    // Held by reference, so the string must outlive the reader.
    const QString& source;
    bool failed = false;
};

void appendAttribute(rapidxml::xml_document<char>& document, Element* element, const char* name,
                     const QByteArray& value)
{
    // The value is copied into the document's pool, so the element does not depend on the
    // assignment's lifetime. The name is stored as a bare pointer and must live as long as the
    // document. A size of 0 makes rapidxml measure the text up to its null, which is how the
    // name's length is found and how an empty value stays empty.
    element->append_attribute(document.allocate_attribute(
        name, document.allocate_string(value.constData(), size_t(value.size())), 0, size_t(value.size())));
}

void appendAttribute(rapidxml::xml_document<char>& document, Element* element, const char* name, long long value)
{
    appendAttribute(document, element, name, QByteArray::number(value));
}

} // namespace

bool MidiAssignment::matches(uint64_t eventDevice, int eventStatus, int eventChannel, int eventData1, float eventValue,
                             bool bendIgnoresData1) const
{
    if (mode == AnyEvent)
        return (!sameDevice || device == eventDevice) && (!sameStatus || status == eventStatus)
               && (!sameChannel || channel == eventChannel);
    if (device != eventDevice || status != eventStatus || channel != eventChannel)
        return false;
    // The mask catches status bytes from 0xE0 up: 0xE3 gives 0xE0 and skips data 1, while 0xB0
    // gives 0xA0 and still compares it.
    const bool comparesData1 = mode != PitchBend && !(bendIgnoresData1 && (eventStatus & 0xE0) == 0xE0);
    if (comparesData1 && data1 != eventData1)
        return false;
    // An exact comparison: a Gate learned at 127 does not match the same note at 126.
    return mode != Gate || value == eventValue;
}

float MidiAssignment::deliveredValue(float eventValue, float unscaled, int64_t timestamp)
{
    if (mode == Toggle) {
        // With 100 ms, matches at 1000, 1050, 1120 and 1250 flip only at 1000 and 1250. The one at
        // 1120 is just 70 ms after its predecessor, because the time is stored below even when
        // nothing flips.
        if (timestamp - lastTriggerTime > debounceMs)
            toggleState = !toggleState;
        lastTriggerTime = timestamp;
        return float(toggleState ? maxValue : minValue);
    }
    // With a range of 20 to 100, an eventValue of 64 gives 80 * 64 / 127 + 20, about 60.3. A
    // minValue above maxValue reverses the direction.
    if (minMaxChanged)
        return std::max(0.0f, float(maxValue - minValue) * eventValue / 127.0f + float(minValue));
    return unscaled;
}

bool MidiAssignment::offerToCapture(uint64_t eventDevice, int eventMsg, int eventStatus, int eventChannel,
                                    int eventData1, float eventValue, bool (*textFilter)(const MidiAssignment&))
{
    // Both idle (0) and captured (-1000) stop here, so a taken event is not overwritten until
    // captureState is set above 0 again.
    const int32_t state = captureState;
    if (state <= 0 || (captureChannel != -1 && captureChannel != eventChannel))
        return false;
    if (textFilter && !(includeText.isEmpty() && excludeText.isEmpty())) {
        // The filter takes an assignment, so the event is put into a temporary one together with
        // the two texts. This record's own fields stay untouched in case the event is refused.
        MidiAssignment event;
        event.device = eventDevice;
        event.msg = eventMsg;
        event.status = eventStatus;
        event.channel = eventChannel;
        event.data1 = eventData1;
        event.value = eventValue;
        event.includeText = includeText;
        event.excludeText = excludeText;
        if (!textFilter(event))
            return false;
    }
    // A start value of 3 lets two passing events go by (3 to 2, 2 to 1) and takes the third.
    // Events refused above do not count down.
    if (state > 1) {
        captureState = state - 1;
        return false;
    }
    device = eventDevice;
    msg = eventMsg;
    status = eventStatus;
    channel = eventChannel;
    data1 = eventData1;
    value = eventValue;
    // The atomic store publishes the plain fields set above: a thread that reads captured also
    // sees them complete. Stored earlier, it could expose a half-filled record.
    captureState = captured;
    return true;
}

bool MidiAssignment::learnsTheSameAs(const MidiAssignment& other) const
{
    // Neither mode nor scope is compared, so a Toggle and a Gate learned from the same event count
    // as the same. The device is compared by its mapped name, not by its handle.
    return eventId == other.eventId && midiLearnId == other.midiLearnId && msg == other.msg && status == other.status
           && channel == other.channel && data1 == other.data1 && value == other.value && minValue == other.minValue
           && maxValue == other.maxValue && mappedName == other.mappedName;
}

QByteArray MidiAssignment::scopeText() const
{
    struct Name {
        bool set;
        const char* text;
    };
    // The order here is the order in the text: scope 0x05 gives "General | Plugin Interface".
    // songSettingsScope has no entry and adds nothing.
    const Name names[] = {{(scope & generalScope) != 0, "General"},
                          {(scope & chainScope) != 0, "Chain"},
                          {(scope & pluginParameterScope) != 0, "Plugin Interface"},
                          {(scope & songSpecificScope) != 0, "Song specific"},
                          {songSpecific, "Song specific"},
                          {(scope & qmlFactoryScope) != 0, "QML Factory"},
                          {(scope & qmlUserScope) != 0, "QML User"},
                          {(scope & interfaceShownScope) != 0, "UI open"}};
    QByteArray text;
    for (const Name& entry : names) {
        if (!entry.set)
            continue;
        if (!text.isEmpty())
            text += " | ";
        text += entry.text;
    }
    return text;
}

void MidiAssignment::setOnlyWhenInterfaceShown(bool on)
{
    scope = on ? (scope | interfaceShownScope) : (scope & ~interfaceShownScope);
}

QString MidiAssignment::eventTypeName(int32_t mode)
{
    static const char* const names[] = {"Control", "Toggle", "Gate", "PitchBend", "AnyEvent"};
    // A mode outside 0 to 4, which a file can contain, gives a null string instead of reading past
    // the table.
    return mode >= 0 && mode < int32_t(std::size(names)) ? QLatin1String(names[mode]) : QString();
}

bool MidiAssignment::readXml(const rapidxml::xml_node<char>* element, const QString& source)
{
    if (!element)
        return false;
    AttributeReader reader(element, source);
    reader.readInt("MidiLearnIndex", eventId);
    reader.readInt("MidiLearnScope", scope);
    reader.readInt("InterfacePathID", interfacePathId);
    // Scope and path id must be read before this point, because they decide what MidiLearnId
    // means: an interface id for a QML factory assignment without a path id, otherwise a parameter
    // id. writeXml stores a nonzero interfacePathId under both names.
    if (interfacePathId == 0 && (scope & qmlFactoryScope)) {
        qDebug("Warning! interfacePathID has been lost!!!! reading MidiLearnId for backward compatibility");
        reader.readInt("MidiLearnId", interfacePathId);
    } else {
        reader.readUnsigned("MidiLearnId", midiLearnId);
    }
    // Identifiers of interfaces written by older versions are converted by the reader of
    // the list, which knows the file's version and the interface folders.
    reader.readInt("MidiLearnChannel", channel);
    reader.readText("MidiMappedName", mappedName, false);
    reader.readText("midiLearnName", name, false);
    if (mappedName.isEmpty()) {
        qDebug("********************* oh oh Big problem!!!!!! ");
        qDebug("    MidiLearnIndex = %d id = %d deviceMappedName = %s midiLearnName = %s", eventId, int(midiLearnId),
               mappedName.constData(), name.constData());
    }
    reader.readText("midiLearnScriptName", scriptName, true);
    reader.readText("scriptArguments", scriptArguments, true);
    reader.readFlag("useMidiEventAsArguments", useMidiEventAsArguments, true);
    reader.readInt("MidiLearnMsg", msg);
    reader.readInt("MidiLearnStatus", status);
    reader.readInt("MidiLearnNote", data1);
    int32_t velocity = 0; // "%f" text read up to its point, as the older files were
    if (reader.readInt("MidiLearnVelocity", velocity))
        value = float(velocity);
    // Overrides the Gate of a default-made record, so an element without a readable MidiEventType
    // becomes a Control.
    mode = Control;
    if (reader.readInt("MidiEventType", mode)) {
        int32_t high = 0;
        // The mode is stored as a sum of two attributes: AnyEvent arrives as 0 and 4, PitchBend as
        // 3 and 0. The second part counts only when the first was read.
        if (reader.readInt("MidiEventType2", high))
            mode += high;
    }
    debounceMs = 100;
    reader.readInt("MidiDebounceToggleTime", debounceMs);
    reader.readInt("MidiLearnMin", minValue);
    reader.readInt("MidiLearnMax", maxValue);
    reader.readFlag("MidiLearnMinMaxChanged", minMaxChanged, false);
    reader.readFlag("MidiSameDevice", sameDevice, true);
    reader.readFlag("MidiSameStatus", sameStatus, true);
    reader.readFlag("MidiSameChannel", sameChannel, true);
    // Emptied first, so reading into a used record does not pile up attributes from an earlier
    // element.
    unknownAttributes.clear();
    for (const rapidxml::xml_attribute<char>* attribute = element->first_attribute(); attribute;
         attribute = attribute->next_attribute()) {
        const QByteArray name(attribute->name(), qsizetype(attribute->name_size()));
        if (!isKnownAttribute(name))
            unknownAttributes.append({name, QByteArray(attribute->value(), qsizetype(attribute->value_size()))});
    }
    // False does not mean the record is empty: the attributes that could be read are in place even
    // when one number failed.
    return reader.allRead();
}

rapidxml::xml_node<char>* MidiAssignment::writeXml(rapidxml::xml_document<char>& document,
                                                   rapidxml::xml_node<char>* parent,
                                                   const QByteArray& displayName) const
{
    // The node belongs to the document's pool and must not be deleted by the caller; it stays
    // valid until the document is cleared or destroyed.
    Element* element = document.allocate_node(rapidxml::node_element, "MidiAssigned");
    // Splits the mode for the two type attributes: AnyEvent (4) becomes 0 and 4, while modes 0 to
    // 3 are written unchanged with a second part of 0.
    const int32_t lowMode = mode % 4;
    appendAttribute(document, element, "MidiLearnIndex", eventId);
    appendAttribute(document, element, "MidiLearnScope", scope);
    appendAttribute(document, element, "InterfacePathID", interfacePathId);
    appendAttribute(document, element, "MidiLearnId", interfacePathId != 0 ? interfacePathId : int32_t(midiLearnId));
    appendAttribute(document, element, "midiLearnName", displayName);
    appendAttribute(document, element, "midiLearnScriptName", scriptName);
    appendAttribute(document, element, "scriptArguments", scriptArguments);
    appendAttribute(document, element, "useMidiEventAsArguments", int(useMidiEventAsArguments));
    appendAttribute(document, element, "MidiMappedName", mappedName);
    appendAttribute(document, element, "MidiLearnMsg", msg);
    appendAttribute(document, element, "MidiLearnStatus", status);
    appendAttribute(document, element, "MidiLearnChannel", channel);
    appendAttribute(document, element, "MidiLearnNote", data1);
    // Written with six decimals, such as "64.000000"; readXml stops at the point, so a fraction
    // does not survive the round trip.
    appendAttribute(document, element, "MidiLearnVelocity", QByteArray::number(double(value), 'f', 6));
    appendAttribute(document, element, "MidiEventType", lowMode);
    appendAttribute(document, element, "MidiEventType2", mode - lowMode);
    appendAttribute(document, element, "MidiDebounceToggleTime", debounceMs);
    appendAttribute(document, element, "MidiLearnMin", minValue);
    appendAttribute(document, element, "MidiLearnMax", maxValue);
    appendAttribute(document, element, "MidiLearnMinMaxChanged", int(minMaxChanged));
    appendAttribute(document, element, "MidiSameDevice", int(sameDevice));
    appendAttribute(document, element, "MidiSameStatus", int(sameStatus));
    appendAttribute(document, element, "MidiSameChannel", int(sameChannel));
    // The name is copied into the document because the pointer is kept. The extra byte brings the
    // terminating null along, which rapidxml needs to measure the name.
    for (const auto& [name, value] : unknownAttributes)
        appendAttribute(document, element, document.allocate_string(name.constData(), size_t(name.size()) + 1), value);
    // Without a parent the element is left unattached, and the caller has to append the returned
    // node itself for it to appear in the document.
    if (parent)
        parent->append_node(element);
    return element;
}
