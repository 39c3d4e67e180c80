/*
 * Keeps one column of text to its plain style while it is edited, and paints the page band behind
 * it. Key presses and pasted data are changed here first and then handed to QTextEdit or inserted
 * through a cursor. Painting works out the page border from the scroll positions of both editors
 * at each repaint, so no border is stored. The scroll bar connections cause those repaints.
 */
#include "lyrics/myqtextedit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextFragment>

namespace {

// A typed Tab and a tab in pasted text both become this string, so both ways of entry line up
// alike.
const QString sixBlanks = QStringLiteral("      ");

const QFont& pageLabelFont()
{
    // Built at the first call, since a QFont at namespace scope would be made before the
    // application object exists.
    static const QFont font = [] {
        QFont made(QStringLiteral("Tahoma"));
        made.setPixelSize(10);
        return made;
    }();
    return font;
}

} // namespace

// The page labels stand still on the viewport while the text scrolls under them: a
// scroll repaints the whole viewport instead of moving its pixels, labels included.
MyQTextEdit::MyQTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

void MyQTextEdit::setLinkedEditor(QTextEdit* editor, int index)
{
    // The editor is not owned and must stay alive while it is set: pageBorder and paintEvent read
    // its scroll bar through this pointer. Null makes the column a first page.
    linkedEditor = editor;
    pageIndex = index;
    if (editor)
        connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

bool MyQTextEdit::blockHasImage(const QTextBlock& block)
{
    // An image sits in a block as a fragment with an image format, so the walk ends at the first
    // such fragment. An empty block has no fragments and gives false.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().isValid() && it.fragment().charFormat().isImageFormat())
            return true;
    }
    return false;
}

bool MyQTextEdit::currentBlockHasImage() const
{
    return blockHasImage(textCursor().block());
}

void MyQTextEdit::setCurrentBlockAlignment(QTextEdit* editor, Qt::Alignment alignment)
{
    QTextCursor cursor = editor->textCursor();
    QTextBlockFormat format;
    format.setAlignment(alignment);
    // Merging sets the alignment alone and leaves the block's other properties as they were. With
    // a selection, all blocks it touches are aligned.
    cursor.mergeBlockFormat(format);
    editor->setTextCursor(cursor);
}

void MyQTextEdit::setBlockAlignment(QTextEdit* editor, const QTextBlock& block, Qt::Alignment alignment)
{
    // setCurrentBlockAlignment works on the editor's own cursor, so that cursor is moved to the
    // block and then put back with its selection.
    const QTextCursor saved = editor->textCursor();
    QTextCursor cursor(block);
    editor->setTextCursor(cursor);
    setCurrentBlockAlignment(editor, alignment);
    editor->setTextCursor(saved);
}

void MyQTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        // Emitted before the base class pastes, so a directly connected slot still sees the old
        // text. The paste itself then comes back through insertFromMimeData.
        Q_EMIT pasteActionTriggered();
        QTextEdit::keyPressEvent(event);
    } else if (event->key() == Qt::Key_Tab) {
        // A key press with no key code, only text, is inserted like typing and replaces a
        // selection. The real Tab never reaches the base class, which could insert a tab
        // character.
        QKeyEvent blanks(QEvent::KeyPress, 0, Qt::NoModifier, sixBlanks);
        QTextEdit::keyPressEvent(&blanks);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        splitLine(event);
    } else {
        QTextEdit::keyPressEvent(event);
    }
}

// Both halves of a split line are left-aligned, except image lines, which stay centred.
void MyQTextEdit::splitLine(QKeyEvent* event)
{
    const bool hadImage = currentBlockHasImage();
    // An image counts as one character in the block's text, so a line with only an image is not
    // empty. Both flags are read before the key press moves the cursor to the new block.
    const bool wasEmpty = textCursor().block().text().isEmpty();
    QTextEdit::keyPressEvent(event);
    const auto align = [&] {
        // Each half is tested again: when an image line is split between the image and its words,
        // the half with the image is centred and the half with the words goes left.
        setCurrentBlockAlignment(this, hadImage && currentBlockHasImage() ? Qt::AlignHCenter : Qt::AlignLeft);
    };
    moveCursor(QTextCursor::Up);
    align();
    moveCursor(QTextCursor::Down);
    align();
    // insertText turns the newline into a further block, so Enter on an empty line adds two lines
    // instead of one.
    if (wasEmpty)
        textCursor().insertText(QStringLiteral("\n"));
    event->accept();
}

void MyQTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (source->hasFormat(QStringLiteral("application/vnd.oasis.opendocument.text"))) {
        QTextEdit::insertFromMimeData(source);
    } else if (source->hasText()) {
        QTextCursor cursor = textCursor();
        // The text takes the format at the cursor, which drops the source's own. Data that offers
        // neither the format above nor text is ignored.
        cursor.insertText(source->text().replace(QLatin1Char('\t'), sixBlanks), cursor.charFormat());
        setTextCursor(cursor);
    }
}

int MyQTextEdit::pageBorder() const
{
    // Needs a linked editor. This viewport's height stands for both columns, so they must be
    // equally tall. Example: linked scroll 300, height 600 and own scroll 500 give 400, so the top
    // 400 pixels repeat the previous column. A result of 0 or less means nothing is repeated.
    return linkedEditor->verticalScrollBar()->value() + viewport()->height() - verticalScrollBar()->value();
}

void MyQTextEdit::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before QTextEdit opens its own on the same viewport,
        // as two cannot be active there together. Painting first also puts the text above the
        // band.
        QPainter painter(viewport());
        painter.setFont(pageLabelFont());
        painter.setPen(QColor(180, 180, 180));
        const QFontMetrics metrics(pageLabelFont());
        const QString before = QStringLiteral("Page %1").arg(pageIndex);
        const QString after = QStringLiteral("Page %1").arg(pageIndex + 1);
        const QRect beforeSize = metrics.boundingRect(before);
        const QRect afterSize = metrics.boundingRect(after);
        const int right = viewport()->width() - 10;
        if (linkedEditor) {
            const int border = pageBorder();
            if (border > 0)
                painter.fillRect(0, 0, viewport()->width(), border, QColor(85, 85, 85));
            // The labels keep 10 pixels from the border: at border 400 the upper one ends at 390
            // and the lower one starts at 410. With index 1 they read "Page 1" and "Page 2".
            painter.drawText(QRect(right - beforeSize.width(), border - 10 - beforeSize.height(), beforeSize.width(),
                                   beforeSize.height()),
                             Qt::AlignLeft | Qt::AlignTop, before);
            painter.drawText(QRect(right - afterSize.width(), border + 10, afterSize.width(), afterSize.height()),
                             Qt::AlignLeft | Qt::AlignTop, after);
        } else {
            painter.drawText(QRect(right - afterSize.width(), 10, afterSize.width(), afterSize.height()),
                             Qt::AlignLeft | Qt::AlignTop, after);
        }
    }
    QTextEdit::paintEvent(event);
}
