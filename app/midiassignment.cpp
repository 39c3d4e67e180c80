#include "app/midiassignment.h"

#include <algorithm>

namespace {

// The attributes that tell one learning from another.
const QByteArray learningAttributes[] = {"MidiLearnIndex",   "MidiLearnId",   "MidiLearnMsg",      "MidiLearnStatus",
                                         "MidiLearnChannel", "MidiLearnNote", "MidiLearnVelocity", "MidiLearnMin",
                                         "MidiLearnMax",     "MidiMappedName"};

} // namespace

QString MidiAssignment::attribute(const QByteArray& name) const
{
    const auto found = std::find_if(attributes.begin(), attributes.end(),
                                    [&](const std::pair<QByteArray, QString>& entry) { return entry.first == name; });
    return found == attributes.end() ? QString() : found->second;
}

void MidiAssignment::setAttribute(const QByteArray& name, const QString& value)
{
    const auto found = std::find_if(attributes.begin(), attributes.end(),
                                    [&](const std::pair<QByteArray, QString>& entry) { return entry.first == name; });
    if (found == attributes.end())
        attributes.emplace_back(name, value);
    else
        found->second = value;
    bool isNumber = false;
    const int32_t number = value.toInt(&isNumber);
    if (name == "MidiLearnScope" && isNumber)
        scope = number;
    else if (name == "MidiLearnIndex" && isNumber)
        learnIndex = number;
    else if (name == "midiLearnName")
        learnName = value;
}

bool MidiAssignment::learnsTheSameAs(const MidiAssignment& other) const
{
    return std::all_of(std::begin(learningAttributes), std::end(learningAttributes),
                       [&](const QByteArray& name) { return attribute(name) == other.attribute(name); });
}

void MidiAssignment::readXml(const rapidxml::xml_node<char>* element)
{
    for (const rapidxml::xml_attribute<char>* attribute = element ? element->first_attribute() : nullptr; attribute;
         attribute = attribute->next_attribute())
        setAttribute(QByteArray(attribute->name(), int(attribute->name_size())),
                     QString::fromUtf8(attribute->value(), qsizetype(attribute->value_size())));
}

rapidxml::xml_node<char>* MidiAssignment::writeXml(rapidxml::xml_document<char>& document,
                                                   rapidxml::xml_node<char>* parent) const
{
    rapidxml::xml_node<char>* element = document.allocate_node(rapidxml::node_element, "MidiAssigned");
    for (const auto& [name, value] : attributes) {
        const QByteArray text = value.toUtf8();
        element->append_attribute(document.allocate_attribute(
            document.allocate_string(name.constData(), size_t(name.size())),
            document.allocate_string(text.constData(), size_t(text.size())), size_t(name.size()), size_t(text.size())));
    }
    if (parent)
        parent->append_node(element);
    return element;
}
