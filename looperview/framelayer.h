#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>

class QOpenGLFramebufferObject;
class QOpenGLPaintDevice;

// The still part of the looper view's picture: everything a frame shows but the play head
// and what is drawn over it, kept in an offscreen framebuffer with the window's size and
// samples. A frame copies it onto the window sample for sample (one blit) and draws the
// moving parts over it; the picture itself is drawn again only when its key (the song's
// change counts and the view's state) differs from the one it was drawn with. GUI
// thread, with the view's OpenGL context current.
class FrameLayer {
public:
    FrameLayer();
    ~FrameLayer();
    FrameLayer(const FrameLayer&) = delete;
    FrameLayer& operator=(const FrameLayer&) = delete;

    // Makes the framebuffer fit the size (device pixels) and the window's sample count;
    // false when the context cannot make one (the view then draws straight onto the window).
    bool prepare(QSize size, int samples);
    // Whether the picture was drawn with this key.
    bool holds(uint64_t key) const { return drawn && drawnKey == key; }
    // Counts the drawings of the picture: frames that showed the same serial showed the same picture.
    uint64_t serial() const { return drawings; }
    // Binds the framebuffer and returns the device a painter draws the picture on; the
    // picture then counts as drawn with the key once endPainting is called.
    QOpenGLPaintDevice* beginPainting(uint64_t key, qreal devicePixelRatio);
    void endPainting();
    // Copies the picture, or the area of it (device pixels, y down), onto the context's
    // default framebuffer (the window's).
    void copyToWindow(const QRect& area = QRect()) const;
    // A scroll: the picture's columns of kept (device pixels, y down) take what the
    // picture showed dx columns to their right; what lies beside them is left for the
    // caller to draw (beginPainting). False when the context cannot move them (the
    // picture then stays as it was).
    bool scrollColumns(const QRect& kept, int dx);
    bool hasPicture() const { return drawn; }
    // Forgets the picture (the next frame draws it again).
    void invalidate() { drawn = false; }
    // Frees the OpenGL objects; needs the context that made them current.
    void release();

private:
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
    // A scroll copies into this one and swaps the two.
    std::unique_ptr<QOpenGLFramebufferObject> spare;
    std::unique_ptr<QOpenGLPaintDevice> device;
    uint64_t drawnKey = 0;
    uint64_t paintingKey = 0;
    uint64_t drawings = 0;
    bool drawn = false;
    bool unusable = false;
};
