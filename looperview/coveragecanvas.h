#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <vector>

// A small canvas that fills axis-aligned rectangles (a loop's MIDI lines and waveform
// columns) on the processor the way the looper view's multisampled framebuffer does:
// four samples a pixel at the standard positions, each sample taking a colour once where
// that colour's rectangles overlap (as one stroke of them all does), colours blended in
// the order they are filled; then it resolves into an image, the average of each pixel's
// samples. Drawn onto the view, the image gives the picture the painter's strokes give,
// at a fraction of the cost: the framebuffer's rasterizer works through every rectangle,
// the canvas only through the few samples each one covers. Any thread; one canvas is used
// by one thread at a time.
class CoverageCanvas {
public:
    // A transparent canvas of the size (pixels).
    void reset(QSize size);
    // Blends the colour (non-premultiplied) once into every sample a rectangle covers; the
    // rectangles are offset by offset.
    void fill(const std::vector<QRectF>& rects, QRgb colour, QPointF offset);
    // The pixels: the average of each one's samples (premultiplied ARGB).
    QImage resolve() const;
    QSize size() const { return canvasSize; }

    static constexpr int samplesPerPixel = 4;

private:
    QSize canvasSize;
    std::vector<uint32_t> samples; // premultiplied ARGB, samplesPerPixel a pixel, row by row
    std::vector<uint32_t> fills;   // the fill that last covered each sample
    std::vector<uint32_t> covered; // the samples the fill under way covers
    uint32_t fillNumber = 0;
};
