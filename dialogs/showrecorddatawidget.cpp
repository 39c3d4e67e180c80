/*
 * Hands block peaks from the engine to the GUI through two atomic values and a flag, then draws
 * them as bars. setBlockPeaksRt overwrites a pair that was not taken yet, so several blocks
 * between two ticks leave one pair. takePendingPeak moves that pair into the list which paintEvent
 * spreads over the width.
 */
#include "dialogs/showrecorddatawidget.h"

#include "preferences/colorpalette.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int minimumStripHeight = 50;

float blockPeak(const float* samples, int32_t frames)
{
    float peak = 0.0f;
    for (int32_t i = 0; i < frames; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return std::min(peak, 1.0f);
}

} // namespace

ShowRecordDataWidget::ShowRecordDataWidget(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(minimumStripHeight);
    // Qt no longer erases the background, so paintEvent must fill the whole area, even without
    // peaks.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ShowRecordDataWidget::setBlockPeaksRt(const float* left, const float* right, int32_t frames)
{
    pendingLeftPeak.store(blockPeak(left, frames), std::memory_order_relaxed);
    pendingRightPeak.store(blockPeak(right, frames), std::memory_order_relaxed);
    // Stored last with release order, so that the acquire in takePendingPeak also sees the two
    // peaks written before it.
    peakPending.store(true, std::memory_order_release);
}

bool ShowRecordDataWidget::takePendingPeak()
{
    if (!peakPending.exchange(false, std::memory_order_acquire))
        return false;
    peaks.append({pendingLeftPeak.load(std::memory_order_relaxed), pendingRightPeak.load(std::memory_order_relaxed)});
    if (peaks.size() > maximumPairs)
        peaks.removeFirst();
    return true;
}

void ShowRecordDataWidget::clearPeaks()
{
    if (!peaks.isEmpty())
        peaks = {};
    repaint();
}

void ShowRecordDataWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (peaks.isEmpty())
        return;
    const int mid = height() / 2;
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawLine(0, mid, width(), mid);
    const QPen leftPen(colorPalette.color(QStringLiteral("Live Recorder : Left Channel Data")), 1);
    const QPen rightPen(colorPalette.color(QStringLiteral("Live Recorder : Right Channel Data")), 1);
    const float step = float(width()) / float(peaks.size());
    for (qsizetype j = 0; j < peaks.size(); ++j) {
        // With 500 pairs on 1000 pixels the step is 2, and pair 10 stands at x 20.
        const int x = int(std::lround(step * float(j)));
        painter.setPen(leftPen);
        painter.drawLine(x, mid, x, mid - int(std::lround(float(mid) * peaks[j].first)));
        painter.setPen(rightPen);
        painter.drawLine(x, mid, x, mid + int(std::lround(float(mid) * peaks[j].second)));
    }
}
