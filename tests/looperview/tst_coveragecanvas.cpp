#include "looperview/coveragecanvas.h"

#include "testmain.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QPainter>

#include <memory>
#include <random>
#include <vector>

namespace {

struct Stroke {
    QRgb colour;
    double width;
    Qt::PenCapStyle cap;
    std::vector<QLineF> lines;
};

// Lines as the looper view strokes them, at positions that fall anywhere within pixels:
// MIDI lines (horizontal, flat ends) on a few rows, so that a colour's lines overlap only
// along a row, as notes of one pitch do; waveform columns (vertical, square ends) 3 pixels
// apart, touching but never overlapping within a colour. Colours of different lines cross.
std::vector<Stroke> randomStrokes(unsigned seed, int alpha)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> position(4.0, 60.0);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    std::uniform_real_distribution<double> length(0.2, 12.0);
    std::vector<Stroke> strokes;
    for (int c = 0; c < 4; ++c) {
        const bool midi = c % 2 == 0;
        Stroke stroke{qRgba(40 + 50 * c, 200 - 40 * c, 90 + 30 * c, alpha),
                      midi ? 5.0 : 3.0,
                      midi ? Qt::FlatCap : Qt::SquareCap,
                      {}};
        // Rows further apart than a line is thick.
        const double firstRow = 4.0 + 20.0 * fraction(random);
        const double rows[] = {firstRow, firstRow + 6.0 + 6.0 * fraction(random),
                               firstRow + 18.0 + 20.0 * fraction(random)};
        const double firstColumn = 4.0 + fraction(random);
        for (int i = 0; i < 18; ++i) {
            if (midi) {
                const double x = position(random);
                const double y = rows[i % 3];
                stroke.lines.push_back(QLineF(x, y, x + length(random), y));
            } else {
                const double x = firstColumn + 3.0 * i;
                const double y = position(random);
                stroke.lines.push_back(QLineF(x, y, x, y + length(random)));
            }
        }
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

QRectF strokedRect(const QLineF& line, double width, Qt::PenCapStyle cap)
{
    const double half = width / 2.0;
    const double extension = cap == Qt::FlatCap ? 0.0 : half;
    if (line.y1() == line.y2())
        return QRectF(QPointF(line.x1() - extension, line.y1() - half),
                      QPointF(line.x2() + extension, line.y2() + half));
    return QRectF(QPointF(line.x1() - half, line.y1() - extension), QPointF(line.x2() + half, line.y2() + extension));
}

const QColor background(30, 34, 40);

// The union of rectangles as the disjoint cells of the grid their edges make.
std::vector<QRectF> unionCells(const std::vector<QRectF>& rects)
{
    std::vector<double> xs;
    std::vector<double> ys;
    for (const QRectF& r : rects) {
        xs.insert(xs.end(), {r.left(), r.right()});
        ys.insert(ys.end(), {r.top(), r.bottom()});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    std::vector<QRectF> cells;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            const QRectF cell(QPointF(xs[i], ys[j]), QPointF(xs[i + 1], ys[j + 1]));
            const QPointF middle = cell.center();
            if (!cell.isEmpty()
                && std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return r.contains(middle); }))
                cells.push_back(cell);
        }
    }
    return cells;
}

// The strokes drawn by the painter into a framebuffer of four samples a pixel: stroked as
// lines, or each colour's union filled once as disjoint cells.
enum class Painting { lines, unions };
QImage painted(const std::vector<Stroke>& strokes, QSize size, Painting painting)
{
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    format.setSamples(CoverageCanvas::samplesPerPixel);
    QOpenGLFramebufferObject framebuffer(size, format);
    framebuffer.bind();
    QOpenGLPaintDevice device(size);
    {
        QPainter painter(&device);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRect(QPoint(0, 0), size), background);
        for (const Stroke& stroke : strokes) {
            const QColor colour = QColor::fromRgba(stroke.colour);
            if (painting == Painting::lines) {
                QPen pen(colour, stroke.width);
                pen.setCapStyle(stroke.cap);
                painter.setPen(pen);
                painter.drawLines(stroke.lines.data(), int(stroke.lines.size()));
                continue;
            }
            std::vector<QRectF> rects;
            for (const QLineF& line : stroke.lines)
                rects.push_back(strokedRect(line, stroke.width, stroke.cap));
            for (const QRectF& cell : unionCells(rects))
                painter.fillRect(cell, colour);
        }
    }
    framebuffer.release();
    return framebuffer.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The same strokes through the canvas, its image drawn over the background.
