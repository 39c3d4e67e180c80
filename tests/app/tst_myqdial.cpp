/*
 * Drives the dial with synthetic mouse and wheel events and checks its float value, its signals
 * and what it paints, then checks the caption of the rubber band. Nothing has to be shown: events
 * go straight to the widget through sendEvent, and painting is judged by rendering into an image
 * and reading pixels. The helpers share one fixed screen point as the place of the press, so drag
 * distances are plain offsets from it. The tests with a _data partner run once per row, on a fresh
 * dial.
 */
#include "app/myqdial.h"
#include "app/myqrubberband.h"

#include "testmain.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>

namespace {

const QPoint origin(400, 300); // where the press happens, on the screen

// Maps the screen position so that a press at origin lands on (50, 50), the middle of the 100 by
// 100 dial. A move to origin + (100, 0) therefore arrives as local (150, 50), outside the widget,
// as a real drag may. A move names no button as its cause but still reports the left one as held,
// which is how Qt describes a drag.
void sendMouse(MyQDial& dial, QEvent::Type type, const QPoint& screen, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF local = screen - origin + QPoint(50, 50);
    QMouseEvent event(type, local, screen, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton,
                      modifiers);
    QApplication::sendEvent(&dial, &event);
}

void sendWheel(MyQDial& dial, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // One notch is an angle delta of 120, Qt's unit for a common wheel step, so -2 notches give
    // -240. The pixel delta stays null.
    QWheelEvent event(QPointF(50, 50), QPointF(origin), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&dial, &event);
}

// The centre of the pixels painted in Qt's grey: the indicator dot.
QPointF dotCentre(MyQDial& dial)
{
    QImage image(dial.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    // Empty render flags leave out the window background and the children, so only what the dial
    // itself paints lands on the black image.
    dial.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    const QColor grey(Qt::gray);
    double sumX = 0;
    double sumY = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == grey) {
                // Half a pixel is added because pixel x covers x to x + 1. Without it the mean
                // would lie half a pixel too far up and to the left.
                sumX += x + 0.5;
                sumY += y + 0.5;
                ++count;
            }
        }
    }
    // Without a grey pixel the result lies outside the widget, so a dot that was not painted fails
    // the distance check instead of dividing by zero.
    return count ? QPointF(sumX / count, sumY / count) : QPointF(-1, -1);
}

QImage renderBand(MyQRubberBand& band)
{
    QImage image(band.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    band.render(&image);
    return image;
}

} // namespace

