#pragma once

#include <QSlider>
#include <QString>

class QFontMetrics;
class QLabel;

// The fader of every volume in the interface. It holds a linear gain and places its
// handle by a quadratic law against one maximum gain that all faders share, so changing
// the maximum re-scales every fader on screen without changing any gain:
// position = maximum() x sqrt(gain / maxGain). The gain follows the handle only when the
// user drags it or turns the wheel; setValue, keys and page steps move the handle alone.
// GUI thread only.
class MyVolumeSlider : public QSlider {
    Q_OBJECT

public:
    explicit MyVolumeSlider(QWidget* parent = nullptr);
    ~MyVolumeSlider() override;

    float gain() const;
    // Stores the gain and places the handle (valueChanged when the position changes).
    void setGain(float gain);

    static float maxGain();
    // Sets the shared maximum and re-places every fader; the same maximum does nothing.
    static void setMaxGain(float gain);

    // The handle moved by the user: the gain follows, then valueChanged is emitted.
    void onSliderMoved(int position);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void placeHandle();

    float currentGain = 1.0f;
};

// Asks for a level in dB (up to the maximum gain) and gives the slider that gain; Cancel
// keeps the level it had.
void askVolumeInDb(MyVolumeSlider* slider);

// A level in dB as the interface shows it: one decimal below 100 dB either way, whole dB
// beyond (a float's smallest gain is near -900 dB), "-inf" for silence.
QString dbText(double db);
// What a label without margins needs to show every text dbText gives, followed by the
// suffix, whole in the font of the metrics.
int widestDbTextWidth(const QFontMetrics& metrics, const QString& suffix = QString());

inline const QString dbSuffix = QStringLiteral(" dB");
// The fader's companion text: the gain in dB by dbText and " dB", "0.0 dB", "-inf dB".
void setDbLabel(QLabel* label, double gain);
