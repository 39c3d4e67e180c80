/*
 * Checks free functions that judge or convert text: chords, tablature, fractions, bar positions,
 * bracket tags, hashes and version numbers. For a slot with a partner named _data, Qt Test first
 * calls the partner to fill a table, then runs the slot once per row, where QFETCH reads the cells
 * by column name. Expected values thus sit in the tables, and the slots hold just the call and the
 * comparison. Texts travel as QString, mostly turn into UTF-8 std::string at the call, and string
 * results come back as QString so that a mismatch prints readably.
 */
#include "app/textclassification.h"
#include "model/bartext.h"
#include "model/song.h"

#include "testmain.h"

#include <QObject>

#include <climits>
#include <cmath>
#include <limits>

// The slots share their names with the functions under test, so the calls need the leading "::";
// without it the name would resolve to the slot itself. Qt Test pairs a slot with its table by the
// exact suffix _data, so rename both together. QFETCH needs the type given in addColumn, and the
// values streamed into a row must follow the column order and types, hence the f suffixes and
// double() casts in some tables.
class TestTextClassification : public QObject {
    Q_OBJECT

private slots:
    void isChordToken_data();
    void isChordToken();
    void isChordLine_data();
    void isChordLine();
    void isTablatureLine_data();
    void isTablatureLine();
    void isNumberOrFraction_data();
    void isNumberOrFraction();
    void fractionToDouble_data();
    void fractionToDouble();
    void approximateFractionText_data();
    void approximateFractionText();
    void barPositionText_data();
    void barPositionText();
    void barToSeconds_data();
    void barToSeconds();
    void extractBetween_data();
    void extractBetween();
    void parseBracketTag_data();
    void parseBracketTag();
    void hashString_data();
    void hashString();
    void hashStringIsNeverNegative();
    void hexBytesToDecimals_data();
    void hexBytesToDecimals();
    void versionNumber_data();
    void versionNumber();
};

namespace {

// Keeps order and duplicates, which the isChordLine row with the same extra symbol given twice
// relies on.
std::vector<std::string> toStdStrings(const QStringList& texts)
{
    std::vector<std::string> result;
    for (const QString& text : texts)
        result.push_back(text.toStdString());
    return result;
}

// Marks the numbers parseBracketTag must leave alone.
constexpr float untouched = -7.0f;

} // namespace

// Case does not matter for the root, so a lone "b" is a chord, but the whole token has to fit:
// "bird" starts with a valid root and still fails. Solfege names count as roots too, with or
// without the accent.
void TestTextClassification::isChordToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("chord");
    QTest::newRow("minor") << "Am" << true;
    QTest::newRow("upper case") << "AM" << true;
    QTest::newRow("lower case") << "am" << true;
    QTest::newRow("single letter") << "b" << true;
    QTest::newRow("suspended with number") << "C#sus4" << true;
    QTest::newRow("flat major seventh") << "Bbmaj7" << true;
    QTest::newRow("altered fifth") << "F#m7b5" << true;
    QTest::newRow("blanks around are trimmed") << " G7\t" << true;
    QTest::newRow("solfege") << "Do" << true;
    QTest::newRow("solfege lower case") << "la" << true;
    QTest::newRow("solfege with accent") << "Rém" << true;
    QTest::newRow("solfege sharp minor") << "Fa#m" << true;
    QTest::newRow("solfege seventh") << "Sol7" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("German H") << "H" << false;
    QTest::newRow("trailing letters") << "Cmaj7x" << false;
    QTest::newRow("word") << "bird" << false;
    // Splitting at the slash is left to isChordLine, whose table accepts "C/E" as part of a line.
    QTest::newRow("slash chord is two tokens") << "C/E" << false;
}

void TestTextClassification::isChordToken()
{
    QFETCH(QString, token);
    QFETCH(bool, chord);
    QCOMPARE(::isChordToken(token.toStdString()), chord);
}

