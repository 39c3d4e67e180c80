#pragma once

#include <QString>

#include <array>

// How the sheet's chords and words are placed on the bars and what the looper view shows
// of them: the song format settings, held by the chords viewer, edited by the song format
// dialog, stored per song and as the default of new sheets in "MyDefaultSongFormat.xml".
struct SongFormatSettings {
    static constexpr int symbolCount = 6;
    static constexpr double smallestTextScale = 0.2;
    static constexpr double largestTextScale = 2.5;

    double firstChordBar = 1.0;    // bar of the song's first chord
    double textScale = 1.0;        // scale of the lyrics text in the looper view
    double barBetweenChords = 1.0; // bars from one chord (or lyric line) to the next
    bool showSongSections = true;  // the looper view shows the sheet's sections
    // Symbol n written after a chord makes that chord last variations[n] bars.
    std::array<QString, symbolCount> symbols{QStringLiteral("-"), QStringLiteral("--"), QStringLiteral("*"),
                                             QStringLiteral("."), QStringLiteral("="), QStringLiteral("==")};
    std::array<double, symbolCount> variations{0.5, 0.25, 0.125, 0.333333333, 1.0, 2.0};
    std::array<bool, symbolCount> showSymbols{true, true, true, true, true, true};

    // The index (0-based) of the symbol that text is, compared in order, exactly; -1 when
    // none.
    int symbolIndex(const QString& text) const;
    // Takes the values of proposed that make sense: bars and durations finite and above 0
    // (the first chord at bar 1 or later), the text scale clamped to 0.2 .. 2.5, symbols
    // not empty. The others keep their values.
    void takeValid(const SongFormatSettings& proposed);
};

// True for a finite bar distance above 0 and no farther than the song reaches
// (Song::maximumBar).
bool isUsableBarValue(double value);
// The text scale limited to 0.2 .. 2.5; what is not above 0.2 (NaN included) gives 0.2.
double clampedTextScale(double value);

// Reads the default song format file into settings: each attribute present with a usable
// value replaces its setting. False when the file is missing, empty or no well-formed XML
// (nothing changes); true once the document has a root.
bool readDefaultSongFormatFile(const QString& path, SongFormatSettings& settings);
// Writes the default song format file (root "Cadenzio" with its type only, reals through
// single precision); false, logged, when it cannot be written.
bool writeDefaultSongFormatFile(const QString& path, const SongFormatSettings& settings);
