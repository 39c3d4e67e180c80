/*
 * Turns a loop's MIDI lines into one array of coloured triangles and draws it with a single call
 * between the painter's beginNativePainting and endNativePainting. The draw method maps the lines
 * to device rectangles colour by colour and cuts translucent ones into disjoint pieces, then
 * uploads and draws them. Its helper prepare makes the shader, vertex array and buffer at first
 * use and remembers a failure for good. After release, the next draw makes the objects again.
 */
#include "looperview/midibatchrenderer.h"

#include <QColor>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QTransform>

#include <algorithm>

namespace {

const char* const vertexShader = R"(#version 330 core
in vec2 position;
in vec4 vertexColor;
uniform vec2 scale;
out vec4 color;
void main()
{
    gl_Position = vec4(position.x * scale.x - 1.0, 1.0 - position.y * scale.y, 0.0, 1.0);
    color = vertexColor;
}
)";

const char* const fragmentShader = R"(#version 330 core
in vec4 color;
out vec4 fragColor;
void main()
{
    fragColor = color;
}
)";

// Position and premultiplied colour of a vertex.
constexpr int floatsPerVertex = 6;

// Two triangles covering a device rectangle, in one colour.
void appendRectangle(std::vector<float>& out, double left, double top, double right, double bottom,
                     const float (&color)[4])
{
    // Both triangles share the diagonal from top right to bottom left. OpenGL gives a sample on a
    // shared edge to one of them, so a translucent colour is not blended twice there.
    const float corners[6][2] = {{float(left), float(top)},     {float(right), float(top)},
                                 {float(left), float(bottom)},  {float(right), float(top)},
                                 {float(right), float(bottom)}, {float(left), float(bottom)}};
    for (const auto& corner : corners)
        out.insert(out.end(), {corner[0], corner[1], color[0], color[1], color[2], color[3]});
}

// The union of rectangles as disjoint rectangles: bands between consecutive distinct top
// and bottom edges, in each band the merged spans of the rectangles crossing it (a band
// with the spans of the one above extends its rectangles). A sample inside the union then
// lies in exactly one of them and takes the colour once.
void appendUnion(std::vector<float>& out, std::vector<QRectF>& rects, const float (&color)[4])
{
    std::vector<double> edges;
    edges.reserve(rects.size() * 2);
    for (const QRectF& r : rects) {
        edges.push_back(r.top());
        edges.push_back(r.bottom());
    }
    std::sort(edges.begin(), edges.end());
    // Without repeated edges no band has zero height.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    using Spans = std::vector<std::pair<double, double>>;
    Spans crossing;
    Spans open; // the merged spans of the band above, still growing downwards
    double openTop = 0.0;
    const auto closeOpen = [&](double bottom) {
        for (const auto& [left, right] : open)
            appendRectangle(out, left, openTop, right, bottom, color);
        open.clear();
    };
    // For x 0..10, y 0..4 and x 5..15, y 2..6 the edges are 0, 2, 4, 6, and the bands give three
    // rectangles: 0..10, then 0..15, then 5..15.
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const double top = edges[i];
        const double bottom = edges[i + 1];
        crossing.clear();
        for (const QRectF& r : rects) {
            // The rectangles are sorted by top, so the ones after this start below the band too.
            if (r.top() > top)
                break;
            // Each top and bottom is a band edge, so a rectangle crosses a band in full or not at
            // all; reaching its bottom is enough.
            if (r.bottom() >= bottom)
                crossing.emplace_back(r.left(), r.right());
        }
        std::sort(crossing.begin(), crossing.end());
        Spans merged;
        for (size_t k = 0; k < crossing.size();) {
            double left = crossing[k].first;
            double right = crossing[k].second;
            // Spans that merely touch are merged as well, which saves rectangles.
            for (++k; k < crossing.size() && crossing[k].first <= right; ++k)
                right = std::max(right, crossing[k].second);
            merged.emplace_back(left, right);
        }
        // A gap between rectangles gives an empty list, which differs from the open spans and so
        // closes them here.
        if (merged != open) {
            closeOpen(top);
            open = std::move(merged);
            openTop = top;
        }
    }
    if (!edges.empty())
        closeOpen(edges.back());
}

// The rectangles of an opaque colour as they are: a sample covered twice looks the same.
void appendAll(std::vector<float>& out, const std::vector<QRectF>& rects, const float (&color)[4])
{
    for (const QRectF& r : rects)
        appendRectangle(out, r.left(), r.top(), r.right(), r.bottom(), color);
}

} // namespace

MidiBatchRenderer::MidiBatchRenderer()
    : buffer(QOpenGLBuffer::VertexBuffer)
{
}

MidiBatchRenderer::~MidiBatchRenderer() = default;

void MidiBatchRenderer::release()
{
    buffer.destroy();
    vertexArray.destroy();
    program.reset();
}