// A line passes when at least 40 percent of its blank-separated tokens look like chords or chord
// signs. "C D x y z" has 2 of 5 and passes, while "C x y" has 1 of 3 and fails.
void TestTextClassification::isChordLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("extras");
    QTest::addColumn<bool>("chordLine");
    QTest::newRow("chords, bar line, slash chord, repeat") << "Am7 | C/E G %" << QStringList() << true;
    QTest::newRow("solfege words") << "la la la" << QStringList() << true;
    // Here "a" is a valid chord token, but 1 of 5 is 20 percent, so ordinary lyrics stay below the
    // limit.
    QTest::newRow("lyrics with one chord-like word") << "I saw a bird fly" << QStringList() << false;
    QTest::newRow("runs of blanks are not counted") << "C   G" << QStringList() << true;
    QTest::newRow("tabs and line ends split") << "\tC\tG\r\n" << QStringList() << true;
    QTest::newRow("exactly 40 percent") << "C D x y z" << QStringList() << true;
    // 4 of 10 meets the limit exactly, like 2 of 5 above; a strict comparison or a share rounded
    // down would fail these rows.
    QTest::newRow("exactly 40 percent of ten") << "C D E F q r s t u v" << QStringList() << true;
    QTest::newRow("one third") << "C x y" << QStringList() << false;
    // Both halves around a slash must be chords; with one half empty the token does not count,
    // which leaves 0 of 1.
    QTest::newRow("slash without second chord") << "C/" << QStringList() << false;
    QTest::newRow("slash without first chord") << "/E" << QStringList() << false;
    // A token counts here if it starts with a bar line or a percent sign, whatever follows: "|:"
    // and "%2" give 2 of 3.
    QTest::newRow("bar line and repeat prefixes") << "|: %2 x" << QStringList() << true;
    QTest::newRow("extra symbol") << "N.C. hello" << QStringList{"N.C."} << true;
    QTest::newRow("extra symbol is case-sensitive") << "n.c. hello" << QStringList{"N.C."} << false;
    QTest::newRow("without the extra symbol") << "N.C. hello" << QStringList() << false;
    // A token with a slash is judged by its two halves alone, so listing "x/y" as an extra does
    // not help and the line has 0 of 2.
    QTest::newRow("slash part never compared with extras") << "x/y hello" << QStringList{"x/y"} << false;
    // The one "N.C." matches both entries of the list and counts twice: 2 of 5 is 40 percent.
    // Counting it once would give 20 percent and fail.
    QTest::newRow("each equal extra counts") << "N.C. q r s t" << QStringList{"N.C.", "N.C."} << true;
    // With no tokens there is no share to compute, and the answer must be false.
    QTest::newRow("empty line") << "" << QStringList() << false;
    QTest::newRow("blanks only") << "   " << QStringList() << false;
}

void TestTextClassification::isChordLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, extras);
    QFETCH(bool, chordLine);
    QCOMPARE(::isChordLine(line.toStdString(), toStdStrings(extras)), chordLine);
}

// More than 70 percent of the characters must be numeric, dashes or bar lines. The limit is
// strict, unlike the one for chord lines: 8 of 10 passes, 7 of 10 does not.
void TestTextClassification::isTablatureLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("tablature");
    QTest::newRow("string line") << "e|--3--5---" << true;
    QTest::newRow("nine of ten") << "|-0-2-3-4x" << true;
    QTest::newRow("dashes only") << "----------" << true;
    QTest::newRow("eight of ten") << "12345678ab" << true;
    QTest::newRow("exactly 70 percent") << "1234567abc" << false;
    // Five digits among nine characters make about 56 percent, because the blanks stay in the
    // length.
    QTest::newRow("white space counts in the length") << "1 2 3 4 5" << false;
    QTest::newRow("word") << "hello" << false;
    QTest::newRow("empty") << "" << false;
    // The share is taken over characters, not bytes. "½" takes two bytes in UTF-8, so a byte count
    // would find 4 of 6, about 67 percent, and reject the line.
    QTest::newRow("vulgar fraction is numeric") << "|-½-|" << true;
    QTest::newRow("Arabic-Indic digits count as characters") << "١٢٣" << true;
}

void TestTextClassification::isTablatureLine()
{
    QFETCH(QString, line);
    QFETCH(bool, tablature);
    QCOMPARE(::isTablatureLine(line.toStdString()), tablature);
}

