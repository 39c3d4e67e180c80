#include "looperview/coveragecanvas.h"

#include <algorithm>
#include <cmath>

namespace {

// The standard positions of four samples in a pixel, in the view's coordinates (y down;
// OpenGL lists them with y up).
constexpr double sampleX[CoverageCanvas::samplesPerPixel] = {0.375, 0.875, 0.125, 0.625};
constexpr double sampleY[CoverageCanvas::samplesPerPixel] = {0.875, 0.625, 0.375, 0.125};

// x * a / 255 on each 8-bit channel, rounded.
uint32_t multiplied(uint32_t x, uint32_t a)
{
    uint32_t t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// A coordinate on the rasterizer's grid of 1/256 pixel, where it rounds every vertex.
double snapped(double value)
{
    return std::round(value * 256.0) / 256.0;
}

// Premultiplied source over destination.
uint32_t over(uint32_t source, uint32_t destination)
{
    return source + multiplied(destination, 255 - qAlpha(source));
}

} // namespace

void CoverageCanvas::reset(QSize size)
{
    canvasSize = size.expandedTo(QSize(0, 0));
    const size_t count = size_t(canvasSize.width()) * size_t(canvasSize.height()) * samplesPerPixel;
    samples.assign(count, 0u);
    fills.assign(count, 0u);
    fillNumber = 0;
}

void CoverageCanvas::fill(const std::vector<QRectF>& rects, QRgb colour, QPointF offset)
{
    if (++fillNumber == 0) {
        std::fill(fills.begin(), fills.end(), 0u);
        fillNumber = 1;
    }
    const uint32_t source = qPremultiply(colour);
    const int width = canvasSize.width();
    const int height = canvasSize.height();
    for (const QRectF& rect : rects) {
        const double left = snapped(rect.left() + offset.x());
        const double right = snapped(rect.right() + offset.x());
        const double top = snapped(rect.top() + offset.y());
        const double bottom = snapped(rect.bottom() + offset.y());
        for (int s = 0; s < samplesPerPixel; ++s) {
            // The pixels whose sample s lies inside; a sample on an edge belongs to the
            // rectangle on its left edge and its bottom one (the rasterizer's rule, with
            // OpenGL's y up): left <= x + sampleX < right, top < y + sampleY <= bottom.
            const int fromX = std::max(0, int(std::ceil(left - sampleX[s])));
            const int toX = std::min(width, int(std::ceil(right - sampleX[s])));
            const int fromY = std::max(0, int(std::floor(top - sampleY[s])) + 1);
            const int toY = std::min(height, int(std::floor(bottom - sampleY[s])) + 1);
            for (int y = fromY; y < toY; ++y) {
                size_t index = (size_t(y) * size_t(width) + size_t(fromX)) * samplesPerPixel + size_t(s);
                for (int x = fromX; x < toX; ++x, index += samplesPerPixel) {
                    if (fills[index] == fillNumber)
                        continue;
                    fills[index] = fillNumber;
                    samples[index] = over(source, samples[index]);
                }
            }
        }
    }
}

QImage CoverageCanvas::resolve() const
{
    QImage image(canvasSize, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    const int width = canvasSize.width();
    for (int y = 0; y < canvasSize.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        const uint32_t* pixel = samples.data() + size_t(y) * size_t(width) * samplesPerPixel;
        for (int x = 0; x < width; ++x, pixel += samplesPerPixel) {
            uint32_t averaged = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 2;
                for (int s = 0; s < samplesPerPixel; ++s)
                    sum += (pixel[s] >> shift) & 0xffu;
                averaged |= (sum / samplesPerPixel) << shift;
            }
            line[x] = averaged;
        }
    }
    return image;
}
