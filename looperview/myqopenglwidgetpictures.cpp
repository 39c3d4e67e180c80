// The loops' pictures: the waveform columns and MIDI lines of a loop are worked out and
// drawn into an image once (LoopPictures), kept while the song's change count, the loop's
// content counts, the zoom and the lane stay the same; every drawing of the tracks places
// the images at their loops, clipped to each loop's box.

#include "looperview/myqopenglwidget.h"

#include "app/numberfunctions.h"
#include "looperview/coveragecanvas.h"
#include "looperview/loopdrawing.h"
#include "looperview/timelinegeometry.h"
#include "looperview/viewsignature.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"
#include "preferences/colorpalette.h"

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Pictures of loops at most this wide hold the whole loop, so that a scroll keeps them;
// a wider loop's picture holds its visible part only.
constexpr double wholePictureWidth = 4096.0;

QRgb paletteRgba(const char* name)
{
    return colorPalette.color(QString::fromLatin1(name)).rgba();
}

// A line of a pen as the rectangle its stroke covers (lines of the loops' pictures run
// horizontally or vertically).
QRectF strokedRect(const QLineF& line, double width, Qt::PenCapStyle cap)
{
    // A flat cap ends the stroke at the line's ends, and any other cap lengthens it by half the
    // width, so a round cap is filled as a square one. With width 2, a line from (0, 5) to (10, 5)
    // covers (0, 4) to (10, 6) when flat and (-1, 4) to (11, 6) otherwise.
    const double half = width / 2.0;
    const double extension = cap == Qt::FlatCap ? 0.0 : half;
    const double left = std::min(line.x1(), line.x2());
    const double right = std::max(line.x1(), line.x2());
    const double top = std::min(line.y1(), line.y2());
    const double bottom = std::max(line.y1(), line.y2());
    if (line.y1() == line.y2() && line.x1() != line.x2())
        return QRectF(QPointF(left - extension, top - half), QPointF(right + extension, bottom + half));
    // Vertical lines end here, and so do lines whose two ends coincide, such as a silent waveform
    // column: with a flat cap these cover no height, with another cap a square of the pen's width.
    return QRectF(QPointF(left - half, top - extension), QPointF(right + half, bottom + extension));
}

// Lines of one colour go to the canvas as a single fill. The caller lends the rects vector, which
// is emptied here, so that its memory serves again for the next list.
void strokeInto(CoverageCanvas& canvas, const std::vector<QLineF>& lines, QRgb colour, double width,
                Qt::PenCapStyle cap, QPointF offset, std::vector<QRectF>& rects)
{
    rects.clear();
    for (const QLineF& line : lines)
        rects.push_back(strokedRect(line, width, cap));
    canvas.fill(rects, colour, offset);
}

} // namespace

// The span counts pixels from the loop's left edge x0. A loop 10000 wide at x0 = -3000, with
// timelineLeft at 100 and the view's usable right edge at 1900, gives 3100 to 4900.
MyQOpenGLWidget::PictureSpan MyQOpenGLWidget::pictureSpan(int x0, double w) const
{
    if (w <= wholePictureWidth)
        return {0.0, w};
    const double from = std::max(0.0, std::ceil(double(timelineLeft)) - x0);
    const double to = std::min(w, double(width() - margin - x0));
    // A wide loop lying wholly outside the view would get an end before its start; the maximum
    // turns that into an empty span.
    return {from, std::max(from, to)};
}

// The key of what a picture shows apart from its horizontal scale. mayStretch relies on it: two
// equal shape keys mean that the old image can stand in for the new one by stretching its width,
// so anything else that changes the look has to be added here.
uint64_t MyQOpenGLWidget::pictureShapeKey(const PlacedLoop& placed, const Loop* source) const
{
    const Loop* loop = placed.loop;
    ViewSignature s;
    s.add(song->changeCount.load(std::memory_order_relaxed)).add(styleRevision);
    s.add(loop).add(loop->contentWrites.load()).add(loop->audioWrites.load());
    s.add(source);
    if (source)
        s.add(source->contentWrites.load()).add(source->audioWrites.load()).add(source->totalBufferSize);
    // The ratio of d to w goes in rather than the two widths, since a zoom scales both alike and
    // leaves it nearly untouched. A loop without width counts as 0 to avoid the division.
    s.add(song->numerator).add(placed.w > 0.0 ? placed.d / placed.w : 0.0).add(chainHeight);
    s.add(rowInnerHeight).add(laneGap).add(waveFullScale).add(gfxSubSampling).add(settings.audioInputDisplay);
    s.add(settings.midiNoteTransparency).add(loop == hoveredLoop).add(uint64_t(placed.pen.color().rgba()));
    s.add(placed.pen.widthF()).add(int(placed.pen.capStyle()));
    // Just the fraction of the row's top matters, because the image is placed at whole pixels:
    // scrolling the rows by whole pixels keeps the picture.
    s.add(placed.rowTop - std::floor(placed.rowTop));
    return s.value();
}

