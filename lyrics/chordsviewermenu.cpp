// Around the sheet: the columns' context menu, images, the example song and the entry
// points of scripts.
#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"
#include "lyrics/autoformatpause.h"
#include "lyrics/chordsviewer.h"
#include "lyrics/dialogimagesize.h"
#include "lyrics/myqtextedit.h"
#include "mainwindow/windowtarno2.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QTextBlock>
#include <QTextFragment>
#include <QUrl>

#include <map>

namespace {

// A copy of what is needed to change an image later. Neighbouring images with equal formats share
// one fragment, so length can be above 1 and then counts the images in it.
struct ImageFragment {
    int position;
    int length;
    QTextImageFormat format;
};

// The images are collected before anything is edited, because changing formats while walking the
// fragments would disturb the iterator.
std::vector<ImageFragment> imagesOf(const QTextBlock& block)
{
    std::vector<ImageFragment> images;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && fragment.charFormat().isImageFormat())
            images.push_back({fragment.position(), fragment.length(), fragment.charFormat().toImageFormat()});
    }
    return images;
}

// The image's own size: the one its format gives, else the loaded picture's.
QSize naturalSize(QTextDocument* document, const QTextImageFormat& format)
{
    // A format without a size reports 0 and falls through to the picture. A picture that cannot be
    // loaded gives 0 by 0, so callers have to test the result before dividing by it.
    const QSize stored(int(format.width()), int(format.height()));
    if (stored.width() > 0 && stored.height() > 0)
        return stored;
    return document->resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>().size();
}

// A size that a document can show: positive and far below what overflows its arithmetic.
bool isShowableImageSize(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= DialogImageSize::largestSide && height <= DialogImageSize::largestSide;
}

// Lines of the example song, all appended as Lyrics for the Format button to classify.
const char* const exampleSong[] = {
    "Twinkle, Twinkle, Little Star",
    "Jane Taylor/Unknown",
    "",
    "[Intro]",
    "C   C",
    "",
    "[Verse]",
    "C        G        F      C",
    "Twinkle, twinkle, little star,",
    "F       C       G7      C",
    "How I wonder what you are!",
    "C         G        F       C",
    "Up above the world so high,",
    "C         G        F       C",
    "Like a diamond in the sky.",
    "C        G        F      C",
    "Twinkle, twinkle, little star,",
    "F       C       G7      C",
    "How I wonder what you are!",
    "",
    "[Verse]",
    "C           G        F      C",
    "When the blazing sun is gone,",
    "F           C       G7      C",
    "When he nothing shines upon,",
    "C          G        F       C",
    "Then you show your little light,",
    "C           G       F       C",
    "Twinkle, twinkle, all the night.",
    "C        G        F      C",
    "Twinkle, twinkle, little star,",
    "F       C       G7      C",
    "How I wonder what you are!",
    "",
    "[Solo]",
    "C        G        F      C",
    "F       C       G7      C",
    "[Verse]",
    "C          G      F      C",
    "Ah ! Vous dirai - je, Maman,",
    "F          C        G7        C",
    "Ce qui cause mon tourment ?",
    "C          G          F         C",
    "Papa veut que je raisonne",
    "C           G         F        C",
    "Comme une grande personne.",
    "C           G        F      C",
    "Moi, je dis que les bonbons",
    "F            C        G7      C",
    "Valent mieux que la raison.",
    "",
    "[End]",
};

} // namespace

// ---- Context menu ----

void ChordsViewer::on_textEdit_customContextMenuRequested(const QPoint& point)
{
    showTextContextMenu(point, textEdit);
}

void ChordsViewer::on_textEditCenter_customContextMenuRequested(const QPoint& point)
{
    showTextContextMenu(point, textEditCenter);
}

void ChordsViewer::on_textEditRight_customContextMenuRequested(const QPoint& point)
{
    showTextContextMenu(point, textEditRight);
}

