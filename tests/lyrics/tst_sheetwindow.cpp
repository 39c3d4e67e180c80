/*
 * Tests the chord sheet as part of the main window: script commands, karaoke lookups, cursor and
 * playhead, the bar ruler and new songs. Each test builds its own CommandFixture, and most fill
 * its window's sheet through fillSheet, whose lines and bars the expected values refer to. Song
 * positions are compared as bars through barOfTick. The engine shares the song position with the
 * GUI, so tests hold engineMutex when they set it or the running state directly, and poll with
 * QTRY_COMPARE after a request to move it.
 */
#include "model/enginelocks.h"
#include "commands/commandfixture.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/barsarea.h"
#include "lyrics/chordsviewer.h"
#include "lyrics/dialogadjusttextscale.h"
#include "lyrics/myqtextedit.h"
#include "model/eventmarker.h"

#include "testmain.h"

#include <QMutexLocker>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace {

// Title, then C at bar 1 and G at bar 3 over a lyric line, then a chorus at bar 9.
void fillSheet(ChordsViewer& sheet)
{
    // The spacing has to be set before the lines are laid out: it puts G at bar 3 instead of 2.
    sheet.barBetweenChords = 2.0;
    sheet.addSongLine(QStringLiteral("Blue Night"), LineTitle);
    sheet.addSongLine(QStringLiteral("C      G"), LineChords);
    sheet.addSongLine(QStringLiteral("la la  lo"), LineLyrics);
    // The number in braces gives the section its bar, and the chord line below it continues from
    // there.
    sheet.addSongLine(QStringLiteral("[{9}Chorus]"), LineComment);
    sheet.addSongLine(QStringLiteral("F"), LineChords);
    // A second refresh must change nothing. The section's marker would show a repeat, as
    // newSongEmptiesTheSheet expects exactly one after this.
    sheet.refreshDocument();
    sheet.refreshDocument();
}

// A tick counts beats from 0 and bars count from 1: with four beats to the bar, tick 8 gives 8 / 4
// + 1 = 3.
double barOfTick(const Song& song, double tick)
{
    return tick / song.numerator + 1.0;
}

} // namespace

class TestSheetWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The script entry points reach the window's sheet; what they set the sheet refuses
    // or clamps where it makes no sense.
    void scriptCommands()
    {
        // The commands run in order on one sheet, so each getter sees the setters before it. The
        // chord is asked for after the spacing became 2, which puts C at 1 and G at 3; bar 3.5
        // therefore answers G.
        CommandFixture fixture;
        QVERIFY(fixture.runAll({QStringLiteral("addSongLine \"C G\" 3"), QStringLiteral("addSongLine \"la la\" 0"),
                                QStringLiteral("setSongBarBetweenChords 2"),
                                QStringLiteral("getChordNameAtBar chord 3.5"),
                                QStringLiteral("getSongBarBetweenChords between"),
                                QStringLiteral("setSongTextScaleFactor 5"), QStringLiteral("getSongTextScaleFactor scale"),
                                QStringLiteral("setSongFirstChordPosition 0"),
                                QStringLiteral("getSongFirstChordPosition first"),
                                QStringLiteral("setSongSymbol 2 \"~\" 3 0"),
                                QStringLiteral("getSongSymbol text duration shown 2")}));
        const ChordsViewer* sheet = fixture.window->chordsViewer;
        QCOMPARE(sheet->document.findBlockByNumber(0).text(), QStringLiteral("C G"));
        QCOMPARE(sheet->lineType(1), int(LineLyrics));
        QCOMPARE(fixture.variable(QStringLiteral("chord")), QStringLiteral("G"));
        QCOMPARE(fixture.variable(QStringLiteral("between")).toDouble(), 2.0);
        // The two refusals differ: a scale of 5 is cut to the limit of 2.5, while a first position
        // of 0 is ignored and leaves the default of 1.
        QCOMPARE(fixture.variable(QStringLiteral("scale")).toDouble(), 2.5);
        QCOMPARE(fixture.variable(QStringLiteral("first")).toDouble(), 1.0);
        QCOMPARE(fixture.variable(QStringLiteral("text")), QStringLiteral("~"));
        QCOMPARE(fixture.variable(QStringLiteral("duration")).toDouble(), 3.0);
        QCOMPARE(fixture.variable(QStringLiteral("shown")), QStringLiteral("0"));
    }

    // The chord hover text and the karaoke lookups read the window's own sheet.
    void karaokeReadsTheSheet()
    {
        CommandFixture fixture;
        WindowTarno2& window = *fixture.window;
        fillSheet(*window.chordsViewer);
        QCOMPARE(window.chordAtBar(3.5), QStringLiteral("G"));
        QString section, chords, lyrics;
        int position = 0;
        window.getKaraokeInfo(section, chords, lyrics, position, 1.0f, 0);
        QCOMPARE(chords, QStringLiteral("C      G"));
        QCOMPARE(lyrics, QStringLiteral("la la  lo"));
        window.updateChordsAndLyricsVectors();
        // The list runs over the whole sheet, so it holds C and G from the first chord line and F
        // from the chorus.
        QCOMPARE(int(window.chordsList.size()), 3);
        QCOMPARE(window.lyricsList.back().text, QStringLiteral("lo"));
        // The last word and G both start at column 7 of their lines, so the word takes G's bar.
        QCOMPARE(window.lyricsList.back().bar, 3.0);
        QVERIFY(window.chordsViewer->showSongSections);
    }

    void playheadToCursor()
    {
        CommandFixture fixture;
        WindowTarno2& window = *fixture.window;
        ChordsViewer& sheet = *window.chordsViewer;
        fillSheet(sheet);
        QTextCursor cursor(sheet.document.findBlockByNumber(1));
        // The chord line has eight characters, so this is its end, just behind G. The position
        // counts for the last chord before it, at bar 3.
        cursor.setPosition(cursor.position() + 8);
        sheet.textEdit->setTextCursor(cursor);
        sheet.lastActiveTextEdit = sheet.textEdit;
        window.setPlayheadToCursor();
        // The move may take effect only with a later engine block, so the check polls while
        // serving events.
        QTRY_COMPARE(barOfTick(window.songInfo, window.songInfo.tick), 3.0);
        QCOMPARE(barOfTick(window.songInfo, window.songInfo.startTick), 3.0);

        // While the song plays only the start position moves. The song is marked as playing
        // under the engine's lock, held until it stands again, so no block moves it meanwhile.
        {
            const QMutexLocker locker(&engineMutex);
            window.songInfo.running = true;
            sheet.textEdit->setTextCursor(QTextCursor(sheet.document.findBlockByNumber(3)));
            sheet.setPlayheadToCursor();
            QCOMPARE(barOfTick(window.songInfo, window.songInfo.startTick), 9.0);
            QCOMPARE(barOfTick(window.songInfo, window.songInfo.tick), 3.0);
            window.songInfo.running = false;
        }

        // The playhead is still at bar 3 and the start position at 9. Landing on G at column 7 of
        // the first chord line shows that the cursor follows the playhead.
        window.setCursorToPlayhead();
        QCOMPARE(sheet.textEdit->textCursor().blockNumber(), 1);
        QCOMPARE(sheet.textEdit->textCursor().positionInBlock(), 7);
    }

    // A double click beside a section line moves the song to the section's bar; beside a
    // line without a bar (the title) it leaves the song where it is.
    void barRulerDoubleClick_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<double>("bar");
        QTest::newRow("chorus") << 3 << 9.0;
        // The expected 5 is the bar the test moves the song to beforehand. As it is neither the
        // song's start nor the section's bar, an unwanted move in either direction shows.
        QTest::newRow("title") << 0 << 5.0;
    }
    void barRulerDoubleClick()
    {
        QFETCH(int, line);
        QFETCH(double, bar);
        CommandFixture fixture;
        WindowTarno2& window = *fixture.window;
        ChordsViewer& sheet = *window.chordsViewer;
        fillSheet(sheet);
        {
            const QMutexLocker locker(&engineMutex);
            window.setTick(4.0 * window.songInfo.numerator, true);
        }
        // The sheet has to be shown at a real size first, since the click point comes from the
        // laid out text and the ruler's width.
        sheet.resize(700, 500);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QTextBlock block = sheet.document.findBlockByNumber(line);
        const QRectF box = sheet.document.documentLayout()->blockBoundingRect(block);
        // The layout gives document coordinates, while the click needs widget coordinates, so the
        // scrolled distance is taken off.
        const QPoint point(sheet.widgetBarArea->width() / 2,
                           int(box.center().y()) - sheet.textEdit->verticalScrollBar()->value());
        QTest::mouseDClick(sheet.widgetBarArea, Qt::LeftButton, Qt::NoModifier, point);
        // The cursor moves to the clicked line in both rows, which proves that the click on the
        // title arrived even though the song stays put.
        QCOMPARE(sheet.textEdit->textCursor().blockNumber(), line);
        QTRY_COMPARE(barOfTick(window.songInfo, window.songInfo.tick), bar);
        // In the title row the check above passes at once, because the song is already at bar 5.
        // The wait gives a late, unwanted move time to happen before the second look.
        QTest::qWait(50);
        QCOMPARE(barOfTick(window.songInfo, window.songInfo.tick), bar);
    }

    void textScaleTool()
    {
        CommandFixture fixture;
        fixture.window->looperView->showAdjustTextScaleDialog();
        fixture.window->looperView->showAdjustTextScaleDialog();
        // Each call opens a tool of its own instead of raising the first one, and both belong to
        // the window.
        QCOMPARE(fixture.window->findChildren<DialogAdjustTextScale*>().size(), 2);
    }

    // New songs start an empty sheet; the sheet's sections leave with it.
    void newSongEmptiesTheSheet()
    {
        CommandFixture fixture;
        WindowTarno2& window = *fixture.window;
        fillSheet(*window.chordsViewer);
        // The chorus is the sheet's only section, so it alone has put a marker into the song.
        QCOMPARE(window.songInfo.markers.size(), size_t(1));
        QVERIFY(window.newSong(true));
        QVERIFY(window.chordsViewer->document.isEmpty());
        QVERIFY(window.songInfo.markers.empty());
        fillSheet(*window.chordsViewer); // the window goes with a section in its sheet
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so moc's output has to be included here,
// after the declaration it refers to.
CADENZIO_TEST_MAIN(TestSheetWindow)
#include "tst_sheetwindow.moc"
