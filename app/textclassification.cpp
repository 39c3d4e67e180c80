/*
 * Judges words and lines by pattern and by ratio, and turns numbers, tags, hexadecimal words and
 * version texts into values or back into text. The chord test works upwards: isChord judges one
 * name, chordWordCount one word and isChordLine the share in the whole line.
 * approximateFractionText picks the denominator and leaves the writing to fractionText, which
 * passes whole numbers on to integerText. parseBracketTag runs extractBetween twice, first on the
 * text and then on the tag found in it. In the parsers a number that cannot be read becomes 0
 * without an error.
 */
#include "app/textclassification.h"

#include "app/numberfunctions.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

namespace {

// Both patterns are anchored at each end and expect their parts in a fixed order: root,
// accidental, one quality, digits, then one "#" or "b" with digits. So "Am7b5" passes as A, m, 7,
// b5, while "C7sus4" fails because its quality follows the digits. As case is ignored, the plain
// word "a" passes too; only the ratio in isChordLine keeps such words from deciding a line.
bool isChord(const QString& token)
{
    static const QRegularExpression letterChord(
        QString::fromUtf8(R"(^(?:[A-G](?:#|b)?(?:m|min|maj|dim|aug|sus|add)?\d*(?:#\d+|b\d+)?)$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression solfegeChord(
        QString::fromUtf8(R"(^(?:(Do|Ré|Re|Mi|Fa|Sol|La|Si)(?:#|b)?(?:m|min|maj|dim|aug|sus|add)?\d*(?:#\d+|b\d+)?)$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = token.trimmed();
    return !trimmed.isEmpty() && (letterChord.match(trimmed).hasMatch() || solfegeChord.match(trimmed).hasMatch());
}

// How much one word of a line adds to its chord count.
int chordWordCount(const QString& word, const std::vector<std::string>& extraChordSymbols)
{
    // A word with a slash is settled here and never looked up in the extra symbols. "C/G" counts
    // 1; "C/" and "C/G/E" count 0, since all that follows the first slash must be one chord.
    const qsizetype slash = word.indexOf(u'/');
    if (slash >= 0)
        return isChord(word.left(slash)) && isChord(word.mid(slash + 1)) ? 1 : 0;
    if (isChord(word) || word.startsWith(u'%') || word.startsWith(u'|'))
        return 1;
    // Counts the entries equal to the word, letter case included, so a symbol listed twice adds 2
    // for one word.
    return int(std::count(extraChordSymbols.begin(), extraChordSymbols.end(), word.toStdString()));
}

std::string fractionText(double numerator, int64_t denominator)
{
    if (denominator == 1)
        return integerText(numerator);
    // A fraction is only reached below 2^52, so the numerator fits.
    const auto whole = int64_t(numerator);
    // std::gcd is never negative, so the sign stays with the numerator: -6 over 8 has the divisor
    // 2 and gives "-3/4".
    const int64_t divisor = std::gcd(whole, denominator);
    return std::to_string(whole / divisor) + "/" + std::to_string(denominator / divisor);
}

} // namespace

std::string integerText(double whole)
{
    // Adding 0.0 turns -0 into +0, and the format 'f' keeps large values out of exponent notation.
    return QString::number(whole + 0.0, 'f', 0).toStdString();
}

bool isChordToken(const std::string& token)
{
    return isChord(QString::fromStdString(token));
}

bool isChordLine(const std::string& line, const std::vector<std::string>& extraChordSymbols)
{
    static const QRegularExpression whiteSpace(QStringLiteral(R"(\s)"));
    int words = 0;
    int chords = 0;
    for (const QString& word : QString::fromStdString(line).split(whiteSpace)) {
        // Runs of white space split into empty words, which would lower the ratio if they counted.
        if (word.isEmpty())
            continue;
        ++words;
        chords += chordWordCount(word, extraChordSymbols);
    }
    // The ratio stays in single precision: 0.4f lies above 0.4, so exactly 2 of 5 passes.
    return words > 0 && float(chords) / float(words) > 0.4;
}

bool isTablatureLine(const std::string& line)
{
    // Code points are counted, not UTF-8 bytes, so "é" weighs one. Blanks add to the length but
    // not to the tablature count.
    const QList<uint> characters = QString::fromStdString(line).toUcs4();
    if (characters.isEmpty())
        return false;
    const auto tablature = std::count_if(characters.begin(), characters.end(),
                                         [](uint c) { return QChar::isNumber(char32_t(c)) || c == '-' || c == '|'; });
    // Single precision again: 0.7f lies below 0.7, so exactly 7 of 10 fails.
    return float(tablature) / float(characters.size()) > 0.7;
}

bool isNumberOrFraction(const std::string& text)
{
    static const QRegularExpression numberOrFraction(QStringLiteral(R"(^(\d+(\.\d*)?|\.\d+|\d+/\d+)$)"));
    if (!numberOrFraction.match(QString::fromStdString(text)).hasMatch())
        return false;
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return true;
    bool readable = false;
    // The pattern sets no limit on length: a denominator too large for 64 bits fails to read and
    // is refused like the 0 in "3/0".
    const qlonglong denominator = QByteArray::fromStdString(text.substr(slash + 1)).toLongLong(&readable);
    return readable && denominator != 0;
}

double fractionToDouble(const std::string& text)
{
    const std::size_t slash = text.find('/');
    // Without a slash, substr takes the whole text. toInt reads integers only: "3/8" gives 0.375,
    // but "2.5", which isNumberOrFraction accepts, gives 0.
    const int numerator = QByteArray::fromStdString(text.substr(0, slash)).toInt();
    const int denominator = slash == std::string::npos ? 0 : QByteArray::fromStdString(text.substr(slash + 1)).toInt();
    return denominator == 0 ? double(numerator) : double(numerator) / double(denominator);
}

std::string approximateFractionText(double value, int maxDenominator, double tolerance)
{
    // Infinity and NaN would fail the comparison for every denominator, so they are written out at
    // once.
    if (!std::isfinite(value))
        return QString::number(value, 'g', 6).toStdString();
    for (int64_t denominator = 1; denominator <= maxDenominator; ++denominator) {
        // For 0.333 with a tolerance of 0.001, denominator 1 gives 0 and 2 gives 1/2, both too far
        // off; 3 gives 1/3, off by about 0.0003, and wins.
        const double numerator = std::round(value * double(denominator));
        if (std::abs(value - numerator / double(denominator)) <= tolerance)
            return fractionText(numerator, denominator);
    }
    return QString::number(value, 'g', 15).toStdString();
}

bool extractBetween(char open, char close, const std::string& text, std::string& inner, std::size_t& closeIndex)
{
    const std::size_t openAt = text.find(open);
    if (openAt == std::string::npos || openAt + 1 >= text.size())
        return false;
    // Searching from the end keeps inner close characters: "[a]b]" gives "a]b". "[]" succeeds with
    // empty text.
    const std::size_t closeAt = text.rfind(close);
    if (closeAt == std::string::npos || closeAt <= openAt)
        return false;
    inner = text.substr(openAt + 1, closeAt - openAt - 1);
    closeIndex = closeAt;
    return true;
}

bool parseBracketTag(const std::string& text, std::string& tag, float& value, float& relative, float& second)
{
    std::size_t closeIndex = 0;
    if (!extractBetween('[', ']', text, tag, closeIndex))
        return false;
    std::string numbers;
    if (extractBetween('{', '}', tag, numbers, closeIndex)) {
        // split returns at least one part, so parts[0] exists even for "{}", which sets value to
        // 0.
        const QList<QByteArray> parts = QByteArray::fromStdString(numbers).split(':');
        if (parts.size() > 1)
            second = parts[1].toFloat();
        if (parts[0].startsWith('+'))
            relative = parts[0].toFloat();
        else
            value = parts[0].toFloat();
        // closeIndex now counts within tag, not text. Whatever stands before the brace goes too:
        // "ab{3}c" leaves "c".
        tag.erase(0, closeIndex + 1);
    }
    return true;
}

int hashString(const QString& text)
{
    uint32_t hash = 2166136261u;
    for (const QChar unit : text) {
        // Shifting the bytes out makes the hash independent of the machine's byte order, and
        // unsigned arithmetic wraps at 32 bits as the algorithm needs.
        for (const uint8_t byte : {uint8_t(unit.unicode() & 0xff), uint8_t(unit.unicode() >> 8)}) {
            hash ^= byte;
            hash *= 16777619u;
        }
    }
    return int(hash & 0x7fffffff);
}

std::string hexBytesToDecimals(const std::string& text)
{
    return convertWords(text, [](const std::string& word) {
        QByteArray digits = QByteArray::fromStdString(word);
        // "h" is no hexadecimal digit, so chopping it loses no value. Only one goes: "7Fhh" still
        // ends in "h" and gives 0.
        if (digits.endsWith('h') || digits.endsWith('H'))
            digits.chop(1);
        return std::to_string(digits.toLongLong(nullptr, 16));
    });
}

VersionNumber versionNumber(const std::string& text)
{
    static const QRegularExpression betaSuffix(QStringLiteral(R"(b(\d+)$)"));
    QString version = QString::fromStdString(text);
    VersionNumber number;
    const QRegularExpressionMatch match = betaSuffix.match(version);
    if (match.hasMatch()) {
        number.beta = match.captured(1).toLongLong();
        // The suffix must go before the split, or "3b4" would read as 0: "1.2.3b4" leaves "1.2.3"
        // and beta 4.
        version.truncate(match.capturedStart());
    }
    const QStringList parts = version.split(u'.');
    // value() gives an empty string past the end of the list, so "1.2" gets patch 0.
    number.major = parts.value(0).toLongLong();
    number.minor = parts.value(1).toLongLong();
    number.patch = parts.value(2).toLongLong();
    return number;
}
