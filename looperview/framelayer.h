#pragma once

#include <QRect>
#include <QRegion>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

class QOpenGLFramebufferObject;
class QOpenGLPaintDevice;

// The still part of the looper view's picture: everything a frame shows but the play head
// and what is drawn over it, drawn into a multisampled offscreen framebuffer of the
// window's size and resolved once, after each drawing, into a plain one. A frame copies
// the resolved picture onto the window (one blit of plain pixels) and draws the moving
// parts over it, so that the window itself needs no samples: a multisampled window would
// make every frame, and every swap, work through four samples a pixel, however little
// changed. The picture itself is drawn again only when its key (the song's change counts
// and the view's state) differs from the one it was drawn with. GUI thread, with the
// view's OpenGL context current.
class FrameLayer {
public:
    FrameLayer();
    ~FrameLayer();
    FrameLayer(const FrameLayer&) = delete;
    FrameLayer& operator=(const FrameLayer&) = delete;

    // Makes the framebuffers fit the size (device pixels), the picture drawn with the
    // samples a pixel; false when the context cannot make them (the view then draws
    // straight onto the window).
    bool prepare(QSize size, int samples);
    // Whether the picture was drawn with this key, all of it.
    bool holds(uint64_t key) const { return drawn && wholeDrawn && drawnKey == key; }
    // Counts the drawings of the picture: frames that showed the same serial showed the same picture.
    uint64_t serial() const { return drawings; }
    // Binds the framebuffer and returns the device a painter draws the picture on; the
    // picture then counts as drawn with the key once endPainting has resolved what was
    // drawn: the area (device pixels, y down), or all of it when the area is empty. A
    // picture drawn in parts (after a stretch) holds the key once the last part is
    // drawn (complete).
    QOpenGLPaintDevice* beginPainting(uint64_t key, qreal devicePixelRatio);
    void endPainting(const QRegion& drawnArea = QRegion(), bool complete = true);
    // Copies the picture, or the area of it (device pixels, y down), onto the context's
    // default framebuffer (the window's).
    void copyToWindow(const QRect& area = QRect()) const;
    // A scroll: the picture's columns of kept (device pixels, y down) take what the
    // picture showed dx columns to their right (the resolved picture moves, one sample a
    // pixel), and those of still stay as they were (what does not scroll); what lies
    // beside them is left for the caller to draw and resolve (beginPainting, endPainting
    // with that area). False when the context cannot move them (the picture then stays as
    // it was).
    bool scrollColumns(const QRect& kept, int dx, const QRect& still = QRect());
    // A zoom: each area's from (device pixels, y down) of the picture stretched over its to
    // (the resolved picture, at nearest pixels), the rest kept as it was. The picture then
    // holds no key until it has been drawn again, whole or in parts. False when the context
    // cannot stretch it (the picture then stays as it was).
    struct StretchedArea {
        QRect from;
        QRect to;
    };
    bool stretch(const std::vector<StretchedArea>& areas);
    bool hasPicture() const { return drawn; }
    // Forgets the picture (the next frame draws it again).
    void invalidate() { drawn = false; }
    // Frees the OpenGL objects; needs the context that made them current.
    void release();

private:
    // The picture frames copy and a scroll moves: the resolved one, or the drawn one when
    // it has no samples to resolve.
    std::unique_ptr<QOpenGLFramebufferObject>& shown() { return resolved ? resolved : framebuffer; }
    QOpenGLFramebufferObject* shown() const { return resolved ? resolved.get() : framebuffer.get(); }

    // What the painter draws on; with samples, only what was drawn last in it is resolved
    // (the rest may lag behind the resolved picture after a scroll).
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
    // The picture resolved to one sample a pixel (none when framebuffer has no samples).
    std::unique_ptr<QOpenGLFramebufferObject> resolved;
    // A scroll copies the shown picture into this one and swaps the two.
    std::unique_ptr<QOpenGLFramebufferObject> spare;
    // Makes the spare picture of the shown one's size and format; false when it cannot.
    bool makeSpare();
    std::unique_ptr<QOpenGLPaintDevice> device;
    uint64_t drawnKey = 0;
    uint64_t paintingKey = 0;
    uint64_t drawings = 0;
    bool drawn = false;
    bool wholeDrawn = false; // not stretched since the last complete drawing
    bool unusable = false;
    int askedSamples = -1;
};