bool MidiBatchRenderer::prepare()
{
    if (unusable)
        return false;
    if (program)
        return true;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // A missing context counts as a lasting failure too, so the first draw with lines needs the
    // view's context current.
    if (!context || context->isOpenGLES()) {
        unusable = true;
        return false;
    }
    auto made = std::make_unique<QOpenGLShaderProgram>();
    if (!made->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexShader)
        || !made->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentShader)) {
        unusable = true;
        return false;
    }
    // Locations take effect at the next link, so they are bound before it; 0 and 1 are the indices
    // draw enables.
    made->bindAttributeLocation("position", 0);
    made->bindAttributeLocation("vertexColor", 1);
    if (!made->link() || !vertexArray.create() || !buffer.create()) {
        unusable = true;
        return false;
    }
    buffer.setUsagePattern(QOpenGLBuffer::StreamDraw);
    // Stored last: a set program tells the next call that the vertex array and buffer exist as
    // well.
    program = std::move(made);
    return true;
}

bool MidiBatchRenderer::draw(QPainter& painter, const QMap<QRgb, std::vector<QLineF>>& lines, int lineWidth)
{
    if (lines.isEmpty())
        return true;
    if (!prepare())
        return false;

    // The device rectangles of each colour made disjoint, colours in key order: one draw
    // call blends them in that order.
    const QTransform toDevice = painter.deviceTransform();
    const double half = lineWidth / 2.0;
    vertices.clear();
    std::vector<QRectF> rects;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        rects.clear();
        for (const QLineF& line : it.value()) {
            // The ends are ordered because a line may run from right to left. A line at y 10 with
            // width 6 covers y 7 to 13 and gains no length.
            const QRectF rect(QPointF(std::min(line.x1(), line.x2()), line.y1() - half),
                              QPointF(std::max(line.x1(), line.x2()), line.y1() + half));
            rects.push_back(toDevice.mapRect(rect));
        }
        const QColor color = QColor::fromRgba(it.key());
        const float alpha = float(color.alphaF());
        const float premultiplied[4] = {float(color.redF()) * alpha, float(color.greenF()) * alpha,
                                        float(color.blueF()) * alpha, alpha};
        if (color.alpha() == 255)
            appendAll(vertices, rects, premultiplied);
        else
            appendUnion(vertices, rects, premultiplied);
    }
    if (vertices.empty())
        return true;
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    const bool clipped = painter.hasClipping();
    // The clip's bounds are in the painter's logical coordinates, so they take the same transform
    // as the lines; rounding outwards keeps partly covered pixels.
    const QRect clip = clipped ? toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect() : QRect();

    painter.beginNativePainting();
    QOpenGLExtraFunctions* f = QOpenGLContext::currentContext()->extraFunctions();
    GLint viewport[4] = {0, 0, 1, 1};
    f->glGetIntegerv(GL_VIEWPORT, viewport);
    const QRect device(0, 0, viewport[2], viewport[3]);
    const QRect area = clipped ? clip.intersected(device) : device;
    if (!area.isEmpty()) {
        // Remembered so that the state can be put back after drawing, whatever the painter's
        // antialiasing hint asks for.
        const bool multisampled = f->glIsEnabled(GL_MULTISAMPLE);
        if (antialiased)
            f->glEnable(GL_MULTISAMPLE);
        else
            f->glDisable(GL_MULTISAMPLE);
        f->glEnable(GL_SCISSOR_TEST);
        // OpenGL counts the scissor's y from the bottom: in a viewport 600 high, an area at y 100
        // and 50 high starts at 450.
        f->glScissor(area.x(), device.height() - area.y() - area.height(), area.width(), area.height());
        f->glEnable(GL_BLEND);
        // The source factor is one because the vertex colours are already multiplied by their
        // alpha.
        f->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        program->bind();
        program->setUniformValue("scale", float(2.0 / device.width()), float(2.0 / device.height()));
        vertexArray.bind();
        buffer.bind();
        buffer.allocate(vertices.data(), int(vertices.size() * sizeof(float)));
        const int stride = floatsPerVertex * int(sizeof(float));
        f->glEnableVertexAttribArray(0);
        f->glEnableVertexAttribArray(1);
        f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
        // With a buffer bound the pointer is a byte offset: the colour follows the two position
        // floats.
        f->glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
        f->glDrawArrays(GL_TRIANGLES, 0, int(vertices.size() / floatsPerVertex));
        f->glDisableVertexAttribArray(1);
        f->glDisableVertexAttribArray(0);
        buffer.release();
        vertexArray.release();
        program->release();
        if (multisampled)
            f->glEnable(GL_MULTISAMPLE);
        else
            f->glDisable(GL_MULTISAMPLE);
    }
    // Stays outside the test for an empty area, since beginNativePainting has to be matched in
    // either case.
    painter.endNativePainting();
    return true;
}