class TestMyQDial : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction()
    {
        MyQDial dial;
        QCOMPARE(dial.objectName(), QString("MyQDial"));
        QCOMPARE(dial.size(), QSize(100, 100));
        QCOMPARE(dial.windowTitle(), QString("Form"));
        QCOMPARE(dial.maximum(), 199);
        // This is the dial's own float member. It hides QDial::value(), which has to be called
        // with its class name.
        QCOMPARE(dial.value, 0.0f);
        QVERIFY(!dial.backgroundImage().isNull());
        auto* grid = dial.findChild<QGridLayout*>("gridLayout");
        QVERIFY(grid);
        QCOMPARE(grid->horizontalSpacing(), 6);
        QCOMPARE(grid->verticalSpacing(), 0);
        QCOMPARE(grid->contentsMargins(), QMargins());
    }

    void dragging_data()
    {
        QTest::addColumn<float>("start");
        QTest::addColumn<QPoint>("moved");
        QTest::addColumn<float>("expected");
        // A pixel to the right or upwards adds 0.003, and one to the left or downwards takes it
        // away. The two axes add up: 100 right and 100 up give 0.3 + 0.3 = 0.6. The result is held
        // between 0 and 2.
        QTest::newRow("100 right") << 0.0f << QPoint(100, 0) << 0.3f;
        QTest::newRow("100 right and 100 up") << 0.0f << QPoint(100, -100) << 0.6f;
        QTest::newRow("100 down") << 1.0f << QPoint(0, 100) << 0.7f;
        QTest::newRow("far right stops at 2") << 1.0f << QPoint(5000, 0) << 2.0f;
        QTest::newRow("far left stops at 0") << 1.0f << QPoint(-5000, 0) << 0.0f;
    }
    void dragging()
    {
        QFETCH(float, start);
        QFETCH(QPoint, moved);
        QFETCH(float, expected);
        MyQDial dial;
        dial.value = start;
        QSignalSpy changes(&dial, &QDial::valueChanged);
        sendMouse(dial, QEvent::MouseButtonPress, origin);
        sendMouse(dial, QEvent::MouseMove, origin + moved);
        sendMouse(dial, QEvent::MouseButtonRelease, origin + moved);
        QVERIFY(std::fabs(dial.value - expected) < 1e-5f);
        // Press, move and release together give one signal. It carries the integer 0 because the
        // position of QDial stays put, so a receiver has to read the float member for the new
        // value.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toInt(), 0);
        QCOMPARE(dial.QDial::value(), 0);
    }

    void ctrlInTheMiddleOfADragReanchors()
    {
        MyQDial dial;
        QSignalSpy changes(&dial, &QDial::valueChanged);
        sendMouse(dial, QEvent::MouseButtonPress, origin);
        sendMouse(dial, QEvent::MouseMove, origin + QPoint(50, 0));
        QVERIFY(std::fabs(dial.value - 0.15f) < 1e-5f);
        // The first move with Ctrl only sets a new starting point: the value stays at 0.15 and no
        // signal is sent, although the mouse went 10 pixels further.
        sendMouse(dial, QEvent::MouseMove, origin + QPoint(60, 0), Qt::ControlModifier);
        QVERIFY(std::fabs(dial.value - 0.15f) < 1e-5f);
        QCOMPARE(changes.size(), 1);
        sendMouse(dial, QEvent::MouseMove, origin + QPoint(70, 0), Qt::ControlModifier);
        // The 10 pixels since the new starting point add 0.09, which is 0.009 a pixel with Ctrl
        // against 0.003 without.
        QVERIFY(std::fabs(dial.value - 0.24f) < 1e-5f);
    }

    void theWheel_data()
    {
        QTest::addColumn<float>("start");
        QTest::addColumn<int>("notches");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<float>("expected");
        // A notch is worth 0.012, and four times that, 0.048, with Ctrl.
        QTest::newRow("one notch") << 1.0f << 1 << false << 1.012f;
        QTest::newRow("one notch with Ctrl") << 1.0f << 1 << true << 1.048f;
        QTest::newRow("down") << 1.0f << -2 << false << 0.976f;
        QTest::newRow("at the top") << 2.0f << 1 << false << 2.0f;
    }
    void theWheel()
    {
        QFETCH(float, start);
        QFETCH(int, notches);
        QFETCH(bool, ctrl);
        QFETCH(float, expected);
        MyQDial dial;
        dial.value = start;
        QSignalSpy changes(&dial, &QDial::valueChanged);
        sendWheel(dial, notches, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QVERIFY(std::fabs(dial.value - expected) < 1e-5f);
        QCOMPARE(changes.size(), 1); // also at a limit
    }

    void theDotFollowsTheValue_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QPointF>("centre");
        // r = 22.5; the angle runs clockwise from straight down, from 25 to 335 degrees.
        QTest::newRow("0: seven o'clock")
            << 0.0f << QPointF(50 - std::sin(25 * M_PI / 180) * 22.5, 50 + std::cos(25 * M_PI / 180) * 22.5);
        // The angle grows by 155 degrees per unit of value: 25 + 155 * 1 = 180, opposite straight
        // down, so the dot sits at 50 - 22.5 = 27.5.
        QTest::newRow("1: the top") << 1.0f << QPointF(50, 27.5);
        QTest::newRow("2: five o'clock") << 2.0f
                                         << QPointF(50 + std::sin(25 * M_PI / 180) * 22.5,
                                                    50 + std::cos(25 * M_PI / 180) * 22.5);
    }
    void theDotFollowsTheValue()
    {
        QFETCH(float, value);
        QFETCH(QPointF, centre);
        MyQDial dial;
        dial.value = value;
        const QPointF found = dotCentre(dial);
        QVERIFY2(std::hypot(found.x() - centre.x(), found.y() - centre.y()) < 1.0,
                 qPrintable(QString("%1,%2").arg(found.x()).arg(found.y())));
    }

    void withoutAPictureNothingIsPainted()
    {
        MyQDial dial;
        dial.setProperty("backgroundImage", QPixmap());
        QVERIFY(dial.backgroundImage().isNull());
        QImage image(dial.size(), QImage::Format_RGB32);
        image.fill(Qt::blue);
        QImage before = image;
        dial.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        // The blue has to survive untouched: without a picture the dot is left out as well.
        QCOMPARE(image, before);
    }

    void theBandShowsItsCaptionInTheMiddle()
    {
        QWidget window;
        window.resize(400, 200);
        MyQRubberBand band(QRubberBand::Rectangle, &window);
        band.setGeometry(20, 20, 240, 80);
        const QImage plain = renderBand(band);
        band.setText("Drop the chain here");
        const QImage captioned = renderBand(band);
        const QRect text = band.fontMetrics().boundingRect("Drop the chain here");
        // The band is 240 by 80, so its middle is (120, 40). The allowed area is the text width
        // plus 3 pixels on either side, and one text height above and below the middle.
        const QRect middle(120 - text.width() / 2 - 3, 40 - text.height(), text.width() + 6, 2 * text.height());
        int changed = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                if (plain.pixel(x, y) != captioned.pixel(x, y)) {
                    QVERIFY2(middle.contains(x, y), qPrintable(QString("%1,%2").arg(x).arg(y)));
                    ++changed;
                }
            }
        }
        // Guards against passing for the wrong reason: with no caption painted, no pixel would
        // differ and the loop would have nothing to object to.
        QVERIFY(changed > 20);
    }

    void aThinBandHasNoCaption()
    {
        QWidget window;
        window.resize(400, 200);
        MyQRubberBand band(QRubberBand::Rectangle, &window);
        // At 10 pixels wide the caption is dropped entirely, so the picture has to match the one
        // without text.
        band.setGeometry(20, 20, 10, 100);
        const QImage plain = renderBand(band);
        band.setText("Drop");
        QCOMPARE(renderBand(band), plain);
    }
};

CADENZIO_TEST_MAIN(TestMyQDial)
#include "tst_myqdial.moc"
