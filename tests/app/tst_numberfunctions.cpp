/*
 * Checks small numeric and text helpers: decibel and pitch conversion, note and chord names, hex
 * formatting, random bytes and identifiers, packed 4-bit counters, and clamping. Most tests come
 * in pairs, where a function ending in _data fills a table and the test of the same name runs once
 * for each row, fetching the columns by name. A new case is therefore usually just a new row. The
 * random and identifier tests have no table: they draw many values and check format, range and
 * repetition, reseeding the C library's rand() in several of them to show that the results do not
 * depend on it.
 */
#include "app/numberfunctions.h"

#include "testmain.h"

#include <QDateTime>
#include <QObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

// QtTest finds the tests through the private slots, and links a table to its test by name:
// x_data() runs before x(). Renaming one without the other leaves the test without its rows.
class TestNumberFunctions : public QObject {
    Q_OBJECT

private slots:
    void decibels_data();
    void decibels();
    void gainToDbOfSilenceIsMinusInfinity();
    void squareOfNegative();
    void ratioToSemitones_data();
    void ratioToSemitones();
    void noteIndex_data();
    void noteIndex();
    void canonicalNoteName_data();
    void canonicalNoteName();
    void transposeChordName_data();
    void transposeChordName();
    void midiNoteName_data();
    void midiNoteName();
    void hexByte_data();
    void hexByte();
    void decimalsToHexBytes_data();
    void decimalsToHexBytes();
    void bytesToHex_data();
    void bytesToHex();
    void randomHexBytesStayBelow80();
    void randomHexBytesIgnoreSrand();
    void rand15RepeatsOnlyFromItsOwnSeed();
    void uniqueIdHasTimeAndRandomPart();
    void uniqueIdsNeverRepeat();
    void uniqueIdsNeverRepeatAcrossThreads();
    void nibbleCounters_data();
    void nibbleCounters();
    void nibbleCounterValue_data();
    void nibbleCounterValue();
    void lowestSetBit_data();
    void lowestSetBit();
    void textSize_data();
    void textSize();
    void clampToUint16NonZero_data();
    void clampToUint16NonZero();
    void floatBits_data();
    void floatBits();
};

namespace {

// Fourteen digits of local time, then three hex pairs whose first digit is at most 7, so 20
// characters in all. The pairs have the same form as the output of randomHexByte().
const QRegularExpression uniqueIdFormat(QStringLiteral(R"(^\d{14}(?:[0-7][0-9a-f]){3}$)"));

// The fields have fixed widths and run from year to second, so comparing two of these strings as
// text compares the times.
QString localTimeDigits()
{
    return QDateTime::currentDateTime().toString(u"yyyyMMddhhmmss");
}

} // namespace

void TestNumberFunctions::decibels_data()
{
    QTest::addColumn<double>("db");
    QTest::addColumn<double>("gain");
    QTest::newRow("unity") << 0.0 << 1.0;
    QTest::newRow("-6 dB") << -6.0 << 0.50118723362727224;
    // 20 * log10(0.5) is -6.0206, so exactly half the gain is slightly below the -6 dB of the row
    // above, whose gain is 10^(-6/20) = 0.50119.
    QTest::newRow("half gain") << -6.0205999132796239 << 0.5;
    QTest::newRow("+20 dB") << 20.0 << 10.0;
    QTest::newRow("-60 dB") << -60.0 << 0.001;
}

void TestNumberFunctions::decibels()
{
    QFETCH(double, db);
    QFETCH(double, gain);
    // One row checks both directions. The tolerance is absolute because QCOMPARE's fuzzy
    // comparison of doubles is relative, and would demand an exact 0 dB in the unity row.
    QVERIFY(std::abs(dbToGain(db) - gain) < 1e-12);
    QVERIFY(std::abs(gainToDb(gain) - db) < 1e-12);
}

