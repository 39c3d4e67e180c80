#pragma once

#include <QPalette>
#include <QProgressBar>

class QTimer;

// The live recorder's progress bar: beside the chunk it draws two vertical lines, the
// playhead and the recorded end, lets the user click or drag to place the playhead, and
// colours its chunk for the run: the playback colour, the recording colour, the near-end
// colour when little room is left, or a pulse of the near-end colour while a cycling
// recording overwrites its start. GUI thread.
class TickProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit TickProgressBar(QWidget* parent = nullptr);

    // The three colour states; each setter recolours the chunk only when its state
    // changes. The palette the bar had before the first state turned on is the base of
    // every recolouring.
    void setNearEnd(bool on);
    void setRecordingWrapped(bool on);
    void setRecordingColours(bool on);
    bool isNearEnd() const { return nearEnd; }
    bool isRecordingWrapped() const { return recordingWrapped; }
    bool hasRecordingColours() const { return recordingColours; }
    bool isFlashing() const;

    // A run is in progress: clicks and drags do not move the playhead.
    void setInteractionLocked(bool locked) { interactionLocked = locked; }
    // Bar values at which the lines are drawn; outside the bar's range nothing is drawn.
    // The caller repaints.
    void setPlayheadTick(int tick) { playheadTick = tick; }
    void setRecordEndTick(int tick) { recordEndTick = tick; }
    int playheadTickValue() const { return playheadTick; }
    int recordEndTickValue() const { return recordEndTick; }

    // Recolours the chunk from the three states.
    void updateColors();

Q_SIGNALS:
    // The user placed the playhead with the mouse at this bar value.
    void playheadTickChanged(int tick);

public Q_SLOTS:
    // One phase of the pulse of a wrapped recording.
    void onFlashTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The state is about to change: keeps the palette the bar had while all were off.
    void saveBasePalette(bool turningOn);
    void applyHighlight(const QColor& colour);
    QRect contentsRectangle() const;
    void mouseToTick(const QPoint& point);

    bool nearEnd = false;
    bool recordingWrapped = false;
    bool recordingColours = false;
    bool interactionLocked = false;
    QTimer* flashTimer;
    bool flashOn = false;
    int recordEndTick = -1;
    int playheadTick = -1;
    QPalette savedPalette;
};
