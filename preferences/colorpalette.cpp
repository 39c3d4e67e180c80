/*
 * Holds the program's named colours and moves them to and from XML palette files. The constructor
 * copies a constant table into builtIn; entries() picks the editable colours out of it in display
 * order, and the methods that change, reset or write built-in colours go through that list, which
 * leaves the two fixed ones untouched. read() resets the editable colours and hands each usable
 * line to setColor(), which puts lines that no editable colour takes into keptEntries; write()
 * puts out both groups. Opacity comes from the table and not from the file, so setColor() sets it
 * again on an editable colour it replaces.
 */
#include "preferences/colorpalette.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "files/xmlfile.h"

#include <algorithm>
#include <array>

// The constructor runs during the initialisation of globals, although its tables stand further
// down. That works because they hold only constants and are filled before any constructor runs; an
// entry that needs run-time construction, such as a QString, would not be ready here.
ColorPalette colorPalette;

namespace {

struct BuiltInColor {
    int id;
    const char* name;
    QRgb rgb;
    float alpha;
    const char* comment;
};

// Ids and names must stay unique, since lookups take the first match. The rgb value carries no
// opacity; that is the separate fourth value, 0.2f for "Muted Track" for example.
const std::array<BuiltInColor, 63> builtInColors{{
    {160, "Looper View Background", 0x191919, 1.0f, ""},
    {13, "Automation Loop - Active", 0xffa500, 1.0f, ""},
    {14, "Automation Loop - Inactive", 0x6e6e6e, 1.0f, ""},
    {15, "Automation Loop - Editing", 0x91e6ff, 1.0f, ""},
    {12, "Automation Curve", 0x00ffff, 1.0f, ""},
    {16, "Automation Curve - Editing", 0xd7d7d7, 1.0f, ""},
    {17, "Automation Curve - Capture Mode", 0xff7f7f, 1.0f, ""},
    {320, "Record Loop", 0xd45500, 1.0f, ""},
    {290, "Play Loop", 0x008000, 1.0f, ""},
    {270, "Overdub Loop", 0xd8a200, 1.0f, ""},
    {130, "Locked Loop", 0x6e6e6e, 1.0f, ""},
    {380, "Temporary Locked Loop", 0xd7d7d7, 1.0f, ""},
    {10, "Audio Locked Loop", 0x7fe37f, 1.0f, ""},
    {200, "MIDI Locked Loop", 0x7f7fe3, 1.0f, ""},
    {240, "Mute While Record Loop", 0x876524, 1.0f, ""},
    {230, "Mute While Record And Play Loop", 0x875138, 1.0f, ""},
    {135, "Song File Name Text", 0xffffff, 1.0f, "Song Filename displayed beside the Tab tags"},
    {132, "Live Recorder : Left Channel Data", 0xd45500, 1.0f, "For Recorder Preview Widget"},
    {133, "Live Recorder : Right Channel Data", 0xd45500, 1.0f, "For Recorder Preview Widget"},
    {134, "Live Recorder : Play", 0x2a82da, 1.0f, "Progress Bar color while playing back"},
    {136, "Live Recorder : Record", 0xd45500, 1.0f, "Progress Bar Color while recording"},
    {137, "Live Recorder : Record and Near End", 0xff0000, 1.0f,
     "Progress Bar Color while recording and near end of memory"},
    {138, "Live Recorder : Record Playhead", 0xdedede, 1.0f, "Color of playhead while recording"},
    {139, "Live Recorder : Play Playhead", 0xdedede, 1.0f, "Color of playhead while playing"},
    {140, "Loop Name Text", 0xc3c3c3, 1.0f, "When background not set to track color"},
    {150, "Loop Name Text Background", 0x555555, 1.0f, "If used and not set to track color. Opacity at 0.7"},
    {170, "Lyrics Text", 0xb4b4b4, 1.0f, ""},
    {70, "Chords Text", 0x2a82da, 1.0f, ""},
    {30, "Bar Text", 0xffffff, 1.0f, ""},
    {20, "Bar Line", 0x6e6e6e, 1.0f, ""},
    {300, "Playhead Position", 0x2a82da, 1.0f, ""},
    {310, "Playhead Start Position", 0xd8a200, 1.0f, ""},
    {40, "Beat Line", 0x646464, 1.0f, ""},
    {50, "Beat Sub Division Line", 0x3c3c3c, 1.0f, ""},
    {51, "Beat Sub Sub Division Line", 0x282828, 1.0f, ""},
    {360, "Selection Rectangle", 0x2a82da, 1.0f, ""},
    {80, "Default Chain Color", 0x191919, 1.0f, "Apply to new chain only"},
    {350, "Selected Track Rectangle", 0xdedede, 1.0f, ""},
    {250, "Muted Track", 0xb4b4b4, 0.2f, "Used with alpha (opacity) of 0.2"},
    {210, "MIDI Note Event", 0x2a82da, 1.0f, ""},
    {180, "MIDI Aftertouch Event", 0xd8a200, 1.0f, ""},
    {190, "MIDI CC Event", 0x008000, 1.0f, ""},
    {220, "MIDI Other Event", 0x8450a4, 1.0f, ""},
    {260, "No Type Marker", 0xb4b4b4, 1.0f, ""},
    {280, "Pause Marker", 0xd8a200, 1.0f, ""},
    {370, "Stop Marker", 0xff0000, 1.0f, ""},
    {100, "Goto Marker", 0x2a82da, 1.0f, ""},
    {60, "Change Tempo Marker", 0xdedede, 1.0f, "For future use"},
    {390, "Temporary Marker", 0x008000, 1.0f, ""},
    {120, "Jam Marker", 0x8450a4, 1.0f, ""},
    {340, "Section Marker", 0x876524, 1.0f, ""},
    {330, "Script Marker", 0x1b558e, 1.0f, ""},
    {90, "Function Marker", 0x2a82da, 1.0f, ""},
    {110, "Highlighted Text and Widgets", 0xff9664, 1.0f, ""},
    {115, "Interface Script Button (at creation)", 0x1b558e, 1.0f, ""},
    {116, "Factory Interface Script Button (at creation)", 0x005400, 1.0f, ""},
    {365, "Soft Button Highlight", 0x555555, 1.0f, ""},
    {391, "Selected Preset", 0x6a6a6a, 1.0f, "Bottom Left Preset Buttons"},
    {375, "Success Indicator", 0x008000, 1.0f, ""},
    {395, "Warning Indicator", 0xd45500, 1.0f, ""},
    {85, "Error/Missing Indicator", 0xff0000, 1.0f, ""},
    {86, "Export Audio Selection", 0x2a82da, 0.2f, "Opacity of 0.2"},
    {87, "Export Audio Selection Contour", 0x2a82da, 0.4f, "Opacity of 0.4"},
}};

// The editable colours, in the order of the Colors page and of palette files; the two
// missing ids ("Automation Curve - Capture Mode", "Soft Button Highlight") stay fixed.
const std::array<int, 61> displayOrder{10,  12,  16,  13,  15,  14,  20,  30,  40,  50,  51,  60,  70,  80,  85,  86,
                                       87,  90,  100, 110, 115, 116, 120, 132, 133, 134, 136, 137, 138, 139, 130, 140,
                                       150, 160, 170, 180, 190, 200, 210, 220, 230, 240, 250, 260, 270, 280, 290, 300,
                                       310, 320, 330, 340, 360, 391, 350, 135, 370, 375, 380, 390, 395};

// Both colours get the opacity, so a default copied into color later already carries it and
// restoreDefaults() needs no further step.
void setAlpha(ColorInfo& info)
{
    info.color.setAlphaF(info.alpha);
    info.defaultColor.setAlphaF(info.alpha);
}

} // namespace

