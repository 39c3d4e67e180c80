#pragma once

#include <QByteArray>
#include <QString>

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <utility>
#include <vector>

// One MIDI-learn association from a MIDI event to a command, a plug-in parameter, a
// script or a QML control, as "MidiAssigned" elements store it (in the configuration, and
// in chain and plug-in elements). Matching incoming events against it arrives with the
// MIDI learn work; until then it keeps every attribute of its element as written, in
// order, so that an element read and written again loses nothing, and the fields the
// chain and plug-in elements use are read out of them.
struct MidiAssignment {
    // Scope bits of "MidiLearnScope": whose assignment it is.
    enum Scope : int32_t { chainScope = 2, pluginParameterScope = 4, pluginScope = 16 };

    // The attribute's text, empty when the element did not have it.
    QString attribute(const QByteArray& name) const;
    // Sets (or adds, at the end) the attribute and the field it stands for.
    void setAttribute(const QByteArray& name, const QString& value);
    // The same learning: equal learn index, learned id, message, status, channel, note,
    // velocity, minimum, maximum and mapped device name.
    bool learnsTheSameAs(const MidiAssignment& other) const;

    // Takes every attribute of a "MidiAssigned" element, in order (a "MidiLearnScope"
    // attribute overrides the scope preset before).
    void readXml(const rapidxml::xml_node<char>* element);
    // Appends a "MidiAssigned" element with the attributes as read or set, in their order.
    rapidxml::xml_node<char>* writeXml(rapidxml::xml_document<char>& document, rapidxml::xml_node<char>* parent) const;

    bool songSpecific = false; // belongs to the current song
    int32_t scope = 1;         // "MidiLearnScope"
    int32_t learnIndex = -1;   // "MidiLearnIndex": for a parameter, its position in the controller's list
    QString learnName;         // "midiLearnName"
    QString parameterTitle;    // the title of the learned parameter; not stored
    uint64_t device = 0;       // the input it listens to, resolved from "MidiMappedName"; not stored
    int32_t matchedStatus = 0; // the status of the event that matched it, for the work left to the GUI; not stored
    float matchedValue = 0.0f; // that event's value; not stored
    QString scriptId;          // the resident script a script link runs; not stored
    bool learned = false;      // a learn capture caught an event into it; not stored
    std::vector<std::pair<QByteArray, QString>> attributes;
};