// The key of the exact picture: the shape plus the zoom and the widths that the shape key leaves
// out. When it differs and the shape key does not, the picture may be stretched for a while.
uint64_t MyQOpenGLWidget::pictureKey(const PlacedLoop& placed, uint64_t shapeKey) const
{
    ViewSignature s;
    s.add(shapeKey).add(song->nbOfPixelForBar).add(placed.w).add(placed.d);
    // Where the loop's exact edge falls within its pixel.
    s.add(barToX(placed.loop->loopStart) - placed.x0);
    // Up to wholePictureWidth the span is 0 to w wherever the loop lies. For a wider loop it
    // follows the view, so scrolling changes the key and the picture is made again.
    const PictureSpan span = pictureSpan(placed.x0, placed.w);
    s.add(span.from).add(span.to);
    return s.value();
}

// Only a picture of the whole loop, of the same shape, and once the drawing has made one
// picture and spent its time: every drawing makes progress. Never in a part of the layer
// (a band or the columns beside a scroll): those parts are exact when drawn.
bool MyQOpenGLWidget::mayStretch(const LoopPicture& picture, const PlacedLoop& placed, uint64_t shapeKey) const
{
    // A growing picture is left out since its held notes depend on the play head, which the shape
    // key does not hold. The check on madeWidth also guards drawLoopContent, which divides by it.
    return sceneClip.isNull() && picture.made && !picture.growing && !picture.image.isNull() && picture.shapeKey == shapeKey
           && picture.madeWidth > 0.0 && picture.madeWidth <= wholePictureWidth && placed.w <= wholePictureWidth
           && picturesMade > 0 && pictureMakingNs >= pictureBudgetNs;
}

// Gives the loop's picture in one of three ways: the kept one if its key still fits, the old one
// marked as stretched if the time for this is spent, or a newly made one. The caller has to look
// at the stretched flag to know how to place the image.
LoopPicture& MyQOpenGLWidget::pictureOf(const PlacedLoop& placed, Loop* source)
{
    LoopPicture& picture = loopPictures.of(placed.loop);
    const uint64_t shapeKey = pictureShapeKey(placed, source);
    const uint64_t key = pictureKey(placed, shapeKey);
    // A growing picture is made again even under the same key, because the play head that
    // lengthens its held notes is not part of the key.
    if (picture.made && picture.key == key && !picture.growing) {
        picture.stretched = false;
        return picture;
    }
    // The old key stays on a stretched picture, so that a later drawing still sees the mismatch
    // and can replace it with an exact one.
    picture.stretched = mayStretch(picture, placed, shapeKey);
    if (picture.stretched)
        return picture;
    QElapsedTimer making;
    making.start();
    makePicture(picture, placed, source);
    picture.key = key;
    picture.shapeKey = shapeKey;
    // The width the image was made for is what a later stretch is measured against, so it has to
    // be stored together with the keys.
    picture.madeWidth = placed.w;
    // The time adds up over the loops; mayStretch compares the sum with the budget to decide
    // whether the remaining loops wait.
    pictureMakingNs += making.nsecsElapsed();
    ++picturesMade;
    return picture;
}

