#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <vector>

// One named colour of the palette.
struct ColorInfo {
    int id = -1;         // fixed identity; a palette file line is matched by it
    QString name;        // unique within the palette
    QColor defaultColor; // built-in value
    QColor color;        // current value; every consumer paints with this one
    float alpha = 1.0f;  // opacity of both colours; never stored in files
    QString comment;
};

// The program-wide table of named colours with their defaults, changed by the user and
// read from "MyColorPalette.xml" at start-up. Lines of a palette file that no editable
// colour takes are kept as they are. GUI thread only.
class ColorPalette {
public:
    // The built-in colours at their defaults.
    ColorPalette();

    // The editable colours (all but two fixed ones), in display order, to change in place.
    QList<ColorInfo*> entries();

    // The current colour of a built-in entry by its id; an invalid colour for an unknown id.
    QColor color(int id) const;
    // The current colour of the built-in entry of that name; an invalid colour when the
    // palette has none (a programming error, not a user's).
    QColor color(const QString& name) const;

    // Sets one colour: the editable entry of that id (or, for id -1, of that name), else a
    // kept line of that name, else a new kept line.
    void setColor(int id, const QString& name, const QColor& color);

    // Every editable colour back to its default.
    void restoreDefaults();
    // Every editable colour takes its entry's opacity.
    void applyAlpha();

    // Replaces the current colours by those of a palette file; colours the file does not
    // name take their defaults. A missing or empty file changes nothing; a damaged one
    // changes nothing and is logged.
    void read(const QString& path);
    // Writes the editable colours in display order, then the kept lines after a message
    // saying why they are there; false when the file cannot be written (logged).
    bool write(const QString& path);

    QList<ColorInfo> keptEntries; // lines of palette files that no editable colour took

private:
    std::vector<ColorInfo> builtIn; // construction order
};

// Ids of the colours other parts of the program address.
enum ColorPaletteId {
    automationLoopActiveColorId = 13,       // "Automation Loop - Active"
    automationCurveCaptureModeColorId = 17, // "Automation Curve - Capture Mode" (fixed)
    errorMissingIndicatorColorId = 85,      // "Error/Missing Indicator"
    highlightedTextAndWidgetsColorId = 110, // "Highlighted Text and Widgets"
    playLoopColorId = 290,                  // "Play Loop"
    recordLoopColorId = 320,                // "Record Loop"
    softButtonHighlightColorId = 365,       // "Soft Button Highlight" (fixed)
};

// The one palette, built before main runs.
extern ColorPalette colorPalette;
