/*
 * Drives the lyrics dialogs by typing and clicking, then checks what reaches the edited document,
 * the viewer or the saved file. The image tests hand an ImageOnALine's editor and format to
 * DialogImageSize and read the outcome back with shown(). The text scale and song format tests
 * compare the fields of a ChordsViewer with those of its dialog. What a dialog field shows and
 * what its target holds are checked apart, because Apply or Save stands between them for images
 * and song formats.
 */
#include "app/messagelog.h"
#include "lyrics/chordsviewer.h"
#include "lyrics/dialogadjusttextscale.h"
#include "lyrics/dialogimagesize.h"
#include "lyrics/songformatdialog.h"

#include "testmain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFragment>

namespace {

// A 640 by 480 image shown at its own size, alone on its line of the editor.
struct ImageOnALine {
    // The image is registered under its name first, so the editor can find it without a file on
    // disk. The format carries the name alone: width and height stay unset and read as 0.0, which
    // the tests take as the sign of a property left alone.
    ImageOnALine()
    {
        editor.document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///pictures/band.png")),
                                       QImage(640, 480, QImage::Format_RGB32));
        format.setName(QStringLiteral("file:///pictures/band.png"));
        editor.textCursor().insertImage(format);
    }
    // Reads the first fragment of the first block, so it tells what the dialog wrote into the
    // document, not what the format member holds. The image must stay first in the editor.
    QTextImageFormat shown() const
    {
        return editor.document()->begin().begin().fragment().charFormat().toImageFormat();
    }

    QTextEdit editor;
    QTextImageFormat format;
};

// Selecting the old text lets the first key replace it. Key events make QLineEdit emit textEdited,
// which setText() does not, so only this way does a field count as edited by the user.
void typeInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

void clickApply(QDialogButtonBox* box)
{
    box->button(QDialogButtonBox::Apply)->click();
}

} // namespace

