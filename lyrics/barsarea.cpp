/*
 * Draws the column of bar numbers beside the text edit given to setTextEdit, and turns double
 * clicks in it into moves of the cursor and the song. Painting and clicking both take line boxes
 * from the document's layout and subtract the scroll value, which is what keeps a number level
 * with its line. Painting also sets the column's width from the numbers it drew. Without an editor
 * it just fills the background and ignores clicks.
 */
#include "lyrics/barsarea.h"

#include "lyrics/chordsviewer.h"
#include "lyrics/linedata.h"
#include "lyrics/songposition.h"
#include "mainwindow/windowtarno2.h"
#include "preferences/colorpalette.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFragment>

#include <algorithm>

namespace {

bool isNumberedLine(const QTextBlock& block, const MyUserData* data)
{
    return data && !block.text().trimmed().isEmpty() && data->kind != LineTitle && data->kind != LineAuthor
           && data->kind != LineImage;
}

QFont labelFont(const QTextBlock& block, QFont font)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().isValid()) {
            font = it.fragment().charFormat().font();
            break;
        }
    }
    // Three quarters of the text's size, cut to a whole point: 11 gives 8. A font sized in pixels
    // reports -1, which the lower bound turns into 1.
    font.setPointSize(std::max(1, int(0.75 * font.pointSizeF())));
    return font;
}

} // namespace

BarsArea::BarsArea(QWidget* parent)
    : QWidget(parent)
{
}

void BarsArea::setTextEdit(QTextEdit* editor)
{
    textEdit = editor;
    connect(editor, &QTextEdit::textChanged, this, &BarsArea::onTextChanged);
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, &BarsArea::onScrollChanged);
}

void BarsArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colorPalette.color(QStringLiteral("Looper View Background")));
    if (!textEdit || !textEdit->document()->documentLayout())
        return;
    const QAbstractTextDocumentLayout* layout = textEdit->document()->documentLayout();
    const int scroll = textEdit->verticalScrollBar()->value();
    const int view = textEdit->viewport()->height();
    painter.setPen(QColor(150, 150, 150));
    int widest = 0;
    double lastWritten = 0.0;
    // Starts at the block under the viewport's top. As lastWritten starts afresh on each paint,
    // the first numbered line in view can show a bar it shares with a line scrolled away.
    for (QTextBlock block = textEdit->cursorForPosition(QPoint(0, 0)).block(); block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        if (box.top() > scroll + view)
            break;
        if (box.bottom() < scroll)
            continue;
        const auto* data = dynamic_cast<const MyUserData*>(block.userData());
        if (!isNumberedLine(block, data))
            continue;
        const double bar = data->startBar();
        // The negated range also skips a bar that is not a number.
        if (!(bar > -1.0 && bar < 1e9) || (!showAllBars && bar == lastWritten))
            continue;
        const QString text = QString::number(bar, 'f', 2);
        const QFont font = labelFont(block, this->font());
        painter.setFont(font);
        painter.drawText(QRect(5, int(box.top()) - scroll, width() - 10, int(box.height())),
                         Qt::AlignRight | Qt::AlignVCenter, text);
        widest = std::max(widest, QFontMetrics(font).horizontalAdvance(text));
        lastWritten = bar;
    }
    // The width is set again just when it differs, so the repaint this causes settles instead of
    // repeating. The 10 pixels are 5 on either side: a widest number of 32 gives 42.
    if (width() != widest + 10) {
        setMinimumWidth(widest + 10);
        setMaximumWidth(widest + 10);
    }
}

void BarsArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!textEdit || !textEdit->document()->documentLayout())
        return;
    const QAbstractTextDocumentLayout* layout = textEdit->document()->documentLayout();
    const double y = event->position().y();
    const int scroll = textEdit->verticalScrollBar()->value();
    QTextBlock found;
    for (QTextBlock block = textEdit->document()->begin(); block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block).translated(0, -scroll);
        // Both edges count, so a click on a shared edge goes to the upper line. Below the last
        // line nothing is found, and cursor and song stay put.
        if (box.top() <= y && y <= box.bottom()) {
            found = block;
            break;
        }
    }
    if (found.isValid()) {
        QTextCursor cursor(found);
        textEdit->setTextCursor(cursor);
        textEdit->ensureCursorVisible();
        // A line without a bar (the title, the author) leaves the song where it is.
        double bar = 1.0;
        if (ChordsViewer::barAtCursor(cursor, dynamic_cast<const MyUserData*>(found.userData()), bar))
            moveSongToSheetBar(mainWindow, bar);
    }
    QWidget::mouseDoubleClickEvent(event);
}
