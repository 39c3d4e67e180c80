// Line kinds: read from a line's colour, written by colouring the whole line.
#include "app/messagelog.h"
#include "lyrics/autoformatpause.h"
#include "lyrics/chordsviewer.h"
#include "lyrics/chordtransposition.h"
#include "lyrics/myqtextedit.h"
#include "mainwindow/windowtarno2.h"

#include <QTextBlock>
#include <QTextFragment>

#include <array>

namespace {

const QColor titleColor(255, 255, 255);
const QColor greyColor(160, 160, 164); // Author in the first three lines, Tab below
const QColor chordsColor(42, 130, 218);
const QColor lyricsColor(218, 218, 218);
const QColor commentColor(212, 85, 0);
const QColor barColor(111, 111, 111);

// The colour of the line's first character, or of the line's own format when it is empty.
QColor lineColor(const QTextBlock& block)
{
    QTextCharFormat format = block.charFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().isValid()) {
            format = it.fragment().charFormat();
            break;
        }
    }
    // A format without a brush gives an invalid colour, which sameRgb rejects; the brush's own
    // colour would pass for a real one.
    const QBrush brush = format.foreground();
    return brush.style() == Qt::NoBrush ? QColor() : brush.color();
}

// rgb() leaves transparency out, so a half transparent line still counts as its kind. Only the
// first colour can be invalid here, as the second is one of the constants above.
bool sameRgb(const QColor& a, const QColor& b)
{
    return a.isValid() && a.rgb() == b.rgb();
}

} // namespace

// Colour is tried before content, so a line in a known colour keeps that kind even if it contains
// dashes or an image. Changing one of the colours above would make lines of existing sheets
// unrecognisable.
int ChordsViewer::detectedKind(const QTextBlock& block)
{
    if (!block.isValid())
        return LineNone;
    const QColor color = lineColor(block);
    if (sameRgb(color, lyricsColor))
        return LineLyrics;
    if (sameRgb(color, chordsColor))
        return LineChords;
    if (sameRgb(color, commentColor))
        return LineComment;
    // Author and Tab share one grey, so the position decides: block numbers 0 to 2 are Author and
    // from 3 on the line is a Tab.
    if (sameRgb(color, greyColor))
        return block.blockNumber() <= 2 ? LineAuthor : LineTab;
    if (sameRgb(color, titleColor))
        return LineTitle;
    if (sameRgb(color, barColor))
        return LineBar;
    if (block.text().contains(QStringLiteral(" ----- ")))
        return LineSeparator;
    if (MyQTextEdit::blockHasImage(block))
        return LineImage;
    return LineNone;
}

// Kinds without a case of their own take the comment style together with LineComment.
ChordsViewer::KindStyle ChordsViewer::kindStyle(int kind)
{
    switch (kind) {
    case LineTitle:
        return {titleColor, QFont::Black};
    case LineAuthor:
        return {greyColor, QFont::ExtraLight};
    case LineChords:
        return {chordsColor, QFont::Normal};
    case LineLyrics:
        return {lyricsColor, QFont::Normal};
    case LineTab:
        return {greyColor, QFont::Thin};
    case LineBar:
        return {barColor, QFont::Thin};
    default:
        return {commentColor, QFont::Thin};
    }
}

void ChordsViewer::formatLine(const QTextBlock& block, QTextCursor* cursor, const QColor& color, int weight)
{
    // An image line is just centred. This comes before the cursor test, so it works without a
    // cursor.
    if (MyQTextEdit::blockHasImage(block)) {
        MyQTextEdit::setBlockAlignment(textEdit, block, Qt::AlignHCenter);
        return;
    }
    if (!cursor)
        return;
    // The format is read where the cursor stands on entry, before it is moved to the line. What is
    // kept of its font is the weight, and that only if the caller passes none above 0.
    QTextCharFormat format = cursor->charFormat();
    QFont font;
    font.setWeight(format.font().weight());
    font.setFixedPitch(true);
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    if (weight > 0)
        font.setWeight(QFont::Weight(weight));
    format.setForeground(QBrush(color));
    font.setPointSizeF(pointSize);
    format.setFont(font);
    cursor->setPosition(block.position());
    // A block's length counts its closing separator, so one is taken off to stay within the line.
    // "Am" at position 10 has length 3 and is selected from 10 to 12.
    cursor->setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    cursor->setCharFormat(format);
}

// Frees the song's title or author when the line that supplied it becomes another kind. The text
// is compared so that changing a different title line leaves the song's title alone.
void ChordsViewer::bookkeepTitleAndAuthor(int kind, const QTextBlock& block)
{
    const MyUserData* data = lineDataOf(block);
    const int present = data ? data->kind : detectedKind(block);
    if (present == LineTitle && kind != LineTitle && block.text() == songTitle) {
        songTitle = QStringLiteral("New");
        refreshMainWindowTitle();
    } else if (present == LineAuthor && kind != LineAuthor && block.text() == songAuthor) {
        songAuthor.clear();
        refreshMainWindowTitle();
    }
}

