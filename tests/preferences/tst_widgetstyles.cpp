/*
 * Checks the button, group box, check box and text styling helpers, pixmap recolouring, the
 * Counter signal and the sorting of number cells. Each slot builds its own objects on the stack,
 * calls the helpers and reads the effect back from the style sheet, palette, pixels or signal spy.
 * No slot leaves anything for another, so their order does not matter.
 */
#include "preferences/colorpalette.h"
#include "preferences/counter.h"
#include "preferences/customtablewidgetitem.h"
#include "preferences/widgetstyles.h"

#include "testmain.h"

#include <QCheckBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace {

// A 4 x 3 image: an opaque orange arrow pixel, a half-transparent orange edge pixel, and
// a transparent rest.
QPixmap arrowImage()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(1, 1, QColor(212, 85, 0));
    image.setPixelColor(2, 1, QColor(212, 85, 0));
    // Same red, green and blue as the arrow, so alpha alone sets this pixel apart from the colour
    // to be replaced.
    image.setPixelColor(3, 2, QColor(212, 85, 0, 128));
    return QPixmap::fromImage(image);
}

QImage imageOf(const QPixmap& pixmap)
{
    // A pixmap may come back in another format, such as a premultiplied one; images in different
    // formats do not compare as equal.
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestWidgetStyles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recolouringTakesExactPixelsOnly()
    {
        const QPixmap arrow = arrowImage();
        const QImage recolored = imageOf(recolorPixmap(arrow, QColor(212, 85, 0), QColor(1, 2, 250)));
        QCOMPARE(recolored.pixelColor(1, 1), QColor(1, 2, 250));
        QCOMPARE(recolored.pixelColor(2, 1), QColor(1, 2, 250));
        // Compared with the arrow after the same trip through a pixmap, as premultiplied storage
        // can round a half-transparent colour.
        QCOMPARE(recolored.pixelColor(3, 2), imageOf(arrow).pixelColor(3, 2)); // only close: kept
        QCOMPARE(recolored.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(imageOf(arrow), imageOf(arrowImage())); // the original is untouched
    }

    void buttonBorders()
    {
        QPushButton button;
        QPalette palette = button.palette();
        palette.setColor(QPalette::Button, QColor(10, 20, 30));
        palette.setColor(QPalette::ButtonText, QColor(200, 201, 202));
        button.setPalette(palette);
        setFlashButtonStyle(&button);
        // The fill and text come from the palette set above: 10, 20, 30 gives #0a141e and 200,
        // 201, 202 gives #c8c9ca.
        QCOMPARE(button.styleSheet(), QString("QPushButton { background-color: #0a141e; color: #c8c9ca; border: 2px "
                                              "solid #2bc0ff; border-radius: 4px; }"));
        setGreenButtonStyle(&button);
        QVERIFY(button.styleSheet().contains("border: 2px solid #008000;"));
        clearStyleSheet(&button);
        QVERIFY(button.styleSheet().isEmpty());
    }

    void aFlashingGroupBox()
    {
        QWidget box;
        setGroupBoxFlashStyle(&box, QColor(255, 150, 100));
        QVERIFY(box.styleSheet().contains("border: 3px solid #ff9664;"));
        QVERIFY(box.styleSheet().contains("subcontrol-position: top left;"));
    }

    void checkBoxRulesPileUp()
    {
        QCheckBox box;
        setCheckBoxCheckedColor(&box, Qt::red);
        setCheckBoxCheckedColor(&box, Qt::green);
        const QString sheet = box.styleSheet();
        // The second call adds its rule behind the first instead of replacing it, hence two.
        QCOMPARE(sheet.count("QCheckBox::indicator:checked"), 2);
        QVERIFY(sheet.indexOf("#ff0000") < sheet.indexOf("#00ff00")); // the later one wins
    }

    void aHighlightIsUndoneToThePaletteBeforeTheFirst()
    {
        QPushButton button;
        QPalette own = button.palette();
        own.setColor(QPalette::Button, QColor(1, 2, 3));
        button.setPalette(own);
        highlightButton(&button);
        // The second call is the point: if it saved the palette again, it would save the
        // highlighted one, and the restore below could not bring back 1, 2, 3.
        highlightButton(&button);
        QCOMPARE(button.palette().color(QPalette::Button), colorPalette.color(softButtonHighlightColorId));
        QCOMPARE(button.palette().color(QPalette::ButtonText), QColor(Qt::white));
        QVERIFY(button.autoFillBackground());
        restoreButtonPalette(&button);
        QCOMPARE(button.palette().color(QPalette::Button), QColor(1, 2, 3));
        QVERIFY(!button.autoFillBackground());

        // With no highlight there is nothing to undo. The flag is set beforehand so that a restore
        // which clears it regardless is noticed.
        QPushButton never;
        never.setAutoFillBackground(true);
        restoreButtonPalette(&never);
        QVERIFY(never.autoFillBackground());
    }

    void buttonFacesReadableText()
    {
        QPushButton button;
        setButtonColor(&button, QColor(240, 240, 240));
        // A light face gets near-black text and a dark one white; where between 20 and 240 the
        // switch happens is not fixed here.
        QCOMPARE(button.palette().color(QPalette::ButtonText), QColor(25, 25, 25));
        setButtonColor(&button, QColor(20, 20, 20));
        QCOMPARE(button.palette().color(QPalette::ButtonText), QColor(Qt::white));
    }

    void textColoursStartFromTheApplicationPalette()
    {
        QWidget widget;
        QPalette own = widget.palette();
        own.setColor(QPalette::Window, QColor(1, 2, 3));
        widget.setPalette(own);
        setFlashTextColor(&widget);
        QCOMPARE(widget.palette().color(QPalette::WindowText), QColor(0x2B, 0xC0, 0xFF));
        // The widget's own 1, 2, 3 is lost, because the helper builds on the default palette and
        // not on the widget's.
        QCOMPARE(widget.palette().color(QPalette::Window), QPalette().color(QPalette::Window));
        setWhiteTextColor(&widget);
        QCOMPARE(widget.palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    void aCounterTellsChangesOnly()
    {
        Counter counter;
        // The spy records only what is emitted after it is created, so it comes before the first
        // setValue.
        QSignalSpy told(&counter, &Counter::valueChanged);
        for (int value : {10, 10, 20})
            counter.setValue(value);
        // The first 10 and the 20 are told, the repeated 10 is not.
        QCOMPARE(told.size(), 2);
        QCOMPARE(told.last().first().toInt(), 20);
    }

    void numberCellsSortAsNumbers()
    {
        QTableWidget table(3, 1);
        table.setItem(0, 0, new CustomTableWidgetItem("10", 10));
        table.setItem(1, 0, new CustomTableWidgetItem("9", 9));
        table.setItem(2, 0, new CustomTableWidgetItem("-2", -2));
        table.sortItems(0);
        // Sorted as text, the order would be "-2", "10", "9".
        QCOMPARE(table.item(0, 0)->text(), QString("-2"));
        QCOMPARE(table.item(1, 0)->text(), QString("9"));
        QCOMPARE(table.item(2, 0)->text(), QString("10"));
        // A plain item carries no number, so the comparison falls back to text.
        const QTableWidgetItem plain("5");
        QVERIFY(CustomTableWidgetItem("10", 10) < plain); // as text: "10" before "5"
    }
};

CADENZIO_TEST_MAIN(TestWidgetStyles)
#include "tst_widgetstyles.moc"
