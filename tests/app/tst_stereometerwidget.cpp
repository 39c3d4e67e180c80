#include "app/numberfunctions.h"
#include "app/stereometerwidget.h"

#include "testmain.h"

#include <QImage>

#include <cmath>
#include <limits>

namespace {

constexpr double silence = 0.0;

// A host of 300 x 40 pixels: bars 280 pixels wide from x 6, segments on an 8-pixel grid.
struct Meter {
    QWidget host;
    StereoMeterWidget* meter;
    Meter()
    {
        host.resize(300, 40);
        meter = new StereoMeterWidget(&host);
    }
    // One paint, on black, so every lit pixel stands out.
    QImage paint()
    {
        QImage image(meter->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        meter->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    QRect topBar() const { return meter->findChildren<QWidget*>().at(0)->geometry(); }
    QRect bottomBar() const { return meter->findChildren<QWidget*>().at(1)->geometry(); }
};

// The colour in the middle of a bar at the scale position of a level in dB.
QColor colorAt(const QImage& image, const QRect& bar, double db)
{
    const int x = bar.x() + int((db + 40.0) * bar.width() / 46.0);
    return image.pixelColor(x, bar.center().y());
}

bool isDark(const QColor& color)
{
    return color.red() < 30 && color.green() < 30 && color.blue() < 30;
}

bool litIn(const QImage& image, const QRect& bar)
{
    for (int x = bar.left(); x <= bar.right(); ++x) {
        if (!isDark(image.pixelColor(x, bar.center().y())))
            return true;
    }
    return false;
}

} // namespace

class TestStereoMeterWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void itCoversItsHost()
    {
        Meter m;
        QCOMPARE(m.meter->pos(), QPoint(0, 0));
        QCOMPARE(m.meter->size(), QSize(300, 40));
        QCOMPARE(m.meter->rightHoldDb, -100.0);
        QVERIFY(std::isinf(m.meter->leftDb));
    }

    void fullScaleFillsUpToZeroDb()
    {
        Meter m;
        m.meter->setLevels(1.0, silence, 0);
        const QImage image = m.paint();
        QCOMPARE(m.topBar(), QRect(6, 2, 280, m.topBar().height()));
        const QRect bar = m.topBar();
        const QColor low = colorAt(image, bar, -30.0);
        QVERIFY2(low.green() > 200 && low.red() < 60, qPrintable(low.name()));
        const QColor middle = colorAt(image, bar, -9.0);
        QVERIFY2(middle.red() > 200 && middle.green() > 200 && middle.blue() < 60, qPrintable(middle.name()));
        const QColor high = colorAt(image, bar, -1.5);
        QVERIFY2(high.red() > 200 && high.green() < 160, qPrintable(high.name()));
        QVERIFY(isDark(colorAt(image, bar, 3.0)));
        // The hold sits at 0 dB, in the segment after the last one of the level.
        QCOMPARE(m.meter->leftHoldDb, 0.0);
        QVERIFY(!isDark(image.pixelColor(249, bar.center().y())));
        QVERIFY(!litIn(image, m.bottomBar()));
    }

    void theHoldFalls()
    {
        Meter m;
        m.meter->setLevels(1.0, 1.0, 0);
        m.paint();
        m.meter->setLevels(0.1, 0.1, 0);
        m.paint();
        QVERIFY(std::fabs(m.meter->leftHoldDb - -0.223) < 1e-9);
        m.paint();
        const double secondFall = -0.223 - m.meter->leftHoldDb;
        QVERIFY(secondFall > 0.0 && secondFall < 0.223);
        for (int i = 0; i < 2000; ++i)
            m.paint();
        QCOMPARE(m.meter->leftHoldDb, m.meter->leftDb);
        QCOMPARE(m.meter->rightHoldDb, m.meter->rightDb);
    }

    // The strip repaints the meter only when a paint would show something new: new levels
    // or activity, or a hold that still falls; a steady or silent meter is left alone.
    void onlyAChangedPictureAsksForAPaint()
    {
        Meter m;
        QVERIFY(m.meter->pictureChanges()); // never painted
        m.meter->setLevels(silence, silence, 0);
        m.paint();
        m.meter->setLevels(silence, silence, 0);
        QVERIFY(!m.meter->pictureChanges());
        m.meter->setLevels(1.0, 1.0, 0);
        QVERIFY(m.meter->pictureChanges());
        m.paint();
        m.meter->setLevels(1.0, 1.0, 0);
        QVERIFY(!m.meter->pictureChanges());
        // Quieter: the holds fall paint by paint until they reach the level.
        m.meter->setLevels(0.1, 0.1, 0);
        int paints = 0;
        while (m.meter->pictureChanges() && paints < 5000) {
            m.paint();
            ++paints;
        }
        QVERIFY(paints > 10 && paints < 5000);
        QCOMPARE(m.meter->leftHoldDb, m.meter->leftDb);
        m.meter->setLevels(0.1, 0.1, 0x10);
        QVERIFY(m.meter->pictureChanges());
        m.paint();
        m.meter->setLevels(0.5, 0.5, 0x10); // the blue marks hide the levels
        QVERIFY(!m.meter->pictureChanges());
        m.meter->setMono(true);
        QVERIFY(m.meter->pictureChanges());
    }