// The click moves the text cursor first, so the menu's actions work on the line under the mouse.
// The edit block stays open until the end, which makes the chosen action one undo step.
void ChordsViewer::showTextContextMenu(const QPoint& point, MyQTextEdit* editor)
{
    const AutoFormatPause pause(this);
    QTextCursor cursor = editor->cursorForPosition(point);
    const QTextBlock block = cursor.block();
    // Keeps the cursor within the line, in front of the separator that block.length() counts.
    if (cursor.position() > block.position() + block.length() - 1)
        cursor.setPosition(block.position() + block.length() - 1);
    editor->setTextCursor(cursor);
    cursor.beginEditBlock();
    QMenu menu(this);
    const std::vector<ImageFragment> images = imagesOf(block);
    std::map<QAction*, int> kindActions;
    QAction* toWidth = nullptr;
    QAction* toHeight = nullptr;
    QAction* original = nullptr;
    QAction* setSize = nullptr;
    QAction* playhead = nullptr;
    const MyUserData* data = lineDataOf(block);
    if (!images.empty()) {
        toWidth = menu.addAction(QStringLiteral("Adjust to width (all image on the same line)"));
        toHeight = menu.addAction(QStringLiteral("Adjust to height (all image on the same line)"));
        original = menu.addAction(QStringLiteral("Set to original size (all image on the same line)"));
        setSize = menu.addAction(QStringLiteral("Set size..."));
    } else {
        // Indexed by kind - 1, so the order must match the kinds from LineTitle to LineTab; a kind
        // added between them needs its name here.
        const char* names[] = {"Title", "Author", "Chords", "Lyrics", "Comment", "Tab"};
        for (int kind = LineTitle; kind <= LineTab; ++kind)
            kindActions[menu.addAction(QLatin1String(names[kind - 1]))] = kind;
        // The playhead entry is offered just for stored kinds that have bars. A line without data
        // counts as LineNone and gets none, so data is not null when that entry is chosen.
        const int stored = data ? data->kind : LineNone;
        if (stored == LineChords)
            playhead = menu.addAction(QStringLiteral("Set Playhead to the previous chord"));
        else if (stored == LineBar)
            playhead = menu.addAction(QStringLiteral("Set Playhead to this bar"));
        else if (stored == LineLyrics)
            playhead = menu.addAction(QStringLiteral("Set Playhead here (approximate)"));
    }
    QAction* chosen = runModalMenu(menu, editor->viewport()->mapToGlobal(point));
    // A dismissed menu returns null, and so does each action that was not added. Without the test
    // of chosen, a dismissed menu would match one of those null actions below.
    if (const auto kind = kindActions.find(chosen); chosen && kind != kindActions.end()) {
        applyLineKind(kind->second, block, &cursor);
        // A line's kind decides whether it takes bars, so changing one line can move the chords
        // and lyrics of those after it.
        computeBars(true);
    } else if (chosen && chosen == playhead) {
        setPlayheadToCursor(&point, data, editor);
    } else if (chosen && (chosen == toWidth || chosen == toHeight || chosen == original)) {
        resizeLineImages(block, chosen == toWidth    ? ImageAction::adjustToWidth
                                : chosen == toHeight ? ImageAction::adjustToHeight
                                                     : ImageAction::originalSize);
    } else if (chosen && chosen == setSize) {
        const QTextCursor at = editor->cursorForPosition(point);
        // The cursor lands on the nearer side of the clicked image, so the side of the click tells
        // which image is meant. For an image at 40, a click on its right half gives position 41
        // with the point to its left, and 40 + 1 matches; on the left half it gives 40 and 40 + 0
        // matches.
        const bool leftOfCursor = point.x() < editor->cursorRect(at).left();
        for (const ImageFragment& image : images) {
            if (image.position + (leftOfCursor ? 1 : 0) != at.position())
                continue;
            QTextImageFormat format = image.format;
            const QImage picture =
                document.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
            DialogImageSize dialog(this, textEdit, &format, image.position, image.length, picture.width(),
                                   picture.height());
            runModal(dialog);
            break;
        }
    }
    cursor.endEditBlock();
}

