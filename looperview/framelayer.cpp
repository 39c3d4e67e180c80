#include "looperview/framelayer.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>

FrameLayer::FrameLayer() = default;

FrameLayer::~FrameLayer() = default;

void FrameLayer::release()
{
    device.reset();
    framebuffer.reset();
    drawn = false;
}

bool FrameLayer::prepare(QSize size, int samples)
{
    if (unusable || size.isEmpty() || !QOpenGLContext::currentContext())
        return false;
    if (framebuffer && framebuffer->size() == size && framebuffer->format().samples() == samples)
        return true;
    release();
    QOpenGLFramebufferObjectFormat format;
    // The painter clips and fills translucent paths through the stencil buffer.
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    format.setSamples(samples);
    auto made = std::make_unique<QOpenGLFramebufferObject>(size, format);
    if (!made->isValid() || made->format().samples() != samples) {
        // A copy onto the window needs the window's sample count: without it there is no layer.
        unusable = true;
        return false;
    }
    framebuffer = std::move(made);
    device = std::make_unique<QOpenGLPaintDevice>(size);
    return true;
}

QOpenGLPaintDevice* FrameLayer::beginPainting(uint64_t key, qreal devicePixelRatio)
{
    framebuffer->bind();
    device->setDevicePixelRatio(devicePixelRatio);
    paintingKey = key;
    return device.get();
}

void FrameLayer::endPainting()
{
    framebuffer->release();
    drawnKey = paintingKey;
    drawn = true;
    ++drawings;
}

void FrameLayer::copyToWindow(const QRect& area) const
{
    const QRect whole(QPoint(0, 0), framebuffer->size());
    const QRect copied = area.isNull() ? whole : area.intersected(whole);
    if (copied.isEmpty())
        return;
    // Framebuffer rows count from the bottom.
    const QRect rows(copied.x(), whole.height() - copied.y() - copied.height(), copied.width(), copied.height());
    QOpenGLFramebufferObject::blitFramebuffer(nullptr, rows, framebuffer.get(), rows, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}