void TestNumberFunctions::gainToDbOfSilenceIsMinusInfinity()
{
    // A tolerance as in decibels() cannot work here: infinity minus infinity is not a number, and
    // a comparison with that is false.
    QCOMPARE(gainToDb(0.0), -std::numeric_limits<double>::infinity());
}

void TestNumberFunctions::squareOfNegative()
{
    QCOMPARE(square(-1.5), 2.25);
}

void TestNumberFunctions::ratioToSemitones_data()
{
    QTest::addColumn<float>("ratio");
    QTest::addColumn<int>("semitones");
    QTest::newRow("octave up") << 2.0f << 12;
    // 12 * log2(1.5) is about 7.02, which gives 7.
    QTest::newRow("fifth") << 1.5f << 7;
    QTest::newRow("unison") << 1.0f << 0;
    // Half the ratio is exactly -12 semitones, but the expected result is -11, and the next row
    // has -23 for -24. Upward octaves give the exact 12 and 24. Rounding to the nearest semitone
    // would break both downward rows.
    QTest::newRow("octave down truncates toward zero") << 0.5f << -11;
    QTest::newRow("two octaves down") << 0.25f << -23;
    QTest::newRow("two octaves up") << 4.0f << 24;
    // From here on the ratios have no finite logarithm. Converting an infinity or a NaN to int is
    // undefined in C++, so these inputs need a defined answer of their own, which is 0.
    QTest::newRow("zero") << 0.0f << 0;
    QTest::newRow("negative") << -2.0f << 0;
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 0;
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0;
}

void TestNumberFunctions::ratioToSemitones()
{
    QFETCH(float, ratio);
    QFETCH(int, semitones);
    // The leading :: is needed because inside the class the plain name finds the test slot of the
    // same name, not the function under test. The other tests with such a name do the same.
    QCOMPARE(::ratioToSemitones(ratio), semitones);
}

void TestNumberFunctions::noteIndex_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("C") << "C" << 0;
    QTest::newRow("sharp") << "C#" << 1;
    QTest::newRow("flat") << "Db" << 1;
    QTest::newRow("Bb") << "Bb" << 10;
    QTest::newRow("B") << "B" << 11;
    // Names are matched with their case, and -1 stands for a name that is not found.
    QTest::newRow("lower case") << "c" << -1;
    QTest::newRow("German H") << "H" << -1;
    // transposeChordName() does accept Cb as a root, so the two functions differ in the spellings
    // they know.
    QTest::newRow("Cb is not in the tables") << "Cb" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestNumberFunctions::noteIndex()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(::noteIndex(name.toStdString()), index);
}

void TestNumberFunctions::canonicalNoteName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("semitones");
    QTest::addColumn<QString>("expected");
    QTest::newRow("flat becomes sharp") << "Db" << 0 << "C#";
    QTest::newRow("B up one") << "B" << 1 << "C";
    QTest::newRow("C down one") << "C" << -1 << "B";
    QTest::newRow("C down an octave") << "C" << -12 << "C";
    // In C++ -13 % 12 is -1, not 11, so the remainder has to be brought back into 0 to 11 before
    // it can pick a name. Here that gives 11, which is B.
    QTest::newRow("C down 13") << "C" << -13 << "B";
    QTest::newRow("E up two octaves") << "E" << 24 << "E";
    // Bb is 10, and 10 + 3 = 13 wraps to 1, which is C#.
    QTest::newRow("Bb up 3") << "Bb" << 3 << "C#";
    // INT_MAX leaves 7 when divided by 12, hence G. INT_MIN leaves -8, which wraps to 4, hence E.
    QTest::newRow("largest shift") << "C" << INT_MAX << "G";
    QTest::newRow("smallest shift") << "C" << INT_MIN << "E";
    QTest::newRow("unknown name") << "H" << 0 << "?H?";
    QTest::newRow("unknown name is not moved") << "Hm" << 5 << "?Hm?";
}