ColorPalette::ColorPalette()
{
    builtIn.reserve(builtInColors.size());
    for (const BuiltInColor& entry : builtInColors) {
        // fromRgb() gives an opaque colour. That suits the two fixed entries, whose alpha is 1 and
        // which applyAlpha() below does not reach.
        const QColor color = QColor::fromRgb(entry.rgb);
        builtIn.push_back(
            {entry.id, QString::fromUtf8(entry.name), color, color, entry.alpha, QString::fromUtf8(entry.comment)});
    }
    applyAlpha();
}

QList<ColorInfo*> ColorPalette::entries()
{
    QList<ColorInfo*> editable;
    for (int id : displayOrder) {
        // The found entry is dereferenced directly, so an id added to displayOrder must also be in
        // builtInColors.
        const auto entry =
            std::find_if(builtIn.begin(), builtIn.end(), [id](const ColorInfo& info) { return info.id == id; });
        // Points into builtIn itself, so a change made through the list is what color() returns
        // next. The pointers stay valid because the vector gets its entries only in the
        // constructor.
        editable.append(&*entry);
    }
    return editable;
}

QColor ColorPalette::color(int id) const
{
    // Searches the whole of builtIn, so the fixed colours are found as well; kept lines are not.
    for (const ColorInfo& info : builtIn) {
        if (info.id == id)
            return info.color;
    }
    return QColor();
}

