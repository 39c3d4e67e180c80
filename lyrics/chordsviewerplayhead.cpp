// The text cursor and the song's play head following each other on request.
#include "lyrics/chordsviewer.h"
#include "lyrics/myqtextedit.h"
#include "lyrics/songposition.h"
#include "mainwindow/windowtarno2.h"
#include "model/eventmarker.h"
#include "model/song.h"

#include <QScrollBar>

#include <cmath>

// Unasked (a song was loaded), the column keeps the scroll position the song stored.
void ChordsViewer::moveCursorToStart(bool notify)
{
    // Read before the cursor moves, because setTextCursor can scroll the view to bring the new
    // cursor into sight.
    const int scroll = textEdit->verticalScrollBar()->value();
    QTextCursor cursor = textEdit->textCursor();
    cursor.movePosition(QTextCursor::Start);
    textEdit->setTextCursor(cursor);
    if (!notify)
        textEdit->verticalScrollBar()->setValue(scroll);
    else if (mainWindow)
        mainWindow->on_actionShow_Lyrics_and_chords_Editor_triggered();
}

// Walks the lines of one kind for the last token before the current bar and the first at or after
// it, takes the line of the nearer one, the later on a tie, and interpolates the column from the
// bars. Without a song it returns false and leaves the outputs as they were.
bool ChordsViewer::locateSongPosition(int kind, int& line, int& column, float& distance) const
{
    const Song* target = song();
    if (!target)
        return false;
    distance = 0.0f;
    const auto pos = float(target->currentBar());
    LineToken prev{QString(), 0.0f, 0.0f, 0.0f, 0};
    LineToken next = prev;
    int prevLine = 0;
    int nextLine = 0;
    int c = 0;
    bool sameLine = false;
    bool found = false;
    int index = 0;
    for (QTextBlock block = document.begin(); block.isValid() && !found; block = block.next(), ++index) {
        line = index;
        const MyUserData* data = lineDataOf(block);
        if (!data || detectedKind(block) != kind)
            continue;
        for (const LineToken& token : data->tokens) {
            if (token.bar >= pos) {
                next = token;
                nextLine = index;
                c = kind == LineLyrics ? int(token.charOffset) : 0;
                sameLine = nextLine == prevLine;
                found = true;
                break;
            }
            prev = token;
            prevLine = index;
        }
    }
    if (std::abs(pos - next.bar) > std::abs(pos - prev.bar)) {
        distance = std::abs(pos - prev.bar);
        if (!sameLine) {
            line = prevLine;
            column = prev.charIndex;
            // No later token shares this line, so one is made up a span later at the end of the
            // token's text. "Am" at bar 3, column 10, span 1 gives bar 4, column 12, and bar 3.25
            // lands on column 11.
            next.bar = prev.bar + prev.span;
            next.charIndex = prev.charIndex + int(prev.text.size());
            c = 0;
        }
    } else {
        distance = std::abs(pos - next.bar);
        if (!sameLine) {
            line = nextLine;
            column = next.charIndex - c;
            prev.bar = next.bar - next.span;
            prev.charIndex = next.charIndex - int(next.text.size());
        }
    }
    if (line > 0 && line < document.blockCount()) {
        column = prev.charIndex;
        if (next.bar - prev.bar > 0.0f)
            column = int((pos - prev.bar) / (next.bar - prev.bar) * float(next.charIndex - c - prev.charIndex)
                         + float(prev.charIndex) + 0.5f);
    }
    return sameLine;
}

void ChordsViewer::moveCursorToPlayhead(bool notify)
{
    if (!song())
        return;
    int line = 0;
    int column = 0;
    float distance = 0.0f;
    // Chords decide when both neighbours share a line; otherwise the words are searched as well
    // and win only if they are closer in bars.
    if (!locateSongPosition(LineChords, line, column, distance)) {
        int lyricLine = 0;
        int lyricColumn = 0;
        float lyricDistance = 0.0f;
        locateSongPosition(LineLyrics, lyricLine, lyricColumn, lyricDistance);
        if (distance > lyricDistance) {
            line = lyricLine;
            column = lyricColumn;
        }
    }
    const QTextBlock block = document.findBlockByNumber(line);
    if (!block.isValid())
        return;
    QTextCursor cursor = textEdit->textCursor();
    // Interpolation can run past either end of the line, so the position is clamped;
    // block.length() counts the line separator, hence the minus one.
    cursor.setPosition(std::clamp(block.position() + column, block.position(), block.position() + block.length() - 1));
    textEdit->setTextCursor(cursor);
    if (notify && mainWindow)
        mainWindow->on_actionShow_Lyrics_and_chords_Editor_triggered();
    textEdit->setFocus(Qt::OtherFocusReason);
    textEdit->ensureCursorVisible();
    QScrollBar* scroll = textEdit->verticalScrollBar();
    // cursorRect is in viewport coordinates: a centre at 380 in a viewport 400 high scrolls 180
    // further, which brings the line to the middle.
    scroll->setValue(scroll->value() + textEdit->cursorRect().center().y() - textEdit->viewport()->height() / 2);
}

// Chord and lyric lines use the last stored token that starts left of the cursor: with tokens at
// columns 0 and 10, column 10 still gives the first and column 11 the second. Without such a
// token, firstBar serves if endBar is above 0. On false, bar is untouched.
bool ChordsViewer::barAtCursor(const QTextCursor& cursor, const MyUserData* data, double& bar)
{
    if (!data)
        return false;
    if (data->kind == LineChords || data->kind == LineLyrics) {
        const int column = cursor.position() - cursor.block().position();
        bool found = false;
        for (const LineToken& token : data->tokens) {
            if (token.charIndex < column) {
                bar = token.bar;
                found = true;
            }
        }
        if (found)
            return true;
    } else if (data->marker) {
        bar = data->marker->markerBar;
        return true;
    }
    if (!(data->endBar > 0.0))
        return false;
    bar = data->firstBar;
    return true;
}

void ChordsViewer::setPlayheadToCursor(const QPoint* point, const MyUserData* data, MyQTextEdit* editor)
{
    QTextCursor cursor;
    if (point && editor)
        cursor = editor->cursorForPosition(*point);
    else if (lastActiveTextEdit)
        cursor = lastActiveTextEdit->textCursor();
    else
        return;
    if (!data)
        data = lineDataOf(cursor.block());
    double bar = 1.0;
    if (barAtCursor(cursor, data, bar))
        moveSongToSheetBar(mainWindow, bar);
    // Focus returns to textEdit even when no bar was found.
    textEdit->setFocus(Qt::OtherFocusReason);
}