void TestNumberFunctions::canonicalNoteName()
{
    QFETCH(QString, name);
    QFETCH(int, semitones);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(::canonicalNoteName(name.toStdString(), semitones)), expected);
}

void TestNumberFunctions::transposeChordName_data()
{
    QTest::addColumn<QString>("chord");
    QTest::addColumn<int>("semitones");
    QTest::addColumn<QString>("expected");
    QTest::newRow("minor seventh up two") << "Am7" << 2 << "Bm7";
    QTest::newRow("flat root takes the sharp name") << "Ebmaj7" << 1 << "Emaj7";
    // Only the root moves: F# (6) down one is F (5), the "m" is kept, and the text from the slash
    // on is copied as it stands.
    QTest::newRow("the bass is kept, as on the sheet") << "F#m/C#" << -1 << "Fm/C#";
    QTest::newRow("bass spelled flat") << "C/Bb" << 2 << "D/Bb";
    QTest::newRow("bass that is no note") << "C/x" << 2 << "D/x";
    // Cb counts as 11, so one up wraps to 0, which is C. In the same way Fb counts as 4 and E# as
    // 5 in the next two rows.
    QTest::newRow("Cb sounds B") << "Cb" << 1 << "C";
    QTest::newRow("Fbm sounds Em") << "Fbm" << 1 << "Fm";
    QTest::newRow("E#7 sounds F7") << "E#7" << -1 << "E7";
    QTest::newRow("b after the root is a flat") << "Bb" << 0 << "Bb";
    // A shift of 0 returns the text untouched, while a shift of 12 lands on the same pitch but
    // goes through the sharp names, so Db becomes C#.
    QTest::newRow("unmoved chord keeps its spelling") << "Db" << 0 << "Db";
    QTest::newRow("an octave gives the sharp name") << "Db" << 12 << "C#";
    // Text that does not begin with an upper-case note letter comes back unchanged, whatever the
    // shift.
    QTest::newRow("not a chord") << "N.C." << 3 << "N.C.";
    QTest::newRow("lower-case root is no chord") << "am" << 3 << "am";
    QTest::newRow("empty") << "" << 3 << "";
}

void TestNumberFunctions::transposeChordName()
{
    QFETCH(QString, chord);
    QFETCH(int, semitones);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(::transposeChordName(chord.toStdString(), semitones)), expected);
}

void TestNumberFunctions::midiNoteName_data()
{
    QTest::addColumn<int>("note");
    QTest::addColumn<bool>("withOctave");
    QTest::addColumn<bool>("withFlat");
    QTest::addColumn<QString>("expected");
    // The octave is note / 12 - 1, so note 0 is in octave -1 and 60 in octave 4. 127 is 10 * 12 +
    // 7, which gives G9.
    QTest::newRow("lowest note") << 0 << true << false << "C-1";
    QTest::newRow("middle C") << 60 << true << false << "C4";
    QTest::newRow("highest note") << 127 << true << false << "G9";
    QTest::newRow("both spellings with octave") << 61 << true << true << "C#4/Db4";
    QTest::newRow("both spellings") << 61 << false << true << "C#/Db";
    QTest::newRow("sharp only") << 61 << false << false << "C#";
    // The second spelling is added only when it differs from the first, so C is not written as
    // C4/C4.
    QTest::newRow("one spelling when they agree") << 60 << true << true << "C4";
    QTest::newRow("B of octave -1") << 11 << true << true << "B-1";
    // Notes outside 0 to 127 give an empty text, with or without octave and flat.
    QTest::newRow("above the range") << 128 << true << true << "";
    QTest::newRow("below the range") << -1 << false << false << "";
}

void TestNumberFunctions::midiNoteName()
{
    QFETCH(int, note);
    QFETCH(bool, withOctave);
    QFETCH(bool, withFlat);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(::midiNoteName(note, withOctave, withFlat)), expected);
}