QImage canvasStrokes(const std::vector<Stroke>& strokes, QSize size)
{
    CoverageCanvas canvas;
    canvas.reset(size);
    for (const Stroke& stroke : strokes) {
        std::vector<QRectF> rects;
        for (const QLineF& line : stroke.lines)
            rects.push_back(strokedRect(line, stroke.width, stroke.cap));
        canvas.fill(rects, stroke.colour, QPointF(0, 0));
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.drawImage(0, 0, canvas.resolve());
    return image;
}

// The largest difference of a colour channel between two images, and where it is.
struct Difference {
    int largest = 0;
    QPoint at;
    QString describe(const QImage& a, const QImage& b) const
    {
        const QColor p = a.pixelColor(at);
        const QColor q = b.pixelColor(at);
        return QStringLiteral("%1 at (%2, %3): %4 and %5").arg(largest).arg(at.x()).arg(at.y()).arg(p.name(), q.name());
    }
};
Difference largestDifference(const QImage& a, const QImage& b)
{
    Difference found;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (d > found.largest)
                found = {d, QPoint(x, y)};
        }
    }
    return found;
}

} // namespace

class TestCoverageCanvas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        surface.create();
        QVERIFY(context.create());
        QVERIFY(context.makeCurrent(&surface));
    }

    // The canvas gives the pixels the view's multisampled framebuffer gives: the same
    // samples covered (edges rounded to the rasterizer's grid of 1/256 pixel, its rule for
    // samples on an edge), each colour taking a sample once where its lines overlap,
    // colours blended in order. Opaque lines look as the painter strokes them.
    void canvasMatchesTheMultisampledFramebuffer_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<bool>("stroked");
        QTest::newRow("opaque, stroked by the painter") << 1u << 255 << true;
        QTest::newRow("opaque") << 4u << 255 << false;
        QTest::newRow("translucent") << 2u << 120 << false;
        QTest::newRow("faint") << 3u << 30 << false;
    }
    void canvasMatchesTheMultisampledFramebuffer()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, alpha);
        QFETCH(bool, stroked);
        const QSize size(72, 72);
        const std::vector<Stroke> strokes = randomStrokes(seed, alpha);
        const QImage reference = painted(strokes, size, stroked ? Painting::lines : Painting::unions);
        const QImage drawn = canvasStrokes(strokes, size);
        const Difference difference = largestDifference(reference, drawn);
        QVERIFY2(difference.largest <= 2, qPrintable(difference.describe(reference, drawn)));
        // Not an empty picture compared with another.
        QVERIFY(largestDifference(reference, canvasStrokes({}, size)).largest > 20);
    }

    // A quarter of a pixel's samples: a pixel a rectangle covers only in part is blended
    // a quarter, half or three quarters of the way.
    void partialCoverageCountsSamples()
    {
        CoverageCanvas canvas;
        canvas.reset(QSize(4, 1));
        // x 0 .. 1.5: pixel 0 whole, pixel 1 at its samples at 0.375 and 0.125 (two of four).
        canvas.fill({QRectF(0.0, 0.0, 1.5, 1.0)}, qRgba(255, 255, 255, 255), QPointF(0, 0));
        const QImage image = canvas.resolve();
        QCOMPARE(qAlpha(image.pixel(0, 0)), 255);
        QCOMPARE(qAlpha(image.pixel(1, 0)), 128);
        QCOMPARE(qAlpha(image.pixel(2, 0)), 0);
    }

private:
    QOffscreenSurface surface;
    QOpenGLContext context;
};

CADENZIO_TEST_MAIN(TestCoverageCanvas)
#include "tst_coveragecanvas.moc"
