#include "looperview/messagefitting.h"

#include "testmain.h"

#include <QFontMetricsF>

// The messages over the looper view fit their box, wrapped and made smaller when the
// window is small: the Record hint at the window's default size was cut at both ends.
class TestMessageFitting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void messagesFitTheirBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<double>("pointSize");
        QTest::addColumn<bool>("shrinks");
        const QString drawHint = "Nothing to record into: draw a record loop first (the R button, then click and "
                                 "drag on a track in the looper view)";
        const QString trackHint = "Nothing to record into: add a track first (Tracks > Add a new track/chain), then "
                                  "draw a record loop on it (the R button, then click and drag on the track)";
        // The view's box at the default window size (0.7 x 1030 by 1/10 of 340 pixels),
        // the hint at 0.75 x 21 points x 1030 / 1400.
        QTest::newRow("draw hint, default window") << drawHint << QRectF(0, 0, 709, 34) << 11.6 << true;
        QTest::newRow("track hint, default window") << trackHint << QRectF(0, 0, 709, 34) << 11.6 << true;
        QTest::newRow("track hint, small window") << trackHint << QRectF(0, 0, 400, 25) << 6.5 << true;
        QTest::newRow("short message") << QString("Best Take saved") << QRectF(0, 0, 709, 34) << 11.6 << false;
    }
    void messagesFitTheirBox()
    {
        QFETCH(QString, text);
        QFETCH(QRectF, box);
        QFETCH(double, pointSize);
        QFETCH(bool, shrinks);
        QFont font = QApplication::font();
        font.setPointSizeF(pointSize);
        // On one line at the asked size the long hints overflow the box.
        QCOMPARE(QFontMetricsF(font).horizontalAdvance(text) > box.width(), shrinks);
        const double fitted = fittingPointSize(font, box, text, pointSize);
        QVERIFY(fitted <= pointSize);
        QVERIFY(fitted >= minimumMessagePointSize);
        font.setPointSizeF(fitted);
        const QRectF needed = QFontMetricsF(font).boundingRect(box, messageTextFlags, text);
        QVERIFY2(box.contains(needed), qPrintable(QString("%1 x %2 at %3 pt in %4 x %5")
                                                      .arg(needed.width())
                                                      .arg(needed.height())
                                                      .arg(fitted)
                                                      .arg(box.width())
                                                      .arg(box.height())));
        if (!shrinks)
            QCOMPARE(fitted, pointSize);
    }
};

CADENZIO_TEST_MAIN(TestMessageFitting)
#include "tst_messagefitting.moc"