void TestNumberFunctions::hexByte_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0 << "00";
    QTest::newRow("one digit is padded") << 10 << "0A";
    QTest::newRow("largest byte") << 255 << "FF";
    // Two digits are a minimum width, not a limit: larger values are not cut to a byte, and
    // negative ones show all 32 bits of their two's complement form.
    QTest::newRow("three digits") << 256 << "100";
    QTest::newRow("minus one") << -1 << "FFFFFFFF";
    QTest::newRow("smallest int") << INT_MIN << "80000000";
}

void TestNumberFunctions::hexByte()
{
    QFETCH(int, value);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(::hexByte(value)), expected);
}

void TestNumberFunctions::decimalsToHexBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("note-on") << "144 60 100"
                             << "90h 3Ch 64h";
    // The fraction is dropped before formatting: 12.9 becomes 12, which is 0C.
    QTest::newRow("truncated and negative") << "12.9 -1"
                                            << "0Ch FFFFFFFFh";
    QTest::newRow("negative fraction truncates toward zero") << "-0.9"
                                                             << "00h";
    // A token has to be a number as a whole: "12x" gives 0, not 12.
    QTest::newRow("not a number reads as 0") << "abc 12x"
                                             << "00h 00h";
    // Blanks at the ends and in runs produce no empty entries, and the quotes around 15 are
    // dropped before it is read.
    QTest::newRow("tabs, runs of blanks and quotes") << "\t 7   \"15\"  "
                                                     << "07h 0Fh";
    // Converting a double beyond int's range is undefined in C++, so the value has to be limited
    // before the conversion.
    QTest::newRow("beyond int is clamped") << "1e20 -1e20"
                                           << "7FFFFFFFh 80000000h";
    QTest::newRow("empty") << ""
                           << "";
}

void TestNumberFunctions::decimalsToHexBytes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(::decimalsToHexBytes(text.toStdString())), expected);
}

void TestNumberFunctions::bytesToHex_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letters") << QByteArray("AB") << "41 42";
    // Where char is signed, these bytes are negative. Widened without going through unsigned char,
    // c3 would print as ffffffc3. The digits are lower case here, unlike those of hexByte().
    QTest::newRow("UTF-8 bytes") << QByteArray("\xc3\xa9") << "c3 a9";
    QTest::newRow("control and top bytes") << QByteArray("\x7f\n\xff", 3) << "7f 0a ff";
    // The explicit length is needed because QByteArray would otherwise stop at the first nul and
    // hold nothing.
    QTest::newRow("nul byte") << QByteArray("\0A", 2) << "00 41";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestNumberFunctions::bytesToHex()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(::bytesToHex(text.toStdString())), expected);
}

void TestNumberFunctions::randomHexBytesStayBelow80()
{
    const QRegularExpression format(QStringLiteral("^[0-7][0-9a-f]$"));
    // Collecting the distinct values checks the other side of the range: 8 first digits times 16
    // second digits make 128 values, and each has to turn up.
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString byte = QString::fromStdString(randomHexByte());
        QVERIFY2(format.match(byte).hasMatch(), qPrintable(byte));
        seen.insert(byte);
    }
    // 2000 draws of 128 values miss one with a chance far below 1e-20.
    QCOMPARE(seen.size(), 128);
}

void TestNumberFunctions::randomHexBytesIgnoreSrand()
{
    // Both runs start from the same srand() seed, so bytes taken from rand() would be identical.
    // Eight draws of 128 values make 2^56 sequences, so a chance match is negligible.
    const auto drawAfterSrand = [] {
        std::srand(2);
        std::string bytes;
        for (int i = 0; i < 8; ++i)
            bytes += randomHexByte();
        return bytes;
    };
    const std::string first = drawAfterSrand();
    QVERIFY(first != drawAfterSrand());
}

