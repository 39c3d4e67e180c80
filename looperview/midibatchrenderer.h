#pragma once

#include <QLineF>
#include <QMap>
#include <QOpenGLBuffer>
#include <QOpenGLVertexArrayObject>
#include <QRgb>

#include <memory>
#include <vector>

class QOpenGLShaderProgram;
class QPainter;

// Draws the MIDI lines of one loop, batched by colour, as filled rectangles through a small
// shader of its own instead of the painter's wide strokes. The picture stays the one the
// painter draws: a colour's rectangles are blended once where they overlap (they are cut
// into disjoint pieces first, where the painter uses the stencil), colours in the same
// order, with the same multisampled coverage and premultiplied blending, inside the
// painter's clip. What makes it cheap: one draw call per loop, no stroke triangulation and
// no stencil pass over each colour's bounding box. GUI thread, with the view's OpenGL
// context current.
class MidiBatchRenderer {
public:
    MidiBatchRenderer();
    ~MidiBatchRenderer();
    MidiBatchRenderer(const MidiBatchRenderer&) = delete;
    MidiBatchRenderer& operator=(const MidiBatchRenderer&) = delete;

    // Draws each colour's horizontal lines as rectangles lineWidth tall (flat ends),
    // colours in key order. False when it cannot (no shader): the caller
    // strokes the lines itself.
    bool draw(QPainter& painter, const QMap<QRgb, std::vector<QLineF>>& lines, int lineWidth);
    // False once the shader could not be made (the lines are then stroked).
    bool usable() const { return !unusable; }
    // Frees the OpenGL objects; needs the context that made them current.
    void release();

private:
    bool prepare();

    std::unique_ptr<QOpenGLShaderProgram> program;
    QOpenGLBuffer buffer;
    QOpenGLVertexArrayObject vertexArray;
    std::vector<float> vertices;
    bool unusable = false;
};
