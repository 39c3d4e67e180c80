/*
 * Keeps a picture in offscreen framebuffers so that frames can copy it instead of painting it
 * again. A successful prepare must come first; painting between beginPainting and endPainting then
 * fills the framebuffer, and endPainting resolves it when it has samples. scrollColumns and
 * stretch rearrange the shown picture without a painter: they compose the result in the spare
 * framebuffer and swap the two only if OpenGL reported no error. Areas come in with y down and are
 * flipped for each blit.
 */
#include "looperview/framelayer.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>

namespace {

// Framebuffer rows count from the bottom.
QRect framebufferRows(const QRect& area, int height)
{
    // In a picture 600 high, an area at y 10 with height 50 starts at row 600 - 10 - 50 = 540.
    return QRect(area.x(), height - area.y() - area.height(), area.width(), area.height());
}

} // namespace

FrameLayer::FrameLayer() = default;

// Defined here, where the OpenGL types are complete; the header only declares them, and unique_ptr
// needs the full type to delete.
FrameLayer::~FrameLayer() = default;

void FrameLayer::release()
{
    device.reset();
    framebuffer.reset();
    resolved.reset();
    spare.reset();
    drawn = false;
}

bool FrameLayer::prepare(QSize size, int samples)
{
    // A failed creation sets unusable, which release leaves set, so later calls give up at once.
    // An empty size or a missing context leaves it alone, and a later call can still succeed.
    if (unusable || size.isEmpty() || !QOpenGLContext::currentContext())
        return false;
    // Compares the samples asked for, not those obtained: a context that grants fewer would
    // otherwise rebuild everything on each call.
    if (framebuffer && framebuffer->size() == size && askedSamples == samples)
        return true;
    release();
    QOpenGLFramebufferObjectFormat format;
    // The painter clips and fills translucent paths through the stencil buffer.
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    format.setSamples(samples);
    auto made = std::make_unique<QOpenGLFramebufferObject>(size, format);
    if (!made->isValid()) {
        unusable = true;
        return false;
    }
    // A context may give fewer samples than asked for (none at all): the picture is then
    // resolved from what it has, or copied as it is.
    if (made->format().samples() > 0) {
        resolved = std::make_unique<QOpenGLFramebufferObject>(size);
        if (!resolved->isValid()) {
            resolved.reset();
            unusable = true;
            return false;
        }
    }
    framebuffer = std::move(made);
    askedSamples = samples;
    device = std::make_unique<QOpenGLPaintDevice>(size);
    return true;
}

QOpenGLPaintDevice* FrameLayer::beginPainting(uint64_t key, qreal devicePixelRatio)
{
    framebuffer->bind();
    device->setDevicePixelRatio(devicePixelRatio);
    // Kept apart from drawnKey until endPainting, so holds does not accept the new key while the
    // picture is half painted.
    paintingKey = key;
    return device.get();
}

