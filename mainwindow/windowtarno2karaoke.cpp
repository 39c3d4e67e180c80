// Karaoke lookups for scripts and control surfaces: the section, chords line and lyrics
// line sung at a bar, and how far into them the bar has reached. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/textclassification.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"

#include <algorithm>

namespace {

constexpr double lineWithoutBar = 1e9; // the start bar the sheet gives a line without one
constexpr float exactAlpha = 1.0f;
constexpr float insideAlpha = 0.95f;
constexpr float beforeAlpha = 0.36f;
constexpr float fadedAlpha = 0.2f;
constexpr float noSpanAlpha = 0.02f;
constexpr int charactersPastEnd = 70; // how far a finished line's position may run on
constexpr double leadFactor = 1.5;    // a line becomes current this many lead widths early

struct KaraokeMatch {
    QString text;
    int position = 0;
    float alpha = 0.0f;
};

} // namespace

// Finds the span of bars around the given bar and the characters it covers, then interpolates
// between them. The alpha tells how far the position can be trusted when getKaraokeInfo weighs
// chords against lyrics. Without a viewer or looper view it returns 0 and leaves alpha untouched.
int WindowTarno2::findBarPositionInLine(const std::vector<LineToken>& elements, float bar, int kind,
                                        float& charWidth, float& alpha)
{
    if (!chordsViewer || !looperView)
        return 0;
    const double pixelsPerBar = looperView->lyricsPixelsPerBar;
    const size_t count = elements.size();
    double startBar = count ? elements.front().bar : bar;
    double endBar = startBar;
    int startChar = 0;
    int endChar = 0;
    int extra = 0;
    const auto measure = [&](const LineToken& element) {
        return looperView->lyricsTextWidth(element.text, charWidth) / pixelsPerBar;
    };
    if (kind == 4 && count == 1) {
        const LineToken& element = elements.front();
        startBar = element.bar;
        endBar = element.bar + measure(element);
        startChar = element.charIndex;
        endChar = element.charIndex + int(element.text.size());
        extra = int(-element.charOffset);
    } else if (kind == 3) {
        // The span runs from the last chord at or before the bar to the next one. Past the last
        // chord, or before the first, both ends coincide and the empty-span case below answers.
        for (const LineToken& element : elements) {
            endChar = int(element.charOffset);
            endBar = element.bar;
            if (element.bar > bar)
                break;
            if (element.bar == bar) {
                alpha = exactAlpha;
                return element.charIndex;
            }
            if (count == 1) {
                extra = int(element.text.size());
            } else {
                startChar = element.charIndex;
                startBar = element.bar;
            }
        }
    } else if (kind == 4) {
        for (size_t i = 0; i < count; ++i) {
            const LineToken& element = elements[i];
            // Measured before sungStart because the call also updates charWidth, which the next
            // line uses.
            const double width = measure(element);
            const double sungStart = element.bar + element.charOffset * charWidth / pixelsPerBar;
            const double sungEnd = sungStart + width;
            const int length = int(element.text.size());
            // The bar lies in the gap before this token, so the span runs from the end of the
            // previous token to the start of this one.
            if (sungStart > bar) {
                endChar = element.charIndex;
                endBar = sungStart;
                break;
            }
            // The last token is taken even when the bar is past it, so that the position can run
            // on beyond the line.
            if (sungEnd > bar || i + 1 == count) {
                startChar = element.charIndex;
                startBar = sungStart;
                endChar = element.charIndex + length;
                endBar = sungEnd;
                if (sungEnd > bar)
                    break;
            } else {
                startChar = element.charIndex + length;
                startBar = sungEnd;
            }
        }
    }
    int position = extra + startChar;
    // Also reached by an empty token list, and keeps the division below from dividing by zero.
    if (endBar - startBar <= 0.0) {
        alpha = noSpanAlpha;
        return position;
    }
    // Five characters sung from bar 2.0 to 2.5 give, at bar 2.25, 5 * 0.25 / 0.5 = 2.5, cut to 2.
    // A bar before the span gives a negative share.
    position = int((endChar - startChar) * (bar - startBar) / (endBar - startBar) + position);
    if (endBar > bar) {
        alpha = startBar > bar ? beforeAlpha : insideAlpha;
    } else {
        // Fades as the bar moves on: for a span from 4 to 5, bar 6 gives 1 - 1/2 = 0.5 and bar 9
        // gives 0.2, the floor.
        alpha = std::max(fadedAlpha, float(1.0 - (bar - endBar) / (bar - startBar)));
        position = std::min(position, endChar + charactersPastEnd);
    }
    return position;
}

