/*
 * Checks the chord sheet's text functions without a window: splitting lines into tokens with bars,
 * aligning words to chords, finding the sounding chord, transposing, and storing the format
 * settings as XML. Qt Test calls a slot ending in _data first, then the slot of the same name once
 * per row, where QFETCH and QTEST read the row's columns by name. The layout tests send their text
 * through split, and two of them flatten the result with placed, so one string comparison covers
 * order, text and bars. The file tests work in temporary folders that vanish with their
 * QTemporaryDir.
 */
#include "app/messagelog.h"
#include "lyrics/barmapping.h"
#include "lyrics/chordtransposition.h"
#include "lyrics/songformat.h"

#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// "text@bar" for each token, blank-separated.
QString placed(const std::vector<LineToken>& tokens)
{
    // QString::number keeps six significant digits by default, so a bar of 4/3 reads 1.33333 and a
    // whole bar such as 2.0 reads 2; the expected strings rely on that.
    QStringList parts;
    for (const LineToken& token : tokens)
        parts.append(token.text + QLatin1Char('@') + QString::number(double(token.bar)));
    return parts.join(QLatin1Char(' '));
}

// The default settings supply the symbols and their durations. splitTokens moves running along the
// line, and end, when given, receives the bar where a further token would start. A step of 0
// leaves the whole line on the bar first, which is how lyrics are split before they are aligned.
std::vector<LineToken> split(const QString& text, double first, double step, double* end = nullptr)
{
    SongFormatSettings settings;
    settings.firstChordBar = first;
    double running = first;
    bool lastWasSymbol = false;
    std::vector<LineToken> tokens = splitTokens(settings, text, running, step, lastWasSymbol);
    if (end)
        *end = running;
    return tokens;
}