QColor ColorPalette::color(const QString& name) const
{
    const auto entry =
        std::find_if(builtIn.begin(), builtIn.end(), [&name](const ColorInfo& info) { return info.name == name; });
    return entry == builtIn.end() ? QColor() : entry->color;
}

void ColorPalette::setColor(int id, const QString& name, const QColor& color)
{
    for (ColorInfo* info : entries()) {
        // A given id decides alone: ID 13 with some other name still changes "Automation Loop -
        // Active". The name counts only for id -1, which read() passes for a line without an ID.
        if (info->id == id || (id == -1 && info->name == name)) {
            info->color = color;
            // The new colour brings its own opacity; one read from "#rrggbb" is opaque and would
            // paint "Muted Track" solid without this step.
            setAlpha(*info);
            return;
        }
    }
    for (ColorInfo& kept : keptEntries) {
        // Kept lines match by name whatever their id, so a second line of the same name changes
        // the colour and leaves the first id. A line with ID 17 also arrives here, because
        // entries() omits the fixed colours; the built-in colour stays as it is.
        if (kept.name == name) {
            kept.color = color;
            return;
        }
    }
    keptEntries.append({id, name, color, color, 1.0f, QString()});
}

void ColorPalette::restoreDefaults()
{
    for (ColorInfo* info : entries())
        info->color = info->defaultColor;
}

void ColorPalette::applyAlpha()
{
    for (ColorInfo* info : entries())
        setAlpha(*info);
}

void ColorPalette::read(const QString& path)
{
    if (path.isEmpty())
        return;
    XmlDocument document;
    std::vector<char> buffer;
    if (readXmlFile(path.toStdString(), buffer, document, configurationFileBytes) != XmlFileState::Parsed
        || !document.first_node())
        return;
    // Must follow the parse, so that a failed load leaves the palette untouched. Only editable
    // colours are reset; lines kept from earlier loads remain in keptEntries.
    restoreDefaults();
    for (XmlNode* line = document.first_node()->first_node("ColorInfo"); line; line = line->next_sibling("ColorInfo")) {
        const XmlAttribute* idAttribute = line->first_attribute("ID");
        // Starts true so that a line without an ID passes as -1; it turns false only for an ID
        // that is present but does not read, such as "13x".
        bool idIsNumber = true;
        const int id = idAttribute ? xmlAttributeText(idAttribute).toInt(&idIsNumber) : -1;
        const QString name = xmlAttributeText(line->first_attribute("Name"));
        const XmlAttribute* colorAttribute = line->first_attribute("Color");
        // Matched by its name, a line whose id is damaged could take another colour's
        // place, or be kept and written back under a different id: it is left out.
        if (!idIsNumber) {
            logMessage(QStringLiteral("%1: the ColorInfo line \"%2\" has the ID \"%3\", which is no 32-bit integer; "
                                      "it is skipped")
                           .arg(path, name, xmlAttributeText(idAttribute)),
                       true);
            continue;
        }
        // A line without a name is passed over even when its ID is known.
        if (!name.isEmpty())
            setColor(id, name, colorAttribute ? QColor(xmlAttributeText(colorAttribute)) : QColor());
    }
    applyAlpha();
}

namespace {

void appendColorLine(XmlDocument& document, XmlNode* root, const ColorInfo& info)
{
    XmlNode* line = appendElement(document, root, "ColorInfo");
    setXmlAttribute(document, line, "ID", info.id);
    setXmlAttribute(document, line, "Name", info.name);
    // name() gives "#rrggbb" without the opacity, which the table supplies again on reading.
    setXmlAttribute(document, line, "Color", info.color.name());
}

} // namespace

bool ColorPalette::write(const QString& path)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "ColorPalette");
    for (const ColorInfo* info : entries())
        appendColorLine(document, root, *info);
    if (!keptEntries.isEmpty()) {
        // read() visits only ColorInfo elements, so this message is not loaded and does not pile
        // up over repeated saves.
        setXmlAttribute(document, appendElement(document, root, "Message"), "Name",
                        QStringLiteral("The ColorInfo lines below are not known to this version of Cadenzio but kept "
                                       "for forward and backward compatibility. If you have the latest version, you "
                                       "can remove them manually in all your Color Palettes files if desired!"));
    }
    // A kept line that came without an ID is written with -1, which read() again treats as a match
    // by name.
    for (const ColorInfo& info : keptEntries)
        appendColorLine(document, root, info);
    return writeXmlFile(path, document);
}
