#include "widgets/myqprogressbar.h"
#include "widgets/verticallabel.h"

#include "testmain.h"

#include <QImage>

namespace {

const QRgb background = qRgb(32, 32, 32);
const QRgb meterGreen = qRgb(82, 226, 70);
const QRgb untouched = qRgb(255, 0, 255);

// The bar as it paints itself, over a colour no paint uses.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(untouched);
    widget.render(&image);
    return image;
}

// The rows of a column, bottom up: how many at the bottom have the colour.
int rowsFromBottomWith(const QImage& image, int x, QRgb color, int skipBottom = 0)
{
    int rows = 0;
    for (int y = image.height() - 1 - skipBottom; y >= 0 && image.pixel(x, y) == color; --y)
        ++rows;
    return rows;
}

} // namespace

// The level meter bar of the mixer strip and its vertical name label.
class TestLevelMeterBar : public QObject {
    Q_OBJECT

private:
    static void makeMeter(MyQProgressBar& bar, int value, int minimum = -40, int maximum = 0)
    {
        bar.setOrientation(Qt::Vertical);
        bar.setRange(minimum, maximum);
        bar.setValue(value);
        bar.resize(13, 100);
    }

private Q_SLOTS:
    // On a 100-pixel bar from -40 to 0 dB, -20 reveals the bottom 50 rows, green: the
    // gradient's band leaves 3 pixels at each side and 2 at the bottom on the background.
    void halfTheRangeRevealsTheGreenHalf()
    {
        MyQProgressBar bar;
        makeMeter(bar, -20);
        const QImage image = rendered(bar);
        QCOMPARE(rowsFromBottomWith(image, 6, background), 2);
        QCOMPARE(rowsFromBottomWith(image, 6, meterGreen, 2), 48);
        QCOMPARE(rowsFromBottomWith(image, 6, background, 50), 50);
        QCOMPARE(rowsFromBottomWith(image, 1, background), 100);
        QCOMPARE(rowsFromBottomWith(image, 11, background), 100);
    }

    // -6 dB reveals 85 rows; the top one is already between yellow and orange, and the
    // colours sit at the same height whatever the value.
    void theColoursStayAtTheirHeights()
    {
        MyQProgressBar low;
        makeMeter(low, -20);
        MyQProgressBar high;
        makeMeter(high, -6);
        const QImage lowImage = rendered(low);
        const QImage highImage = rendered(high);
        QCOMPARE(highImage.pixel(6, 14), background);
        const QColor top = highImage.pixelColor(6, 15);
        QCOMPARE(top.red(), 255);
        QVERIFY(top.green() > 165 && top.green() < 255);
        QCOMPARE(top.blue(), 0);
        for (int y = 50; y < 98; ++y)
            QCOMPARE(highImage.pixel(6, y), lowImage.pixel(6, y));
    }

    void onlyTheBackgroundShows_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::newRow("value at the minimum") << -40 << 0 << -40;
        QTest::newRow("empty range") << 0 << 0 << 0;
    }
    void onlyTheBackgroundShows()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        MyQProgressBar bar;
        makeMeter(bar, value, minimum, maximum);
        const QImage image = rendered(bar);
        for (int x : {0, 6, 12})
            QCOMPARE(rowsFromBottomWith(image, x, background), 100);
    }

    // A horizontal bar fills from the left, its band 3 pixels in from the top and bottom.
    void aHorizontalBarFillsFromTheLeft()
    {
        MyQProgressBar bar;
        bar.setOrientation(Qt::Horizontal);
        bar.setRange(0, 100);
        bar.setValue(30);
        bar.resize(100, 13);
        const QImage image = rendered(bar);
        QCOMPARE(image.pixel(10, 6), meterGreen);
        QCOMPARE(image.pixel(29, 6), meterGreen);
        QCOMPARE(image.pixel(30, 6), background);
        QCOMPARE(image.pixel(10, 1), background);
    }

    void theLabelsHintsAreTurned_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a name") << "Bass guitar";
        QTest::newRow("empty") << "";
    }
    void theLabelsHintsAreTurned()
    {
        QFETCH(QString, text);
        VerticalLabel vertical;
        QLabel plain;
        vertical.setText(text);
        plain.setText(text);
        QCOMPARE(vertical.sizeHint(), plain.sizeHint().transposed());
        QCOMPARE(vertical.minimumSizeHint(), plain.minimumSizeHint().transposed());
    }

    // The text reads bottom to top in the label's top part: what is drawn is taller than
    // wide and stays within the height the unrotated text needs.
    void theTextIsDrawnTurned()
    {
        VerticalLabel label;
        label.setText("WWWWWWWW");
        label.setStyleSheet("color: black; background: white;");
        label.resize(30, 300);
        QImage image(label.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        label.render(&image);
        QRect drawn;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128)
                    drawn |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(!drawn.isEmpty());
        QVERIFY(drawn.height() > 3 * drawn.width());
        QVERIFY(drawn.bottom() < label.sizeHint().height());
    }

    void anEmptyLabelDrawsNothing()
    {
        VerticalLabel label;
        label.setStyleSheet("color: black; background: white;");
        label.resize(30, 100);
        QImage image(label.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        label.render(&image);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
        }
    }
};

CADENZIO_TEST_MAIN(TestLevelMeterBar)
#include "tst_levelmeterbar.moc"
