/*
 * Presses the buttons of the help and about dialogs and checks what they open: web pages, a
 * message box or licence windows. Web pages never reach a browser, because webPageOpener is
 * replaced once for the whole run and records each address in openedPages. That list is emptied
 * before each test, and message boxes left open are taken away after it. Licence windows are found
 * again as children of the dialog that opened them.
 */
#include "onboarding/dialogabout.h"
#include "onboarding/dialoghelp.h"
#include "onboarding/licencewindow.h"
#include "onboarding/vendorpages.h"
#include "platform/desktopservices.h"

#include "messageboxes.h"
#include "testmain.h"

#include <QDialog>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>

namespace {

// The pages the desktop was asked to open, instead of a browser.
QStringList openedPages;
// Has the signature webPageOpener expects and reports success, so the dialogs go on as if a page
// had opened.
bool recordPage(const QUrl& address)
{
    openedPages.append(address.toString());
    return true;
}

// The vendor's site, the build's setting.
QString site()
{
    // The address has no slash at its end: the tests append paths such as "/help" to it, and the
    // home page is this address plus "/".
    return vendorPageAddress(QString());
}

// Knows a licence window by the text browser inside it, not by its title. A window that was closed
// but not yet deleted still counts, so callers have to wait after a close.
QList<QDialog*> licenceWindows(QWidget* parent)
{
    QList<QDialog*> windows;
    for (QDialog* dialog : parent->findChildren<QDialog*>()) {
        if (dialog->findChild<QTextBrowser*>("licenceText"))
            windows.append(dialog);
    }
    return windows;
}

QString licenceShown(QDialog* window)
{
    // The window must hold the browser named licenceText, as those from licenceWindows do.
    return window->findChild<QTextBrowser*>("licenceText")->toPlainText();
}

} // namespace

