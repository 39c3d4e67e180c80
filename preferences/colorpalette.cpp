#include "preferences/colorpalette.h"

ColorPalette colorPalette;

namespace {

struct BuiltInColor {
    int id;
    const char* name;
    int red, green, blue;
    float alpha;
    const char* comment;
};

constexpr BuiltInColor builtInColors[] = {
    {160, "Looper View Background", 25, 25, 25, 1.0f, ""},
    {13, "Automation Loop - Active", 255, 165, 0, 1.0f, ""},
    {14, "Automation Loop - Inactive", 110, 110, 110, 1.0f, ""},
    {15, "Automation Loop - Editing", 145, 230, 255, 1.0f, ""},
    {12, "Automation Curve", 0, 255, 255, 1.0f, ""},
    {16, "Automation Curve - Editing", 215, 215, 215, 1.0f, ""},
    {17, "Automation Curve - Capture Mode", 255, 127, 127, 1.0f, ""},
    {320, "Record Loop", 212, 85, 0, 1.0f, ""},
    {290, "Play Loop", 0, 128, 0, 1.0f, ""},
    {270, "Overdub Loop", 216, 162, 0, 1.0f, ""},
    {130, "Locked Loop", 110, 110, 110, 1.0f, ""},
    {380, "Temporary Locked Loop", 215, 215, 215, 1.0f, ""},
    {10, "Audio Locked Loop", 127, 227, 127, 1.0f, ""},
    {200, "MIDI Locked Loop", 127, 127, 227, 1.0f, ""},
    {240, "Mute While Record Loop", 135, 101, 36, 1.0f, ""},
    {230, "Mute While Record And Play Loop", 135, 81, 56, 1.0f, ""},
    {135, "Song File Name Text", 255, 255, 255, 1.0f, "Song Filename displayed beside the Tab tags"},
    {132, "Live Recorder : Left Channel Data", 212, 85, 0, 1.0f, "For Recorder Preview Widget"},
    {133, "Live Recorder : Right Channel Data", 212, 85, 0, 1.0f, "For Recorder Preview Widget"},
    {134, "Live Recorder : Play", 42, 130, 218, 1.0f, "Progress Bar color while playing back"},
    {136, "Live Recorder : Record", 212, 85, 0, 1.0f, "Progress Bar Color while recording"},
    {137, "Live Recorder : Record and Near End", 255, 0, 0, 1.0f,
     "Progress Bar Color while recording and near end of memory"},
    {138, "Live Recorder : Record Playhead", 222, 222, 222, 1.0f, "Color of playhead while recording"},
    {139, "Live Recorder : Play Playhead", 222, 222, 222, 1.0f, "Color of playhead while playing"},
    {140, "Loop Name Text", 195, 195, 195, 1.0f, "When background not set to track color"},
    {150, "Loop Name Text Background", 85, 85, 85, 1.0f, "If used and not set to track color. Opacity at 0.7"},
    {170, "Lyrics Text", 180, 180, 180, 1.0f, ""},
    {70, "Chords Text", 42, 130, 218, 1.0f, ""},
    {30, "Bar Text", 255, 255, 255, 1.0f, ""},
    {20, "Bar Line", 110, 110, 110, 1.0f, ""},
    {300, "Playhead Position", 42, 130, 218, 1.0f, ""},
    {310, "Playhead Start Position", 216, 162, 0, 1.0f, ""},
    {40, "Beat Line", 100, 100, 100, 1.0f, ""},
    {50, "Beat Sub Division Line", 60, 60, 60, 1.0f, ""},
    {51, "Beat Sub Sub Division Line", 40, 40, 40, 1.0f, ""},
    {360, "Selection Rectangle", 42, 130, 218, 1.0f, ""},
    {80, "Default Chain Color", 25, 25, 25, 1.0f, "Apply to new chain only"},
    {350, "Selected Track Rectangle", 222, 222, 222, 1.0f, ""},
    {250, "Muted Track", 180, 180, 180, 0.2f, "Used with alpha (opacity) of 0.2"},
    {210, "MIDI Note Event", 42, 130, 218, 1.0f, ""},
    {180, "MIDI Aftertouch Event", 216, 162, 0, 1.0f, ""},
    {190, "MIDI CC Event", 0, 128, 0, 1.0f, ""},
    {220, "MIDI Other Event", 132, 80, 164, 1.0f, ""},
    {260, "No Type Marker", 180, 180, 180, 1.0f, ""},
    {280, "Pause Marker", 216, 162, 0, 1.0f, ""},
    {370, "Stop Marker", 255, 0, 0, 1.0f, ""},
    {100, "Goto Marker", 42, 130, 218, 1.0f, ""},
    {60, "Change Tempo Marker", 222, 222, 222, 1.0f, "For future use"},
    {390, "Temporary Marker", 0, 128, 0, 1.0f, ""},
    {120, "Jam Marker", 132, 80, 164, 1.0f, ""},
    {340, "Section Marker", 135, 101, 36, 1.0f, ""},
    {330, "Script Marker", 27, 85, 142, 1.0f, ""},
    {90, "Function Marker", 42, 130, 218, 1.0f, ""},
    {110, "Highlighted Text and Widgets", 255, 150, 100, 1.0f, ""},
    {115, "Interface Script Button (at creation)", 27, 85, 142, 1.0f, ""},
    {116, "Factory Interface Script Button (at creation)", 0, 84, 0, 1.0f, ""},
    {365, "Soft Button Highlight", 85, 85, 85, 1.0f, ""},
    {391, "Selected Preset", 106, 106, 106, 1.0f, "Bottom Left Preset Buttons"},
    {375, "Success Indicator", 0, 128, 0, 1.0f, ""},
    {395, "Warning Indicator", 212, 85, 0, 1.0f, ""},
    {85, "Error/Missing Indicator", 255, 0, 0, 1.0f, ""},
    {86, "Export Audio Selection", 42, 130, 218, 0.2f, "Opacity of 0.2"},
    {87, "Export Audio Selection Contour", 42, 130, 218, 0.4f, "Opacity of 0.4"},
};

} // namespace

ColorPalette::ColorPalette()
{
    builtInEntries.reserve(std::size(builtInColors));
    for (const BuiltInColor& entry : builtInColors) {
        const QColor rgb(entry.red, entry.green, entry.blue);
        builtInEntries.push_back({entry.id, QString::fromUtf8(entry.name), rgb, rgb, entry.alpha,
                                  QString::fromUtf8(entry.comment)});
    }
    applyAlpha();
}

void ColorPalette::applyAlpha()
{
    for (ColorInfo& entry : builtInEntries) {
        entry.defaultColor.setAlphaF(entry.alpha);
        entry.color.setAlphaF(entry.alpha);
    }
}

QColor ColorPalette::color(const QString& name) const
{
    for (const ColorInfo& entry : builtInEntries) {
        if (entry.name == name)
            return entry.color;
    }
    return {};
}