void FrameLayer::endPainting(const QRegion& drawnArea, bool complete)
{
    framebuffer->release();
    if (resolved) {
        // The scissor test also clips blits, so one left on by the painting would cut the resolve
        // short.
        QOpenGLContext::currentContext()->functions()->glDisable(GL_SCISSOR_TEST);
        const QRect whole(QPoint(0, 0), framebuffer->size());
        const QRegion area = drawnArea.isEmpty() ? QRegion(whole) : drawnArea.intersected(whole);
        for (const QRect& part : area) {
            const QRect rows = framebufferRows(part, whole.height());
            QOpenGLFramebufferObject::blitFramebuffer(resolved.get(), rows, framebuffer.get(), rows,
                                                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }
    drawnKey = paintingKey;
    drawn = true;
    wholeDrawn = complete;
    ++drawings;
}

void FrameLayer::copyToWindow(const QRect& area) const
{
    const QRect whole(QPoint(0, 0), framebuffer->size());
    const QRect copied = area.isNull() ? whole : area.intersected(whole);
    if (copied.isEmpty())
        return;
    const QRect rows = framebufferRows(copied, whole.height());
    QOpenGLFramebufferObject::blitFramebuffer(nullptr, rows, shown(), rows, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

bool FrameLayer::scrollColumns(const QRect& kept, int dx, const QRect& still)
{
    if (!drawn || !framebuffer)
        return false;
    // A reference to the member itself, so the swap at the end replaces the shown picture.
    std::unique_ptr<QOpenGLFramebufferObject>& picture = shown();
    const QRect whole(QPoint(0, 0), picture->size());
    const QRect target = kept.intersected(whole);
    // With a picture 800 wide and kept spanning x 200 to 699, dx 50 reads 250 to 749; dx 150 would
    // read up to 849 and is refused.
    const QRect source = target.translated(dx, 0);
    if (target.isEmpty() || !whole.contains(source))
        return false;
    if (!makeSpare())
        return false;
    QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
    // Clears errors raised earlier, so the check after the blits reports only theirs.
    while (f->glGetError() != GL_NO_ERROR) {
    }
    f->glDisable(GL_SCISSOR_TEST);
    // Goes through the spare because source and target usually overlap, and blitting overlapping
    // areas within one framebuffer is undefined.
    QOpenGLFramebufferObject::blitFramebuffer(spare.get(), framebufferRows(target, whole.height()), picture.get(),
                                              framebufferRows(source, whole.height()), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const QRect stays = still.intersected(whole);
    if (!stays.isEmpty()) {
        const QRect rows = framebufferRows(stays, whole.height());
        QOpenGLFramebufferObject::blitFramebuffer(spare.get(), rows, picture.get(), rows, GL_COLOR_BUFFER_BIT,
                                                  GL_NEAREST);
    }
    // Some contexts copy multisampled pictures (those drawn without a resolved copy) only
    // to the same place: nothing was moved.
    if (f->glGetError() != GL_NO_ERROR)
        return false;
    std::swap(picture, spare);
    return true;
}

bool FrameLayer::stretch(const std::vector<StretchedArea>& areas)
{
    if (!drawn || !framebuffer || areas.empty() || !makeSpare())
        return false;
    std::unique_ptr<QOpenGLFramebufferObject>& picture = shown();
    const QRect whole(QPoint(0, 0), picture->size());
    // Every area is checked before the first blit; kept ends up as the part no target covers.
    QRegion kept(whole);
    for (const StretchedArea& area : areas) {
        if (!whole.contains(area.from) || !whole.contains(area.to) || area.from.isEmpty() || area.to.isEmpty())
            return false;
        kept -= area.to;
    }
    QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
    while (f->glGetError() != GL_NO_ERROR) {
    }
    f->glDisable(GL_SCISSOR_TEST);
    // What lies beside the stretched areas as it was; nearest pixels for the stretch itself:
    // the picture stands in for a few frames only.
    for (const QRect& rect : kept) {
        const QRect rows = framebufferRows(rect, whole.height());
        QOpenGLFramebufferObject::blitFramebuffer(spare.get(), rows, picture.get(), rows, GL_COLOR_BUFFER_BIT,
                                                  GL_NEAREST);
    }
    for (const StretchedArea& area : areas) {
        QOpenGLFramebufferObject::blitFramebuffer(spare.get(), framebufferRows(area.to, whole.height()), picture.get(),
                                                  framebufferRows(area.from, whole.height()), GL_COLOR_BUFFER_BIT,
                                                  GL_NEAREST);
    }
    if (f->glGetError() != GL_NO_ERROR)
        return false;
    std::swap(picture, spare);
    // The picture can still be copied, since drawn stays true, but holds refuses every key until
    // endPainting is called with complete.
    wholeDrawn = false;
    ++drawings;
    return true;
}

bool FrameLayer::makeSpare()
{
    const QOpenGLFramebufferObject* picture = shown().get();
    // Size alone is enough to compare, because release drops the spare together with the pictures
    // whose format it shares.
    if (spare && spare->size() == picture->size())
        return true;
    // Taking over the format keeps the stencil attachment when the painted framebuffer is itself
    // the shown one, as the swap makes the spare the next painting target.
    spare = std::make_unique<QOpenGLFramebufferObject>(picture->size(), picture->format());
    if (spare->isValid())
        return true;
    spare.reset();
    return false;
}
