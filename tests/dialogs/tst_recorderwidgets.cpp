#include "dialogs/showrecorddatawidget.h"
#include "dialogs/tickprogressbar.h"
#include "preferences/colorpalette.h"

#include "testmain.h"

#include <QImage>
#include <QSignalSpy>
#include <QStyleOptionProgressBar>

#include <array>

namespace {

const QRgb untouched = qRgb(255, 0, 255);

QColor named(const char* name)
{
    return colorPalette.color(QLatin1String(name));
}

// The widget as it paints itself, over a colour no paint uses.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(untouched);
    widget.render(&image);
    return image;
}

QRect contentsOf(const TickProgressBar& bar)
{
    QStyleOptionProgressBar option;
    option.initFrom(&bar);
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    return bar.style()->subElementRect(QStyle::SE_ProgressBarContents, &option, &bar);
}

// How many pixels of the column inside the rectangle have the colour.
int pixelsWith(const QImage& image, int x, const QRect& area, const QColor& colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    return count;
}

// Distinct colours for the two lines, so a drawn line is told from the other.
struct TickColours {
    TickColours()
    {
        colorPalette.setColor(-1, QStringLiteral("Live Recorder : Play Playhead"), QColor(0, 200, 0));
        colorPalette.setColor(-1, QStringLiteral("Live Recorder : Record Playhead"), QColor(0, 0, 200));
    }
    ~TickColours() { colorPalette.restoreDefaults(); }
};

} // namespace

// The recorder's progress bar (ticks, mouse, colour states) and its peak preview.
class TestRecorderWidgets : public QObject {
    Q_OBJECT

private:
    static void makeBar(TickProgressBar& bar)
    {
        bar.setRange(0, 500);
        bar.setValue(0);
        bar.resize(300, 20);
    }

private Q_SLOTS:
    // The playhead and recorded-end lines are drawn at their bar values; -1 (the
    // initial value) or a value beyond the range draws nothing.
    void ticksAreDrawnWithinTheRangeOnly_data()
    {
        QTest::addColumn<int>("playhead");
        QTest::addColumn<int>("recordEnd");
        QTest::addColumn<bool>("playheadDrawn");
        QTest::addColumn<bool>("recordEndDrawn");
        QTest::newRow("initial") << -1 << -1 << false << false;
        QTest::newRow("both inside") << 100 << 400 << true << true;
        QTest::newRow("beyond the maximum") << 501 << 400 << false << true;
    }

    void ticksAreDrawnWithinTheRangeOnly()
    {
        QFETCH(int, playhead);
        QFETCH(int, recordEnd);
        QFETCH(bool, playheadDrawn);
        QFETCH(bool, recordEndDrawn);
        const TickColours colours;
        TickProgressBar bar;
        makeBar(bar);
        bar.setPlayheadTick(playhead);
        bar.setRecordEndTick(recordEnd);
        const QImage image = rendered(bar);
        const QRect area = contentsOf(bar);
        const auto columnOf = [&](int tick) { return area.left() + area.width() * tick / 500; };
        const QColor playColour(0, 200, 0);
        const QColor endColour(0, 0, 200);
        QCOMPARE(pixelsWith(image, columnOf(100), area, playColour) > 0, playheadDrawn);
        QCOMPARE(pixelsWith(image, columnOf(400), area, endColour) > 0, recordEndDrawn);
        QCOMPARE(pixelsWith(image, columnOf(250), area, playColour), 0);
    }