// Accepts unsigned integers, decimals and fractions with a whole, nonzero denominator, and
// tolerates no blanks after the number.
void TestTextClassification::isNumberOrFraction_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("integer") << "12" << true;
    QTest::newRow("trailing point") << "2." << true;
    QTest::newRow("leading point") << ".5" << true;
    QTest::newRow("decimal") << "2.5" << true;
    QTest::newRow("fraction") << "3/8" << true;
    QTest::newRow("zero denominator") << "3/0" << false;
    // The denominator is judged by its value, so a check for the single text "0" would not be
    // enough.
    QTest::newRow("zero denominator with two digits") << "3/00" << false;
    // Twenty nines exceed the range of a 64-bit integer, so the number cannot be read and the text
    // is refused.
    QTest::newRow("denominator too long to read") << "1/99999999999999999999" << false;
    QTest::newRow("minus sign") << "-1" << false;
    QTest::newRow("decimal denominator") << "1/2.5" << false;
    QTest::newRow("point alone") << "." << false;
    QTest::newRow("trailing blank") << "1 " << false;
    QTest::newRow("letters") << "a" << false;
    QTest::newRow("empty") << "" << false;
}

void TestTextClassification::isNumberOrFraction()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(::isNumberOrFraction(text.toStdString()), accepted);
}

// Returns a number even for unreadable text: a bad numerator gives 0, and a bad or zero
// denominator leaves the numerator as it is. It reads integers only, so "1.5" gives 0 here
// although isNumberOrFraction accepts decimals.
void TestTextClassification::fractionToDouble_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("fraction") << "3/8" << 0.375;
    QTest::newRow("negative numerator") << "-6/4" << -1.5;
    QTest::newRow("integer alone") << "3" << 3.0;
    QTest::newRow("decimal is no integer") << "1.5" << 0.0;
    QTest::newRow("zero denominator gives the numerator") << "3/0" << 3.0;
    QTest::newRow("unreadable denominator") << "1/x" << 1.0;
    QTest::newRow("unreadable numerator") << "x/2" << 0.0;
    // The first slash leaves "2/3" as the denominator, which is no integer, so the numerator 1
    // remains. A split at the last slash would make "1/2" the numerator and give 0.
    QTest::newRow("split at the first slash") << "1/2/3" << 1.0;
    QTest::newRow("empty") << "" << 0.0;
}

void TestTextClassification::fractionToDouble()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(::fractionToDouble(text.toStdString()), value);
}

// The smallest denominator within the tolerance wins, not the closest fraction: 0.66 becomes
// "2/3", off by about 0.007, although 33/50 would be exact. If none fits up to maxDenominator, the
// value is written as a decimal.
void TestTextClassification::approximateFractionText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("maxDenominator");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("expected");
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("third") << 0.333 << 100 << 0.01 << "1/3";
    QTest::newRow("integer") << 2.0 << 100 << 0.01 << "2";
    QTest::newRow("two thirds") << 0.66 << 100 << 0.01 << "2/3";
    QTest::newRow("improper fraction") << 2.5 << 100 << 0.01 << "5/2";
    QTest::newRow("negative fraction") << -0.75 << 100 << 0.01 << "-3/4";
    // The value rounds to 0 over 1, and the sign must go with it, so "-0" never shows.
    QTest::newRow("near zero from below shows 0") << -0.001 << 100 << 0.01 << "0";
    // 1e20 does not fit a 64-bit integer, so the numerator must not pass through one on its way to
    // the text.
    QTest::newRow("large integer") << 1e20 << 100 << 0.01 << "100000000000000000000";
    QTest::newRow("no denominator within tolerance") << 0.3333333 << 2 << 0.0001 << "0.3333333";
    // No denominator up to 5 comes within 1e-9 of 1/7, so the decimal form shows, with 15
    // significant digits.
    QTest::newRow("fifteen digits") << 1.0 / 7.0 << 5 << 1e-9 << "0.142857142857143";
    QTest::newRow("no denominator allowed") << 0.25 << 0 << 0.01 << "0.25";
    QTest::newRow("not a number") << std::nan("") << 100 << 0.01 << "nan";
    QTest::newRow("infinity") << infinity << 100 << 0.01 << "inf";
    QTest::newRow("minus infinity") << -infinity << 100 << 0.01 << "-inf";
}

