#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

#include <atomic>
#include <cstdint>

// The live recorder's peak preview: one pair of bars per GUI tick in which the engine
// delivered a block, the left channel upward and the right one downward from a middle
// line, spread over the whole width; the last 500 pairs are kept. The engine's block
// hands over the peaks of its latest block (setBlockPeaks); the GUI's tick takes them.
class ShowRecordDataWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumPairs = 500;

    explicit ShowRecordDataWidget(QWidget* parent = nullptr);

    // Engine block: the largest magnitude of each channel over the frames (0 for none),
    // limited to 1, waiting for the GUI. Allocates nothing, touches no widget.
    void setBlockPeaksRt(const float* left, const float* right, int32_t frames);
    // GUI thread: appends the waiting pair, the oldest going beyond 500; false when none
    // was waiting. The caller repaints.
    bool takePendingPeak();
    // GUI thread: forgets every pair and repaints.
    void clearPeaks();

    const QList<QPair<float, float>>& shownPeaks() const { return peaks; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPair<float, float>> peaks; // oldest first; GUI thread only
    std::atomic<float> pendingLeftPeak{0.0f};
    std::atomic<float> pendingRightPeak{0.0f};
    std::atomic<bool> peakPending{false};
};
