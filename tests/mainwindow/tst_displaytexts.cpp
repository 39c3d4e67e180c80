// The transport bar's texts: the clock, the bar and beat counters with the count-in, the
// window title, and the song structure view's numbers and current section.
#include "mainwindow/displaytexts.h"
#include "mainwindow/songstructure.h"

#include "testmain.h"

using Bars = std::vector<double>;

// These are tables of inputs and expected results for functions that take plain numbers, flags and
// strings, so no window, engine or song is needed. Each _data function feeds the test of the same
// name row by row, and rows do not depend on each other. Many rows sit just beside a boundary,
// such as a rounding carry, the start of a section or the end of the song, where an off-by-one
// would show.
class TestDisplayTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rounding has to come before the split into fields. 59.996 s is 5999.6 hundredths, rounded to
    // 6000, which is one minute; splitting first would leave 60 in the seconds field.
    void theClockCarriesRoundedHundredths_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << "00:00.00";
        QTest::newRow("61.5 s") << 61.5 << "01:01.50";
        QTest::newRow("one hour") << 3600.0 << "01:00:00";
        // Hundredths that round up carry into the seconds and the minutes.
        QTest::newRow("59.996 s") << 59.996 << "01:00.00";
        QTest::newRow("9.999 s") << 9.999 << "00:10.00";
        // The rounded value also chooses the format: 360000 hundredths make a full hour, so the
        // text changes from minutes, seconds and hundredths to hours, minutes and seconds.
        QTest::newRow("just under an hour") << 3599.996 << "01:00:00";
        // 7261.4 s is 2 h, 1 min and 1 s; from an hour on the fraction is not shown.
        QTest::newRow("hours keep two digits") << 3600.0 * 2 + 61.4 << "02:01:01";
        QTest::newRow("negative reads 0") << -3.0 << "00:00.00";
    }

    void theClockCarriesRoundedHundredths()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(clockText(seconds), text);
    }

    // Bars and beats count from 1. With 4 beats to the bar, 6.5 beats is one full bar and 2.5
    // beats, so bar 2, beat 3. During the count-in the beats run up towards zero: 10.5 is 0.5
    // after the start at 10, in the first of four beats, and gives -4, while 13.9 gives -1.
    void barAndBeatCountTheCountIn_data()
    {
        QTest::addColumn<double>("beats");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<bool>("countIn");
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("beat");
        QTest::newRow("start") << 0.0 << 4 << false << 1 << 1;
        QTest::newRow("bar 2 beat 3") << 6.5 << 4 << false << 2 << 3;
        // With one beat to the bar, 6.5 lies in the seventh bar, and the beat is always 1.
        QTest::newRow("numerator 0 counts as 1") << 6.5 << 0 << false << 7 << 1;
        // A count-in of 4 beats that began at beat 10: bar 0, beats up to -1.
        QTest::newRow("count-in half way") << 10.5 << 4 << true << 0 << -4;
        QTest::newRow("count-in last beat") << 13.9 << 4 << true << 0 << -1;
    }

    void barAndBeatCountTheCountIn()
    {
        QFETCH(double, beats);
        QFETCH(int, numerator);
        QFETCH(bool, countIn);
        QFETCH(int, bar);
        QFETCH(int, beat);
        // The count-in's start and length are the same for each row; the rows without a count-in
        // must ignore them.
        const BarAndBeat shown = barAndBeat(beats, numerator, countIn, 10.0, 4);
        QCOMPARE(shown.bar, bar);
        QCOMPARE(shown.beat, beat);
    }

    void theTitleMarksUnsavedChanges_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("sinceAutosave");
        QTest::addColumn<QString>("title");
        QTest::newRow("untitled") << "" << false << false << "Cadenzio : New project";
        // A path that does not name an .xml file counts as no document, so the title falls back to
        // the new project text but keeps its star.
        QTest::newRow("no document") << "./Songs/a.txt" << true << false << "Cadenzio : New project*";
        QTest::newRow("saved") << "./Songs/a.xml" << false << false << "Cadenzio : ./Songs/a.xml";
        QTest::newRow("autosaved") << "./Songs/a.xml" << true << false << "Cadenzio : ./Songs/a.xml*";
        // The second star means that the changes are newer than the last autosave; one star alone
        // means they are unsaved but autosaved.
        QTest::newRow("not autosaved") << "./Songs/a.xml" << true << true << "Cadenzio : ./Songs/a.xml**";
    }

    void theTitleMarksUnsavedChanges()
    {
        QFETCH(QString, path);
        QFETCH(bool, modified);
        QFETCH(bool, sinceAutosave);
        QFETCH(QString, title);
        QCOMPARE(windowTitleText(path, modified, sinceAutosave), title);
    }

    // Six significant digits without trailing zeros: 17.0 loses its decimal point and a third
    // stops after six threes.
    void structureNumbersHaveSixDigits()
    {
        QCOMPARE(structureNumberText(17.0), QString("17"));
        QCOMPARE(structureNumberText(8.5), QString("8.5"));
        QCOMPARE(structureNumberText(1.0 / 3.0), QString("0.333333"));
    }

    // The last section reaches the song's end instead of reading 0.
    void sectionLengthsReachTheSongEnd_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("songEnd");
        QTest::addColumn<double>("length");
        QTest::newRow("first") << 0 << 30.0 << 8.0;
        QTest::newRow("second") << 1 << 30.0 << 8.0;
        // No next start exists, so the song's end takes its place: 30 - 17 = 13.
        QTest::newRow("last") << 2 << 30.0 << 13.0;
        QTest::newRow("last, song ends at it") << 2 << 17.0 << 0.0;
        // Three sections have the indexes 0 to 2; index 3 gives 0 and must not read past the list.
        QTest::newRow("out of range") << 3 << 30.0 << 0.0;
    }

    void sectionLengthsReachTheSongEnd()
    {
        QFETCH(int, index);
        QFETCH(double, songEnd);
        QFETCH(double, length);
        QCOMPARE(sectionLengthBars({1.0, 9.0, 17.0}, index, songEnd), length);
    }

    // The row is the last section whose start is reached by bar plus look-ahead. 8.95 + 0.1 = 9.05
    // passes the start at 9 and gives row 1, while 8.8 + 0.1 = 8.9 stays in row 0.
    void theCurrentSectionLooksAhead_data()
    {
        QTest::addColumn<double>("bar");
        QTest::addColumn<double>("lookAhead");
        QTest::addColumn<int>("row");
        QTest::newRow("inside the first") << 4.0 << 0.1 << 0;
        QTest::newRow("0.05 before the second, block 0.1") << 8.95 << 0.1 << 1;
        QTest::newRow("0.2 before the second") << 8.8 << 0.1 << 0;
        QTest::newRow("past the last") << 40.0 << 0.1 << 2;
        // 0.5 + 0.1 does not reach the first start at 1, so no section is current and the row is
        // -1.
        QTest::newRow("before the first") << 0.5 << 0.1 << -1;
    }

    void theCurrentSectionLooksAhead()
    {
        QFETCH(double, bar);
        QFETCH(double, lookAhead);
        QFETCH(int, row);
        QCOMPARE(currentSectionRow({1.0, 9.0, 17.0}, bar, lookAhead), row);
    }
};

CADENZIO_TEST_MAIN(TestDisplayTexts)
#include "tst_displaytexts.moc"
