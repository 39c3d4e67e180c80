/*
 * Saves the chain presets of the lettered buttons to an XML file and reads them back. Writing
 * nests one Preset per button, holding one ChainPreset per chain, under SongPresets; reading walks
 * the same tree and uses the letter in presetName to find the slot in the labels and lists.
 * Element and attribute names therefore have to match between the write and read functions.
 */
#include "model/chainpresetfile.h"

#include "app/filehelpers.h"

#include <vector>

namespace {

// The position of a letter is the button's index in the labels and lists. The letters are also
// stored in the files, so changing one makes presets saved under it unreadable.
const char* const letters[presetButtonCount] = {"A", "B", "C", "D"};

} // namespace

// The index is not checked; it must be from 0 to presetButtonCount - 1.
QString presetLetter(int index)
{
    return QString::fromLatin1(letters[index]);
}

// The match is exact and case-sensitive: "C" gives 2, "c" gives -1.
int presetIndexOf(const QString& letter)
{
    for (int index = 0; index < presetButtonCount; ++index) {
        if (letter == QLatin1String(letters[index]))
            return index;
    }
    return -1;
}

void writePresets(XmlDocument& document, XmlNode* songPresets, const QString& presetName, const QString& buttonLabel,
                  const ChainPresetList& list)
{
    XmlNode* preset = appendElement(document, songPresets, "Preset");
    setXmlAttribute(document, preset, "presetName", presetName);
    setXmlAttribute(document, preset, "buttonLabel", buttonLabel);
    for (const ChainPreset& record : list) {
        XmlNode* element = appendElement(document, preset, "ChainPreset");
        setXmlAttribute(document, element, "name", record.name);
        setXmlAttribute(document, element, "activeState", int(record.activeState));
        setXmlAttribute(document, element, "activeStateBeforeSolo", int(record.activeStateBeforeSolo));
        setXmlAttribute(document, element, "notSolo", int(record.notSolo));
        setXmlAttribute(document, element, "visibleInLooperView", int(record.visibleInLooperView));
        setXmlAttribute(document, element, "fxConsoleVisible", int(record.fxConsoleVisible));
        setXmlAttribute(document, element, "volume", double(record.volume));
        setXmlAttribute(document, element, "volumeBeforeMute", double(record.volumeBeforeMute));
        setXmlAttribute(document, element, "pan", double(record.pan));
        setXmlAttribute(document, element, "monitorModePlayRecPause", int(record.monitorModePlayRecPause));
        setXmlAttribute(document, element, "monitorModeStopped", int(record.monitorModeStopped));
    }
}

bool writeSongPresetsFile(const QString& path, const PresetLabels& labels, const PresetLists& lists)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "Song presets");
    XmlNode* songPresets = appendElement(document, root, "SongPresets");
    // A button with an empty list still gets its Preset element, so reading the file back empties
    // that button too.
    for (int index = 0; index < presetButtonCount; ++index)
        writePresets(document, songPresets, presetLetter(index), labels[size_t(index)], lists[size_t(index)]);
    return writeXmlFile(path, document);
}

void readChainPresets(const QString& source, const XmlNode* preset, ChainPresetList& list)
{
    // The old chains go first, so the list ends up holding just what this preset element names, in
    // file order.
    list.clear();
    for (const XmlNode* element = preset->first_node("ChainPreset"); element;
         element = element->next_sibling("ChainPreset")) {
        // Chains are found again by name, so a record without one could not be applied.
        if (!element->first_attribute("name"))
            continue;
        // A fresh record for each element starts from the defaults of ChainPreset, so no value
        // carries over from the chain before.
        ChainPreset record;
        readXmlText(element, "name", record.name);
        readXmlFlag(source, element, "activeState", record.activeState);
        readXmlFlag(source, element, "activeStateBeforeSolo", record.activeStateBeforeSolo);
        readXmlFlag(source, element, "notSolo", record.notSolo);
        readXmlFlag(source, element, "visibleInLooperView", record.visibleInLooperView);
        readXmlFlag(source, element, "fxConsoleVisible", record.fxConsoleVisible);
        readXmlNumber(source, element, "volume", record.volume);
        readXmlNumber(source, element, "volumeBeforeMute", record.volumeBeforeMute);
        readXmlNumber(source, element, "pan", record.pan);
        readXmlNumber(source, element, "monitorModePlayRecPause", record.monitorModePlayRecPause);
        readXmlNumber(source, element, "monitorModeStopped", record.monitorModeStopped);
        list.push_back(record);
    }
}

// Buttons that the file does not mention keep the label and list passed in. If a letter occurs
// twice, the later element replaces the earlier one, since both its list and its label are
// overwritten.
void readPreset(const QString& source, const XmlNode* songPresets, PresetLabels& labels, PresetLists& lists)
{
    for (const XmlNode* preset = songPresets->first_node("Preset"); preset; preset = preset->next_sibling("Preset")) {
        if (!preset->first_attribute("presetName"))
            continue;
        QString name;
        readXmlText(preset, "presetName", name);
        const int index = presetIndexOf(name);
        if (index < 0)
            continue;
        // A preset without a buttonLabel attribute shows its letter.
        QString label = name;
        readXmlText(preset, "buttonLabel", label);
        readChainPresets(source, preset, lists[size_t(index)]);
        labels[size_t(index)] = label;
    }
}

// On false the labels and lists are untouched, because both failure checks come before readPreset.
// True means that a SongPresets element was found, even if it held no preset with a known letter.
bool readSongPresetsFile(const QString& path, PresetLabels& labels, PresetLists& lists)
{
    std::vector<char> buffer;
    XmlDocument document;
    if (readXmlFile(path.toStdString(), buffer, document) != XmlFileState::Parsed)
        return false;
    const XmlNode* root = rootElement(document);
    const XmlNode* songPresets = root ? root->first_node("SongPresets") : nullptr;
    if (!songPresets)
        return false;
    readPreset(path, songPresets, labels, lists);
    return true;
}