// rand15 has a generator of its own: a seed repeats its sequence, another seed gives
// another, and reseeding the C library's rand() neither replays nor disturbs it.
void TestNumberFunctions::rand15RepeatsOnlyFromItsOwnSeed()
{
    const auto draw = [](uint64_t seed) {
        seedRand15(seed);
        // Resetting rand() after seeding exposes a rand15() that secretly draws from it: seeds 7
        // and 8 would then give the same values, and the comparison of draw(8) below would fail.
        std::srand(1);
        std::vector<int> values;
        for (int i = 0; i < 16; ++i)
            values.push_back(rand15());
        return values;
    };
    const std::vector<int> first = draw(7);
    QCOMPARE(draw(7), first);
    QVERIFY(draw(8) != first);
    // Takes the library's own sequence from the same srand(1), masked to 15 bits so that both
    // cover 0 to 32767 and can be compared directly.
    std::srand(1);
    std::vector<int> library;
    for (int i = 0; i < 16; ++i)
        library.push_back(std::rand() & 0x7fff);
    QVERIFY(first != library);
    for (const int value : first)
        QVERIFY(value >= 0 && value <= 32767);
    // The seed is fixed, so this passes or fails the same way on each run.
    QVERIFY(*std::max_element(first.begin(), first.end()) > 16384); // the whole range is reached
}

void TestNumberFunctions::uniqueIdHasTimeAndRandomPart()
{
    // The clock is read on both sides of the two calls, so each identifier's time has to lie
    // between the readings even when a second passes in between.
    const QString before = localTimeDigits();
    const QString first = QString::fromStdString(makeUniqueId());
    const QString second = QString::fromStdString(makeUniqueId());
    const QString after = localTimeDigits();
    for (const QString& id : {first, second}) {
        QVERIFY2(uniqueIdFormat.match(id).hasMatch(), qPrintable(id));
        QVERIFY(id.left(14) >= before);
        QVERIFY(id.left(14) <= after);
    }
    // Only when both readings show the same second is it certain that the two identifiers carry
    // the same time.
    if (before == after)
        QCOMPARE(first.left(14), second.left(14));
}

void TestNumberFunctions::uniqueIdsNeverRepeat()
{
    QSet<QString> ids;
    // The random part has 128^3 = 2,097,152 values. Of 5000 independent draws within one second,
    // about six pairs would be expected to collide, so chance alone does not pass this test.
    for (int i = 0; i < 5000; ++i) {
        // Another user of rand() reseeding it must not replay identifiers.
        std::srand(2);
        const QString id = QString::fromStdString(makeUniqueId());
        QVERIFY2(uniqueIdFormat.match(id).hasMatch(), qPrintable(id));
        QVERIFY2(!ids.contains(id), qPrintable(id));
        ids.insert(id);
    }
}

void TestNumberFunctions::uniqueIdsNeverRepeatAcrossThreads()
{
    constexpr int threadCount = 4;
    constexpr int idsPerThread = 2000;
    // Sized before the threads start, so the references they capture stay valid. Each thread
    // appends only to its own vector, which needs no lock.
    std::vector<std::vector<std::string>> made(threadCount);
    std::vector<std::thread> threads;
    for (auto& ids : made) {
        threads.emplace_back([&ids] {
            for (int i = 0; i < idsPerThread; ++i)
                ids.push_back(makeUniqueId());
        });
    }
    // The vectors may be read only after the joins, and destroying a std::thread that was not
    // joined ends the process.
    for (std::thread& thread : threads)
        thread.join();
    QSet<QString> all;
    for (const auto& ids : made) {
        for (const std::string& id : ids)
            all.insert(QString::fromStdString(id));
    }
    // A repeated identifier collapses in the set, so the full 8000 means that no two were equal.
    QCOMPARE(all.size(), threadCount * idsPerThread);
}

