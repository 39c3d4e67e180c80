/*
 * Hands every XML attribute unfiltered to MidiAssignment::setAttribute and writes the assignment's
 * stored name and value pairs back as attributes.
 */
#include "files/midiassignmentxml.h"

void readMidiAssignmentXml(const XmlNode* element, MidiAssignment& assignment)
{
    for (const XmlAttribute* attribute = element->first_attribute(); attribute; attribute = attribute->next_attribute())
        assignment.setAttribute(QByteArray(attribute->name(), qsizetype(attribute->name_size())),
                                QString::fromUtf8(attribute->value(), qsizetype(attribute->value_size())));
}

void writeMidiAssignmentXml(XmlDocument& document, XmlNode* element, const MidiAssignment& assignment)
{
    // The name is copied into the document's own memory, so it outlives assignment; the + 1 takes
    // in QByteArray's terminating zero.
    for (const auto& [name, value] : assignment.attributes)
        setXmlAttribute(document, element, document.allocate_string(name.constData(), size_t(name.size()) + 1), value);
}
