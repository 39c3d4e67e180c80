/*
 * Turns three recording flags into the bar's highlight colour and maps between mouse positions,
 * bar values and pixel columns. Each flag setter first lets the base palette be saved, then stores
 * the flag and recolours, so the save still sees the old flags. Mouse presses and drags end in one
 * routine that stores the playhead, emits the signal and repaints. Painting leaves the chunk to
 * the base class and draws the lines over it.
 */
#include "dialogs/tickprogressbar.h"

#include "preferences/colorpalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int flashIntervalMs = 600;
constexpr int flashDimAlpha = 200;

QColor paletteColour(const char* name)
{
    return colorPalette.color(QLatin1String(name));
}

} // namespace

TickProgressBar::TickProgressBar(QWidget* parent)
    : QProgressBar(parent)
    , flashTimer(new QTimer(this))
{
    setAttribute(Qt::WA_MouseTracking);
    flashTimer->setInterval(flashIntervalMs);
    connect(flashTimer, &QTimer::timeout, this, &TickProgressBar::onFlashTimeout);
}

void TickProgressBar::saveBasePalette(bool turningOn)
{
    // Once a flag is on, the current palette already carries a state colour, and saving it would
    // lose the original.
    if (turningOn && !nearEnd && !recordingWrapped && !recordingColours)
        savedPalette = palette();
}

void TickProgressBar::setNearEnd(bool on)
{
    if (on == nearEnd)
        return;
    saveBasePalette(on);
    nearEnd = on;
    updateColors();
}

void TickProgressBar::setRecordingWrapped(bool on)
{
    if (on == recordingWrapped)
        return;
    saveBasePalette(on);
    recordingWrapped = on;
    updateColors();
}

void TickProgressBar::setRecordingColours(bool on)
{
    if (on == recordingColours)
        return;
    saveBasePalette(on);
    recordingColours = on;
    updateColors();
}

bool TickProgressBar::isFlashing() const
{
    return flashTimer->isActive();
}

void TickProgressBar::applyHighlight(const QColor& colour)
{
    QPalette recoloured = savedPalette;
    recoloured.setColor(QPalette::Highlight, colour);
    setPalette(recoloured);
}

void TickProgressBar::updateColors()
{
    flashTimer->stop();
    // Without recording colours the other two flags stay stored but do not show.
    if (!recordingColours) {
        applyHighlight(paletteColour("Live Recorder : Play"));
        return;
    }
    applyHighlight(paletteColour(nearEnd ? "Live Recorder : Record and Near End" : "Live Recorder : Record"));
    if (recordingWrapped) {
        flashTimer->start();
        // The direct call flips this to false, so the pulse starts with its dim phase at once
        // instead of one interval later.
        flashOn = true;
        onFlashTimeout();
    }
}

void TickProgressBar::onFlashTimeout()
{
    flashOn = !flashOn;
    QColor colour = paletteColour("Live Recorder : Record and Near End");
    colour.setAlpha(flashOn ? 255 : flashDimAlpha);
    applyHighlight(colour);
}

QRect TickProgressBar::contentsRectangle() const
{
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
}

void TickProgressBar::mouseToTick(const QPoint& point)
{
    const QRect area = contentsRectangle();
    if (!area.contains(point) || area.width() <= 0)
        return;
    // With a left edge of 10, a width of 200 and a range of 0 to 1000, x = 110 gives 0.5 and tick
    // 500.
    const double fraction = std::clamp(double(point.x() - area.left()) / double(area.width()), 0.0, 1.0);
    const int tick = int(double(maximum() - minimum()) * fraction) + minimum();
    if (tick == playheadTick)
        return;
    // Stored before the signal, so a slot that reads the playhead back gets the new value.
    playheadTick = tick;
    emit playheadTickChanged(tick);
    repaint();
}

void TickProgressBar::mousePressEvent(QMouseEvent* event)
{
    if (!interactionLocked && event->button() == Qt::LeftButton) {
        mouseToTick(event->position().toPoint());
        event->accept();
        return;
    }
    event->ignore();
    QProgressBar::mousePressEvent(event);
}

void TickProgressBar::mouseMoveEvent(QMouseEvent* event)
{
    // A move event reports no single button, so the held buttons are tested.
    if (!interactionLocked && (event->buttons() & Qt::LeftButton)) {
        mouseToTick(event->position().toPoint());
        event->accept();
        return;
    }
    event->ignore();
    QProgressBar::mouseMoveEvent(event);
}

void TickProgressBar::paintEvent(QPaintEvent* event)
{
    QProgressBar::paintEvent(event);
    const int span = maximum() - minimum();
    // An empty range would make the position formula divide by zero.
    if (span <= 0)
        return;
    const QRect area = contentsRectangle();
    QPainter painter(this);
    const auto drawTick = [&](int tick, const char* colourName) {
        // The initial -1 falls outside a range starting at 0, so an unset line stays hidden.
        if (tick < minimum() || tick > maximum())
            return;
        const int offset = int(double(area.width()) * double(tick - minimum()) / double(span));
        const int x = invertedAppearance() ? area.right() - offset : area.left() + offset;
        painter.setPen(QPen(paletteColour(colourName), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(x, area.top(), x, area.bottom());
    };
    drawTick(playheadTick, "Live Recorder : Play Playhead");
    // Drawn last, so it covers the playhead where both share a column.
    drawTick(recordEndTick, "Live Recorder : Record Playhead");
}
