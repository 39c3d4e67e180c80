// The sheet on the bar timeline: every chord, symbol and word gets a bar from the text,
// comment lines with a bracketed tag make section markers, bar lines set the running bar;
// neither reaches beyond the song's last bar (Song::maximumBar).
#include "app/messagelog.h"
#include "app/textclassification.h"
#include "lyrics/autoformatpause.h"
#include "lyrics/barmapping.h"
#include "lyrics/chordsviewer.h"
#include "lyrics/sectionplacement.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "model/barreach.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"

#include <QFontMetricsF>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

// An empty string matches too, so an empty lyric line gets no token and does not move the running
// bar.
bool isBlank(const QString& text)
{
    static const QRegularExpression blank(QStringLiteral("^\\s*$"));
    return blank.match(text).hasMatch();
}

// Null stands both for a line without data and for a line of another kind, so callers need a
// single test.
MyUserData* dataWithKind(const QTextBlock& block, int kind)
{
    MyUserData* data = ChordsViewer::lineDataOf(block);
    return data && data->kind == kind ? data : nullptr;
}

} // namespace

void ChordsViewer::documentChanged()
{
    // The second flag stops a change signalled while computeBars runs from starting another pass
    // inside the first.
    if (!autoFormatEnabled || documentChangeInProgress)
        return;
    if (engineMutex.isHeldByCurrentThread()) {
        // The song rewrites a section line while it walks its markers; the bars follow
        // once it is done (the sheet's own edits never hold the lock).
        QMetaObject::invokeMethod(this, &ChordsViewer::documentChanged, Qt::QueuedConnection);
        return;
    }
    documentChangeInProgress = true;
    computeBars(false);
    documentChangeInProgress = false;
}

// The lock flag of the design is kept for callers, but every marker change takes
// engineMutex: the block reads the marker list and the markers' fields at any time.
void ChordsViewer::computeBars(bool)
{
    const AutoFormatPause pause(this);
    // Handed to splitTokens for line after line, so a new pass must not start from what the
    // previous pass left in it.
    lastWasSymbol = false;
    // Title and author are rebuilt from the lines of those kinds, and a sheet without a title line
    // ends the pass as "New". Where several lines share the kind, the last one wins.
    songTitle = QStringLiteral("New");
    songAuthor.clear();
    double chordBar = firstChordBar;
    double lyricBar = firstChordBar;
    // Set by a section that states its length and consumed by the next comment line that has text;
    // 0 means that nothing is pending.
    float pendingSectionStart = 0.0f;
    double lastValidBar = 1.0;
    bool sectionsChanged = false;
    std::vector<SectionPlacement> sections;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QTextBlock pairedLyrics; // the lyric line under a chord line, walked with it
        MyUserData* data = lineDataOf(block);
        if (!data) {
            // A line met for the first time takes its kind from its colour, and one of no
            // recognised colour or content becomes Lyrics. The block owns the data from
            // setUserData on, so nothing here deletes it.
            const int kind = detectedKind(block);
            data = new MyUserData(kind == LineNone ? LineLyrics : kind, &sectionLinks);
            block.setUserData(data);
        }
        if (data->kind == LineChords || data->kind == LineLyrics) {
            data->tokens.clear();
            const QTextBlock next = block.next();
            MyUserData* lyrics = data->kind == LineChords ? dataWithKind(next, LineLyrics) : nullptr;
            if (lyrics) {
                computeChordAndLyricPair(data, lyrics, block, next, chordBar, lyricBar, lastValidBar);
                pairedLyrics = next;
            } else if (data->kind == LineChords) {
                // A chord line without lyrics under it moves chordBar by its own chords. lyricBar
                // is brought along, so that a lyric line further down starts where these chords
                // ended.
                data->storeTokens(splitTokens(*this, text, chordBar, barBetweenChords, lastWasSymbol));
                lyricBar = chordBar;
                data->endBar = chordBar;
            } else if (!isBlank(text)) {
                // Lyrics without chords above are one token for the whole line and take one chord
                // step. With barBetweenChords 2 and lyricBar 5, the line sits at bar 5, ends at
                // bar 7, and both running bars move on by 2.
                data->addToken(text, lyricBar, 0.0, 0, true, false);
                data->firstBar = data->lastBar = lyricBar;
                lyricBar += barBetweenChords;
                chordBar += barBetweenChords;
                data->endBar = lyricBar;
            }
        }
        switch (data->kind) {
        case LineComment:
            if (text.isEmpty()) {
                // Whether a marker existed has to be read before the removal; otherwise the
                // structure view would not be told that a section went away.
                sectionsChanged |= data->marker != nullptr;
                sectionLinks.removeMarkerOf(data);
            } else {
                computeSection(block, data, chordBar, lyricBar, pendingSectionStart, sections);
                sectionsChanged = true;
            }
            break;
        case LineBar: {
            std::string inner;
            std::size_t close = 0;
            if (extractBetween('{', '}', text.toStdString(), inner, close)) {
                bool ok = false;
                const double bar = QString::fromStdString(inner).toDouble(&ok);
                // "{12}" puts both running bars at 12. Text that is no number, or a bar outside 1
                // to Song::maximumBar, leaves the running bars as they were. The negated cases
                // include NaN, which fails both comparisons.
                if (ok && bar >= 1.0 && bar <= Song::maximumBar) {
                    chordBar = lyricBar = bar;
                    data->firstBar = data->lastBar = data->endBar = bar;
                }
            }
            break;
        }
        case LineTitle:
            songTitle = text;
            setWindowTitle(songTitle);
            refreshMainWindowTitle();
            break;
        case LineAuthor:
            songAuthor = text;
            refreshMainWindowTitle();
            break;
        default:
            break;
        }
        // Lines that hold no music take the bar of the last line that had one, so they keep a
        // place on the timeline between their neighbours.
        if (text.trimmed().isEmpty() || data->kind == LineTab)
            data->firstBar = data->endBar = lastValidBar;
        // The range test keeps a line without a usable bar from becoming the reference for the
        // blank and Tab lines after it.
        if (data->firstBar > -1.0 && data->firstBar < noBar)
            lastValidBar = data->firstBar;
        // The lyric line was handled together with its chords. Visiting it again would give it
        // bars of its own and advance the running bars a second time.
        if (pairedLyrics.isValid())
            block = pairedLyrics;
    }
    // Sections are collected during the walk and placed once it is over, when the bar of each is
    // final.
    placeSections(sections);
    noteLineDataChanged();
    if (sectionsChanged && mainWindow)
        mainWindow->updateSongStructureView(true);
}

