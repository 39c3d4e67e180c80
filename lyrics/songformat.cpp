/*
 * Checks song format settings and moves them between memory and an XML file. Reading lays the
 * file's attributes over a copy of the current settings and passes the copy through takeValid, so
 * the caller's settings change only there and only by accepted values. Writing does no checks; it
 * rounds reals to single precision, the same precision the reader uses.
 */
#include "lyrics/songformat.h"

#include "app/filehelpers.h"
#include "files/xmlfile.h"
#include "model/song.h"

#include <cmath>
#include <string>

namespace {

constexpr const char* defaultFormatElement = "DefaultSongFormat";

// Indexes start at 0 but the file's names at 1: index 0 gives "Variation1". The result owns its
// bytes, so a pointer from constData lasts only as long as it does.
QByteArray numbered(const char* name, int index)
{
    return QByteArray(name) + QByteArray::number(index + 1);
}

// A real of the file: its text through single precision, as the file holds it.
void readReal(const QString& source, const XmlNode* node, const char* name, double& value)
{
    // The value is assigned only when the attribute is present and readable. Otherwise the double
    // stays exact: 0.333333333 sent through float would come back as about 0.33333334.
    float number = float(value);
    if (node->first_attribute(name) && readXmlNumber(source, node, name, number))
        value = double(number);
}

} // namespace

int SongFormatSettings::symbolIndex(const QString& text) const
{
    // When two symbols hold the same text, the lower index wins.
    for (int i = 0; i < symbolCount; ++i) {
        if (text == symbols[size_t(i)])
            return i;
    }
    return -1;
}

bool isUsableBarValue(double value)
{
    return std::isfinite(value) && value > 0.0 && value <= Song::maximumBar;
}

double clampedTextScale(double value)
{
    if (value > SongFormatSettings::largestTextScale)
        return SongFormatSettings::largestTextScale;
    // The negated test is also true for NaN, which a plain "less than" would let through to the
    // return below.
    if (!(value > SongFormatSettings::smallestTextScale))
        return SongFormatSettings::smallestTextScale;
    return value;
}

void SongFormatSettings::takeValid(const SongFormatSettings& proposed)
{
    // A bar of 0.5 passes as a distance but not as a position, since the first chord cannot stand
    // before bar 1.
    if (isUsableBarValue(proposed.firstChordBar) && proposed.firstChordBar >= 1.0)
        firstChordBar = proposed.firstChordBar;
    // Unlike the bars, a scale out of range is limited instead of refused: 3.0 becomes 2.5, while
    // a bar distance of -1 leaves the old one.
    textScale = clampedTextScale(proposed.textScale);
    if (isUsableBarValue(proposed.barBetweenChords))
        barBetweenChords = proposed.barBetweenChords;
    showSongSections = proposed.showSongSections;
    for (size_t i = 0; i < size_t(symbolCount); ++i) {
        // Symbol and duration are judged apart: an empty symbol with duration 0.5 keeps the old
        // symbol and takes the 0.5.
        if (!proposed.symbols[i].isEmpty())
            symbols[i] = proposed.symbols[i];
        if (isUsableBarValue(proposed.variations[i]))
            variations[i] = proposed.variations[i];
        showSymbols[i] = proposed.showSymbols[i];
    }
}

bool readDefaultSongFormatFile(const QString& path, SongFormatSettings& settings)
{
    // RapidXML nodes point into this buffer, so it is declared before the document and outlives
    // it.
    std::vector<char> buffer;
    XmlDocument document;
    if (readXmlFile(path.toStdString(), buffer, document, configurationFileBytes) != XmlFileState::Parsed)
        return false;
    const XmlNode* root = rootElement(document);
    if (!root)
        return false;
    const XmlNode* format = root->first_node(defaultFormatElement);
    // A file without this element is still a success and leaves the settings as they are.
    if (!format)
        return true;
    SongFormatSettings read = settings;
    readReal(path, format, "FirstChordBar", read.firstChordBar);
    readReal(path, format, "TextScale", read.textScale);
    readReal(path, format, "BarBetweenChords", read.barBetweenChords);
    readXmlFlag(path, format, "ShowSongSections", read.showSongSections);
    for (int i = 0; i < SongFormatSettings::symbolCount; ++i) {
        readReal(path, format, numbered("Variation", i).constData(), read.variations[size_t(i)]);
        readXmlText(format, numbered("Symbol", i).constData(), read.symbols[size_t(i)]);
        readXmlFlag(path, format, numbered("ShowSymbol", i).constData(), read.showSymbols[size_t(i)]);
    }
    settings.takeValid(read);
    return true;
}

bool writeDefaultSongFormatFile(const QString& path, const SongFormatSettings& settings)
{
    XmlDocument document;
    XmlNode* declaration = document.allocate_node(rapidxml::node_declaration);
    // RapidXML stores the pointers, not copies. Literals outlive the document, so they can be
    // passed directly.
    declaration->append_attribute(document.allocate_attribute("version", "1.0"));
    declaration->append_attribute(document.allocate_attribute("encoding", "utf-8"));
    document.append_node(declaration);
    XmlNode* root = appendElement(document, &document, "Cadenzio");
    setXmlAttribute(document, root, "type", QStringLiteral("SongConfigurationFile"));
    XmlNode* format = appendElement(document, root, defaultFormatElement);
    const auto real = [&](const char* name, double value) {
        setXmlAttribute(document, format, name, double(float(value)));
    };
    real("FirstChordBar", settings.firstChordBar);
    real("TextScale", settings.textScale);
    real("BarBetweenChords", settings.barBetweenChords);
    setXmlAttribute(document, format, "ShowSongSections", settings.showSongSections ? 1 : 0);
    // Names are copied into the document: the numbered ones are built here.
    const auto name = [&](const char* stem, int i) { return document.allocate_string(numbered(stem, i).constData()); };
    // Separate loops group the attributes by kind in the file. The reader finds them by name and
    // does not depend on this order.
    for (int i = 0; i < SongFormatSettings::symbolCount; ++i)
        real(name("Variation", i), settings.variations[size_t(i)]);
    for (int i = 0; i < SongFormatSettings::symbolCount; ++i)
        setXmlAttribute(document, format, name("Symbol", i), settings.symbols[size_t(i)]);
    for (int i = 0; i < SongFormatSettings::symbolCount; ++i)
        setXmlAttribute(document, format, name("ShowSymbol", i), settings.showSymbols[size_t(i)] ? 1 : 0);
    return writeXmlFile(path, document);
}