// Works in two stages: the waveform and MIDI lines are first gathered in pictureLines, a store
// shared by all loops and therefore cleared here, then stroked into a canvas just large enough for
// the loop's box.
void MyQOpenGLWidget::makePicture(LoopPicture& picture, const PlacedLoop& placed, Loop* source)
{
    // Set even if nothing comes out, so that an empty loop counts as done and is not worked out
    // again at each drawing.
    picture.made = true;
    pictureLines.clear();
    if (source) {
        makeWaveformLines(placed, source);
        makeMidiLines(placed, source);
    }
    // Copied before the early return below, so that the flag is right for a picture without an
    // image too.
    picture.growing = pictureLines.growing;
    // The loop's box (its clip) in whole pixels from its left edge and its row's top.
    const Loop* loop = placed.loop;
    const PictureSpan span = pictureSpan(placed.x0, placed.w);
    const double rowFraction = placed.rowTop - std::floor(placed.rowTop);
    const double boxTop = rowFraction + loop->displayRow * chainHeight + laneGap - 1;
    // Two spare pixels on each side leave room for strokes and for the shift of the exact edge
    // within its pixel. They make topLeft.x() negative when the span starts at 0.
    const int left = int(std::floor(span.from)) - 2;
    const int right = int(std::ceil(span.to)) + 2;
    const int top = int(std::floor(boxTop));
    const int bottom = int(std::ceil(boxTop + rowInnerHeight + 3));
    picture.topLeft = QPoint(left, top);
    // A null image tells drawLoopContent that there is nothing to draw, and mayStretch that there
    // is nothing to stretch.
    if (pictureLines.empty() || right <= left || bottom <= top) {
        picture.image = QImage();
        return;
    }
    canvas.reset(QSize(right - left, bottom - top));
    // Waveform columns count from the whole pixel x0, MIDI lines from the loop's exact start,
    // hence two offsets. With x0 = 120, an exact start at 120.4 and left = -2, they are 2 and 2.4.
    const QPointF waveformOffset(-left, rowFraction - top);
    const QPointF midiOffset(barToX(loop->loopStart) - placed.x0 - left, rowFraction - top);
    const QPen& pen = placed.pen;
    strokeInto(canvas, pictureLines.waveformFirst, pen.color().rgba(), pen.widthF(), pen.capStyle(), waveformOffset,
               pictureRects);
    // Qt's darker() with a factor below 100 gives a lighter colour, so the second channel stands
    // out in a brighter tone, painted over the first. The MIDI lines come last and lie on top of
    // both.
    strokeInto(canvas, pictureLines.waveformSecond, pen.color().darker(50).rgba(), pen.widthF(), pen.capStyle(),
               waveformOffset, pictureRects);
    for (const PictureLines::Coloured& coloured : pictureLines.midi)
        strokeInto(canvas, coloured.lines, coloured.colour, pictureLines.midiLineWidth, Qt::FlatCap, midiOffset,
                   pictureRects);
    picture.image = canvas.resolve();
}

void MyQOpenGLWidget::makeWaveformLines(const PlacedLoop& placed, Loop* source)
{
    const Loop* loop = placed.loop;
    // The smaller of the two lengths is used, so that the sample positions worked out below stay
    // inside the buffer.
    const int64_t f = std::min<int64_t>(source->totalBufferSize, source->bufs.numSamples);
    if (!source->hasAudio || !isStereoBuffer(source->bufs) || placed.d <= 0.0 || f <= 0)
        return;
    // Samples per pixel at normal speed: 96000 samples over 200 pixels give 480. The playback
    // speed is applied for each column further down.
    const double g = double(f) / placed.d;
    const double speed = std::fabs(loop->playbackSpeed);
    const bool reverse = loop->playbackSpeed < 0.0;
    const int64_t o = loop->playOffsetSamples;
    // Setting 1 shows the first channel alone, 2 the second alone and other values both. A channel
    // shown alone goes into the first list and so takes the pen's own colour.
    const bool firstShown = settings.audioInputDisplay != 2;
    const bool secondShown = settings.audioInputDisplay != 1;
    const double centre = loop->displayRow * chainHeight + laneGap + rowInnerHeight / 2.0;
    const double scale = rowInnerHeight / waveFullScale;
    const PictureSpan span = pictureSpan(placed.x0, placed.w);
    // Columns every 3 pixels from the loop's left edge.
    for (int x = (int(span.from) + 2) / 3 * 3; x < span.to; x += 3) {
        const int64_t e = int64_t(g * speed * x);
        int64_t s = reverse ? o + f - (e % f) - 1 : o + e;
        // The remainder of a negative number is negative in C++, so the length is added before a
        // second remainder. With f = 1000, o = -200 and e = 100, s goes from -100 to 900.
        s = ((s % f) + f) % f;
        // A column near the end of the buffer reads just the samples that are left, without
        // wrapping to the start.
        const int32_t n = int32_t(std::min<int64_t>(int64_t(g), f - s));
        const auto column = [&](int channel) {
            const double peak = waveformColumnPeak(source, channel, int32_t(s), n, g, gfxSubSampling) * scale;
            return QLineF(x, centre - peak, x, centre + peak);
        };
        if (firstShown && secondShown) {
            pictureLines.waveformFirst.push_back(column(0));
            pictureLines.waveformSecond.push_back(column(1));
        } else {
            pictureLines.waveformFirst.push_back(column(firstShown ? 0 : 1));
        }
    }
}