// The chords are split first because they advance chordBar to the end of the pair. The words are
// split with a step of 0, so they all start from lyricBar, and alignLyricsToChords then works out
// their bars from the chord tokens. Storing has to wait until that is done.
void ChordsViewer::computeChordAndLyricPair(MyUserData* chords, MyUserData* lyrics, const QTextBlock& chordBlock,
                                            const QTextBlock& lyricBlock, double& chordBar, double& lyricBar,
                                            double lastValidBar)
{
    lyrics->tokens.clear();
    std::vector<LineToken> chordTokens =
        splitTokens(*this, chordBlock.text(), chordBar, barBetweenChords, lastWasSymbol);
    std::vector<LineToken> words = splitTokens(*this, lyricBlock.text(), lyricBar, 0.0, lastWasSymbol);
    alignLyricsToChords(chordTokens, words);
    chords->storeTokens(chordTokens);
    chords->endBar = chordBar;
    for (LineToken& word : words) {
        // A word is shown as text even where splitTokens, which reads both lines by the same
        // rules, took it for a symbol.
        word.visible = true;
        word.isSymbol = false;
    }
    lyrics->storeTokens(words);
    lyricBar = chordBar;
    // A last word exactly at the end bar would leave the line no room, so the end moves one step
    // further. With chordBar 9 and a step of 1, a last word at 9 gives an end of 10, and a last
    // word at 8 gives 9.
    lyrics->endBar = chordBar == lyrics->lastBar ? chordBar + barBetweenChords : chordBar;
    if (words.empty())
        lyrics->firstBar = lastValidBar;
}

void ChordsViewer::computeSection(const QTextBlock& block, MyUserData* data, double& chordBar, double& lyricBar,
                                  float& pendingSectionStart, std::vector<SectionPlacement>& sections)
{
    // The length of an earlier section decides where this one starts, however many chords stood
    // between them: a section at bar 5 with length 8 puts the next at 13. It is applied before the
    // tag is read, so a comment without a tag consumes it too.
    if (pendingSectionStart > 0.0f) {
        chordBar = lyricBar = pendingSectionStart;
        pendingSectionStart = 0.0f;
    }
    std::string name;
    // Any start that is not positive means that the tag gives none; the bar then follows from the
    // text above.
    float start = -10000.0f;
    float offset = 0.0f;
    float length = 0.0f;
    const QString text = block.text();
    if (!parseBracketTag(text.toStdString(), name, start, offset, length))
        return;
    // The bar before the tag's own numbers are applied; the log message and the placement both
    // need it.
    const double naturalBar = chordBar;
    const QStringList dropped = dropSectionNumbersOutOfReach(naturalBar, start, offset, length);
    if (!dropped.isEmpty())
        logSectionRefusal(text, QStringLiteral("%1 would place a section beyond bar %2; the section stays at bar %3")
                                    .arg(dropped.join(QStringLiteral(", ")))
                                    .arg(Song::maximumBar)
                                    .arg(naturalBar));
    // A start replaces the running bar and an offset is added to the result. From a natural bar of
    // 9, start 20 with offset 2 gives 22, while offset 2 alone gives 11.
    if (start > 0.0f)
        chordBar = lyricBar = start;
    if (offset > 0.0f) {
        chordBar += offset;
        lyricBar += offset;
    }
    // Dropping the tag's numbers is not enough, since the chords above may already have carried
    // the running bar past the limit. The line then gives up any marker it had.
    if (!isBarWithinReach(chordBar)) {
        logSectionRefusal(text, QStringLiteral("the sheet reaches bar %1 there, beyond bar %2; the line makes no section")
                                    .arg(chordBar)
                                    .arg(Song::maximumBar));
        sectionLinks.removeMarkerOf(data);
        return;
    }
    // Without a song there is nowhere to put a marker, but the bars below are still computed so
    // that the sheet keeps its timeline.
    if (song())
        sections.push_back({data, data->marker, QString::fromStdString(name), chordBar, float(naturalBar), block});
    data->firstBar = chordBar;
    if (length > 0.0f)
        pendingSectionStart = float(chordBar + length);
}