void TestTextClassification::approximateFractionText()
{
    QFETCH(double, value);
    QFETCH(int, maxDenominator);
    QFETCH(double, tolerance);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(::approximateFractionText(value, maxDenominator, tolerance)), expected);
}

// The part after the whole bar is multiplied by the numerator; the whole part of the product plus
// base is the beat, and the remainder goes on to the next level. In 4/4, 3.125 leaves 0.125, times
// 4 is 0.5, so beat 1; 0.5 times 4 is 2, so 3, giving "3-1-3".
void TestTextClassification::barPositionText_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole bar") << 3.0 << 4 << 1 << "3";
    QTest::newRow("third beat") << 3.5 << 4 << 1 << "3-3";
    QTest::newRow("second level") << 3.125 << 4 << 1 << "3-1-3";
    QTest::newRow("base 0") << 3.5 << 4 << 0 << "3-2";
    QTest::newRow("just below the next bar") << 3.995 << 4 << 1 << "4";
    // A remainder of 0.99 already moves to the next bar, whereas 0.98 in the next row is still
    // split into beats.
    QTest::newRow("0.99 shows the next bar") << 3.99 << 4 << 1 << "4";
    QTest::newRow("at most four levels") << 3.98 << 4 << 1 << "3-4-4-3-3";
    // Half a bar of three beats is 1.5, which leaves 0.5 again at each level; the limit of four
    // levels ends the chain.
    QTest::newRow("three-four time") << 2.5 << 3 << 1 << "2-2-2-2-2";
    QTest::newRow("second beat of bar 1") << 1.25 << 4 << 1 << "1-2";
    QTest::newRow("negative position") << -0.5 << 4 << 1 << "0";
    QTest::newRow("without a song") << 3.5 << 0 << 1 << "3";
}

void TestTextClassification::barPositionText()
{
    QFETCH(double, position);
    QFETCH(int, numerator);
    QFETCH(int, base);
    QFETCH(QString, expected);
    Song song;
    song.numerator = numerator;
    // A numerator of 0 in the table stands for a null song, in which case the bar number alone is
    // expected.
    const Song* songOrNone = numerator > 0 ? &song : nullptr;
    QCOMPARE(QString::fromStdString(::barPositionText(position, songOrNone, base)), expected);
}

// Bars count from 1, so the time is (bar - 1) * numerator * 60 / tempo. Bar 3.5 in 3/4 at 90 gives
// 2.5 * 3 * 60 / 90 = 5 seconds.
void TestTextClassification::barToSeconds_data()
{
    QTest::addColumn<double>("bar");
    QTest::addColumn<double>("tempo");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<double>("seconds");
    QTest::newRow("bar 1 starts at 0") << 1.0 << 120.0 << 4 << 0.0;
    QTest::newRow("one bar of 4/4 at 120") << 2.0 << 120.0 << 4 << 2.0;
    QTest::newRow("fractional bar of 3/4 at 90") << 3.5 << 90.0 << 3 << 5.0;
    // The result passes through float, and 2.4f differs from 2.4 by more than QCOMPARE tolerates
    // for doubles, so the expected value takes the same detour.
    QTest::newRow("rounded to single precision") << 2.0 << 100.0 << 4 << double(2.4f);
    // -1 marks the missing song, since 0 is a valid time, that of bar 1.
    QTest::newRow("without a song") << 2.0 << 120.0 << 0 << -1.0;
}

void TestTextClassification::barToSeconds()
{
    QFETCH(double, bar);
    QFETCH(double, tempo);
    QFETCH(int, numerator);
    QFETCH(double, seconds);
    Song song;
    song.tempo = tempo;
    song.numerator = numerator;
    const Song* songOrNone = numerator > 0 ? &song : nullptr;
    QCOMPARE(::barToSeconds(bar, songOrNone), seconds);
}

