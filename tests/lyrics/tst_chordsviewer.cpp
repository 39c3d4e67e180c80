#include "lyrics/chordsviewer.h"

#include "testmain.h"

#include <QTest>

namespace {

KaraokeElement chord(const char* text, float bar)
{
    return KaraokeElement{text, bar, 0.0f, 0};
}

// A comment, two chords lines with a lyrics line between them: C at bar 1, G at 3 (line
// bars 1-5), then F at 5 and Am at 7 (line bars 5-9). The lyrics line names a syllable
// that is no chord.
void fillSheet(ChordsViewer& sheet)
{
    sheet.setLineData({
        MyUserData{5, 1e9, 1e9, {}},
        MyUserData{3, 1.0, 5.0, {chord("C", 1.0f), chord("G", 3.0f)}},
        MyUserData{4, 1.0, 5.0, {chord("la", 2.0f)}},
        MyUserData{3, 5.0, 9.0, {chord("F", 5.0f), chord("Am", 7.0f)}},
    });
}

} // namespace

class TestChordsViewer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The last chord at or before the bar counts while its span holds the bar: up to the
    // next chord, across lines, and for the sheet's last chord to the end of its line.
    void chordAtBar_data()
    {
        QTest::addColumn<double>("bar");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("chord");
        QTest::newRow("on the first chord") << 1.0 << true << "C";
        QTest::newRow("inside its span") << 2.5 << true << "C";
        QTest::newRow("lyrics are no chords") << 2.0 << true << "C";
        QTest::newRow("the second chord") << 4.99 << true << "G";
        QTest::newRow("the next line's chord") << 5.0 << true << "F";
        QTest::newRow("the last chord") << 8.5 << true << "Am";
        QTest::newRow("past the last line") << 9.0 << false << "unchanged";
        QTest::newRow("before any chord") << 0.5 << false << "unchanged";
    }
    void chordAtBar()
    {
        QFETCH(double, bar);
        ChordsViewer sheet;
        fillSheet(sheet);
        QString text = QStringLiteral("unchanged");
        QTEST(sheet.chordAtBar(bar, text), "found");
        QTEST(text, "chord");
    }

    void sheetWithoutChords()
    {
        ChordsViewer sheet;
        QString text;
        QVERIFY(!sheet.chordAtBar(1.0, text));
        sheet.setLineData({MyUserData{3, 1.0, 5.0, {}}, MyUserData{4, 1.0, 5.0, {chord("la", 1.0f)}}});
        QVERIFY(!sheet.chordAtBar(1.0, text));
        QVERIFY(text.isEmpty());
    }
};

CADENZIO_TEST_MAIN(TestChordsViewer)
#include "tst_chordsviewer.moc"