// A word holds sixteen counters of 4 bits, with counter n at bits 4n to 4n + 3. The rows check
// that a change stays inside its own nibble.
void TestNumberFunctions::nibbleCounters_data()
{
    QTest::addColumn<quint64>("word");
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("increment");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("first note-on") << Q_UINT64_C(0) << 0 << true << Q_UINT64_C(0x1);
    QTest::newRow("top counter") << Q_UINT64_C(0) << 15 << true << Q_UINT64_C(0x1000000000000000);
    QTest::newRow("neighbours keep their values") << Q_UINT64_C(0xf0f) << 1 << true << Q_UINT64_C(0xf1f);
    // A plain addition would carry: 0x0f0 + 0x10 is 0x100, which empties counter 1 and raises
    // counter 2. A full counter therefore stays at 15.
    QTest::newRow("full counter stays full") << Q_UINT64_C(0x0f0) << 1 << true << Q_UINT64_C(0x0f0);
    QTest::newRow("full top counter does not carry out") << ~Q_UINT64_C(0) << 15 << true << ~Q_UINT64_C(0);
    // 17 modulo 16 is 1, and -1 becomes 15. Without this the shift would be 68 bits or negative,
    // both undefined for a 64-bit word.
    QTest::newRow("counter number taken modulo 16") << Q_UINT64_C(0) << 17 << true << Q_UINT64_C(0x10);
    QTest::newRow("negative counter number") << Q_UINT64_C(0) << -1 << true << Q_UINT64_C(0x1000000000000000);
    QTest::newRow("note-off") << Q_UINT64_C(0x0f0) << 1 << false << Q_UINT64_C(0x0e0);
    QTest::newRow("empty counter stays empty") << Q_UINT64_C(0xf0f) << 1 << false << Q_UINT64_C(0xf0f);
    // A plain subtraction would borrow from the neighbour and turn the low byte f0 into ef.
    QTest::newRow("empty counter does not borrow")
        << Q_UINT64_C(0xfffffffffffffff0) << 0 << false << Q_UINT64_C(0xfffffffffffffff0);
    QTest::newRow("top counter note-off")
        << Q_UINT64_C(0x3000000000000000) << 15 << false << Q_UINT64_C(0x2000000000000000);
}

void TestNumberFunctions::nibbleCounters()
{
    QFETCH(quint64, word);
    QFETCH(int, counter);
    QFETCH(bool, increment);
    QFETCH(quint64, expected);
    // The functions change the word in place, so they get a copy. uint64_t and quint64 can be
    // different types of the same width, hence the cast back for the comparison.
    uint64_t counters = word;
    if (increment)
        incrementNibbleCounter(counters, counter);
    else
        decrementNibbleCounter(counters, counter);
    QCOMPARE(quint64(counters), expected);
}

void TestNumberFunctions::nibbleCounterValue_data()
{
    QTest::addColumn<quint64>("word");
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << Q_UINT64_C(0) << 3 << 0;
    QTest::newRow("first counter") << Q_UINT64_C(0x21) << 0 << 1;
    // 0x21 holds 1 in its low nibble and 2 in the next, so counter 0 is the rightmost digit.
    QTest::newRow("second counter") << Q_UINT64_C(0x21) << 1 << 2;
    QTest::newRow("full counter between empty ones") << Q_UINT64_C(0x0f00) << 2 << 15;
    QTest::newRow("top counter") << Q_UINT64_C(0x7000000000000000) << 15 << 7;
    QTest::newRow("counter number taken modulo 16") << Q_UINT64_C(0x50) << 17 << 5;
}

void TestNumberFunctions::nibbleCounterValue()
{
    QFETCH(quint64, word);
    QFETCH(int, counter);
    QFETCH(int, expected);
    QCOMPARE(nibbleCounter(word, counter), expected);
}

void TestNumberFunctions::lowestSetBit_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("index");
    // An empty mask gives 0, the same as bit 0. A caller that has to tell them apart must test the
    // mask itself.
    QTest::newRow("empty mask") << 0x0000 << 0;
    QTest::newRow("bit 0") << 0x0001 << 0;
    QTest::newRow("bit 1") << 0x0002 << 1;
    // 0xa0 has bits 5 and 7 set, and the lower one counts.
    QTest::newRow("lowest of several") << 0x00a0 << 5;
    QTest::newRow("bit 15") << 0x8000 << 15;
    QTest::newRow("all channels") << 0xffff << 0;
}