// The text runs from the first open character to the last close character, and closeIndex is the
// position of that close in the whole text.
void TestTextClassification::extractBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("inner");
    QTest::addColumn<int>("closeIndex");
    QTest::newRow("brackets") << "[abc]" << true << "abc" << 4;
    QTest::newRow("first open, last close") << "x[a]b]" << true << "a]b" << 5;
    QTest::newRow("nothing between") << "[]" << true << "" << 1;
    // The index counts bytes: "é" fills 0 and 1, the bracket is 2, "ü" fills 3 and 4, so the close
    // is at 5.
    QTest::newRow("byte index in UTF-8") << "é[ü]" << true << "ü" << 5;
    QTest::newRow("open as the last character only") << "abc[" << false << "keep" << 99;
    QTest::newRow("close only before the open") << "]abc[x" << false << "keep" << 99;
    QTest::newRow("no open") << "abc]" << false << "keep" << 99;
    QTest::newRow("open alone") << "[" << false << "keep" << 99;
    QTest::newRow("empty") << "" << false << "keep" << 99;
}

void TestTextClassification::extractBetween()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QString, inner);
    QFETCH(int, closeIndex);
    // These start values show up in the rows that find nothing: a failed search must leave both
    // outputs as they were.
    std::string between = "keep";
    std::size_t index = 99;
    QCOMPARE(::extractBetween('[', ']', text.toStdString(), between, index), found);
    QCOMPARE(QString::fromStdString(between), inner);
    QCOMPARE(index, std::size_t(closeIndex));
}

// A number in braces goes to relative if it starts with a plus sign, otherwise to value; a number
// after a colon goes to second. A minus sign does not make it relative, so "{-1.5}" sets value.
void TestTextClassification::parseBracketTag_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("relative");
    QTest::addColumn<float>("second");
    QTest::newRow("relative") << "[{+2}Verse]" << true << "Verse" << untouched << 2.0f << untouched;
    QTest::newRow("value and second") << "[{3:1.5}Chorus]" << true << "Chorus" << 3.0f << untouched << 1.5f;
    QTest::newRow("relative and second") << "[{+0.5:4}A]" << true << "A" << untouched << 0.5f << 4.0f;
    QTest::newRow("plain tag") << "[Intro]" << true << "Intro" << untouched << untouched << untouched;
    QTest::newRow("negative value") << "[{-1.5}Solo]" << true << "Solo" << -1.5f << untouched << untouched;
    QTest::newRow("empty braces set value 0") << "[{}Bridge]" << true << "Bridge" << 0.0f << untouched << untouched;
    QTest::newRow("unreadable numbers read 0") << "[{x:y:z}Outro]" << true << "Outro" << 0.0f << untouched << 0.0f;
    // Text inside the brackets but before the braces is dropped: "Pre" does not become part of the
    // tag.
    QTest::newRow("text around the brackets and before the braces")
        << "go [Pre{2}Tag] now" << true << "Tag" << 2.0f << untouched << untouched;
    QTest::newRow("no brackets") << "no tag" << false << "old" << untouched << untouched << untouched;
    QTest::newRow("open bracket last") << "tag[" << false << "old" << untouched << untouched << untouched;
}

void TestTextClassification::parseBracketTag()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QString, tag);
    QFETCH(float, value);
    QFETCH(float, relative);
    QFETCH(float, second);
    // The outputs start with marks instead of 0, because 0 is also what unreadable numbers and
    // empty braces produce. A parameter absent from the text must keep its mark, and without
    // brackets the tag stays "old".
    std::string parsedTag = "old";
    float parsedValue = untouched;
    float parsedRelative = untouched;
    float parsedSecond = untouched;
    QCOMPARE(::parseBracketTag(text.toStdString(), parsedTag, parsedValue, parsedRelative, parsedSecond), found);
    QCOMPARE(QString::fromStdString(parsedTag), tag);
    QCOMPARE(parsedValue, value);
    QCOMPARE(parsedRelative, relative);
    QCOMPARE(parsedSecond, second);
}

