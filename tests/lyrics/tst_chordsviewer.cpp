/*
 * Drives ChordsViewer the way the editor, a script or a song file would, and checks what it makes
 * of a song sheet: line kinds, bars, section markers, saved XML and images. A case builds a sheet
 * from plain text or from "kind|text" lines, lays it out, then reads back the data attached to the
 * text blocks. Cases about sections or the playhead also attach a ModelFixture song before filling
 * the sheet, because laying out the lines is what places the markers in that song, and detach it
 * at the end. The expected bars follow from a running bar that chords, bar lines and section tags
 * carry down the sheet.
 */
#include "app/messagelog.h"
#include "lyrics/barsarea.h"
#include "lyrics/chordsviewer.h"
#include "lyrics/myqtextedit.h"
#include "lyrics/sheetdocument.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/modelfixture.h"

#include "briefhold.h"
#include "logreader.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextFragment>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// The result belongs to the text block and can be null for a line that has no data yet. Callers
// that dereference it directly rely on a layout having run first, and they must not keep it across
// edits that remove the line.
const MyUserData* lineOf(const ChordsViewer& sheet, int index)
{
    return ChordsViewer::lineDataOf(sheet.document.findBlockByNumber(index));
}

// "text@bar" of a line's tokens, blank-separated.
QString barsOf(const ChordsViewer& sheet, int index)
{
    // A line without data and a line without tokens both give an empty string. Bars go through
    // QString::number with its default six significant digits, so 1.25 prints as "1.25" and 17 as
    // "17".
    QStringList parts;
    if (const MyUserData* data = lineOf(sheet, index)) {
        for (const LineToken& token : data->tokens)
            parts.append(token.text + QLatin1Char('@') + QString::number(double(token.bar)));
    }
    return parts.join(QLatin1Char(' '));
}

// Lines given as "kind|text", laid out as a loaded song is: two refreshes.
void fillSheet(ChordsViewer& sheet, const QStringList& lines)
{
    // Section 1 runs to the end of the string, so the text may itself contain the separator:
    // "6|e|--2--|" gives kind 6 and the text "e|--2--|".
    for (const QString& line : lines)
        sheet.addSongLine(line.section(QLatin1Char('|'), 1), line.section(QLatin1Char('|'), 0, 0).toInt());
    sheet.refreshDocument();
    sheet.refreshDocument();
}

// Gives "name@bar" in the order of the song's own list, so comparisons with it check the order of
// the markers too. It takes no lock: call it from the thread that edits the sheet, and it adds
// nothing to the holds counted by a LockHoldProbe.
QStringList sectionMarkers(const Song& song)
{
    QStringList found;
    for (const EventMarker* marker : song.markers) {
        if (marker->markerType == EventMarker::lyricsLineMarker)
            found.append(marker->markerName + QLatin1Char('@') + QString::number(marker->markerBar));
    }
    return found;
}

// Returns the path of the picture, or an empty string when it cannot be saved. The name is fixed,
// so a second call with the same folder replaces the first picture, and the file lasts no longer
// than the QTemporaryDir.
QString writePng(const QTemporaryDir& folder, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A QImage made from a size alone has undefined pixels, so it is filled before it is saved.
    image.fill(Qt::darkGreen);
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    return image.save(path) ? path : QString();
}

} // namespace

// The class has no fields: a case makes its own sheet, and its own song or log reader where it
// needs them, so no case depends on the one before. A slot whose name ends in _data fills the
// table for the slot of the same name, which Qt Test then runs once per row.
class TestChordsViewer : public QObject {
    Q_OBJECT

private Q_SLOTS:

    // Format classifies every line by its text and keeps lines already marked; the kinds
    // live on as the lines' colours.
    void formatClassifiesLines()
    {
        ChordsViewer sheet;
        sheet.document.setPlainText(QStringLiteral("Twinkle Song\nJane Taylor\n[Verse]\nC        G        F      C\n"
                                                   "Twinkle, twinkle, little star,\ne|---0---2---3---|\n{17}\n"
                                                   "Am   F   C\nsing it now\nfirst ----- second"));
        sheet.on_formatButton_clicked();
        // The list covers the first nine lines, where the stored kind and the kind detected from
        // the block agree. The tenth line is left to the check below, since its two kinds differ.
        const QList<int> expected{LineTitle, LineAuthor, LineComment, LineChords, LineLyrics,
                                  LineTab,   LineBar,    LineChords,  LineLyrics};
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(sheet.lineType(i), expected[i]);
            QCOMPARE(ChordsViewer::detectedKind(sheet.document.findBlockByNumber(i)), expected[i]);
        }
        // A separator keeps its kind, drawn as a comment.
        QCOMPARE(sheet.lineType(9), int(LineSeparator));
        QCOMPARE(sheet.songTitle, QStringLiteral("Twinkle Song"));
        QCOMPARE(sheet.songAuthor, QStringLiteral("Jane Taylor"));
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Twinkle Song"));
        // The bar line {17} just above sets the running bar, and with one bar to a chord the three
        // chords land on 17, 18 and 19.
        QCOMPARE(barsOf(sheet, 7), QStringLiteral("Am@17 F@18 C@19"));
    }

    void formatKeepsMarkedLines()
    {
        // Title and author are found by place, so the first two lines test whether a mark wins
        // over the place. Chords on the first line stay chords, while "Somebody", marked as
        // lyrics, still becomes the author: a lyrics mark does not hold a line. The third line
        // reads like chords but stays the comment it was marked as.
        ChordsViewer sheet;
        sheet.addSongLine(QStringLiteral("C G Am F"), LineChords);
        sheet.addSongLine(QStringLiteral("Somebody"), LineLyrics);
        sheet.addSongLine(QStringLiteral("Am F C G"), LineComment);
        sheet.on_formatButton_clicked();
        QCOMPARE(sheet.lineType(0), int(LineChords));
        QCOMPARE(sheet.lineType(1), int(LineAuthor));
        QCOMPARE(sheet.lineType(2), int(LineComment));
    }

    // Text pasted from elsewhere may end its lines with U+2028.
    void formatSplitsSeparators()
    {
        ChordsViewer sheet;
        sheet.document.setPlainText(QStringLiteral("Title\nAuthor\nla la") + QChar(0x2028) + QStringLiteral("lo lo"));
        sheet.on_formatButton_clicked();
        // U+2028 is a line break inside one text block, so the document has three blocks before
        // formatting. Line data hangs on blocks, so "lo lo" can have its own kind only once it has
        // become a fourth block.
        QCOMPARE(sheet.document.blockCount(), 4);
        QCOMPARE(sheet.document.findBlockByNumber(3).text(), QStringLiteral("lo lo"));
        QCOMPARE(sheet.lineType(3), int(LineLyrics));
    }

    void greyLineByPlace()
    {
        ChordsViewer sheet;
        fillSheet(sheet, {QStringLiteral("1|T"), QStringLiteral("4|x"), QStringLiteral("2|grey")});
        QCOMPARE(ChordsViewer::detectedKind(sheet.document.findBlockByNumber(2)), int(LineAuthor));
        // A new cursor stands at the start of the document, so the empty block goes in above
        // everything and pushes the grey line from number 2 to number 3. Its formatting is
        // untouched, yet it now reads as tab instead of author: the block number decides between
        // the two.
        QTextCursor cursor(&sheet.document);
        cursor.insertBlock();
        QCOMPARE(ChordsViewer::detectedKind(sheet.document.findBlockByNumber(3)), int(LineTab));
    }

    void bars_data()
    {
        // "first" and "step" are the sheet's settings and "line" is the index of the line looked
        // at. "endBar" is the bar after the line's last one: three chords from bar 5 in steps of 2
        // stand at 5, 7 and 9, and the line ends at 11.
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("step");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("bars");
        QTest::addColumn<double>("firstBar");
        QTest::addColumn<double>("endBar");
        QTest::newRow("from bar 5 every 2") << 5.0 << 2.0 << QStringList{"3|Am   F   C"} << 0 << "Am@5 F@7 C@9" << 5.0
                                            << 11.0;
        // The chords start at columns 0, 9, 18 and 25, and so do the four words below them, so
        // each word takes the bar of the chord above it. The lyric line spans bars 1 to 5 like its
        // chords and does not move the running bar.
        QTest::newRow("twinkle")
            << 1.0 << 1.0
            << QStringList{"3|C        G        F      C", "4|Twinkle, twinkle, little star,"} << 1
            << "Twinkle,@1 twinkle,@2 little@3 star,@4" << 1.0 << 5.0;
        // With no chord line above, the words are not split: the whole line is one token at the
        // running bar, and it lasts one step, here 1 + 2 = 3.
        QTest::newRow("a lone lyric line") << 1.0 << 2.0 << QStringList{"4|la la la"} << 0 << "la la la@1" << 1.0
                                           << 3.0;
        // C and G take bars 1 and 2, so F must follow at 3 as if the blank line were not there.
        QTest::newRow("a blank lyric line moves nothing")
            << 1.0 << 1.0 << QStringList{"3|C G", "4|   ", "3|F"} << 2 << "F@3" << 3.0 << 4.0;
        QTest::newRow("a bar line") << 1.0 << 1.0 << QStringList{"8|{17}", "3|C G"} << 1 << "C@17 G@18" << 17.0
                                    << 19.0;
        // A bar line below 1 does not pull the running bar down, so the chords start at 1 as they
        // would without it.
        QTest::newRow("a bar line below 1") << 1.0 << 1.0 << QStringList{"8|{0.5}", "3|C G"} << 1 << "C@1 G@2"
                                            << 1.0 << 3.0;
        // The two dashes fall inside C's bar, at 1.25 and 1.75, so G still starts at 2. The double
        // sign takes bar 3 for itself and pushes D to 4, which makes the line end at 5.
        QTest::newRow("symbols") << 1.0 << 1.0 << QStringList{"3|C - - G == D"} << 0 << "C@1 -@1.25 -@1.75 G@2 ==@3 D@4"
                                 << 1.0 << 5.0;
    }
    void bars()
    {
        QFETCH(double, first);
        QFETCH(double, step);
        QFETCH(QStringList, lines);
        QFETCH(int, line);
        ChordsViewer sheet;
        // Both settings must be in place before the sheet is filled, since the bars are handed out
        // from them during the layout.
        sheet.firstChordBar = first;
        sheet.barBetweenChords = step;
        fillSheet(sheet, lines);
        QTEST(barsOf(sheet, line), "bars");
        QTEST(lineOf(sheet, line)->firstBar, "firstBar");
        QTEST(lineOf(sheet, line)->endBar, "endBar");
    }

    // Bracketed comments make section markers in the song: at the running bar, moved by a
    // start or an offset, the next one placed after a length.
    void sections_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("markers");
        // Four chords carry the running bar from 1 to 5, which is where the next section starts.
        QTest::newRow("natural bars") << QStringList{"5|[Intro]", "3|C C C C", "5|[Verse]", "3|G"}
                                      << QStringList{"Intro@1", "Verse@5"};
        // An offset is added to the natural bar: 5 + 2 = 7.
        QTest::newRow("an offset") << QStringList{"5|[Intro]", "3|C C C C", "5|[{+2}Verse]", "3|G"}
                                   << QStringList{"Intro@1", "Verse@7"};
        QTest::newRow("a start") << QStringList{"5|[{17}Chorus]", "3|C"} << QStringList{"Chorus@17"};
        // The length outweighs the chords below the tag. Three chords would bring Verse to bar 4,
        // but a length of 8 from bar 1 puts it at 9.
        QTest::newRow("a length") << QStringList{"5|[{:8}Intro]", "3|C C C", "5|[Verse]", "3|G"}
                                  << QStringList{"Intro@1", "Verse@9"};
        // The length counts from the given start, not from the natural bar, so Bridge comes at 17
        // + 8 = 25.
        QTest::newRow("a start and a length") << QStringList{"5|[{17:8}Chorus]", "3|C", "5|[Bridge]"}
                                              << QStringList{"Chorus@17", "Bridge@25"};
        // Without the brackets a comment line makes no marker at all.
        QTest::newRow("no tag") << QStringList{"5|just a note", "3|C"} << QStringList{};
    }
    void sections()
    {
        QFETCH(QStringList, lines);
        // The model is declared before the sheet, so it is destroyed after it and the song
        // outlives the sheet that points to it.
        ModelFixture model;
        ChordsViewer sheet;
        sheet.setSong(&model.song);
        fillSheet(sheet, lines);
        QTEST(sectionMarkers(model.song), "markers");
        sheet.setSong(nullptr);
    }

    // A start, offset or length of a section tag that is not finite or would place a section
    // beyond the song's last bar is left out and logged: the section stays at its natural
    // bar. A section the running bar has carried beyond the last bar makes no marker, and
    // a bar line that far moves nothing.
    void sectionsStayWithinReach_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<bool>("logged");
        // Puts the tag under test between two plain sections. The four chords after Intro bring
        // the tagged section to bar 5 and the one chord after it brings Coda to 6, so Coda shows
        // whether a refused tag has disturbed the running bar.
        const auto around = [](const QString& tag) {
            return QStringList{"5|[Intro]", "3|C C C C", "5|" + tag, "3|G", "5|[Coda]"};
        };
        const QStringList natural{"Intro@1", "Outro@5", "Coda@6"};
        QTest::newRow("an infinite start") << around("[{inf}Outro]") << natural << true;
        QTest::newRow("a start of 1e30") << around("[{1e30}Outro]") << natural << true;
        // Together with the row for 50000 further down this pins the limit: 50000 is still
        // accepted as a start and 50001 is refused.
        QTest::newRow("a start past the last bar") << around("[{50001}Outro]") << natural << true;
        // Minus infinity and nan also leave the section at its natural bar, but no log line is
        // expected for either of them, unlike the refused values above.
        QTest::newRow("a start of minus infinity") << around("[{-inf}Outro]") << natural << false;
        QTest::newRow("a start that is no number") << around("[{nan}Outro]") << natural << false;
        QTest::newRow("an infinite offset") << around("[{+inf}Outro]") << natural << true;
        QTest::newRow("an offset of 1e30") << around("[{+1e30}Outro]") << natural << true;
        QTest::newRow("an infinite length") << around("[{:inf}Outro]") << natural << true;
        QTest::newRow("a length of 1e30") << around("[{:1e30}Outro]") << natural << true;
        QTest::newRow("a sane start and length")
            << around("[{17:8}Outro]") << QStringList{"Intro@1", "Outro@17", "Coda@25"} << false;
        // Outro itself fits at 50000. The chord after it moves the running bar to 50001, so Coda
        // gets no marker, and that is logged.
        QTest::newRow("the last bar, then beyond")
            << around("[{50000}Outro]") << QStringList{"Intro@1", "Outro@50000"} << true;
        // The bar line is ignored as a whole rather than cut down to the last bar, so Outro stays
        // at 1, and nothing is logged.
        QTest::newRow("a bar line past the last bar")
            << QStringList{"8|{60000}", "5|[Outro]"} << QStringList{"Outro@1"} << false;
    }
    void sectionsStayWithinReach()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, logged);
        ModelFixture model;
        ScopedLogReader log; // after the model fixture, which reads it too
        ChordsViewer sheet;
        sheet.setSong(&model.song);
        fillSheet(sheet, lines);
        QTEST(sectionMarkers(model.song), "markers");
        // Goes through every marker of the song, not just the section ones, so a bar out of range
        // cannot hide behind the type filter of sectionMarkers.
        for (const EventMarker* marker : model.song.markers)
            QVERIFY2(std::abs(marker->markerBar) <= Song::maximumBar, qPrintable(marker->markerName));
        const QStringList written = log.take();
        // Other messages may be in the log as well, so only those that name a section line count
        // as refusals.
        const QString refusals = written.filter(QStringLiteral("section line")).join('\n');
        // True when refusals were found and the row expects them, or when none were found and none
        // are expected. On a failure the whole log is printed, not just the filtered part.
        QVERIFY2(refusals.isEmpty() != logged, qPrintable(written.join('\n')));
        // Laid out again, as every edit does, the sheet does not log its refusals again.
        sheet.refreshDocument();
        QVERIFY(log.take().filter(QStringLiteral("section line")).isEmpty());
        sheet.setSong(nullptr);
    }

    void sectionKeepsItsNaturalBar()
    {
        ModelFixture model;
        ChordsViewer sheet;
        sheet.setSong(&model.song);
        fillSheet(sheet, {"5|[Intro]", "3|C C C C", "5|[{+2}Verse]"});
        const EventMarker* verse = lineOf(sheet, 2)->marker;
        QVERIFY(verse);
        QCOMPARE(verse->markerBar, 7.0);
        // markerBar is where the section plays and value2 is the bar it would have without its
        // tag. Here four chords from bar 1 give 5, and the offset of 2 gives 7. The line's own
        // firstBar follows the moved bar, and lyricsBlock leads from the marker back to its line.
        QCOMPARE(verse->value2, 5.0);
        QCOMPARE(lineOf(sheet, 2)->firstBar, 7.0);
        QCOMPARE(verse->lyricsBlock.blockNumber(), 2);
        sheet.setSong(nullptr);
    }

    // Emptying or deleting a section line takes its marker out of the song; a marker
    // deleted elsewhere is forgotten by its line.
    void sectionMarkersFollowTheirLines()
    {
        ModelFixture model;
        ChordsViewer sheet;
        sheet.setSong(&model.song);
        fillSheet(sheet, {"5|[Intro]", "3|C C", "5|[Verse]", "3|G"});
        QCOMPARE(sectionMarkers(model.song), (QStringList{"Intro@1", "Verse@3"}));
        QTextCursor cursor(sheet.document.findBlockByNumber(2));
        // EndOfBlock stops before the block's end, so the text goes but the empty line stays. The
        // marker must vanish through the edit itself, as no refresh is asked for before the check.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        QCOMPARE(sectionMarkers(model.song), QStringList{"Intro@1"});
        QTextCursor line(sheet.document.findBlockByNumber(0));
        // NextBlock takes the line break into the selection too, so the whole first line goes and
        // the lines below move up by one.
        line.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        line.removeSelectedText();
        QCOMPARE(sectionMarkers(model.song), QStringList{});
        sheet.refreshDocument();
        // Number 1 is now the section line that was emptied above. Bracketed text typed there
        // makes a section again, once more without a refresh.
        cursor = QTextCursor(sheet.document.findBlockByNumber(1));
        cursor.insertText(QStringLiteral("[Coda]"));
        QCOMPARE(sectionMarkers(model.song).size(), 1);
        model.song.removeMarker(model.song.markers.front(), true);
        sheet.forgetMarker(nullptr);
        QVERIFY(sectionMarkers(model.song).isEmpty());
        sheet.setSong(nullptr);
    }

    // Every keystroke maps the sheet's bars again: at 10 000 sections the markers of the
    // whole pass are read and written in brief holds of many sections each (not a hold per
    // section line that sorted the list each time, nor one hold for all), and a keystroke
    // that moves no section writes none.
    void aKeystrokeWritesItsSectionsInBriefHolds()
    {
        ModelFixture model;
        ChordsViewer sheet;
        sheet.setSong(&model.song);
        QStringList lines;
        constexpr int sections = 10000;
        for (int i = 0; i < sections; ++i)
            lines << QStringLiteral("5|[S%1]").arg(i) << QStringLiteral("3|C");
        fillSheet(sheet, lines);
        QTextCursor cursor(sheet.document.findBlockByNumber(1));
        cursor.movePosition(QTextCursor::EndOfBlock);
        // Created after the sheet is filled, so the holds of the first layout are not counted.
        LockHoldProbe probe(engineMutex);
        cursor.insertText(QStringLiteral(" C")); // every later section moves a bar on
        // 9999 sections move on this keystroke, and fewer than 100 holds may be used for them, so
        // a hold has to cover many sections.
        QVERIFY2(probe.holdCount() < sections / 100, qPrintable(QString::number(probe.holdCount())));
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        const QStringList placed = sectionMarkers(model.song);
        QCOMPARE(placed.size(), sections);
        QCOMPARE(placed[0], QStringLiteral("S0@1"));
        QCOMPARE(placed[1], QStringLiteral("S1@3"));
        // S0 now has two chords, so a later section Si starts at i + 2. The last one, S9999, comes
        // to 10001, which is sections + 1.
        QCOMPARE(placed.last(), QStringLiteral("S%1@%2").arg(sections - 1).arg(sections + 1));
        const int movingHolds = probe.holdCount();
        probe.reset();
        // A trailing blank adds no token, so the bars are mapped again with the same result.
        cursor.insertText(QStringLiteral(" ")); // no bar changes
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        QCOMPARE(sectionMarkers(model.song), placed);
        // The holds that wrote the moves, a few hundred sections each, are left out.
        QVERIFY2(probe.holdCount() <= movingHolds - sections / 1000,
                 qPrintable(QStringLiteral("%1 then %2").arg(movingHolds).arg(probe.holdCount())));
        sheet.setSong(nullptr);
    }

    // The block reads the marker list and the markers' fields under engineMutex while the
    // sheet adds, moves and removes sections.
    void sectionsChangeUnderTheEngineLock()
    {
        ModelFixture model;
        ChordsViewer sheet;
        sheet.setSong(&model.song);
        fillSheet(sheet, {"5|[Intro]", "3|C C"});
        // Both values are shared between the two threads without engineMutex, so they have to be
        // atomic.
        std::atomic<bool> done{false};
        std::atomic<int> reads{0};
        std::thread block([&] {
            while (!done) {
                // The lock is taken anew on every turn and dropped at its end, which gives the
                // editing thread its chance to write between two reads.
                const QMutexLocker locker(&engineMutex);
                double sum = 0.0;
                for (const EventMarker* marker : model.song.markers)
                    sum += marker->markerBar + marker->markerName.size();
                // A pass counts as a read only if it has seen a marker. Intro at bar 1 with its
                // five letters already gives 6, while an empty list gives 0.
                reads += sum > 0.0 ? 1 : 0;
            }
        });
        // A loaded machine may start the reader late: it has read once before the edits
        // begin, and they go on until it has read again meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(reads > 0, slowMachineTimeoutMs);
        const int readsBefore = reads;
        const QDeadlineTimer deadline(slowMachineTimeoutMs);
        // Makes at least 40 edits, then carries on only while the reader has not come round again.
        // The deadline ends the loop if it never does, and the check after the join then reports
        // it.
        for (int i = 0; i < 40 || (reads == readsBefore && !deadline.hasExpired()); ++i) {
            QTextCursor cursor(sheet.document.findBlockByNumber(1));
            cursor.movePosition(QTextCursor::EndOfBlock);
            cursor.insertText(QStringLiteral(" C"));
            QTextCursor comment(&sheet.document);
            comment.movePosition(QTextCursor::End);
            comment.insertText(i % 2 ? QStringLiteral("[Verse]") : QString());
            sheet.refreshDocument();
        }
        // Must come before the join, since the reader loops until it sees this flag.
        done = true;
        block.join();
        QVERIFY(reads > readsBefore);
        // Every edit is made below the first line, so Intro keeps bar 1 throughout.
        QCOMPARE(sectionMarkers(model.song).first(), QStringLiteral("Intro@1"));
        sheet.setSong(nullptr);
    }

    void titleAndAuthor()
    {
        ChordsViewer sheet;
        fillSheet(sheet, {"1|First", "1|Second", "2|Me"});
        // Of two title lines the later one gives the song its title.
        QCOMPARE(sheet.songTitle, QStringLiteral("Second"));
        QCOMPARE(sheet.songAuthor, QStringLiteral("Me"));
    }

    void chordAtBar()
    {
        ChordsViewer sheet;
        fillSheet(sheet, {"3|C - G", "4|la la", "3|F Am"});
        // Set to a known text to show that a refused bar, 0 or below, leaves the caller's string
        // alone.
        QString chord = QStringLiteral("unchanged");
        QVERIFY(!sheet.chordAtBar(0.0, chord));
        QVERIFY(!sheet.chordAtBar(-3.0, chord));
        QCOMPARE(chord, QStringLiteral("unchanged"));
        QVERIFY(sheet.chordAtBar(1.25, chord));
        QCOMPARE(chord, QStringLiteral("C"));
        // The two chord lines run on from each other: C at 1, G at 2, F at 3 and Am at 4. The
        // nearest bar decides, and a half goes up: 1.25 gives C, 2.5 already gives F, 3.2 still
        // gives F and 3.6 gives Am.
        QVERIFY(sheet.chordAtBar(2.5, chord));
        QCOMPARE(chord, QStringLiteral("F"));
        QVERIFY(sheet.chordAtBar(3.2, chord));
        QCOMPARE(chord, QStringLiteral("F"));
        QVERIFY(sheet.chordAtBar(3.6, chord));
        QCOMPARE(chord, QStringLiteral("Am"));
    }

    // Only Chords lines move; Comment lines and chords coloured as lyrics stay.
    void transposeButtons()
    {
        ChordsViewer sheet;
        fillSheet(sheet, {"3|C   G", "5|[C section]", "4|C G"});
        sheet.on_pushButtonTransposeUp_clicked();
        // The longer name uses up one of the blanks after it, so G# stays in column 4, where G
        // was, and the words below keep their chord. Going down again gives the blank back.
        QCOMPARE(sheet.document.findBlockByNumber(0).text(), QStringLiteral("C#  G#"));
        QCOMPARE(sheet.document.findBlockByNumber(1).text(), QStringLiteral("[C section]"));
        QCOMPARE(sheet.document.findBlockByNumber(2).text(), QStringLiteral("C G"));
        QCOMPARE(sheet.lineType(0), int(LineChords));
        // The tokens carry the new names without a refresh being asked for, and their bars have
        // not moved.
        QCOMPARE(barsOf(sheet, 0), QStringLiteral("C#@1 G#@2"));
        sheet.on_pushButtonTransposeDown_clicked();
        QCOMPARE(sheet.document.findBlockByNumber(0).text(), QStringLiteral("C   G"));
    }

    // The element keeps kinds, columns, scroll positions, the point size and the format
    // settings; the bars agree after the two refreshes.
    void songChordsRoundTrip()
    {
        ChordsViewer written;
        written.resize(900, 300);
        written.barBetweenChords = 2.0;
        written.symbols[1] = QStringLiteral("~");
        written.showSymbols[1] = false;
        written.pointSize = 14.0f;
        QStringList lines{"1|Blue Night", "2|Someone", "5|[Verse]", "3|Am   ~  F", "4|Night falls on", "6|e|--2--|"};
        // The filler lines make the sheet taller than the 300 pixel window, so that there is
        // something to scroll.
        for (int i = 0; i < 40; ++i)
            lines.append(QStringLiteral("4|line %1").arg(i));
        fillSheet(written, lines);
        written.showColumns(2);
        written.show();
        // The scroll bar gets its range from the layout of the shown editor, and a value set
        // outside that range would be clamped. The window therefore has to be up before the
        // position is set, and likewise before it is read back below.
        QVERIFY(QTest::qWaitForWindowExposed(&written));
        written.textEdit->verticalScrollBar()->setValue(40);
        XmlDocument xml;
        XmlNode* root = appendCadenzioRoot(xml, "Project");
        // writeSongChords returns an element that is not yet in the tree. The caller attaches it,
        // and the memory for it comes from the document passed in.
        root->append_node(written.writeSongChords(xml));
        ChordsViewer read;
        read.resize(900, 300);
        read.show();
        QVERIFY(QTest::qWaitForWindowExposed(&read));
        read.readSongChords(root);
        read.refreshDocument();
        QCOMPARE(read.nbColumn, 2);
        // Two columns bring out the centre editor and hide the tools. isVisibleTo asks about the
        // widgets' own state relative to the sheet.
        QVERIFY(read.textEditCenter->isVisibleTo(&read) && !read.widgetTools->isVisibleTo(&read));
        QCOMPARE(read.pointSize, 14.0f);
        QCOMPARE(read.barBetweenChords, 2.0);
        QCOMPARE(read.symbols[1], QStringLiteral("~"));
        QVERIFY(!read.showSymbols[1]);
        QCOMPARE(read.songTitle, QStringLiteral("Blue Night"));
        QCOMPARE(read.textEdit->verticalScrollBar()->value(), 40);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(read.document.findBlockByNumber(i).text(), written.document.findBlockByNumber(i).text());
            QCOMPARE(read.lineType(i), written.lineType(i));
            QCOMPARE(barsOf(read, i), barsOf(written, i));
        }
        // "falls" starts before F and runs into it; "on" follows F.
        QCOMPARE(barsOf(read, 4), QStringLiteral("Night@1 falls@1.25 on@1.25"));
    }

    // A number that does not read is logged and counts as absent; the rest of the element
    // is still applied, so the next save keeps the song's sheet. Unknown attributes are
    // written back as read.
    void damagedSongChords()
    {
        XmlDocument xml;
        QByteArray text("<ProjectInfo><SongChords nbColumn=\"x\" textScale=\"abc\" firstChordBar=\"0\" "
                        "Text=\"&lt;p&gt;C G&lt;/p&gt;\" symbol1=\"+\" futureSetting=\"7\"/></ProjectInfo>");
        // The parser works in place: it changes the buffer, and the names and values of the nodes
        // point into it. The text must therefore be writable and stay alive for as long as the
        // nodes are read.
        xml.parse<0>(text.data());
        ScopedLogReader log; // after the model fixtures of other tests, which read it too
        ChordsViewer sheet;
        sheet.readSongChords(xml.first_node());
        QCOMPARE(sheet.document.toPlainText(), QStringLiteral("C G"));
        QCOMPARE(sheet.symbols[0], QStringLiteral("+"));
        // The unreadable numbers leave nbColumn and textScale at 1. The first bar of "0" does read
        // as a number but is not taken over, so it stays at 1 as well.
        QCOMPARE(sheet.nbColumn, 1);
        QCOMPARE(sheet.textScale, 1.0);
        QCOMPARE(sheet.firstChordBar, 1.0);
        const QString logged = log.take().join('\n');
        QVERIFY(logged.contains(QStringLiteral("nbColumn")));
        QVERIFY(logged.contains(QStringLiteral("textScale")));
        XmlDocument out;
        const XmlNode* element = sheet.writeSongChords(out);
        // The sheet has no use for this attribute, so finding it in the new element shows that
        // unknown ones are carried from the read to the next write.
        QCOMPARE(xmlAttributeText(element->first_attribute("futureSetting")), QStringLiteral("7"));
        QVERIFY(xmlAttributeText(element->first_attribute("Text")).contains(QStringLiteral("C G")));
    }

    void aSheetOfAnySizeIsSaved_data()
    {
        QTest::addColumn<qsizetype>("beyondTheCap");
        QTest::newRow("at the cap") << qsizetype(0);
        QTest::newRow("one beyond the cap") << qsizetype(1);
    }

    // The cap counts the sheet's text, not the editor's markup: a sheet at the cap, saved
    // by the editor, opens again whole. Nothing stops a save: a sheet beyond the cap is
    // saved whole (the log says the song will not show it), and the next open keeps it,
    // unshown, to write it back as it was.
    void aSheetOfAnySizeIsSaved()
    {
        QFETCH(qsizetype, beyondTheCap);
        ScopedLogReader log;
        ChordsViewer written;
        written.document.setPlainText(QStringLiteral("x"));
        // Saves a sheet of one character to learn how much the count adds to the sheet's own text.
        // The next line takes that off the cap, so the saved text counts exactly the cap in one
        // row and the cap plus one in the other.
        const qsizetype overhead = SheetDocument::textCharacters(written.document.toHtml()) - 1;
        const qsizetype characters = SheetDocument::largestTextChars - overhead + beyondTheCap;
        written.document.setPlainText(QString(characters, QLatin1Char('x')));
        XmlDocument xml;
        XmlNode* root = appendCadenzioRoot(xml, "Project");
        XmlNode* element = written.writeSongChords(xml);
        QVERIFY(element);
        root->append_node(element);
        QCOMPARE(log.take().join('\n').contains(QStringLiteral("will not show it")), beyondTheCap > 0);
        ChordsViewer read;
        read.readSongChords(root);
        if (beyondTheCap == 0) {
            // characterCount includes the paragraph end that even an empty document has, hence the
            // 1 taken off.
            QCOMPARE(read.document.characterCount() - 1, int(characters));
            return;
        }
        QVERIFY(read.document.isEmpty());
        XmlDocument again;
        const XmlNode* rewritten = read.writeSongChords(again);
        QVERIFY(rewritten);
        // The second sheet showed nothing, so the same text can only come from what it kept aside
        // when it read the element.
        QVERIFY(xmlAttributeText(rewritten->first_attribute("Text")) == xmlAttributeText(element->first_attribute("Text")));
    }

    // A song whose sheet is too large to show (from another program, or an older build)
    // keeps that sheet, as it was, through the next save: nothing typed, added by a script
    // or inserted as the example takes its place.
    void aSheetTooLargeToShowIsWrittenBackAsItWas_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("nothing") << "";
        QTest::newRow("a line added") << "add line";
        QTest::newRow("the example inserted") << "example";
    }
    void aSheetTooLargeToShowIsWrittenBackAsItWas()
    {
        QFETCH(QString, edit);
        // One character more than the cap once the tag is left out of the count, which is enough
        // for the sheet not to be shown.
        const QString html = QStringLiteral("<p>") + QString(SheetDocument::largestTextChars + 1, QLatin1Char('y'));
        XmlDocument xml;
        XmlNode* root = appendCadenzioRoot(xml, "Project");
        XmlNode* element = appendElement(xml, root, "SongChords");
        setXmlAttribute(xml, element, "Text", html);
        ScopedLogReader log;
        ChordsViewer sheet;
        sheet.readSongChords(root);
        QVERIFY(sheet.document.isEmpty());
        QVERIFY(log.take().join('\n').contains(QStringLiteral("not shown")));
        // The editor is locked because anything typed would stand in the place of the text that is
        // being kept.
        QVERIFY(sheet.textEdit->isReadOnly());
        if (edit == "add line")
            sheet.addSongLine(QStringLiteral("one more line"), LineLyrics);
        else if (edit == "example")
            sheet.insertExampleSong();
        // Both edits must leave the document empty and say so in the log. The row without an edit
        // goes straight to the save.
        if (!edit.isEmpty()) {
            QVERIFY(sheet.document.isEmpty());
            QVERIFY(log.take().join('\n').contains(QStringLiteral("kept as it was read")));
        }
        XmlDocument out;
        const XmlNode* rewritten = sheet.writeSongChords(out);
        QVERIFY(rewritten);
        QVERIFY(xmlAttributeText(rewritten->first_attribute("Text")) == html);
        // A new sheet takes typing again.
        sheet.newDocument();
        QVERIFY(!sheet.textEdit->isReadOnly());
    }

    void songWithoutSheet()
    {
        QTemporaryDir folder;
        ChordsViewer sheet;
        // Points the sheet at a file in the temporary folder, so the case neither reads nor
        // changes the default format of whoever runs it.
        sheet.defaultFormatPath = folder.filePath(QStringLiteral("MyDefaultSongFormat.xml"));
        SongFormatSettings defaults;
        defaults.barBetweenChords = 4.0;
        QVERIFY(writeDefaultSongFormatFile(sheet.defaultFormatPath, defaults));
        sheet.addSongLine(QStringLiteral("old"), LineLyrics);
        sheet.nbColumn = 3;
        XmlDocument xml;
        QByteArray text("<ProjectInfo/>");
        xml.parse<0>(text.data());
        sheet.readSongChords(xml.first_node());
        // An element without a sheet clears the text of the song before and takes the format
        // settings from the default file. The number of columns is not reset: it stays at the 3
        // set above.
        QVERIFY(sheet.document.toPlainText().isEmpty());
        QCOMPARE(sheet.barBetweenChords, 4.0);
        QCOMPARE(sheet.nbColumn, 3);
    }

    void scriptLines()
    {
        ChordsViewer sheet;
        sheet.addSongLine(QStringLiteral("C\tG"), LineChords);
        sheet.addSongLine(QStringLiteral("la la"), 0);
        // The tab is replaced by blanks, since chords are matched to words by character column and
        // a tab would count as a single one.
        QCOMPARE(sheet.document.findBlockByNumber(0).text(), QStringLiteral("C      G"));
        QCOMPARE(sheet.lineType(0), int(LineChords));
        QCOMPARE(sheet.lineType(1), int(LineLyrics));
        QTextCursor end(&sheet.document);
        end.movePosition(QTextCursor::End);
        // Typed after the added lines, at the end of the document. The next added line must go
        // below this text, neither joined to it nor in its place.
        end.insertText(QStringLiteral("typed"));
        sheet.addSongLine(QStringLiteral("<b>next</b>"), LineLyrics);
        QCOMPARE(sheet.document.findBlockByNumber(2).text(), QStringLiteral("typed"));
        // Lines from a script are plain text: the tags show up as typed and are not read as
        // markup.
        QCOMPARE(sheet.document.findBlockByNumber(3).text(), QStringLiteral("<b>next</b>"));
    }

    void scriptSettings()
    {
        ChordsViewer sheet;
        // The scale is held between 0.2 and 2.5, so 3.0 becomes 2.5 and 0.0 becomes 0.2. NaN
        // compares false with both ends and so has to be turned away separately; the last value
        // stays.
        sheet.setTextScale(3.0);
        QCOMPARE(sheet.textScale, 2.5);
        sheet.setTextScale(0.0);
        QCOMPARE(sheet.textScale, 0.2);
        sheet.setTextScale(double(NAN));
        QCOMPARE(sheet.textScale, 0.2);
        // Zero, a negative step and NaN are ignored rather than clamped, and the step keeps its
        // 1.0. A step of 0 would put every chord on the same bar.
        sheet.setBarBetweenChords(0.0);
        sheet.setBarBetweenChords(-2.0);
        sheet.setBarBetweenChords(double(NAN));
        QCOMPARE(sheet.barBetweenChords, 1.0);
        sheet.setBarBetweenChords(0.5);
        QCOMPARE(sheet.barBetweenChords, 0.5);
        sheet.setFirstChordBar(0.0);
        QCOMPARE(sheet.firstChordBar, 1.0);
        sheet.setFirstChordBar(9.0);
        QCOMPARE(sheet.firstChordBar, 9.0);
        // There is no symbol 7, so this call has no effect. Reading it back below returns false
        // and leaves the caller's variables as the previous read set them.
        sheet.setSongSymbol(7, QStringLiteral("x"), 3.0, false);
        sheet.setSongSymbol(2, QStringLiteral("~"), 3.0, false);
        sheet.setSongSymbol(3, QStringLiteral("!"), 0.0, true);
        QString text;
        double duration = 0.0;
        bool visible = true;
        QVERIFY(sheet.getSongSymbol(2, text, duration, visible));
        QCOMPARE(text, QStringLiteral("~"));
        QCOMPARE(duration, 3.0);
        QVERIFY(!visible);
        QVERIFY(sheet.getSongSymbol(3, text, duration, visible));
        QCOMPARE(text, QStringLiteral("!"));
        // A symbol cannot have a duration of zero: the 0.0 given above reads back as 0.125.
        QCOMPARE(duration, 0.125);
        QVERIFY(!sheet.getSongSymbol(7, text, duration, visible));
        QCOMPARE(text, QStringLiteral("!"));
    }

    void exampleSong()
    {
        ModelFixture model;
        ChordsViewer sheet;
        sheet.setSong(&model.song);
        sheet.on_pushButtonInsertExample_clicked(); // an empty sheet asks nothing
        QCOMPARE(sheet.document.blockCount(), 53);
        QCOMPARE(sheet.document.findBlockByNumber(0).text(), QStringLiteral("Twinkle, Twinkle, Little Star"));
        QVERIFY(sheet.document.findBlockByNumber(1).text().endsWith(QStringLiteral("/Unknown")));
        // Inserting the example leaves no undo step, so undo cannot take the sheet back to the
        // state before it.
        QVERIFY(!sheet.document.isUndoAvailable());
        sheet.on_formatButton_clicked();
        sheet.refreshDocument();
        QCOMPARE(sheet.lineType(0), int(LineTitle));
        QCOMPARE(sheet.lineType(7), int(LineChords));
        QCOMPARE(sheet.lineType(8), int(LineLyrics));
        // The words take their bars from the chord line just above, which starts at bar 3 because
        // the lines before it have already used bars 1 and 2.
        QCOMPARE(barsOf(sheet, 8), QStringLiteral("Twinkle,@3 twinkle,@4 little@5 star,@6"));
        QCOMPARE(sectionMarkers(model.song).size(), 6);
        sheet.setSong(nullptr);
    }

    void pointSizeLimits()
    {
        ChordsViewer sheet;
        // 6 and 48 are the ends of the range, and a button pressed at its own end leaves the size
        // unchanged.
        sheet.pointSize = 6.0f;
        sheet.on_pushButtonDecreaseFont_clicked();
        QCOMPARE(sheet.pointSize, 6.0f);
        sheet.pointSize = 48.0f;
        sheet.on_pushButtonIncreaseFont_clicked();
        QCOMPARE(sheet.pointSize, 48.0f);
    }

    void imagesInsertAndResize()
    {
        QTemporaryDir folder;
        const QString path = writePng(folder, 200, 100);
        ChordsViewer sheet;
        sheet.resize(800, 600);
        // The width of the editor is used for scaling further down, so the window has to be laid
        // out before the image is resized.
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(sheet.insertImageFile(path));
        QCOMPARE(sheet.imagesSuffix, QStringLiteral("png"));
        const QTextBlock line = sheet.document.findBlockByNumber(0);
        QVERIFY(MyQTextEdit::blockHasImage(line));
        QCOMPARE(sheet.lineType(0), int(LineImage));
        sheet.resizeLineImages(line, ChordsViewer::ImageAction::adjustToWidth);
        const QTextImageFormat format = line.begin().fragment().charFormat().toImageFormat();
        // The image gets 95 percent of the editor's width, and its height follows from the 200 by
        // 100 file. An editor 800 pixels wide gives 760 by 380.
        const int width = int(sheet.textEdit->width() * 0.95);
        QCOMPARE(int(format.width()), width);
        QCOMPARE(int(format.height()), width * 100 / 200);
        sheet.resizeLineImages(line, ChordsViewer::ImageAction::originalSize);
        QCOMPARE(int(line.begin().fragment().charFormat().toImageFormat().width()), 200);
    }

    // An image that cannot be loaded has no size to scale from: it keeps the one it shows.
    void imageWithoutSize()
    {
        QTemporaryDir folder;
        ChordsViewer sheet;
        QVERIFY(!sheet.insertImageFile(folder.filePath(QStringLiteral("gone.png"))));
        const QTextBlock line = sheet.document.findBlockByNumber(0);
        // Each action needs the image's own size. With no file to take it from, none of them may
        // write a width, and QTextImageFormat reports 0 for a width that was never set.
        for (auto action : {ChordsViewer::ImageAction::adjustToWidth, ChordsViewer::ImageAction::adjustToHeight,
                            ChordsViewer::ImageAction::originalSize})
            sheet.resizeLineImages(line, action);
        QCOMPARE(line.begin().fragment().charFormat().toImageFormat().width(), 0.0);
    }

    // Song documents may come from anyone: only local image files load.
    void untrustedHtml()
    {
        QTemporaryDir folder;
        const QString path = writePng(folder, 20, 10);
        ScopedLogReader log;
        ChordsViewer sheet;
        // Three kinds of source in one paragraph: a network address, a program resource and a file
        // on disk. The first two must give no image data, and the third its real 20 by 10 pixels.
        sheet.setHtml(QStringLiteral("<p><img src=\"http://127.0.0.1:9/remote.png\"/><img src=\"qrc:/Graphics/x.png\"/>"
                                     "<img src=\"%1\"/></p>")
                          .arg(QUrl::fromLocalFile(path).toString()));
        QVERIFY(sheet.document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1:9/remote.png")))
                    .isNull());
        QVERIFY(sheet.document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("qrc:/Graphics/x.png")))
                    .isNull());
        QCOMPARE(sheet.document.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).value<QImage>().size(),
                 QSize(20, 10));
        // One character over the cap, so the text is not shown and the log says so.
        sheet.setHtml(QString(SheetDocument::largestTextChars + 1, QLatin1Char('x')));
        QVERIFY(!sheet.document.toPlainText().startsWith(QLatin1Char('x')));
        QVERIFY(log.take().join('\n').contains(QStringLiteral("not shown")));
    }

    void cursorToPlayhead()
    {
        ModelFixture model;
        ChordsViewer sheet;
        sheet.setSong(&model.song);
        fillSheet(sheet, {"1|Title", "3|C       G", "4|la la la"});
        // Ticks count beats from 0 while bars count from 1, so half a bar of beats is bar 1.5. C
        // stands in column 0 and G in column 8, and halfway between them is column 4.
        model.song.tick = model.song.numerator * 0.5; // bar 1.5, halfway from C to G
        sheet.moveCursorToPlayhead(false);
        QCOMPARE(sheet.textEdit->textCursor().blockNumber(), 1);
        QCOMPARE(sheet.textEdit->textCursor().positionInBlock(), 4);
        model.song.tick = model.song.numerator * 20.0; // past everything
        sheet.moveCursorToPlayhead(false);
        // Twenty bars on there is nothing left to point at. The cursor may rest on any line that
        // has bars, but not on the title.
        QVERIFY(sheet.textEdit->textCursor().blockNumber() >= 1);
        sheet.moveCursorToStart(false);
        QCOMPARE(sheet.textEdit->textCursor().position(), 0);
        sheet.setSong(nullptr);
    }

    void barAtCursor()
    {
        ModelFixture model;
        ChordsViewer sheet;
        sheet.setSong(&model.song);
        fillSheet(sheet, {"1|Title", "3|C    G", "5|[Verse]", "3|F"});
        QTextCursor cursor(sheet.document.findBlockByNumber(1));
        double bar = 0.0;
        const MyUserData* chords = lineOf(sheet, 1);
        QVERIFY(ChordsViewer::barAtCursor(cursor, chords, bar));
        QCOMPARE(bar, 1.0); // no token starts left of column 0: the line's first bar
        // G starts in column 5. A token counts only if it starts left of the cursor, so right
        // before G the bar is still that of C, and one column further on it is 2.
        cursor.setPosition(cursor.block().position() + 5);
        QVERIFY(ChordsViewer::barAtCursor(cursor, chords, bar));
        QCOMPARE(bar, 1.0);
        cursor.setPosition(cursor.block().position() + 6);
        QVERIFY(ChordsViewer::barAtCursor(cursor, chords, bar));
        QCOMPARE(bar, 2.0);
        // A section line has no chords, so its own bar is the answer. The two chords above it take
        // bars 1 and 2, which makes it 3.
        QVERIFY(ChordsViewer::barAtCursor(QTextCursor(sheet.document.findBlockByNumber(2)), lineOf(sheet, 2), bar));
        QCOMPARE(bar, 3.0);
        bar = -1.0;
        // A title line has no bar. The call returns false and leaves the caller's value as it was.
        QVERIFY(!ChordsViewer::barAtCursor(QTextCursor(sheet.document.findBlockByNumber(0)), lineOf(sheet, 0), bar));
        QCOMPARE(bar, -1.0);
        sheet.setSong(nullptr);
    }

    void barRuler()
    {
        ChordsViewer sheet;
        sheet.resize(700, 500);
        fillSheet(sheet, {"1|Title", "3|C G", "4|la la", "3|F", "4|"});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The ruler gets its width while events are handled, so the check is repeated until it
        // holds. With numbers to show, the ruler is wider than the 10 pixels it shrinks to on an
        // empty sheet.
        QTRY_VERIFY(sheet.widgetBarArea->width() > 10);
        const int numbered = sheet.widgetBarArea->width();
        sheet.document.clear();
        sheet.widgetBarArea->repaint();
        QTRY_COMPARE(sheet.widgetBarArea->width(), 10);
        Q_UNUSED(numbered);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the code that moc generates for it is included
// below, after the class definition it needs to see.
CADENZIO_TEST_MAIN(TestChordsViewer)
#include "tst_chordsviewer.moc"