void ChordsViewer::resizeLineImages(const QTextBlock& block, ImageAction action)
{
    const std::vector<ImageFragment> images = imagesOf(block);
    const auto count = qint64(images.size());
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const ImageFragment& image : images) {
        QTextImageFormat format = image.format;
        const QSize natural = naturalSize(&document, format);
        qint64 width = 0;
        qint64 height = 0;
        if (action == ImageAction::originalSize) {
            // The loaded picture is asked directly, because naturalSize would return the size set
            // by an earlier adjustment.
            const QImage picture = document.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
            width = picture.width();
            height = picture.height();
        } else if (natural.width() > 0 && natural.height() > 0) {
            if (action == ImageAction::adjustToWidth) {
                // The images share 95% of the editor's width. With a width of 1000 and two images,
                // each gets 475, and an 800 by 600 picture becomes 475 by 356. The length counts
                // in because one fragment can hold several images.
                width = qint64(textEdit->width() * 0.95 / double(count * image.length));
                height = width * natural.height() / natural.width();
            } else {
                // Height is not shared between images: in an editor 600 high, an 800 by 600
                // picture becomes 760 by 570. The product is computed in 64 bits, where large
                // sides do not overflow.
                height = qint64(textEdit->height() * 0.95);
                width = natural.width() * height / natural.height();
            }
        }
        // An image without a size of its own (not loaded) keeps the size it shows.
        if (!isShowableImageSize(width, height))
            continue;
        format.setWidth(double(width));
        format.setHeight(double(height));
        format.setVerticalAlignment(QTextCharFormat::AlignTop);
        // A new format does not change the text's length, so the positions collected at the start
        // hold for the remaining images.
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    MyQTextEdit::setBlockAlignment(textEdit, block, Qt::AlignHCenter);
    cursor.endEditBlock();
}

// ---- Images ----

void ChordsViewer::insertImage()
{
    QString filter;
    QString preferred;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString entry = QStringLiteral("(*.%1)").arg(QString::fromLatin1(format));
        // The suffix used last is put in front of the list and is also passed as the selected
        // filter. It remains in its usual place too.
        if (QString::fromLatin1(format) == imagesSuffix)
            preferred = entry;
        filter += entry + QLatin1Char('\n');
    }
    if (!preferred.isEmpty())
        filter = preferred + QLatin1Char('\n') + filter;
    suspendAlwaysOnTop();
    const QString path = QFileDialog::getOpenFileName(this, tr("Select an image"), imagesDir, filter, &preferred);
    // Comes before the path is looked at, so that cancelling the dialog restores the window as
    // well.
    restoreAlwaysOnTop();
    if (!path.isEmpty())
        insertImageFile(path);
}

// The image goes into the sheet even if the picture cannot be loaded, then with a size of 0 by 0;
// the result tells the caller whether it was loaded. Folder and suffix are remembered in both
// cases, here and in the main window.
bool ChordsViewer::insertImageFile(const QString& path)
{
    const QFileInfo info(path);
    imagesDir = info.absolutePath();
    imagesSuffix = info.suffix();
    if (mainWindow) {
        mainWindow->chordsViewerImagesDir = imagesDir;
        mainWindow->chordsViewerImagesSuffix = imagesSuffix;
    }
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    const QImage image = document.resource(QTextDocument::ImageResource, url).value<QImage>();
    MyQTextEdit::setCurrentBlockAlignment(textEdit, Qt::AlignHCenter);
    QTextCursor cursor = textEdit->textCursor();
    QTextImageFormat format;
    format.setName(url.toString());
    format.setWidth(image.width());
    format.setHeight(image.height());
    format.setVerticalAlignment(QTextCharFormat::AlignTop);
    {
        const AutoFormatPause pause(this);
        cursor.insertImage(format);
        // LineImage is the one kind applyLineKind accepts for a line that holds an image.
        applyLineKind(LineImage, cursor.block(), &cursor);
        cursor.movePosition(QTextCursor::EndOfBlock);
        // Typing continues on a fresh line below the image. A new block inherits the centring, so
        // it is set back to the left, after the editor's cursor has been moved there.
        cursor.insertBlock();
        textEdit->setTextCursor(cursor);
        MyQTextEdit::setCurrentBlockAlignment(textEdit, Qt::AlignLeft);
    }
    return !image.isNull();
}

