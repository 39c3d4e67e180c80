/*
 * Applies the theme to the running application and checks the result in three ways: through the
 * style sheet and palette it sets, through pixels of widgets drawn with it, and through style
 * sheets loaded from XML on top of it. The application object is shared by the tests and several
 * of them replace its style sheet. The theme is therefore applied anew in init(), which Qt Test
 * runs before each test function and each data row.
 */
#include "preferences/applicationtheme.h"
#include "preferences/scrollbarhandlecolorstyle.h"

#include "testmain.h"

#include <QMenu>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace {

// Compared character by character, so the double spaces before some closing braces count.
const QString themeSheet = "QToolTip { color: #ffffff; background-color: #4E4E4E; border: 1px solid white; }"
                           "QPushButton:checked { background-color: #662200;  }"
                           "QPushButton:disabled { color: #666666;  }";

QString styleFile(const QString& name)
{
    return QStringLiteral(CADENZIO_TEST_DATA "/applicationtheme/") + name;
}

} // namespace

class TestApplicationTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { applyApplicationTheme(qApp); }

    void theDarkTheme()
    {
        // Must come before the sheet is cleared below, which is done to reach the style itself.
        QCOMPARE(qApp->styleSheet(), themeSheet);
        // Under a style sheet the application's style is the sheet's wrapper of ours.
        qApp->setStyleSheet(QString());
        auto* style = qobject_cast<ScrollBarHandleColorStyle*>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name(), QString("fusion"));
        QCOMPARE(style->handleColor, QColor("#555555"));
        const QPalette palette = QApplication::palette();
        QCOMPARE(palette.color(QPalette::Window), QColor(53, 53, 53));
        QCOMPARE(palette.color(QPalette::Base), QColor(25, 25, 25));
        QCOMPARE(palette.color(QPalette::Highlight), QColor(26, 116, 224));
        QCOMPARE(palette.color(QPalette::HighlightedText), QColor(Qt::black));
        QCOMPARE(palette.color(QPalette::PlaceholderText), QColor(53, 255, 53));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor(Qt::white));
        QCOMPARE(applicationPalette.color(QPalette::Shadow), QColor(0, 0, 255));
    }

    // A disabled menu entry is grey, not blue like a link.
    void aDisabledMenuEntryIsGrey()
    {
        QMenu menu;
        menu.addAction("Enabled entry");
        menu.addAction("Disabled entry")->setEnabled(false);
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QRect entry = menu.actionGeometry(menu.actions().at(1));
        const QImage picture = menu.grab(entry).toImage();
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                // Measures how far blue stands out from the stronger of red and green: the grey
                // #666666 gives 0, pure blue 255.
                QVERIFY2(pixel.blue() - std::max(pixel.red(), pixel.green()) < 60,
                         qPrintable(QString("%1,%2: %3").arg(x).arg(y).arg(pixel.name())));
                // Without this count an entry drawn without text would pass the colour check. A
                // dark grey like (53, 53, 53) has lightness 53 and is not counted.
                inked += pixel.lightness() > 90 ? 1 : 0;
            }
        }
        QVERIFY(inked > 0); // the entry's text was drawn
    }

    void theScrollBarHandleIsOneColour()
    {
        QScrollBar bar(Qt::Vertical);
        bar.resize(16, 200);
        bar.setRange(0, 100);
        bar.setPageStep(50);
        QImage image(bar.size(), QImage::Format_RGB32);
        bar.render(&image);
        // The style works out the handle's place from this option, so range, page step and
        // position must repeat those of the bar, or the sampled point may miss the drawn handle.
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = 0;
        option.maximum = 100;
        option.pageStep = 50;
        option.sliderPosition = 0;
        option.subControls = QStyle::SC_All;
        const QRect handle =
            QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        // Makes sure there is a real handle before the pixel at its centre is read.
        QVERIFY(handle.height() > 10);
        QCOMPARE(image.pixelColor(handle.center()), QColor("#555555"));
    }

    void userStyleSheets_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("the second content wins") << "twocontents.xml"
                                                 << "QLabel { color: green; }";
        QTest::newRow("no content clears the theme's") << "nocontent.xml"
                                                       << "";
    }
    void userStyleSheets()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        // An empty result has two meanings: with nocontent.xml the theme's sheet is cleared, while
        // an unusable file leaves it in place. That is why the application's sheet is compared as
        // well.
        QCOMPARE(loadStyleSheetFromXml(qApp, styleFile(file)), sheet);
        QCOMPARE(qApp->styleSheet(), sheet);
    }

    void unusableStyleSheetsKeepTheTheme_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("reported");
        QTest::newRow("missing") << "missing.xml" << false;
        QTest::newRow("malformed") << "malformed.xml" << true;
        QTest::newRow("unclosed") << "unclosed.xml" << true;
    }
    void unusableStyleSheetsKeepTheTheme()
    {
        QFETCH(QString, file);
        QFETCH(bool, reported);
        // The expectation has to be set before the call, and Qt Test fails the row if the message
        // never comes. A missing file is therefore not announced here.
        if (reported)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Error parsing XML: .+"));
        QCOMPARE(loadStyleSheetFromXml(qApp, styleFile(file)), QString());
        QCOMPARE(qApp->styleSheet(), themeSheet);
        QTest::ignoreMessage(QtDebugMsg, "Invalid QApplication pointer.");
        // The file is one that loads in userStyleSheets, so the empty result comes from the null
        // application.
        QCOMPARE(loadStyleSheetFromXml(nullptr, styleFile("twocontents.xml")), QString());
    }
};

CADENZIO_TEST_MAIN(TestApplicationTheme)
#include "tst_applicationtheme.moc"