class TestHelpAbout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The opener is a global pointer, so it has to be replaced before the first button is pressed.
    void initTestCase() { webPageOpener = &recordPage; }
    void init() { openedPages.clear(); }
    void cleanup() { takeMessageBoxes(); }

    void helpButtonsOpenTheirPages_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::newRow("help") << "gotoHelpButton"
                              << "/help";
        QTest::newRow("FAQ") << "gotoFAQButton"
                             << "/FAQ";
        QTest::newRow("tutorials") << "gotoTutorialsButton"
                                   << "/tutorials";
    }
    void helpButtonsOpenTheirPages()
    {
        QFETCH(QString, button);
        QFETCH(QString, path);
        // The dialog is never shown: click() works on a hidden button as long as it is enabled.
        DialogHelp dialog;
        QCOMPARE(dialog.windowTitle(), QString("Help"));
        QVERIFY(dialog.alwaysOnTop);
        dialog.findChild<QPushButton*>(button)->click();
        QCOMPARE(openedPages, QStringList{site() + path});
        // The expected address comes from the same function as the opened one, so the comparison
        // above would pass with another scheme; this line pins it to https.
        QVERIFY(openedPages.first().startsWith("https://"));
    }

    void theHelpLabelsShowTheAddressesWithoutScheme()
    {
        DialogHelp dialog;
        const QString host = QUrl(site()).host();
        QCOMPARE(dialog.findChild<QLabel*>("label")->text(), "For help, visit " + host + "/help");
        QCOMPARE(dialog.findChild<QLabel*>("label_3")->text(), supportAddress());
    }

    // Each press draws a new x: two hexadecimal digits.
    void theDownloadPageGetsANewX()
    {
        DialogHelp dialog;
        for (int i = 0; i < 8; ++i)
            dialog.findChild<QPushButton*>("gotoDownloadButton")->click();
        QCOMPARE(openedPages.size(), 8);
        // The site is escaped because its dots would match any character. The anchors at both ends
        // allow exactly two digits after x=.
        const QRegularExpression form("^" + QRegularExpression::escape(site())
                                      + "/download/\\?x=[0-9a-fA-F]{2}$");
        for (const QString& page : openedPages)
            QVERIFY2(form.match(page).hasMatch(), qPrintable(page));
        // removeDuplicates returns how many entries it took out. Eight equal addresses would give
        // 7, so a result below 7 means at least two different ones. It shortens the list, hence
        // its place after the loop.
        QVERIFY(openedPages.removeDuplicates() < 7);
    }

    void theAboutBoxShowsTheReleaseAndOpensTheHomePage()
    {
        DialogAbout dialog;
        QCOMPARE(dialog.windowTitle(), QString("About"));
        dialog.setReleaseText("3.10.2");
        QCOMPARE(dialog.findChild<QLabel*>("labelRelease")->text(), QString("3.10.2"));
        dialog.findChild<QPushButton*>("pushButton")->click();
        QCOMPARE(openedPages, QStringList{site() + "/"});
    }

    // The logos are real images of their kind: the dialogs show them, they do not fall
    // back to an empty picture.
    void theLogosLoad_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("button logo") << ":/Graphics/logo64.png" << QByteArray("png");
        QTest::newRow("welcome logo") << ":/Graphics/logo.ico" << QByteArray("ico");
    }
    void theLogosLoad()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, format);
        // The format is asked for before the picture is read, so a wrong file type fails on its
        // own line and not as a decoding error.
        QImageReader reader(path);
        QCOMPARE(reader.format(), format);
        const QImage logo = reader.read();
        QVERIFY2(!logo.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(logo.size(), QSize(64, 64));
        // Not a blank square: the logo's corners are clear and its middle is drawn.
        QCOMPARE(qAlpha(logo.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(logo.pixel(32, 32)), 255);
    }

    void theLogoButtonShowsTheLogo()
    {
        DialogAbout dialog;
        const QIcon icon = dialog.findChild<QPushButton*>("pushButton")->icon();
        QVERIFY(!icon.isNull());
        // QIcon may give a smaller pixmap than asked for but does not enlarge one, so the full
        // size shows that the source has at least 64 pixels each way.
        QCOMPARE(icon.pixmap(64, 64).size(), QSize(64, 64));
    }

    void rapidXmlsNoticeIsAMessageBox()
    {
        DialogAbout dialog;
        dialog.findChild<QPushButton*>("pushButtonRapidXMLLicenceDetails")->click();
        const QList<QMessageBox*> boxes = visibleMessageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->windowTitle(), QString("Copyright rapidXml"));
        QVERIFY(boxes.first()->text().startsWith("Copyright (c) 2006-2009 Marcin Kalicinski\n\nPermission is hereby"));
        QVERIFY(boxes.first()->text().endsWith("substantial portions of the Software."));
        // As the box is not modal, click() returned while it was still open, which is why it can
        // be inspected here without a prepared answer.
        QVERIFY(!boxes.first()->isModal());
    }

    // Every library the program ships with has its licence shown in full.
    void eachLibraryShowsItsLicence_data()
    {
        // The library's name serves three times: in the button's object name, in the window's
        // title and as the first words of the text. An empty incorporatedStart means that no
        // second licence is expected.
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("licenceStart");
        QTest::addColumn<QString>("incorporatedStart");
        // The spaces belong to the centred heading of the licence text; the search is exact, so
        // they must stay as they are.
        const QString lgpl21 = "GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 2.1";
        QTest::newRow("LAME") << "LAME" << lgpl21 << "";
        QTest::newRow("SoundTouch") << "SoundTouch" << lgpl21 << "";
        QTest::newRow("mpg123") << "mpg123" << lgpl21 << "";
        QTest::newRow("JACK") << "JACK" << lgpl21 << "";
        // The LGPL version 3 is the GPL version 3 with additional permissions: both are shown.
        QTest::newRow("Qt") << "Qt" << "GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 3"
                            << "GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007";
    }
    void eachLibraryShowsItsLicence()
    {
        QFETCH(QString, library);
        QFETCH(QString, licenceStart);
        QFETCH(QString, incorporatedStart);
        DialogAbout dialog;
        // For LAME this looks for pushButtonLAMELicenceDetails. A library without such a button
        // stops at the next check, before a null pointer is used.
        auto* button = dialog.findChild<QPushButton*>("pushButton" + library + "LicenceDetails");
        QVERIFY(button);
        button->click();
        button->click();
        // Two presses, two windows.
        const QList<QDialog*> windows = licenceWindows(&dialog);
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows.first()->windowTitle(), library + " Licence");
        const QString text = licenceShown(windows.first());
        // On failure only the first 100 characters are printed, since the whole licence would
        // flood the log.
        QVERIFY2(text.startsWith(library + " is distributed under the GNU Lesser General Public License, version "),
                 qPrintable(text.left(100)));
        QVERIFY(text.contains(shippedLibrary(library)->copyright));
        QVERIFY(text.contains(licenceStart));
        // The second licence has to follow the first. If it is missing, indexOf gives -1, which is
        // not greater than the first one's position, so the check fails then too.
        QVERIFY(incorporatedStart.isEmpty() || text.indexOf(incorporatedStart) > text.indexOf(licenceStart));
        QVERIFY(windows.first()->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(windows.first()->testAttribute(Qt::WA_DeleteOnClose));
        windows.first()->close();
        // Deletion on close happens later, in the event loop, so the count is polled. The second
        // window must survive the first one's closing.
        QTRY_COMPARE(licenceWindows(&dialog).size(), 1);
    }

    void theLicenceWindowKeepsItsMinimumSize()
    {
        // Without a parent the window cannot be found through licenceWindows, so the test works on
        // the returned pointer and closes it itself.
        QDialog* window = showLicenceWindow(nullptr, "Title", "<b>plain</b>");
        QVERIFY(window->width() >= 550 && window->height() >= 400);
        QVERIFY(window->width() <= 760 && window->height() <= 800);
        // The tags must come back as typed. Had the text been taken as HTML, the browser would
        // give just "plain".
        QCOMPARE(window->findChild<QTextBrowser*>("licenceText")->toPlainText(), QString("<b>plain</b>"));
        window->close();
    }
};

CADENZIO_TEST_MAIN(TestHelpAbout)
#include "tst_helpabout.moc"