    // A click inside the contents places the playhead (once per change of tick); a
    // click outside, or any click while a run is in progress, leaves it.
    void clicksPlaceThePlayhead()
    {
        TickProgressBar bar;
        makeBar(bar);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy placed(&bar, &TickProgressBar::playheadTickChanged);
        const QRect area = contentsOf(bar);
        const QPoint quarter(area.left() + area.width() / 4, area.center().y());
        QTest::mouseClick(&bar, Qt::LeftButton, {}, quarter);
        QCOMPARE(placed.size(), 1);
        const int tick = placed.takeFirst().at(0).toInt();
        QCOMPARE(tick, int(500.0 * double(quarter.x() - area.left()) / double(area.width())));
        QCOMPARE(bar.playheadTickValue(), tick);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, quarter);
        QVERIFY(placed.isEmpty()); // the same tick again
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(area.right() + 2, area.center().y()));
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(area.center().x(), area.bottom() + 2));
        QVERIFY(placed.isEmpty());
        bar.setInteractionLocked(true);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, area.center());
        QVERIFY(placed.isEmpty());
        QCOMPARE(bar.playheadTickValue(), tick);
        bar.setInteractionLocked(false);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, area.center());
        QCOMPARE(placed.size(), 1);
    }

    // The chunk's colour follows the states: playback, recording, recording near the end;
    // a wrapped recording pulses the near-end colour. All off brings back the playback
    // colour on the palette saved before the first change.
    void theChunkTakesTheColourOfTheState()
    {
        TickProgressBar bar;
        QPalette base = bar.palette();
        base.setColor(QPalette::Window, QColor(1, 2, 3));
        bar.setPalette(base);
        bar.setRecordingColours(true);
        QCOMPARE(bar.palette().color(QPalette::Highlight), named("Live Recorder : Record"));
        QCOMPARE(bar.palette().color(QPalette::Window), QColor(1, 2, 3));
        QVERIFY(!bar.isFlashing());
        bar.setNearEnd(true);
        QCOMPARE(bar.palette().color(QPalette::Highlight), named("Live Recorder : Record and Near End"));
        bar.setNearEnd(false);
        bar.setRecordingWrapped(true);
        QVERIFY(bar.isFlashing());
        QColor dim = named("Live Recorder : Record and Near End");
        dim.setAlpha(200);
        QCOMPARE(bar.palette().color(QPalette::Highlight), dim);
        bar.onFlashTimeout();
        QCOMPARE(bar.palette().color(QPalette::Highlight), named("Live Recorder : Record and Near End"));
        bar.onFlashTimeout();
        QCOMPARE(bar.palette().color(QPalette::Highlight), dim);
        bar.setRecordingWrapped(false);
        bar.setRecordingColours(false);
        QVERIFY(!bar.isFlashing());
        QCOMPARE(bar.palette().color(QPalette::Highlight), named("Live Recorder : Play"));
        QCOMPARE(bar.palette().color(QPalette::Window), QColor(1, 2, 3));
    }

    // One pair per block handed over: the largest magnitudes, at most 1; zeros give 0;
    // only the latest pair waits; the 501st pushes out the oldest.
    void thePreviewKeepsTheLatestPeaks()
    {
        ShowRecordDataWidget preview;
        QVERIFY(!preview.takePendingPeak());
        const std::array<float, 4> left{0.1f, -0.6f, 0.3f, 0.0f};
        const std::array<float, 4> right{2.5f, 0.0f, -0.2f, 0.0f};
        preview.setBlockPeaksRt(left.data(), right.data(), 4);
        QVERIFY(preview.takePendingPeak());
        QCOMPARE(preview.shownPeaks().last(), qMakePair(0.6f, 1.0f));
        QVERIFY(!preview.takePendingPeak());
        const std::array<float, 4> zeros{};
        preview.setBlockPeaksRt(left.data(), left.data(), 4);
        preview.setBlockPeaksRt(zeros.data(), zeros.data(), 4);
        QVERIFY(preview.takePendingPeak());
        QCOMPARE(preview.shownPeaks().size(), 2);
        QCOMPARE(preview.shownPeaks().last(), qMakePair(0.0f, 0.0f));
        preview.setBlockPeaksRt(left.data(), right.data(), 0);
        QVERIFY(preview.takePendingPeak());
        QCOMPARE(preview.shownPeaks().last(), qMakePair(0.0f, 0.0f));
        for (int i = 0; i < ShowRecordDataWidget::maximumPairs; ++i) {
            const float value = float(i + 1) / 1000.0f;
            preview.setBlockPeaksRt(&value, &value, 1);
            QVERIFY(preview.takePendingPeak());
        }
        QCOMPARE(preview.shownPeaks().size(), ShowRecordDataWidget::maximumPairs);
        QCOMPARE(preview.shownPeaks().first().first, 0.001f);
        preview.clearPeaks();
        QVERIFY(preview.shownPeaks().isEmpty());
        preview.clearPeaks();
        QVERIFY(preview.shownPeaks().isEmpty());
    }

    // The left peak rises from the middle line, the right one falls from it; a full peak
    // reaches the edge.
    void thePreviewDrawsLeftUpAndRightDown()
    {
        colorPalette.setColor(-1, QStringLiteral("Live Recorder : Left Channel Data"), QColor(0, 200, 0));
        colorPalette.setColor(-1, QStringLiteral("Live Recorder : Right Channel Data"), QColor(0, 0, 200));
        ShowRecordDataWidget preview;
        preview.resize(100, 60);
        const float full = 1.0f;
        const float half = 0.5f;
        preview.setBlockPeaksRt(&full, &half, 1);
        QVERIFY(preview.takePendingPeak());
        const QImage image = rendered(preview);
        colorPalette.restoreDefaults();
        QCOMPARE(image.pixelColor(50, 30), QColor(Qt::darkGray)); // the middle line
        QCOMPARE(image.pixelColor(0, 1), QColor(0, 200, 0));
        QCOMPARE(image.pixelColor(0, 44), QColor(0, 0, 200));
        QCOMPARE(image.pixelColor(0, 50), QColor(Qt::black));
        QCOMPARE(image.pixelColor(10, 10), QColor(Qt::black));
    }
};

CADENZIO_TEST_MAIN(TestRecorderWidgets)
#include "tst_recorderwidgets.moc"