// Qt Test runs init() before each test and each data row, so log messages do not carry over. A
// slot ending in _data supplies the rows for the slot it is named after.
class TestLyricsDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { messageLog().takeAll(); }

    void imageSizeFields()
    {
        ImageOnALine image;
        DialogImageSize dialog(nullptr, &image.editor, &image.format, 0, 1, 640, 480);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Resize image"));
        QCOMPARE(dialog.findChild<QGroupBox*>(QStringLiteral("groupBox"))->title(), QStringLiteral("band.png"));
        QCOMPARE(dialog.widthLineEdit->text(), QStringLiteral("0"));
        QCOMPARE(dialog.heightLineEdit->text(), QStringLiteral("0"));
        clickApply(dialog.buttonBox);
        QCOMPARE(image.shown().width(), 0.0);
        // The ratio is 640 to 480, so a width of 320 gives 320 * 480 / 640 = 240. The other way, a
        // height of 100 gives 100 * 640 / 480 = 133.33, shown as 133.
        typeInto(dialog.widthLineEdit, QStringLiteral("320"));
        QCOMPARE(dialog.heightLineEdit->text(), QStringLiteral("240"));
        typeInto(dialog.heightLineEdit, QStringLiteral("100"));
        QCOMPARE(dialog.widthLineEdit->text(), QStringLiteral("133"));
        clickApply(dialog.buttonBox);
        QCOMPARE(image.shown().width(), 133.0);
        QCOMPARE(image.shown().height(), 100.0);
        dialog.aspectRatioCheckBox->setChecked(false);
        dialog.widthLineEdit->setText(QStringLiteral("64"));
        // Ticking the box refits the height to the width at once, without typing: 64 * 480 / 640 =
        // 48.
        dialog.aspectRatioCheckBox->setChecked(true);
        QCOMPARE(dialog.heightLineEdit->text(), QStringLiteral("48"));
        dialog.findChild<QPushButton*>(QStringLiteral("resetSizePushButton"))->click();
        clickApply(dialog.buttonBox);
        QCOMPARE(image.shown().width(), 640.0);
        QCOMPARE(image.shown().height(), 480.0);
    }

    // Sizes that are no whole number from 1 to the largest side leave their property; the
    // other one still applies.
    void imageSizeRefusals_data()
    {
        QTest::addColumn<QString>("width");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-5";
        QTest::newRow("letters") << "abc";
        QTest::newRow("beyond the largest side") << "99999999999";
    }
    void imageSizeRefusals()
    {
        QFETCH(QString, width);
        ImageOnALine image;
        DialogImageSize dialog(nullptr, &image.editor, &image.format, 0, 1, 640, 480);
        // With the ratio off, the height of 50 cannot depend on the refused width.
        dialog.aspectRatioCheckBox->setChecked(false);
        dialog.widthLineEdit->setText(width);
        dialog.heightLineEdit->setText(QStringLiteral("50"));
        clickApply(dialog.buttonBox);
        QCOMPARE(image.shown().width(), 0.0);
        QCOMPARE(image.shown().height(), 50.0);
    }

    // An image that could not be loaded has no size to keep the ratio of.
    void imageWithoutOwnSize()
    {
        ImageOnALine image;
        // An own size of 0 by 0 would make the ratio a division by zero, so each field must leave
        // the other alone.
        DialogImageSize dialog(nullptr, &image.editor, &image.format, 0, 1, 0, 0);
        dialog.heightLineEdit->setText(QStringLiteral("7"));
        typeInto(dialog.widthLineEdit, QStringLiteral("320"));
        QCOMPARE(dialog.heightLineEdit->text(), QStringLiteral("7"));
        typeInto(dialog.heightLineEdit, QStringLiteral("30"));
        QCOMPARE(dialog.widthLineEdit->text(), QStringLiteral("320"));
    }

    void textScaleSteps()
    {
        ChordsViewer sheet;
        DialogAdjustTextScale dialog(nullptr, &sheet);
        QCOMPARE(dialog.lineEditTextScale->text(), QStringLiteral("1.00"));
        auto* smaller = dialog.findChild<QPushButton*>(QStringLiteral("pushButtonDecreaseFont"));
        auto* larger = dialog.findChild<QPushButton*>(QStringLiteral("pushButtonIncreaseFont"));
        smaller->click();
        QCOMPARE(dialog.lineEditTextScale->text(), QStringLiteral("0.91"));
        larger->click();
        QCOMPARE(dialog.lineEditTextScale->text(), QStringLiteral("1.00"));
        // The two loops run into the limits: further clicks must hold the scale at 2.50 and then
        // at 0.20.
        for (int i = 0; i < 30; ++i)
            larger->click();
        QCOMPARE(dialog.lineEditTextScale->text(), QStringLiteral("2.50"));
        for (int i = 0; i < 40; ++i)
            smaller->click();
        QCOMPARE(dialog.lineEditTextScale->text(), QStringLiteral("0.20"));
        QCOMPARE(sheet.textScale, 0.2);
    }

    void textScaleTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("above") << "3" << "2.50";
        // Text that is no number ends at the lower limit, not at the 1.00 shown before.
        QTest::newRow("letters") << "abc" << "0.20";
        QTest::newRow("inside") << "1.5" << "1.50";
    }
    void textScaleTyped()
    {
        QFETCH(QString, typed);
        ChordsViewer sheet;
        DialogAdjustTextScale dialog(nullptr, &sheet);
        // Return can press a default button and close a QDialog, so the dialog has to be on screen
        // for the last check to show that it stays open.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.lineEditTextScale->setFocus();
        typeInto(dialog.lineEditTextScale, typed);
        QTest::keyClick(dialog.lineEditTextScale, Qt::Key_Return);
        QTEST(dialog.lineEditTextScale->text(), "shown");
        QVERIFY(dialog.isVisible());
    }

    void textScaleWithoutViewer()
    {
        // A null viewer has no scale to show, so the click must leave the field empty.
        DialogAdjustTextScale dialog(nullptr, nullptr);
        dialog.findChild<QPushButton*>(QStringLiteral("pushButtonIncreaseFont"))->click();
        QVERIFY(dialog.lineEditTextScale->text().isEmpty());
    }

    // The dialog shows the viewer's settings; Apply hands them back, refusing what is no
    // usable bar or duration and clamping the text scale.
    void songFormatApply()
    {
        ChordsViewer sheet;
        // The field shows six decimals and the value comes back through a float, so applying an
        // untouched field still shortens 0.333333333 to double(0.333333f).
        sheet.variations[3] = 0.333333333;
        sheet.on_configureLooper_clicked();
        SongFormatDialog* dialog = sheet.songFormatDialog;
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->variation[3]->text(), QStringLiteral("0.333333"));
        QCOMPARE(dialog->firstChordBar->text(), QStringLiteral("1"));
        dialog->betweenChords->setText(QStringLiteral("2"));
        dialog->variation[0]->setText(QStringLiteral("letters"));
        dialog->textScale->setText(QStringLiteral("5"));
        dialog->symbol[2]->setText(QStringLiteral("+"));
        // This changes the dialog alone; the viewer's symbols stay shown until Apply.
        dialog->findChild<QPushButton*>(QStringLiteral("pushButtonHideAllSymbols"))->click();
        QVERIFY(sheet.showSymbols[0]);
        dialog->buttonBox->button(QDialogButtonBox::Apply)->click();
        QCOMPARE(sheet.barBetweenChords, 2.0);
        QCOMPARE(sheet.variations[0], 0.5);
        QCOMPARE(sheet.variations[3], double(0.333333f));
        QCOMPARE(sheet.textScale, 2.5);
        QCOMPARE(sheet.symbols[2], QStringLiteral("+"));
        QVERIFY(!sheet.showSymbols[5]);
        dialog->buttonBox->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(!dialog->isVisible());
        // Cancel only hid the dialog, so asking again must bring back the same object rather than
        // a second one.
        sheet.on_configureLooper_clicked();
        QCOMPARE(sheet.songFormatDialog, dialog);
    }

    // Saving takes the fields as they stand, applied or not.
    void songFormatSave()
    {
        QTemporaryDir folder;
        ChordsViewer sheet;
        sheet.defaultFormatPath = folder.filePath(QStringLiteral("MyDefaultSongFormat.xml"));
        sheet.on_configureLooper_clicked();
        SongFormatDialog* dialog = sheet.songFormatDialog;
        // Saved as 0.000000 under Variation2, since the file counts variations from 1 and the
        // array from 0. A duration of 0 is refused on reading, so variations[1] comes back as
        // 0.25.
        dialog->variation[1]->setText(QStringLiteral("x"));
        dialog->firstChordBar->setText(QStringLiteral("3"));
        dialog->findChild<QPushButton*>(QStringLiteral("pushButtonSaveDefaultConfiguration"))->click();
        QFile file(sheet.defaultFormatPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("Variation2=\"0.000000\""));
        QVERIFY(text.contains("FirstChordBar=\"3.000000\""));
        QCOMPARE(sheet.firstChordBar, 1.0);
        SongFormatSettings read;
        QVERIFY(readDefaultSongFormatFile(sheet.defaultFormatPath, read));
        QCOMPARE(read.firstChordBar, 3.0);
        QCOMPARE(read.variations[1], 0.25);
    }

    // A failed save is told to the user, not only logged.
    void songFormatSaveFails()
    {
        QTemporaryDir folder;
        ChordsViewer sheet;
        sheet.on_configureLooper_clicked();
        // The folders in this path do not exist, so the file cannot be opened. The message box
        // must be a visible child of the dialog once the call returns; a blocking exec() would
        // hold the test here.
        QVERIFY(!sheet.songFormatDialog->saveDefaultSongFormat(folder.filePath(QStringLiteral("no/folder/x.xml"))));
        const QList<QMessageBox*> boxes = sheet.songFormatDialog->findChildren<QMessageBox*>();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.front()->isVisible());
        QVERIFY(boxes.front()->text().contains(QStringLiteral("could not be saved")));
    }
};

// The moc include has to follow because the Q_OBJECT class is declared in this source file, not in
// a header.
CADENZIO_TEST_MAIN(TestLyricsDialogs)
#include "tst_lyricsdialogs.moc"
