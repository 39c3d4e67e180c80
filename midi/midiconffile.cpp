/*
 * Stores the four clock flags of each MIDI output as XML attributes and reads them back. One table
 * pairs an attribute name with the member it stands for, and both directions loop over it, so a
 * flag added to the table is read and written without further code.
 */
#include "midi/midiconffile.h"

#include "files/xmlfile.h"

namespace {

// The flags in the order they are written.
struct ClockFlag {
    const char* attribute;
    bool MidiOutputDevice::*flag;
};
constexpr ClockFlag clockFlags[] = {
    {"sendMidiClock", &MidiOutputDevice::sendMidiClock},
    {"sendStartInsteadOfContinue", &MidiOutputDevice::sendStartInsteadOfContinue},
    {"sendSongPositionPointer", &MidiOutputDevice::sendSongPositionPointer},
    {"sendEvenIfSongIsStopped", &MidiOutputDevice::sendEvenIfSongIsStopped},
};

} // namespace

XmlFileState readMidiConfFile(const QString& path, std::vector<MidiOutputDevice>& outputs)
{
    // rapidxml nodes point into the text they were parsed from, so buffer has to live as long as
    // document is read.
    XmlDocument document;
    std::vector<char> buffer;
    const XmlFileState state = readXmlFile(path.toStdString(), buffer, document);
    if (state != XmlFileState::Parsed)
        return state;
    const XmlNode* root = rootElement(document);
    if (!root)
        return XmlFileState::NotFoundOrEmpty;
    for (const XmlNode* element = root->first_node("MidiOutInfo"); element;
         element = element->next_sibling("MidiOutInfo")) {
        MidiOutputDevice output;
        // Records are matched by device name, so an element without that attribute is passed over
        // and the elements after it are still read.
        if (!element->first_attribute("deviceName"))
            continue;
        output.deviceName = xmlAttributeText(element->first_attribute("deviceName")).toStdString();
        for (const ClockFlag& flag : clockFlags)
            readXmlFlag(path, element, flag.attribute, output.*flag.flag);
        // Records are appended in file order and what outputs already held stays; beyond name and
        // flags a record keeps its defaults.
        outputs.push_back(output);
    }
    return XmlFileState::Parsed;
}

bool writeMidiConfFile(const QString& path, const MidiOutputDeviceList& outputs)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "MIDI Conf file");
    for (const auto& output : outputs) {
        XmlNode* element = appendElement(document, root, "MidiOutInfo");
        setXmlAttribute(document, element, "deviceName", QString::fromStdString(output->deviceName));
        for (const ClockFlag& flag : clockFlags)
            setXmlAttribute(document, element, flag.attribute, (*output).*flag.flag ? 1 : 0);
    }
    return writeXmlFile(path, document);
}