// The section markers of a whole pass go to the song together: one copy of the marker
// list and one short hold to write them, however many sections the sheet has.
void ChordsViewer::placeSections(std::vector<SectionPlacement>& sections)
{
    Song* target = song();
    if (!target)
        return;
    placeSectionMarkers(*target, sections);
    // Links are made after the markers are placed, and just for new ones; a line whose marker
    // existed before is already linked to it.
    for (const SectionPlacement& section : sections) {
        if (section.isNew)
            sectionLinks.link(section.line, section.marker);
    }
}

// The bars are recomputed on every edit, so a refusal is logged once per line text; otherwise each
// keystroke elsewhere in the sheet would repeat it.
void ChordsViewer::logSectionRefusal(const QString& line, const QString& why)
{
    if (loggedSectionRefusals.contains(line))
        return;
    loggedSectionRefusals.insert(line);
    logMessage(QStringLiteral("The chord sheet's section line \"%1\": %2").arg(line, why), true);
}

// On failure text keeps its value. The views point into the line data, so they must not outlive
// this call or an edit.
bool ChordsViewer::chordAtBar(double bar, QString& text) const
{
    std::vector<ChordLineView> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (const MyUserData* data = dataWithKind(block, LineChords))
            lines.push_back({data->firstBar, data->lastBar, &data->tokens});
    }
    // The bar is rounded to float precision before the search: 2.1 is looked up as about
    // 2.0999999.
    const QString found = chordAtBarOf(lines, double(float(bar)), barBetweenChords);
    if (found.isEmpty())
        return false;
    text = found;
    return true;
}

bool ChordsViewer::applySymbol(const QString& text, double& bar, double step, double& halfDuration,
                               bool& visible) const
{
    // The leading :: is needed because the member's name hides the free function that does the
    // work.
    return ::applySymbol(*this, text, bar, step, halfDuration, visible);
}

// The song can grow here but not shrink, since the search starts from its present length. Lines
// without a bar hold noBar and are passed over.
void ChordsViewer::extendSongEndToLyrics()
{
    Song* target = song();
    if (!target)
        return;
    const AutoFormatPause pause(this);
    double end = target->songLength;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const MyUserData* data = lineDataOf(block);
        if (data && data->lastBar < noBar)
            end = std::max(end, data->lastBar);
    }
    target->songLength = end;
}

// Returns the position, in bars, of the word that follows its predecessor most closely, or 1 when
// there are no two words to compare. Overlapping words have a negative gap, so the worst overlap
// wins.
float ChordsViewer::findTightestSpacing() const
{
    if (!mainWindow || !mainWindow->looperView)
        return 1.0f;
    const MyQOpenGLWidget* view = mainWindow->looperView;
    double scale = mainWindow->songInfo.nbOfPixelForBar;
    if (view->showLyricsAndChords)
        scale = std::max(scale, double(view->lyricsPixelsPerBar));
    const double charWidth = mainWindow->getLyricsCharWidth();
    // Written as negations so that NaN is refused along with zero and negative values; scale is a
    // divisor below.
    if (!(scale > 0.0) || !(charWidth > 0.0))
        return 1.0f;
    const QFontMetricsF metrics(mainWindow->getLyricsFont());
    bool first = true;
    double previousRight = 0.0;
    double smallestGap = std::numeric_limits<double>::infinity();
    double result = 1.0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const MyUserData* data = dataWithKind(block, LineLyrics);
        if (!data)
            continue;
        for (const LineToken& word : data->tokens) {
            // With a character width of 10 and a scale of 100, a 30 pixel wide word at bar 1,
            // offset 0, spans 100 to 130. The next at bar 2, offset 4, starts at 240, so the gap
            // is 110 and the result 2.4.
            const double left = word.charOffset * charWidth + word.bar * scale;
            if (!first && left - previousRight < smallestGap) {
                smallestGap = left - previousRight;
                result = left / scale;
            }
            first = false;
            previousRight = left + metrics.horizontalAdvance(word.text);
        }
    }
    return float(result);
}
