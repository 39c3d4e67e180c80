/*
 * Turns chord and lyric lines into bar positions. splitTokens cuts a line into tokens and
 * placeToken sets each on the running bar, with applySymbol changing the duration of the chord
 * before a symbol. The caller holds the running bar and the symbol state, so chord lines must be
 * split in song order. alignLyricsToChords then derives word bars from chords already placed, and
 * chordAtBarOf looks a chord up by bar.
 */
#include "lyrics/barmapping.h"

#include "model/barreach.h"

bool applySymbol(const SongFormatSettings& settings, const QString& text, double& bar, double step,
                 double& halfDuration, bool& visible)
{
    const int index = settings.symbolIndex(text);
    if (index < 0)
        return false;
    const double duration = settings.variations[size_t(index)];
    // The running bar is already one step past the chord, so that step is taken back here. With
    // step 1, a chord at 5 and a duration of 0.5, bar goes from 6 to 0.25 - 1 + 6 = 5.25, and
    // adding halfDuration later puts the next chord at 5.5.
    bar = duration * 0.5 - step + bar;
    halfDuration = duration * 0.5;
    visible = settings.showSymbols[size_t(index)];
    return true;
}

namespace {

// Places one token ended at a column and advances the running bar.
LineToken placeToken(const SongFormatSettings& settings, const QString& text, int start, double& runningBar,
                     double step, bool& lastWasSymbol)
{
    LineToken token;
    token.text = text;
    double advance = step;
    if (step > 0.0) {
        double halfDuration = 0.0;
        token.isSymbol = applySymbol(settings, text, runningBar, step, halfDuration, token.visible);
        if (token.isSymbol) {
            advance = halfDuration;
            // A symbol right after another, or one that would place itself before the
            // song's first chord, starts a new step of its own.
            if (lastWasSymbol || float(runningBar - settings.firstChordBar) == -1.0f)
                runningBar += step;
        }
        lastWasSymbol = token.isSymbol;
    }
    token.bar = float(runningBar);
    runningBar += advance;
    token.charOffset = float(start);
    token.charIndex = start;
    return token;
}

} // namespace

std::vector<LineToken> splitTokens(const SongFormatSettings& settings, const QString& text, double& runningBar,
                                   double step, bool& lastWasSymbol)
{
    std::vector<LineToken> tokens;
    QString current;
    const int length = int(text.size());
    for (int i = 0; i < length; ++i) {
        const QChar c = text[i];
        const bool separator = c == QLatin1Char(' ') || c == QLatin1Char('\t');
        const bool last = i == length - 1;
        if (!separator)
            current += c;
        if ((separator || last) && !current.isEmpty()) {
            // A separator lies one past the token, while a token closed by the line's last
            // character still includes i. In "Am G", Am starts at 2 - 2 = 0 and G at 3 + 1 - 1 =
            // 3.
            const int start = (separator ? i : i + 1) - int(current.size());
            tokens.push_back(placeToken(settings, current, start, runningBar, step, lastWasSymbol));
            current.clear();
        }
    }
    return tokens;
}

void alignLyricsToChords(const std::vector<LineToken>& chords, std::vector<LineToken>& words)
{
    if (chords.empty())
        return;
    for (LineToken& word : words) {
        const int column = word.charIndex;
        const LineToken* prev = nullptr;
        const LineToken* next = nullptr;
        const LineToken* same = nullptr;
        // Stopping at the first chord past the column relies on the chords being in ascending
        // column order; prev and next are then the nearest on either side.
        for (const LineToken& chord : chords) {
            if (chord.charIndex == column) {
                same = &chord;
                break;
            }
            if (chord.charIndex < column) {
                prev = &chord;
            } else {
                next = &chord;
                break;
            }
        }
        if (same) {
            word.bar = same->bar;
            word.charOffset = 0.0f;
        } else if (next && (!prev || column + int(word.text.size()) > next->charIndex)) {
            // The next chord starts inside the word (or no chord comes before it).
            word.bar = next->bar;
            word.charOffset = float(column - next->charIndex);
        } else if (prev && !next) {
            word.bar = prev->bar;
            word.charOffset = float(column - prev->charIndex);
        } else if (prev && next) {
            // The chords lie strictly either side of the column, so the divisor is above 0. With
            // chords at columns 0 and 8 on bars 1 and 2, a three-letter word at column 4 gets bar
            // 1.5; a five-letter one reaches past column 8 and takes bar 2 with offset -4 above.
            const float share = float(column - prev->charIndex) / float(next->charIndex - prev->charIndex);
            word.bar = prev->bar + (next->bar - prev->bar) * share;
            word.charOffset = 0.0f;
        }
    }
}

QString chordAtBarOf(const std::vector<ChordLineView>& lines, double bar, double barBetweenChords)
{
    QString found;
    if (!(bar > 0.0))
        return found;
    for (const ChordLineView& line : lines) {
        if (!(line.firstBar <= bar && bar < line.lastBar + barBetweenChords))
            continue;
        for (const LineToken& token : *line.tokens) {
            if (double(token.bar) > bar)
                break;
            // found carries over from line to line, so where spans overlap a later line's chord
            // replaces an earlier one's.
            if (!token.isSymbol)
                found = token.text;
        }
    }
    return found;
}

QStringList dropSectionNumbersOutOfReach(double runningBar, float& start, float& offset, float& length)
{
    QStringList dropped;
    const auto keepWithinReach = [&dropped](float& number, double reached, const char* name) {
        if (number > 0.0f && !isBarWithinReach(reached)) {
            dropped.append(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(double(number)));
            number = 0.0f;
        }
    };
    // Each number is tested on top of those kept before it: start 9, offset 2 and length 4 test
    // bars 9, 11 and 15. A dropped start falls back to runningBar, and a dropped offset adds
    // nothing.
    keepWithinReach(start, double(start), "start");
    double bar = start > 0.0f ? double(start) : runningBar;
    keepWithinReach(offset, bar + double(offset), "offset");
    if (offset > 0.0f)
        bar += double(offset);
    keepWithinReach(length, bar + double(length), "length");
    return dropped;
}
