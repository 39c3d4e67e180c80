/*
 * Draws the meter in two stages: the full gradient is rendered into a pixmap when the size
 * changes, and each paint copies the part up to the value over a dark background. Painting builds
 * the pixmap itself if no resize has done so yet. Both stages follow the bar's orientation.
 */
#include "widgets/myqprogressbar.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

const QColor meterBackground(32, 32, 32);

// On a -40..0 dB meter the stops at 0.55, 0.70 and 0.85 fall on -18, -12 and -6 dB.
void setMeterStops(QLinearGradient& gradient)
{
    gradient.setColorAt(0.0, QColor(82, 226, 70));
    gradient.setColorAt(0.55, QColor(82, 226, 70));
    gradient.setColorAt(0.70, QColor(255, 255, 0));
    gradient.setColorAt(0.85, QColor(255, 165, 0));
    gradient.setColorAt(1.0, QColor(255, 0, 0));
}

} // namespace

MyQProgressBar::MyQProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    // Qt may skip erasing the widget because paintEvent fills the whole rectangle first; without
    // that fill old pixels would stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void MyQProgressBar::rebuildGradient()
{
    if (width() <= 0 || height() <= 0)
        return;
    gradientPixmap = QPixmap(size());
    // A new pixmap's contents are undefined, and the margins around the band must let the meter
    // background show through.
    gradientPixmap.fill(Qt::transparent);
    QRect band = rect();
    QLinearGradient gradient;
    if (orientation() == Qt::Vertical) {
        band.adjust(3, 0, -3, -2);
        // The gradient runs from bottom to top, so stop 0.0 (green) lies at the low end although y
        // grows downwards.
        gradient = QLinearGradient(0, band.bottom(), 0, band.top());
    } else {
        band.adjust(0, 3, -1, -3);
        gradient = QLinearGradient(band.left(), 0, band.right(), 0);
    }
    setMeterStops(gradient);
    QPainter painter(&gradientPixmap);
    painter.fillRect(band, gradient);
}

void MyQProgressBar::resizeEvent(QResizeEvent* event)
{
    QProgressBar::resizeEvent(event);
    rebuildGradient();
}

void MyQProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), meterBackground);
    if (gradientPixmap.isNull())
        rebuildGradient();
    const int range = maximum() - minimum();
    // An empty range leaves just the background and keeps the division below from dividing by
    // zero.
    if (range <= 0)
        return;
    const float fraction = float(value() - minimum()) / float(range);
    if (orientation() == Qt::Vertical) {
        const int filled = int(float(height()) * fraction);
        if (filled <= 0)
            return;
        // From -40 to 0 with value -10 the fraction is 0.75; a height of 200 gives 150 filled
        // pixels, so the band starts at y = 50. Using the same rectangle as source and target
        // keeps the colours in place.
        const QRect band(0, height() - filled, width(), filled);
        painter.drawPixmap(band, gradientPixmap, band);
    } else {
        const int filled = int(float(width()) * fraction);
        if (filled <= 0)
            return;
        const QRect band(0, 0, filled, height());
        painter.drawPixmap(band, gradientPixmap, band);
    }
}
