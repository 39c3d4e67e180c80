#pragma once

#include <QString>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pure functions on text: the line tests of the chords and lyrics viewer, the number and
// fraction texts of the quantize settings, the bracket tags of marker and karaoke texts,
// bar positions, the MIDI console's hexadecimal input, version codes and a stable string
// hash. Texts are UTF-8. All are re-entrant; the regular expressions they share are
// compiled once, on first use.

// True when the trimmed token is one chord name, letter (Am7, C#sus4, Bbmaj7) or solfège
// (Do, Rém, Sol7), in any letter case.
bool isChordToken(const std::string& token);
// True when more than 40 % (in single precision, so exactly 40 % passes) of the line's
// white-space-separated words are chords, slash chords, repeat signs ("%..."), bar lines
// ("|...") or entries of the extra symbols. Empty words are not counted.
bool isChordLine(const std::string& line, const std::vector<std::string>& extraChordSymbols);
// True when more than 70 % (in single precision, so exactly 70 % fails) of the line's
// characters are numeric characters, "-" or "|".
bool isTablatureLine(const std::string& line);

// True for a decimal number (2, 2., .5, 2.5) or a fraction of integers with a non-zero
// denominator (3/8); no sign.
bool isNumberOrFraction(const std::string& text);
// Numerator / denominator of "n/d", each read as a decimal integer (0 when not one); the
// numerator alone when the denominator is 0 or missing.
double fractionToDouble(const std::string& text);
// The value as an integer, a reduced fraction ("1/3", "-3/4") with a denominator up to
// maxDenominator, or else a 15-digit decimal text; the first denominator whose fraction
// lies within the tolerance wins.
std::string approximateFractionText(double value, int maxDenominator, double tolerance);
// An integral value as decimal digits; -0 shows as 0.
std::string integerText(double whole);

// Finds the first open character (not the last character of the text) and the last close
// character after it: true with the text between them and the close character's byte
// index. False leaves both outputs untouched.
bool extractBetween(char open, char close, const std::string& text, std::string& inner, std::size_t& closeIndex);
// Reads a marker or karaoke tag "[...]": tag is the text between the first "[" and the
// last "]". A leading "{v}", "{+v}" or "{v:s}" in it sets value (or relative, for "+"),
// and second, and is removed from the tag: "[{3:1.5}Chorus]" gives "Chorus", 3 and 1.5.
// Outputs that the text does not name keep their values. False without a bracket pair.
bool parseBracketTag(const std::string& text, std::string& tag, float& value, float& relative, float& second);

// A non-negative 31-bit hash of the UTF-16 text: FNV-1a over each code unit's low then high
// byte. Stored identifiers (QML interfaces, MIDI-learn contexts) are made from it, so the
// algorithm must never change.
int hashString(const QString& text);

// Every blank- or tab-separated hexadecimal word (one trailing "h" or "H" allowed) in
// decimal, separated by blanks: "F0 7Fh 0a" gives "240 127 10"; a word that is no
// hexadecimal number gives 0.
std::string hexBytesToDecimals(const std::string& text);

// The parts of "X.Y.Z" or "X.Y.ZbN", compared in that order: a release counts as beta 99,
// so it sorts after its betas. Each part is compared on its own, so a part of 100 or more
// never spills into the one before it. Parts that are missing or no number count 0.
struct VersionNumber {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;
    int64_t beta = 99;

    auto operator<=>(const VersionNumber&) const = default;
};
VersionNumber versionNumber(const std::string& text);
