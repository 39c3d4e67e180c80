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