// Turns the source's events into horizontal lines, repeated for each pass of the loop and measured
// from the loop's exact start. It works on copies of the events, but it may widen the track's note
// range.
void MyQOpenGLWidget::makeMidiLines(const PlacedLoop& placed, const Loop* source)
{
    const Loop* loop = placed.loop;
    if (source->midiEvents.empty() || !loop->track)
        return;
    Track* track = loop->track;
    pictureLines.midiLineWidth = midiLineWidth(rowInnerHeight, track->noteMin, track->noteMax);
    const int span = track->noteMax - track->noteMin;
    const double centreNote = span == 0 ? track->noteMax : (track->noteMax + track->noteMin) / 2.0;
    // At least three semitones are assumed, so that two neighbouring notes do not fly apart. In a
    // row 90 high a range of 12 gives 5.25 pixels a semitone and a range of 1 gives 21. A single
    // pitch lies on the centre line.
    const double perSemitone = span == 0 ? 0.0 : rowInnerHeight * 0.7 / std::max(span, 3);
    const double centreY = laneGap + rowInnerHeight / 2.0;
    const double speed = std::fabs(loop->playbackSpeed);
    const int transpose =
        loop->midiNoteTranspose + (loop->changeMidiPitchWithSpeed ? ratioToSemitones(float(speed)) : 0);
    const bool play = loop->isPlayLoop();
    const double w = placed.w;
    const double d = placed.d;
    // Adding 0.999 rounds a begun pass up: w = 300 and d = 100 at speed 1 give 3 passes, w = 310
    // gives 4.
    double repetitions = play && d > 0.0 ? std::trunc(w / d * speed + 0.999) : 1.0;
    if (loop->playbackSpeed < 0.0 || loop->offsetBar > 0.0)
        ++repetitions;
    // A record loop shorter than a pixel played fast repeats more often than can show.
    const int passes = int(std::clamp(std::isnan(repetitions) ? 1.0 : repetitions, 0.0, double(maximumDrawnSteps)));
    // Bars that one pass takes in the song: a source of 4 bars at double speed repeats every 2.
    const double passLength = play && speed > 0.0 ? source->lengthBars / speed : 0.0;
    const double startShift = play ? loop->loopStart - source->loopStart : 0.0;
    const double pixelsPerBar = song->nbOfPixelForBar;
    const double minimumBars = pixelsPerBar > 0.0 ? 3.0 / pixelsPerBar : 0.0;
    const int n = std::max(1, song->numerator);
    // Ticks count from 0 and bars from 1: tick 8 with a numerator of 4 is bar 3.
    const double songBar = frameTransport.tick / n + 1.0;
    const bool wrapsBack = endsAtGotoMarker(loop) || loop->seamlessFromPrevious;
    // A wide loop's picture holds what is shown (its span is in whole pixels from the loop's
    // edge; the lines' x from its exact edge, a pixel at most apart).
    const PictureSpan shown = pictureSpan(placed.x0, placed.w);
    const QRgb noteColour = paletteRgba("MIDI Note Event");
    const QRgb aftertouchColour = paletteRgba("MIDI Aftertouch Event");
    const QRgb controllerColour = paletteRgba("MIDI CC Event");
    const QRgb otherColour = paletteRgba("MIDI Other Event");
    const bool transparent = settings.midiNoteTransparency && loop != hoveredLoop;
    // Grouping by colour lets each colour be filled once. The map's order also fixes which colour
    // lies on top, whatever the order of the events.
    std::map<QRgb, std::vector<QLineF>> byColour;
    const auto add = [&](double x, double y, double width, QRgb colour) {
        if (x + width <= shown.from - 1.0 || x >= shown.to + 1.0)
            return;
        const double middle = y + 5 / 2.0;
        byColour[colour].push_back(QLineF(x, middle, x + width, middle));
    };

    for (const MidiEvent* event : source->midiEvents) {
        // Note-offs get no line, since a note's length is taken from its note-on event.
        if (event->status == MidiStatus::noteOff || event->status == 255)
            continue;
        MidiEvent copy(*event);
        if (play)
            loop->transformPlayEvent(&copy, transpose);
        loop->applyQuantizeStrength(&copy);
        const bool note = copy.status == MidiStatus::noteOn && copy.velocity > 0.0f;
        QColor color = QColor::fromRgba(note                                      ? noteColour
                                        : copy.status == MidiStatus::polyPressure ? aftertouchColour
                                        : copy.status == MidiStatus::controller   ? controllerColour
                                                                                  : otherColour);
        if (transparent) {
            // The added 20 keeps soft notes visible: velocity 1 gives an alpha of 36 and 127 gives
            // 255. Other events fade down to nothing at 0.
            const double value = note ? (copy.velocity + 20.0) * 255.0 / 147.0 : copy.velocity / 127.0 * 255.0;
            color.setAlpha(std::clamp(int(value), 0, 255));
        }
        color.setAlpha(midiAlphaKey(color.alpha()));
        const QRgb colour = color.rgba();
        double y = 0.0;
        double lengthBars = 1.0 / 64.0;
        if (note) {
            track->widenNoteRange(copy.note);
            y = centreY - (copy.note - centreNote) * perSemitone;
            // A length of -1 means that none is known: the quantized one is preferred, then the
            // played one, and if that is negative too the note is still held.
            const float known = copy.quantizedLengthBar != -1.0f ? copy.quantizedLengthBar : copy.noteLengthBar;
            if (known >= 0.0f) {
                lengthBars = known;
            } else {
                // A note still held grows with the play head.
                pictureLines.growing = true;
                double mapped = speed > 0.0 ? (songBar - source->loopStart - loop->offsetBar) / loop->playbackSpeed
                                                  + source->loopStart
                                            : songBar;
                // A play head before the note has gone round the loop since the note began, so a
                // pass is added: mapped to 1.5 in a source of 4 bars, with the note at 4.5, it
                // becomes 5.5 and the length 1. The allowance of one block keeps a note just ahead
                // of the play head from counting as wrapped.
                if (mapped < copy.quantizedBar - song->barsPerBlock)
                    mapped += source->lengthBars;
                lengthBars = mapped - copy.quantizedBar;
            }
        } else if (copy.status == MidiStatus::polyPressure) {
            y = centreY - (copy.note - centreNote) * perSemitone;
        } else {
            y = centreY - (copy.velocity - 64.0) / 128.0 * rowInnerHeight * 0.7;
        }
        // Short events stay at least 3 pixels wide at any zoom. This also lifts the slightly
        // negative length of a held note that lies less than a block ahead of the play head.
        lengthBars = std::max(lengthBars, minimumBars);
        for (int pass = 0; pass < passes; ++pass) {
            // Each pass starts from a fresh copy, so that the humanizing of one repetition does
            // not add to that of the one before.
            MidiEvent placedEvent(copy);
            loop->humanizeEvent(&placedEvent, pass);
            const double startBar = placedEvent.quantizedBar + pass * passLength + startShift;
            const double x = (startBar - loop->loopStart) * pixelsPerBar;
            const double width = lengthBars * pixelsPerBar;
            const double rowY = loop->displayRow * chainHeight + y - 2;
            add(x, rowY, width, colour);
            // A note that runs over the end of a pass shows its tail at the loop's start: with
            // passes of 400 pixels, a note at 390 that is 30 wide is drawn again from -10 to 20.
            if (note && wrapsBack) {
                const double backX = x - passLength * pixelsPerBar;
                if (backX < 0.0 && backX + width > 0.0)
                    add(backX, rowY, width, colour);
            }
        }
    }
    for (auto& [colour, lines] : byColour)
        pictureLines.midi.push_back({colour, std::move(lines)});
}

