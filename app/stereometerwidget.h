#pragma once

#include <QWidget>

#include <limits>
#include <optional>
#include <utility>

// The level meter of a chain strip: two segmented bars (left above, right below; one for
// a mono chain) on a fixed scale from -40 to +6 dB, each with a falling peak-hold segment,
// and a blue mark that takes the bars' place while MIDI notes are held. It fills the frame
// it is made in; the strip's timer hands it the levels and then repaints it, and every
// paint moves the holds. GUI thread.
class StereoMeterWidget : public QWidget {
    Q_OBJECT

public:
    // Covers the host frame, at the size the host has now.
    explicit StereoMeterWidget(QWidget* host);

    // Linear peak levels, already positive, and the chain's MIDI activity word (not 0
    // while notes are held). No repaint; true when a paint would draw anything other than
    // the last one (a silent meter needs none).
    bool setLevels(double left, double right, int activity);
    // One bar only, showing the left level. No repaint.
    void setMono(bool on);
    // Whether a paint would show something else than the last one: other levels or MIDI
    // activity, a peak hold still falling, another size or bar count. The strip's timer
    // repaints only then, so a silent or steady meter costs nothing.
    bool pictureChanges() const;

    double rightLevel = 0.0;
    double leftLevel = 0.0;
    int midiActivity = 0;
    double rightDb = -std::numeric_limits<double>::infinity();
    double leftDb = -std::numeric_limits<double>::infinity();
    double rightHoldDb = -100.0; // peak hold of the right bar, in dB
    double leftHoldDb = -100.0;  // peak hold of the left bar, in dB

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What a paint shows: equal pictures draw the same pixels.
    struct Picture {
        double leftDb = 0.0;
        double rightDb = 0.0;
        double leftHoldDb = 0.0;
        double rightHoldDb = 0.0;
        int midiActivity = 0;
        bool mono = false;
        QSize size;
        bool operator==(const Picture&) const = default;
    };
    // The picture the next paint draws, the holds moved as that paint moves them.
    Picture nextPicture() const;
    // The holds after one more paint: {left, right}.
    std::pair<double, double> movedHolds() const;

    void drawScale(QPainter& painter);
    void drawSegment(QPainter& painter, const QRect& bar, double db);
    void drawMidiIndicator(QPainter& painter, const QRect& bar);
    void drawLevel(QPainter& painter, const QRect& bar, double db);

    QWidget* host;
    QWidget* topBar;    // empty; its geometry is the upper bar's
    QWidget* bottomBar; // empty; its geometry is the lower bar's
    int meterWidth;     // width of the bars in pixels, from the host's width at construction
    bool mono = false;
    std::optional<Picture> painted; // the last paint's
};