void ChordsViewer::takeTitleOrAuthor(int kind, const QString& text)
{
    if (text.isEmpty())
        return;
    // The first title stays: a second title line does not replace it, and "New" counts as having
    // none. The same holds for the author, where empty means none.
    if (kind == LineTitle && songTitle == QStringLiteral("New")) {
        songTitle = text;
        setWindowTitle(songTitle);
        refreshMainWindowTitle();
    } else if (kind == LineAuthor && songAuthor.isEmpty()) {
        songAuthor = text;
        refreshMainWindowTitle();
    }
}

void ChordsViewer::applyLineKind(int kind, const QTextBlock& block, QTextCursor* cursor)
{
    // Image lines accept no text kind, since colouring them would mean nothing and the stored kind
    // would no longer match the content.
    if (!block.isValid() || (MyQTextEdit::blockHasImage(block) && kind != LineImage))
        return;
    // Has to run before the stored kind is overwritten, because it compares the old kind with the
    // new one. It also precedes takeTitleOrAuthor, which fills the place only if it is free.
    bookkeepTitleAndAuthor(kind, block);
    const AutoFormatPause pause(this);
    takeTitleOrAuthor(kind, block.text());
    const KindStyle style = kindStyle(kind);
    formatLine(block, cursor, style.color, style.weight);
    // A QTextBlock is a handle, so this copy refers to the same line; it is needed because
    // setUserData cannot be called on the const reference. Existing data is changed in place to
    // keep its link to a section marker.
    QTextBlock line = block;
    if (MyUserData* data = lineDataOf(block))
        data->kind = kind;
    else
        line.setUserData(new MyUserData(kind, &sectionLinks));
}

void ChordsViewer::reformatAllLines()
{
    const AutoFormatPause pause(this);
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const MyUserData* data = lineDataOf(block);
        // The stored kind outranks the colour, so a line that lost its colour by editing gets it
        // back.
        int kind = data ? data->kind : detectedKind(block);
        applyLineKind(kind == LineNone && !data ? LineLyrics : kind, block, &cursor);
    }
}

void ChordsViewer::applyKindToSelection(int kind)
{
    QTextCursor cursor = textEdit->textCursor();
    QTextCursor edit(&document);
    edit.beginEditBlock();
    if (cursor.hasSelection()) {
        const int end = cursor.selectionEnd();
        // Lines that are selected in part are changed whole. A selection that ends at the very
        // start of a line includes that line as well, because its position equals the end.
        for (QTextBlock block = document.findBlock(cursor.selectionStart());
             block.isValid() && block.position() <= end; block = block.next()) {
            QTextCursor own(&document);
            applyLineKind(kind, block, &own);
        }
    } else {
        QTextCursor own(&document);
        applyLineKind(kind, cursor.block(), &own);
    }
    edit.endEditBlock();
    highlightKindButton(lastCursorLine);
    textEdit->setFocus();
}

// computeBars goes first: it gives each line its data and kind, which reformatAllLines then
// colours by. The edit block makes the whole refresh a single undo step.
void ChordsViewer::refreshDocument()
{
    const AutoFormatPause pause(this);
    QTextCursor edit(&document);
    edit.beginEditBlock();
    computeBars(true);
    reformatAllLines();
    edit.endEditBlock();
    refreshMainWindowTitle();
}

void ChordsViewer::setHtml(const QString& html)
{
    const QString refusal = SheetDocument::refusalToShow(html);
    showUnshownSheet(refusal.isEmpty() ? QString() : html);
    if (!refusal.isEmpty()) {
        logMessage(QStringLiteral("The chord sheet %1 and is not shown; it is kept as it is").arg(refusal), true);
        // Leaves before the document is touched; the refused text lives on in unshownHtml, from
        // where writeSongChords saves it.
        return;
    }
    document.setHtml(html);
}

void ChordsViewer::showUnshownSheet(const QString& html)
{
    unshownHtml = html;
    // Nothing typed could join a sheet nobody sees: the editors take no typing meanwhile.
    for (MyQTextEdit* column : {textEdit, textEditCenter, textEditRight})
        column->setReadOnly(!html.isEmpty());
}

// True tells the caller to stop, and the log line names what was not done. Callers have to ask
// before changing the document.
bool ChordsViewer::keepsUnshownSheet(const QString& refused) const
{
    if (unshownHtml.isEmpty())
        return false;
    logMessage(QStringLiteral("The chord sheet is too large to show and is kept as it was read: ") + refused, true);
    return true;
}

void ChordsViewer::transposeAllChordLines(int semitones)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Chord lines are found by colour here, not by their stored kind.
        if (detectedKind(block) != LineChords)
            continue;
        QTextCursor cursor(block);
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // The whole line is selected, so the insertion replaces it. The line is then styled again
        // as Chords, since the new text takes its format from the cursor.
        cursor.insertText(transposeChordLine(block.text(), semitones));
        cursor.endEditBlock();
        if (!MyQTextEdit::blockHasImage(block)) {
            const AutoFormatPause pause(this);
            applyLineKind(LineChords, block, &cursor);
        }
    }
}

void ChordsViewer::transposeButton(int semitones)
{
    QTextCursor edit(&document);
    edit.beginEditBlock();
    {
        const AutoFormatPause pause(this);
        transposeAllChordLines(semitones);
    }
    // The tokens still hold the old chord names, so the bars are computed again after the text has
    // changed. The outer edit block joins the transposition and the new colours into one undo
    // step.
    computeBars(true);
    reformatAllLines();
    edit.endEditBlock();
}
