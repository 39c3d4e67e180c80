#pragma once

#include "app/filehelpers.h"
#include "app/mididevicemapping.h"
#include "files/xmlelementcopy.h"

#include <QString>

#include <string>
#include <vector>

// "MyMidiList.xml" in the configuration folder: the input and output device mappings and
// the devices that stay closed. GUI thread.

// What a rewrite puts back that this build does not read: a newer version's settings.
struct MidiDeviceListExtras {
    // Unknown attributes of one mapping element, found again by its list and its names.
    struct MappingAttributes {
        bool input = true;
        std::string deviceName;
        std::string deviceMappedName;
        std::vector<XmlElementCopy::Attribute> attributes;
    };

    std::vector<XmlElementCopy::Attribute> rootAttributes;
    std::vector<XmlElementCopy> rootElements;
    std::vector<XmlElementCopy::Attribute> inListAttributes;
    std::vector<XmlElementCopy> inListElements;
    std::vector<XmlElementCopy::Attribute> outListAttributes;
    std::vector<XmlElementCopy> outListElements;
    std::vector<MappingAttributes> mappingAttributes;
};

// The file's content.
struct MidiDeviceList {
    std::vector<MidiDeviceMapping> inMappings;
    std::vector<MidiDeviceMapping> outMappings;
    std::vector<std::string> disabledInputs; // device names, each once
    std::vector<std::string> disabledOutputs;
    MidiDeviceListExtras extras;
};

// Reads the file into list. A mapping's empty mapped name becomes its device name; a
// channel word of 0 or above 65535 means all channels; a virtual input keeps its events'
// channel; of mappings with the same device and mapped name the last one stays. A number
// attribute that is no number keeps its default and is logged, and badNumbers is set.
// A missing, empty or damaged file (logged by the reader) leaves list as it was.
XmlFileState readMidiDeviceListFile(const QString& path, MidiDeviceList& list, bool& badNumbers);

// Writes list through a temporary file renamed over path; false, logged, when it fails.
bool writeMidiDeviceListFile(const QString& path, const MidiDeviceList& list);

// The names to store as closed: every device record without an open handle, then every
// name of wereClosed that no record carries, so that a closed device that is unplugged
// now stays closed when it comes back. Each name once.
std::vector<std::string> closedMidiInputNames(const std::vector<std::string>& wereClosed);
std::vector<std::string> closedMidiOutputNames(const std::vector<std::string>& wereClosed);