    void silenceDropsTheHoldAndSoundRaisesItAgain()
    {
        Meter m;
        m.meter->setLevels(1.0, 1.0, 0);
        m.paint();
        m.meter->setLevels(silence, silence, 0);
        m.paint();
        QVERIFY(std::isinf(m.meter->leftHoldDb));
        m.meter->setLevels(0.1, 0.1, 0);
        const QImage image = m.paint();
        QCOMPARE(m.meter->leftHoldDb, gainToDb(0.1));
        QVERIFY(!isDark(colorAt(image, m.topBar(), -20.5)));
    }

    void aLevelAboveTheScaleGoesPastItsEnd()
    {
        Meter m;
        m.meter->setLevels(dbToGain(7.5), silence, 0);
        const QImage image = m.paint();
        QVERIFY(!isDark(image.pixelColor(290, m.topBar().center().y())));
    }

    void anInfiniteLevelDoesNotHang()
    {
        Meter m;
        m.meter->setLevels(std::numeric_limits<double>::infinity(), std::nan(""), 0);
        m.paint();
        m.meter->setLevels(0.5, 0.5, 0);
        m.paint();
        QCOMPARE(m.meter->rightHoldDb, gainToDb(0.5));
    }

    void monoShowsTheLeftLevelInOneBar()
    {
        Meter m;
        m.meter->setMono(true);
        m.meter->setLevels(0.5, 1.0, 0);
        const QImage image = m.paint();
        QVERIFY(!isDark(colorAt(image, m.topBar(), -10.0)));
        QVERIFY(isDark(colorAt(image, m.topBar(), -3.0)));
        QVERIFY(!litIn(image, m.bottomBar()));
    }

    void heldNotesShowOnlyTheBlueMarks()
    {
        Meter m;
        m.meter->setLevels(1.0, 1.0, 1);
        const QImage image = m.paint();
        // One segment on the segment grid at the bar's start: x 0 to 5.
        for (const QRect& bar : {m.topBar(), m.bottomBar()}) {
            QCOMPARE(image.pixelColor(2, bar.center().y()), QColor(42, 130, 218));
            QVERIFY(isDark(colorAt(image, bar, -20.0)));
        }
        QCOMPARE(m.meter->leftHoldDb, -100.0);
    }

    // setLevels tells whether a paint would change the picture: a meter that stays silent
    // (or steady) needs no repaint, a new level, a falling hold or a MIDI mark does.
    void aPaintIsNeededOnlyForAnotherPicture()
    {
        Meter m;
        QVERIFY(m.meter->setLevels(silence, silence, 0)); // never painted
        m.paint();
        QVERIFY(!m.meter->setLevels(silence, silence, 0));
        QVERIFY(m.meter->setLevels(0.5, silence, 0));
        m.paint();
        QVERIFY(!m.meter->setLevels(0.5, silence, 0)); // steady: the hold sits on the level
        QVERIFY(m.meter->setLevels(0.25, silence, 0));
        m.paint();
        QVERIFY(m.meter->setLevels(0.25, silence, 0)); // the hold still falls
        QVERIFY(m.meter->setLevels(0.25, silence, 1));
        m.paint();
        QVERIFY(!m.meter->setLevels(0.25, silence, 1));
        QVERIFY(m.meter->setLevels(silence, silence, 0));
        m.paint();
        m.meter->resize(400, 40);
        QVERIFY(m.meter->setLevels(silence, silence, 0));
    }

    void aNarrowHostHasNoSegments()
    {
        QWidget host;
        host.resize(12, 30);
        auto* meter = new StereoMeterWidget(&host);
        meter->setLevels(1.0, 1.0, 1);
        QImage image(meter->size(), QImage::Format_RGB32);
        meter->render(&image);
        meter->setLevels(1.0, 1.0, 0);
        meter->render(&image);
    }
};

CADENZIO_TEST_MAIN(TestStereoMeterWidget)
#include "tst_stereometerwidget.moc"
