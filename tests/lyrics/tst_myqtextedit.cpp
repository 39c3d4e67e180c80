/*
 * Checks how the lyrics editor treats keys and pasted data, and how the columns of a ChordsViewer
 * page and repaint. The key and paste tests use a bare Editor and look at the resulting text,
 * blocks and alignment. The column tests need a whole sheet, because the columns follow the scroll
 * position of its first editor; PaintCounter objects record which viewports paint in the meantime.
 */
#include "lyrics/barsarea.h"
#include "lyrics/chordsviewer.h"
#include "lyrics/myqtextedit.h"

#include "paintcounter.h"
#include "testmain.h"

#include <QMimeData>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace {

// MyQTextEdit with its paste hook reachable.
class Editor : public MyQTextEdit {
public:
    using MyQTextEdit::insertFromMimeData;
};

// Lines count from 0. The mask drops the vertical alignment bits, so the result compares directly
// with Qt::AlignLeft.
int alignmentOf(const QTextEdit& editor, int line)
{
    return int(editor.document()->findBlockByNumber(line).blockFormat().alignment() & Qt::AlignHorizontal_Mask);
}

} // namespace

class TestMyQTextEdit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tabTypesSixBlanks()
    {
        Editor editor;
        QTest::keyClick(&editor, Qt::Key_Tab);
        QCOMPARE(editor.toPlainText(), QStringLiteral("      "));
    }

    void pastedText_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("inserted");
        // A pasted tab becomes six blanks, like the Tab key. The other rows offer no plain text,
        // so nothing is inserted.
        QTest::newRow("tabs") << "text/plain" << QByteArray("C\tG") << "C      G";
        QTest::newRow("a browser's html") << "text/html" << QByteArray("<b>bold</b>") << "";
        QTest::newRow("an image alone") << "image/png" << QByteArray("\x89PNG") << "";
    }
    void pastedText()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, data);
        Editor editor;
        QMimeData mime;
        mime.setData(format, data);
        editor.insertFromMimeData(&mime);
        QTEST(editor.toPlainText(), "inserted");
    }

    void htmlWithText()
    {
        Editor editor;
        QMimeData mime;
        mime.setHtml(QStringLiteral("<b>bold</b>"));
        mime.setText(QStringLiteral("bold"));
        editor.insertFromMimeData(&mime);
        QCOMPARE(editor.toPlainText(), QStringLiteral("bold"));
        // Equal text would not show whether the bold came along, so the character format is
        // checked too.
        QVERIFY(editor.document()->begin().begin().fragment().charFormat().fontWeight() < QFont::Bold);
    }

    void returnOnAnEmptyLineMakesTwo()
    {
        Editor editor;
        QTest::keyClick(&editor, Qt::Key_Return);
        // An empty document already has one block, so two new ones make three.
        QCOMPARE(editor.document()->blockCount(), 3);
    }

    void returnLeftAlignsTextLines()
    {
        Editor editor;
        editor.setPlainText(QStringLiteral("some words"));
        // A block split off by Return takes over the alignment of the old one. Starting
        // right-aligned and splitting after "some" therefore shows that both halves are set to the
        // left.
        MyQTextEdit::setBlockAlignment(&editor, editor.document()->begin(), Qt::AlignRight);
        QTextCursor cursor(editor.document());
        cursor.setPosition(4);
        editor.setTextCursor(cursor);
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(alignmentOf(editor, 0), int(Qt::AlignLeft));
        QCOMPARE(alignmentOf(editor, 1), int(Qt::AlignLeft));
    }

    void pasteKeyTellsTheSheet()
    {
        ChordsViewer sheet;
        sheet.addSongLine(QStringLiteral("C G"), LineChords);
        QTextCursor cursor(sheet.document.findBlockByNumber(0));
        cursor.movePosition(QTextCursor::EndOfBlock);
        sheet.textEdit->setTextCursor(cursor);
        // The observer has to be told before the text arrives, as the change that follows is then
        // handled as a paste. The line break in the text makes a second block, and the flag must
        // be down again afterwards.
        sheet.observer->onPasteDetected();
        sheet.textEdit->textCursor().insertText(QStringLiteral(" Am\nF"));
        QCOMPARE(sheet.lineType(0), int(LineChords));
        QCOMPARE(sheet.lineType(1), int(LineChords)); // the pasted line kept the chord colour
        QVERIFY(!sheet.observer->pasteDetected);
    }

    // The columns paint when something changes (the column before them scrolling among
    // it), not at every turn of the event loop.
    void columnsRepaintOnScroll()
    {
        ChordsViewer sheet;
        for (int i = 0; i < 200; ++i)
            sheet.addSongLine(QStringLiteral("line %1").arg(i), LineLyrics);
        sheet.radioButton_3->click();
        sheet.resize(900, 400);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Lets the paints caused by showing the window finish, so that the idle count starts from
        // a quiet sheet.
        QTest::qWait(100);
        PaintCounter idle;
        QTest::qWait(300);
        QCOMPARE(idle.byWidget[sheet.textEditCenter->viewport()].count, 0);
        PaintCounter scrolled;
        sheet.textEdit->verticalScrollBar()->setValue(60);
        QTRY_VERIFY(scrolled.byWidget[sheet.textEditCenter->viewport()].count > 0);
        // The first column's scroll value plus the viewport height gives the lower edge in the
        // document; taking off the centre column's own scroll turns it into a viewport position.
        // With a height of 300 and a centre scroll of 200 that is 60 + 300 - 200 = 160.
        QCOMPARE(sheet.textEditCenter->pageBorder(),
                 60 + sheet.textEditCenter->viewport()->height() - sheet.textEditCenter->verticalScrollBar()->value());
    }

    // The first column's page label stays where it is drawn: a scroll repaints the whole
    // viewport rather than moving the label with the text.
    void theFirstColumnRepaintsWholeOnScroll()
    {
        ChordsViewer sheet;
        for (int i = 0; i < 200; ++i)
            sheet.addSongLine(QStringLiteral("line %1").arg(i), LineLyrics);
        sheet.resize(900, 400);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::qWait(100);
        QWidget* viewport = sheet.textEdit->viewport();
        PaintCounter scrolled;
        sheet.textEdit->verticalScrollBar()->setValue(20);
        QTRY_VERIFY(scrolled.byWidget[viewport].count > 0);
        // A plain scroll moves the pixels already drawn and repaints just the exposed strip, here
        // about 20 pixels high. The full rectangle shows that this shortcut is not taken.
        QCOMPARE(scrolled.byWidget[viewport].area, viewport->rect());
    }

    void columns()
    {
        ChordsViewer sheet;
        sheet.radioButton_2->click();
        QCOMPARE(sheet.nbColumn, 2);
        // The sheet is not shown in this test, so isVisible() would be false throughout;
        // isVisibleTo() tells whether a widget would appear along with the sheet.
        QVERIFY(sheet.textEditCenter->isVisibleTo(&sheet) && !sheet.textEditRight->isVisibleTo(&sheet));
        QVERIFY(!sheet.widgetTools->isVisibleTo(&sheet) && !sheet.widgetBarArea->isVisibleTo(&sheet));
        sheet.radioButton->click();
        QCOMPARE(sheet.nbColumn, 1);
        QVERIFY(sheet.widgetTools->isVisibleTo(&sheet));
        QCOMPARE(sheet.textEditCenter->linkedEditor, sheet.textEdit);
        QCOMPARE(sheet.textEditRight->pageIndex, 2);
    }
};

CADENZIO_TEST_MAIN(TestMyQTextEdit)
#include "tst_myqtextedit.moc"