void MyQOpenGLWidget::drawLoopContent(QPainter& painter, const PlacedLoop& placed, Loop* source)
{
    const LoopPicture& picture = pictureOf(placed, source);
    // Held notes lengthen while the transport moves, so the frame clock is told to go on drawing;
    // with the transport stopped the picture can rest.
    if (picture.growing && (frameTransport.running || frameTransport.recording))
        layerShows.changingEveryFrame = true;
    if (picture.image.isNull())
        return;
    const QPoint origin = QPoint(placed.x0, int(std::floor(placed.rowTop))) + picture.topLeft;
    if (!picture.stretched) {
        painter.drawImage(origin, picture.image);
        return;
    }
    // Stretched from the loop's left edge, as the zoom stretched the loop.
    ++stretchedPictures;
    // Asks for further frames, so that stretched pictures are replaced by exact ones without
    // waiting for the user to do something.
    layerShows.changingEveryFrame = true;
    // A picture made for a width of 200 and shown at 300 is scaled by 1.5, its margin of -2
    // becoming -3, so the loop's edge stays in place. The height is left as it is.
    const double scale = placed.w / picture.madeWidth;
    const QRectF target(placed.x0 + picture.topLeft.x() * scale, origin.y(), picture.image.width() * scale,
                        picture.image.height());
    painter.drawImage(target, picture.image);
}
