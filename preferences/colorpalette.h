#pragma once

#include <QColor>
#include <QString>

#include <vector>

// One named colour of the palette: a fixed identity, a built-in default, the current
// value every consumer paints with, and an opacity applied to both colours.
struct ColorInfo {
    int id = -1;
    QString name;
    QColor defaultColor;
    QColor color;
    float alpha = 1.0f;
    QString comment;
};

// The program-wide table of named colours with which loops, markers, the looper view and
// several dialogs paint. Built before the application object; read and changed on the GUI
// thread only (the engine reads no colour).
class ColorPalette {
public:
    // The built-in entries in their fixed order, current colours at their defaults.
    ColorPalette();

    // Every entry: both colours take the entry's alpha; red, green and blue are untouched.
    void applyAlpha();

    // The current colour of the built-in entry of that name; an invalid colour when the
    // palette has none (a programming error, not a user's).
    QColor color(const QString& name) const;

    std::vector<ColorInfo> builtInEntries;
};

extern ColorPalette colorPalette;