void TestTextClassification::hashString_data()
{
    // Stored identifiers depend on these values: they must never change.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hash");
    QTest::newRow("empty") << "" << 18652613;
    QTest::newRow("a") << "a" << 723832900;
    QTest::newRow("b") << "b" << 489439103;
    QTest::newRow("program name") << "Cadenzio" << 1863940412;
    QTest::newRow("accented") << "Ré" << 1264662134;
    // U+0100 and U+0001 hold the same two bytes in opposite places. Their different hashes show
    // that both bytes of a UTF-16 unit count, and so does their position.
    QTest::newRow("high byte of a unit") << QString(QChar(0x0100)) << 276207162;
    QTest::newRow("low byte of a unit") << QString(QChar(0x0001)) << 1802771812;
    // One visible character, but two UTF-16 units enter the hash.
    QTest::newRow("surrogate pair") << "😀" << 860495274;
    QTest::newRow("learn context") << "MidiLearn/Track 1/Volume" << 2129776134;
}

// The text is passed as QString, with no UTF-8 step, because the hash works on its UTF-16 units.
void TestTextClassification::hashString()
{
    QFETCH(QString, text);
    QFETCH(int, hash);
    QCOMPARE(::hashString(text), hash);
}

// The table pins just a few values; this runs through the texts "0" to "9999" to catch a result
// with the sign bit set.
void TestTextClassification::hashStringIsNeverNegative()
{
    for (int i = 0; i < 10000; ++i)
        QVERIFY(::hashString(QString::number(i)) >= 0);
}

// Splits at blanks and tabs, drops one trailing h or H from each token and writes the values with
// single blanks between them. A token that is not hexadecimal becomes 0 instead of vanishing.
void TestTextClassification::hexBytesToDecimals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mixed spellings") << "F0 7Fh 0a"
                                     << "240 127 10";
    QTest::newRow("upper-case suffix, tabs and blanks") << "  ff\t10H  "
                                                        << "255 16";
    QTest::newRow("no hexadecimal number") << "zz"
                                           << "0";
    QTest::newRow("suffix alone") << "h"
                                  << "0";
    // Dropping one suffix leaves "12h", which is still no hexadecimal number.
    QTest::newRow("only one suffix is dropped") << "12hh"
                                                << "0";
    // Values are not cut to a byte, and this one needs an unsigned 32-bit type or a wider one.
    QTest::newRow("beyond a byte") << "FFFFFFFF"
                                   << "4294967295";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTextClassification::hexBytesToDecimals()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(::hexBytesToDecimals(text.toStdString())), expected);
}

// In each row the first version must sort strictly before the second.
void TestTextClassification::versionNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("later");
    QTest::newRow("patch") << "3.10.2" << "3.10.3";
    QTest::newRow("minor beats patch") << "3.9.99" << "3.10.0";
    // Packing the parts into one number with a factor of 100 would make 3.1.100 and 3.2.0 equal.
    QTest::newRow("a part of 100 does not spill into the one before") << "3.1.100" << "3.2.0";
    QTest::newRow("minor of 100") << "3.100.0" << "4.0.0";
    QTest::newRow("beta sorts before its release") << "3.10.2b98" << "3.10.2";
    // Compared as text, "b12" would come before "b4".
    QTest::newRow("betas by number") << "3.10.2b4" << "3.10.2b12";
    QTest::newRow("major only") << "3.99.99" << "4";
    // "x" counts as 0, so this compares 3.0.2 with 3.0.3.
    QTest::newRow("middle part no number counts 0") << "3.x.2" << "3.0.3";
    QTest::newRow("upper-case B is no beta") << "1.0.0b5" << "1.0.0B2";
    QTest::newRow("b without digits is no beta") << "2.0.0b1" << "2.0b";
    QTest::newRow("empty") << "" << "0.0.1";
    QTest::newRow("huge parts") << "99999.0.0" << "100000.0.0";
}

// Tests the order alone, in both directions and for equality with itself, so the inner form of a
// version number may change without touching the table.
void TestTextClassification::versionNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, later);
    QVERIFY(::versionNumber(text.toStdString()) < ::versionNumber(later.toStdString()));
    QVERIFY(::versionNumber(later.toStdString()) > ::versionNumber(text.toStdString()));
    QVERIFY(::versionNumber(text.toStdString()) == ::versionNumber(text.toStdString()));
}

// The moc output is included after this because a Q_OBJECT class defined in a .cpp file needs its
// meta-object code in the same translation unit, below the class definition.
CADENZIO_TEST_MAIN(TestTextClassification)
#include "tst_textclassification.moc"