void TestNumberFunctions::lowestSetBit()
{
    QFETCH(int, mask);
    QFETCH(int, index);
    QCOMPARE(::lowestSetBit(uint16_t(mask)), index);
}

void TestNumberFunctions::textSize_data()
{
    QTest::addColumn<float>("size");
    QTest::addColumn<bool>("increase");
    QTest::addColumn<float>("expected");
    // Increases use a maximum of 12.
    QTest::newRow("one larger") << 10.0f << true << 11.0f;
    // The step is 1 and the limit comes after it: 11.5 becomes 12.5 and is cut to 12. Downward,
    // 6.5 becomes 5.5 and is raised to 6.
    QTest::newRow("up to the maximum") << 11.5f << true << 12.0f;
    QTest::newRow("at the maximum") << 12.0f << true << 12.0f;
    // A size already outside the limit is pulled to it rather than left alone, even when that
    // moves it against the requested direction, as with 3 becoming 6 below.
    QTest::newRow("above the maximum falls back") << 20.0f << true << 12.0f;
    QTest::newRow("one smaller") << 10.0f << false << 9.0f;
    QTest::newRow("down to 6") << 6.5f << false << 6.0f;
    QTest::newRow("at 6") << 6.0f << false << 6.0f;
    QTest::newRow("below 6 rises") << 3.0f << false << 6.0f;
}

void TestNumberFunctions::textSize()
{
    QFETCH(float, size);
    QFETCH(bool, increase);
    QFETCH(float, expected);
    if (increase)
        increaseTextSize(size, 12.0f);
    else
        decreaseTextSize(size);
    QCOMPARE(size, expected);
}

void TestNumberFunctions::clampToUint16NonZero_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("all channels") << 65535 << 65535;
    // The upper limit has to be applied before narrowing, as the low 16 bits of 65536 are 0.
    QTest::newRow("just above") << 65536 << 65535;
    QTest::newRow("far above") << INT_MAX << 65535;
    QTest::newRow("one channel") << 1 << 1;
    QTest::newRow("no channel means all") << 0 << 65535;
    // Negative values are not clamped but cut to 16 bits: -2 is 0xfffffffe and keeps 0xfffe, which
    // is 65534.
    QTest::newRow("negative keeps low bits") << -2 << 65534;
    // The low 16 bits of -65536 are 0, so zero has to be replaced by 65535 after the narrowing,
    // not only on the input.
    QTest::newRow("negative with zero low bits") << -65536 << 65535;
}

void TestNumberFunctions::clampToUint16NonZero()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    QCOMPARE(int(::clampToUint16NonZero(value)), expected);
}

void TestNumberFunctions::floatBits_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<quint32>("bits");
    // The IEEE 754 exponent of 1.0 is 127, and 127 shifted left by 23 is 0x3f800000. For -2.0 it
    // is 128, with the sign bit on top.
    QTest::newRow("one") << 1.0f << quint32(0x3f800000);
    QTest::newRow("minus two") << -2.0f << quint32(0xc0000000);
    QTest::newRow("zero") << 0.0f << quint32(0);
    // -0.0 == 0.0 is true, so only the bits tell the two apart.
    QTest::newRow("minus zero") << -0.0f << quint32(0x80000000);
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << quint32(0x7f800000);
}

void TestNumberFunctions::floatBits()
{
    QFETCH(float, value);
    QFETCH(quint32, bits);
    QCOMPARE(quint32(::floatBits(value)), bits);
}

// The moc include below has to follow the class, since the generated code needs its full
// definition. Without it the class's meta-object code is missing when linking.
CADENZIO_TEST_MAIN(TestNumberFunctions)
#include "tst_numberfunctions.moc"