// The walk stops at the first chords and lyrics lines that start at or after the bar;
// with a line offset it starts again from the end of what matched, once per offset.
void WindowTarno2::getKaraokeInfo(QString& section, QString& chordsLine, QString& lyricsLine, int& charPos, float bar,
                                  int lineOffset)
{
    if (!chordsViewer || !looperView)
        return;
    charPos = 0;
    lineOffset = std::max(lineOffset, 0);
    // A bar below 1 stands for the playhead's own, as bars count from 1.
    if (bar < 1.0f && songInfo.numerator > 0)
        bar = float(songInfo.currentBeat() / songInfo.numerator + 1.0);
    const double pixelsPerBar = looperView->lyricsPixelsPerBar;
    // These mean that the search for that kind of line is over, not that a line matched.
    bool chordsFound = false;
    bool lyricsFound = false;
    QString currentSection;
    KaraokeMatch chords;
    KaraokeMatch lyrics;
    double largestEnd = -1.0;
    int lastMatchedLine = 0;
    double chordsAboveStart = 0.0;
    bool previousWasChords = false;
    const auto matched = [&](int index, double start, double end, const MyUserData& data, const QString& text,
                             KaraokeMatch& match, float charWidth) {
        // A later line that also spans the bar replaces the earlier match, while the restart point
        // stays with the line that ends last.
        if (!(std::min(start, data.firstBar) <= bar && bar < end))
            return;
        match.text = text;
        if (end > largestEnd) {
            largestEnd = end;
            lastMatchedLine = index;
        }
        if (lineOffset == 0) {
            match.position = findBarPositionInLine(data.tokens, bar, data.kind, charWidth, match.alpha);
            if (data.kind == 3)
                section = currentSection;
        }
    };
    const auto reachedBar = [&](double start, double end) {
        if (start == lineWithoutBar || start < bar)
            return false;
        // With nothing matched yet, the start of the coming line becomes the point from which a
        // line offset moves on.
        if (largestEnd < 0.0 && end > 0.0)
            largestEnd = start;
        return true;
    };
    QString text;
    const MyUserData* data = nullptr;
    for (int index = 0; chordsViewer->lineText(index, text, data); ++index) {
        const bool lineIsChords = data && data->kind == 3;
        if (data && !text.isEmpty()) {
            double start = data->firstBar;
            const double end = data->endBar;
            float charWidth = 0.0f;
            if (!data->tokens.empty())
                looperView->lyricsTextWidth(data->tokens.front().text, charWidth);
            // The line becomes current early, by the room before its first chord: with charIndex
            // 8, a character width of 10 and 200 pixels per bar, 8 * 10 * 1.5 / 200 = 0.6 bars.
            if (data->kind == 3) {
                if (!data->tokens.empty())
                    start -= data->tokens.front().charIndex * charWidth * leadFactor / pixelsPerBar;
                if (!chordsFound) {
                    matched(index, start, end, *data, text, chords, charWidth);
                    chordsFound = reachedBar(start, end);
                }
                chordsAboveStart = start;
            } else if (data->kind == 4 && !lyricsFound) {
                if (!data->tokens.empty()) {
                    const LineToken& first = data->tokens.front();
                    start -= (first.charIndex - first.charOffset) * charWidth * leadFactor / pixelsPerBar;
                    // The first line of the sheet is current from bar 1 at the latest, and lyrics
                    // directly below a chords line start no later than those chords.
                    if (index == 0)
                        start = std::min(start, 1.0);
                    else if (previousWasChords && chordsAboveStart > 0.0)
                        start = std::min(start, chordsAboveStart);
                }
                matched(index, start, end, *data, text, lyrics, charWidth);
                lyricsFound = reachedBar(start, end);
            } else if (data->kind == 5) {
                std::string tag;
                float value = 0.0f, relative = 0.0f, second = 0.0f;
                if (parseBracketTag(text.toStdString(), tag, value, relative, second) && !tag.empty())
                    currentSection = QString::fromStdString(tag);
            }
        }
        previousWasChords = lineIsChords;
        if (!(chordsFound && lyricsFound))
            continue;
        if (lineOffset == 0)
            break;
        // A pair that does not move the bar on would be found again and again.
        if (largestEnd <= bar)
            break;
        // A match that ends at bar 5 makes 5 the new bar, so the next pass finds the line that
        // follows. The loop's increment makes up for the minus one.
        --lineOffset;
        bar = float(largestEnd);
        chordsFound = lyricsFound = false;
        chords = lyrics = KaraokeMatch{};
        index = lastMatchedLine - 1;
    }
    // The lines ran out before the offset was used up: the texts and the section stay as the
    // caller passed them, and charPos is 0.
    if (lineOffset != 0)
        return;
    chordsLine = chords.text;
    lyricsLine = lyrics.text;
    // Chords win when the bar is on or between two of them. Otherwise the alphas are weights:
    // lyrics at 20 with 0.95 and chords at 10 with 0.02 give 19.2 / 0.97, cut to 19.
    if (chords.alpha > 0.85f)
        charPos = chords.position;
    else if (chords.alpha > 0.0f && lyrics.alpha > 0.0f)
        charPos =
            int((lyrics.position * lyrics.alpha + chords.position * chords.alpha) / (lyrics.alpha + chords.alpha));
    else
        charPos = std::max(lyrics.position, chords.position);
}

QString WindowTarno2::chordAtBar(double bar) const
{
    QString chord;
    if (chordsViewer)
        chordsViewer->chordAtBar(bar, chord);
    return chord;
}

void WindowTarno2::computeSongEnd()
{
    EngineContext::computeSongEnd();
    if (chordsViewer && !songInfo.running)
        chordsViewer->extendSongEndToLyrics();
}

void WindowTarno2::setPlayheadToCursor()
{
    if (chordsViewer)
        chordsViewer->setPlayheadToCursor();
}

void WindowTarno2::setCursorToPlayhead()
{
    if (chordsViewer)
        chordsViewer->moveCursorToPlayhead(true);
}

// A symbol of a chords line counts as the chord before it, sounding again at its bar.
void WindowTarno2::updateChordsAndLyricsVectors()
{
    if (!chordsViewer)
        return;
    chordsList.clear();
    lyricsList.clear();
    QString text;
    const MyUserData* data = nullptr;
    for (int index = 0; chordsViewer->lineText(index, text, data); ++index) {
        if (!data)
            continue;
        // Starts empty on each line, so a symbol ahead of the line's first chord is stored with an
        // empty name. Tokens C, symbol, G become C, C, G.
        QString previousChord;
        for (const LineToken& token : data->tokens) {
            if (data->kind == LineLyrics) {
                lyricsList.push_back({token.text, token.bar});
            } else if (data->kind == LineChords) {
                if (!token.isSymbol)
                    previousChord = token.text;
                chordsList.push_back({previousChord, token.bar});
            }
        }
    }
}