// A short or failed write gives false, since write returns the number of bytes taken or -1. The
// file closes on return, so the caller can read the path straight away.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestSheetText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Chords are laid out a step apart; a symbol makes the chord before it last its
    // duration and sits in the middle of that time.
    void chordBars_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("bars");
        QTest::addColumn<double>("end");
        QTest::newRow("plain") << "C G" << 1.0 << 1.0 << "C@1 G@2" << 3.0;
        // The symbol "-" lasts half a bar by default, so C fills 1 to 1.5: the symbol sits at 1.25
        // and G starts at 1.5 instead of 2. G keeps its full step, which ends the line at 2.5.
        QTest::newRow("a half bar") << "C - G" << 1.0 << 1.0 << "C@1 -@1.25 G@1.5" << 2.5;
        // Symbols in a row add up. The first replaces C's step and fills 1 to 1.5, the second
        // extends C from 1.5 to 2, and each is placed at the middle of its own half bar.
        QTest::newRow("two symbols") << "C - - G" << 1.0 << 1.0 << "C@1 -@1.25 -@1.75 G@2" << 3.0;
        // A symbol can also make a chord longer than the step: C fills 1 to 3, so the middle is 2
        // and G starts at 3.
        QTest::newRow("two bars") << "C == G" << 1.0 << 1.0 << "C@1 ==@2 G@3" << 4.0;
        QTest::newRow("from bar 5 every 2 bars") << "Am   F   C" << 5.0 << 2.0 << "Am@5 F@7 C@9" << 11.0;
        QTest::newRow("tabs separate") << "C\tG" << 1.0 << 1.0 << "C@1 G@2" << 3.0;
        // With a step of 0 even a symbol must not advance the bar, or a dash in the lyrics would
        // shift the words after it.
        QTest::newRow("a lyric line keeps its bar") << "la - la" << 1.0 << 0.0 << "la@1 -@1 la@1" << 1.0;
    }
    void chordBars()
    {
        QFETCH(QString, line);
        QFETCH(double, first);
        QFETCH(double, step);
        double end = 0.0;
        QTEST(placed(split(line, first, step, &end)), "bars");
        QTEST(end, "end");
    }

    void columnsAndSymbols()
    {
        const std::vector<LineToken> tokens = split(QStringLiteral("Am   -  F7"), 1.0, 1.0);
        // QCOMPARE leaves the test when it fails, so the indexing below never runs past a shorter
        // list.
        QCOMPARE(tokens.size(), size_t(3));
        QCOMPARE(tokens[0].charIndex, 0);
        QCOMPARE(tokens[1].charIndex, 5);
        QCOMPARE(tokens[2].charIndex, 8);
        QCOMPARE(tokens[2].charOffset, 8.0f);
        QVERIFY(tokens[1].isSymbol && !tokens[0].isSymbol);
    }

    void hiddenSymbol()
    {
        // Hiding a symbol changes only whether it is drawn; the timing must come out as if it were
        // shown.
        SongFormatSettings settings;
        settings.showSymbols[0] = false;
        double bar = 2.0;
        double half = 0.0;
        bool visible = true;
        // The bar passed in already includes the chord's step. Taking back 1.0 from 2.0 gives the
        // chord's start at 1, and half of the half bar puts the symbol at 1.25. The next chord
        // would start another 0.25 later, at 1.5.
        QVERIFY(applySymbol(settings, QStringLiteral("-"), bar, 1.0, half, visible));
        QCOMPARE(bar, 1.25);
        QCOMPARE(half, 0.25);
        QVERIFY(!visible);
        // Text that is no symbol is refused and must leave the bar as the previous call set it.
        QVERIFY(!applySymbol(settings, QStringLiteral("C"), bar, 1.0, half, visible));
        QCOMPARE(bar, 1.25);
    }

    // Words take the bar of the chord at their column, of a chord starting inside them,
    // or one interpolated by column between the chords around them.
    void alignment_data()
    {
        QTest::addColumn<QString>("chords");
        QTest::addColumn<QString>("lyrics");
        QTest::addColumn<QString>("bars");
        QTest::addColumn<QString>("offsets");
        // The chords stand at columns 0, 9, 18 and 25, exactly where the four words begin, so each
        // word takes its chord's bar with an offset of 0.
        QTest::newRow("twinkle") << "C        G        F      C"
                                 << "Twinkle, twinkle, little star,"
                                 << "Twinkle,@1 twinkle,@2 little@3 star,@4"
                                 << "0 0 0 0";
        // The word is at column 2 between chords at 0 and 6, so it gets 1 + 2/6 = 1.33333. An
        // interpolated bar already carries the distance, hence the offset of 0.
        QTest::newRow("a third of the way") << "C     G" << "  a" << "a@1.33333" << "0";
        // The word covers columns 1 to 4 and G stands at 3. The word takes G's bar, and the offset
        // of 1 - 3 = -2 columns keeps it starting to the left of G.
        QTest::newRow("the next chord starts inside") << "C  G" << " word" << "word@2" << "-2";
        QTest::newRow("after the last chord") << "C  G" << "      end" << "end@2" << "3";
        QTest::newRow("before the first chord") << "   C" << "ab" << "ab@1" << "-3";
        // Without chords there is nothing to measure from: the words keep the bar they were split
        // with, and their offsets stay their own columns.
        QTest::newRow("no chords") << "" << "la la" << "la@1 la@1" << "0 3";
    }
    void alignment()
    {
        QFETCH(QString, chords);
        QFETCH(QString, lyrics);
        const std::vector<LineToken> chordTokens = split(chords, 1.0, 1.0);
        std::vector<LineToken> words = split(lyrics, 1.0, 0.0);
        alignLyricsToChords(chordTokens, words);
        QTEST(placed(words), "bars");
        QStringList offsets;
        for (const LineToken& word : words)
            offsets.append(QString::number(double(word.charOffset)));
        QTEST(offsets.join(QLatin1Char(' ')), "offsets");
    }

    // The chord sounding at a bar: the last chord at or before it on the lines whose span
    // holds it; a symbol sounds as the chord before it.
    void chordAtBar_data()
    {
        QTest::addColumn<double>("bar");
        QTest::addColumn<QString>("chord");
        QTest::newRow("on the first chord") << 1.0 << "C";
        QTest::newRow("on the symbol") << 1.25 << "C";
        QTest::newRow("inside its span") << 2.5 << "G";
        QTest::newRow("the next line's chord") << 5.0 << "F";
        QTest::newRow("the last chord") << 8.5 << "Am";
        // The second line is given as 5 to 7 and the step as 2, so it sounds up to but not
        // including 9. That is why 8.5 still answers Am.
        QTest::newRow("past the last line") << 9.0 << "";
        QTest::newRow("before any chord") << 0.5 << "";
        QTest::newRow("bar 0") << 0.0 << "";
        QTest::newRow("a negative bar") << -3.0 << "";
    }
    void chordAtBar()
    {
        QFETCH(double, bar);
        const std::vector<LineToken> first = split(QStringLiteral("C - G"), 1.0, 2.0);
        const std::vector<LineToken> second = split(QStringLiteral("F Am"), 5.0, 2.0);
        // The views only point at the token lists, so first and second have to outlive lines.
        const std::vector<ChordLineView> lines{{1.0, 3.0, &first}, {5.0, 7.0, &second}};
        QTEST(chordAtBarOf(lines, bar, 2.0), "chord");
    }

    void transposition_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("semitones");
        QTest::addColumn<QString>("result");
        // The root shrinks from two characters to one, and the added blank keeps the second chord
        // at column 5. The next row is the reverse: the sharp uses up a blank so that G stays at
        // column 4.
        QTest::newRow("a shorter root gains a blank") << "C#m7 G" << 1 << "Dm7  G#";
        QTest::newRow("a longer root takes a blank") << "C   G" << 1 << "C#  G#";
        QTest::newRow("flat names") << "Bb" << 2 << "C";
        QTest::newRow("down from C") << "C" << -1 << "B";
        QTest::newRow("down from A") << "A" << -1 << "G#";
        QTest::newRow("the bass is kept") << "Am7/G" << 1 << "A#m7/G";
        QTest::newRow("Cb sounds as B") << "Cb" << 1 << "C";
        QTest::newRow("E# sounds as F") << "E#  G" << 1 << "F#  G#";
        QTest::newRow("Fb sounds as E") << "Fb" << 1 << "F";
        // A full octave returns to the same pitch but not to the same spelling: the result uses
        // the plain name C.
        QTest::newRow("B# sounds as C") << "B#" << 12 << "C";
        QTest::newRow("other text stays") << "| x |" << 3 << "| x |";
    }
    void transposition()
    {
        QFETCH(QString, line);
        QFETCH(int, semitones);
        QTEST(transposeChordLine(line, semitones), "result");
    }

    // Pressing again and again moves on from the last result: no marks pile up.
    void repeatedPresses()
    {
        QString line = QStringLiteral("Cb   E#");
        for (int i = 0; i < 12; ++i)
            line = transposeChordLine(line, 1);
        // Twelve semitones bring B and F back to themselves, now under their plain names. The
        // blanks are collapsed because roots of changing length alter the padding on the way.
        QCOMPARE(line.simplified(), QStringLiteral("B F"));
        QVERIFY(!line.contains(QLatin1Char('?')));
    }

    void textScaleClamp_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");
        QTest::newRow("above") << 3.0 << 2.5;
        QTest::newRow("zero") << 0.0 << 0.2;
        QTest::newRow("inside") << 1.3 << 1.3;
        // NaN fails every ordered comparison, so a clamp made only of comparisons could pass it
        // through. It has to end at the lower limit.
        QTest::newRow("not a number") << double(NAN) << 0.2;
    }
    void textScaleClamp()
    {
        QFETCH(double, value);
        QTEST(clampedTextScale(value), "stored");
    }

    // Bars and durations that are no usable number keep the value before.
    void takeValid()
    {
        SongFormatSettings settings;
        SongFormatSettings proposed;
        proposed.firstChordBar = 0.0;
        proposed.barBetweenChords = -1.0;
        proposed.variations[2] = NAN;
        proposed.variations[3] = 0.75;
        proposed.symbols[1].clear();
        proposed.textScale = 5.0;
        // Each field is judged by itself: the duration of 0.75 is taken although its neighbour is
        // refused. The text scale differs from the rest, as 5.0 is cut to the limit of 2.5 instead
        // of being dropped.
        settings.takeValid(proposed);
        QCOMPARE(settings.firstChordBar, 1.0);
        QCOMPARE(settings.barBetweenChords, 1.0);
        QCOMPARE(settings.variations[2], 0.125);
        QCOMPARE(settings.variations[3], 0.75);
        QCOMPARE(settings.symbols[1], QStringLiteral("--"));
        QCOMPARE(settings.textScale, 2.5);
    }

    void defaultFileRoundTrip()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("MyDefaultSongFormat.xml"));
        SongFormatSettings written;
        written.firstChordBar = 3.0;
        written.symbols[2] = QStringLiteral("<&>");
        written.showSymbols[4] = false;
        QVERIFY(writeDefaultSongFormatFile(path, written));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        QVERIFY(text.contains("<Cadenzio type=\"SongConfigurationFile\">"));
        // Attribute names count from 1 and the arrays from 0, so Variation4 is variations[3]. One
        // third is written with six digits.
        QVERIFY(text.contains("Variation4=\"0.333333\""));
        QVERIFY(text.contains("Symbol3=\"&lt;&amp;&gt;\""));
        QVERIFY(text.contains("\n\t<DefaultSongFormat"));
        // A fresh object holds the defaults, so the changed values below can only have come from
        // the file.
        SongFormatSettings read;
        QVERIFY(readDefaultSongFormatFile(path, read));
        QCOMPARE(read.firstChordBar, 3.0);
        QCOMPARE(read.symbols[2], QStringLiteral("<&>"));
        QVERIFY(!read.showSymbols[4]);
        // The stored text is read as a float. The nearest float to 0.333333 differs from both the
        // double 0.333333 and 1/3 by more than QCOMPARE tolerates, so the expected value takes the
        // same route.
        QCOMPARE(read.variations[3], double(0.333333f));
    }

    void defaultFileReading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("symbol3");
        QTest::addColumn<bool>("showSymbol1");
        QTest::addColumn<double>("variation1");
        QTest::newRow("a byte-order mark")
            << QByteArray("\xEF\xBB\xBF<Cadenzio><DefaultSongFormat Symbol3=\"+\"/></Cadenzio>") << true << "+"
            << true << 0.5;
        // Whatever the file doesn't mention keeps its default: "*" for the third symbol, shown for
        // the first, and a duration of 0.5.
        QTest::newRow("only a root") << QByteArray("<Cadenzio type=\"SongConfigurationFile\"/>") << true << "*"
                                     << true << 0.5;
        QTest::newRow("flags") << QByteArray("<Cadenzio><DefaultSongFormat ShowSymbol1=\"0\"/></Cadenzio>") << true
                               << "*" << false << 0.5;
        // The symbol is read before the missing end tags are noticed, yet it must not reach the
        // settings: a failed reading changes nothing.
        QTest::newRow("not well formed") << QByteArray("<Cadenzio><DefaultSongFormat Symbol3=\"+\">") << false << "*"
                                         << true << 0.5;
        QTest::newRow("a number that is none")
            << QByteArray("<Cadenzio><DefaultSongFormat Variation1=\"abc\" Symbol3=\"+\"/></Cadenzio>") << true << "+"
            << true << 0.5;
        // Qt's number parsing accepts "nan" as a valid number, so a successful conversion alone is
        // not enough to take the value.
        QTest::newRow("not a number") << QByteArray("<Cadenzio><DefaultSongFormat Variation1=\"nan\"/></Cadenzio>")
                                      << true << "*" << true << 0.5;
        QTest::newRow("a duration of 0")
            << QByteArray("<Cadenzio><DefaultSongFormat Variation1=\"0\"/></Cadenzio>") << true << "*" << true << 0.5;
        QTest::newRow("a new duration")
            << QByteArray("<Cadenzio><DefaultSongFormat Variation1=\"0.75\"/></Cadenzio>") << true << "*" << true
            << 0.75;
    }
    void defaultFileReading()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("format.xml"));
        QVERIFY(writeFile(path, content));
        SongFormatSettings settings;
        QTEST(readDefaultSongFormatFile(path, settings), "result");
        QTEST(settings.symbols[2], "symbol3");
        QTEST(settings.showSymbols[0], "showSymbol1");
        QTEST(settings.variations[0], "variation1");
        // The log outlives the row, so messages from this reading are removed before the next one
        // starts.
        messageLog().takeAll();
    }

    void missingDefaultFile()
    {
        QTemporaryDir folder;
        SongFormatSettings settings;
        // A value other than the default of 1 shows that a failed reading neither changes nor
        // resets the settings.
        settings.firstChordBar = 9.0;
        QVERIFY(!readDefaultSongFormatFile(folder.filePath(QStringLiteral("none.xml")), settings));
        QCOMPARE(settings.firstChordBar, 9.0);
    }

    void unwritableDefaultFile()
    {
        QTemporaryDir folder;
        // The parent folders don't exist and are not created on the way, so opening the file
        // fails.
        QVERIFY(!writeDefaultSongFormatFile(folder.filePath(QStringLiteral("missing/folder/format.xml")),
                                            SongFormatSettings()));
        messageLog().takeAll();
    }
};

CADENZIO_TEST_MAIN(TestSheetText)
#include "tst_sheettext.moc"