// ---- Example song ----

void ChordsViewer::on_pushButtonInsertExample_clicked()
{
    // An empty sheet is replaced without asking. With text present, any answer other than Yes,
    // closing the box included, keeps the song.
    if (!document.isEmpty()
        && showModalQuestionBox(this, QStringLiteral("Replace Song with Example"),
                                QStringLiteral("The current song in the editor will be deleted and replaced with a "
                                               "sample song!\nAre you sure you want to continue?"),
                                QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::NoButton)
               != QMessageBox::Yes)
        return;
    insertExampleSong();
}

void ChordsViewer::insertExampleSong()
{
    // Asked before newDocument, which would discard the kept sheet.
    if (keepsUnshownSheet(QStringLiteral("the example song is not inserted")))
        return;
    const AutoFormatPause pause(this);
    newDocument();
    for (const char* line : exampleSong)
        addSongLine(QString::fromUtf8(line), LineLyrics);
    // Undo cannot take the example apart line by line or bring back the song it replaced.
    document.clearUndoRedoStacks();
}

// ---- Script entry points ----

// The text goes in as plain text on a line of its own after the document's last line.
void ChordsViewer::addSongLine(const QString& text, int kind)
{
    if (keepsUnshownSheet(QStringLiteral("the line \"%1\" is not added").arg(text)))
        return;
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    const AutoFormatPause pause(this);
    // Each call ends by opening an empty line, and the next call fills that one instead of adding
    // another. Adding "a" and then "b" gives two lines with text and one empty line at the end.
    if (!document.isEmpty() && !cursor.block().text().isEmpty())
        cursor.insertBlock();
    // The line is remembered before the cursor moves to the new one below; applyLineKind has to
    // style the line just written.
    const QTextBlock line = cursor.block();
    // A tab becomes six spaces, so the text holds plain characters that can be counted as columns.
    cursor.insertText(QString(text).replace(QLatin1Char('\t'), QStringLiteral("      ")));
    cursor.insertBlock();
    applyLineKind(kind == LineNone ? LineLyrics : kind, line, &cursor);
}

// Index counts from 1, as in the song document. With an index out of range, the three outputs keep
// their values.
bool ChordsViewer::getSongSymbol(int index, QString& text, double& duration, bool& visible) const
{
    if (index < 1 || index > symbolCount)
        return false;
    text = symbols[size_t(index - 1)];
    duration = variations[size_t(index - 1)];
    visible = showSymbols[size_t(index - 1)];
    return true;
}

// An index out of range changes nothing. The new values go into a copy that takeValid checks, and
// the refresh then recomputes the bars, since a symbol's duration moves what follows it.
void ChordsViewer::setSongSymbol(int index, const QString& text, double duration, bool visible)
{
    if (index < 1 || index > symbolCount)
        return;
    SongFormatSettings proposed = *this;
    proposed.symbols[size_t(index - 1)] = text;
    proposed.variations[size_t(index - 1)] = duration;
    proposed.showSymbols[size_t(index - 1)] = visible;
    takeValid(proposed);
    refreshDocument();
}

// Proposed through a copy like the symbols, so a script's value passes the same check as one from
// the dialog or the song.
void ChordsViewer::setBarBetweenChords(double value)
{
    SongFormatSettings proposed = *this;
    proposed.barBetweenChords = value;
    takeValid(proposed);
    refreshDocument();
}

void ChordsViewer::setFirstChordBar(double value)
{
    SongFormatSettings proposed = *this;
    proposed.firstChordBar = value;
    takeValid(proposed);
    refreshDocument();
}

void ChordsViewer::setTextScale(double value)
{
    // Brought into range by clampedTextScale rather than proposed through takeValid as the other
    // settings are.
    textScale = clampedTextScale(value);
    refreshDocument();
}
