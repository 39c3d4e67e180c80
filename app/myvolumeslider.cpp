/*
 * Keeps each fader's linear gain apart from its handle position and converts between them by one
 * shared maximum gain. A drag or wheel turn reaches onSliderMoved, which derives the gain from the
 * position; setGain and setMaxGain go the other way, through placeHandle. The free functions show
 * a gain as dB text and let the user type one.
 */
#include "app/myvolumeslider.h"

#include "app/modalloops.h"
#include "app/numberfunctions.h"
#include "app/windowstacking.h"

#include <QFontMetrics>
#include <QLabel>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

float sharedMaxGain = 2.0f;
// The constructor adds and the destructor removes each slider, so setMaxGain never reaches a
// destroyed one.
QList<MyVolumeSlider*> liveSliders; // in creation order

} // namespace

MyVolumeSlider::MyVolumeSlider(QWidget* parent)
    : QSlider(parent)
{
    placeHandle();
    liveSliders.append(this);
    connect(this, &QSlider::sliderMoved, this, &MyVolumeSlider::onSliderMoved);
}

MyVolumeSlider::~MyVolumeSlider()
{
    liveSliders.removeAll(this);
}

float MyVolumeSlider::gain() const
{
    return currentGain;
}

void MyVolumeSlider::setGain(float gain)
{
    currentGain = gain;
    placeHandle();
}

float MyVolumeSlider::maxGain()
{
    return sharedMaxGain;
}

void MyVolumeSlider::setMaxGain(float gain)
{
    if (gain == sharedMaxGain)
        return;
    sharedMaxGain = gain;
    for (MyVolumeSlider* slider : std::as_const(liveSliders))
        slider->placeHandle();
}

void MyVolumeSlider::onSliderMoved(int position)
{
    const float fraction = float(position) / float(maximum());
    // The inverse of placeHandle: halfway up with a maximum of 2.0 gives 2.0 x 0.5 x 0.5 = 0.5.
    currentGain = sharedMaxGain * fraction * fraction;
    Q_EMIT valueChanged(value());
}

void MyVolumeSlider::wheelEvent(QWheelEvent* event)
{
    // A valueChanged emitted in here still finds the old gain; sliderMoved then updates it and
    // onSliderMoved emits valueChanged again.
    QSlider::wheelEvent(event);
    Q_EMIT sliderMoved(value());
}

void MyVolumeSlider::placeHandle()
{
    // Gain 1 of 2 on a range of 0..100 gives 70.7, cut to 70; currentGain keeps its exact value,
    // even above the maximum.
    const float position = float(maximum()) * std::sqrt(currentGain / sharedMaxGain);
    // A negative gain (no square root) sits at the bottom; the range bounds the rest.
    if (!(position >= float(minimum())))
        setValue(minimum());
    else
        setValue(int(std::min(position, float(maximum()))));
}

void askVolumeInDb(MyVolumeSlider* slider)
{
    const double initial = float(gainToDb(slider->gain()));
    suspendAlwaysOnTop();
    const double db = askNumber(slider, {.title = QStringLiteral("Volume"),
                                         .label = QStringLiteral("Enter volume in dB"),
                                         .value = initial,
                                         .minimum = -2147483647.0,
                                         .maximum = gainToDb(MyVolumeSlider::maxGain()),
                                         .decimals = 2,
                                         .step = 1.0});
    restoreAlwaysOnTop();
    slider->setGain(float(dbToGain(db)));
}

QString dbText(double db)
{
    // From 99.95 on, one decimal would round up to "100.0", so whole dB start there; infinity
    // takes that branch too.
    return QString::number(db, 'f', std::abs(db) < 99.95 ? 1 : 0);
}

int widestDbTextWidth(const QFontMetrics& metrics, const QString& suffix)
{
    QStringList candidates{QStringLiteral("-inf")};
    // Digits may differ in width, so each is tried in both forms, such as "-88.8" and "-888".
    for (char digit = '0'; digit <= '9'; ++digit) {
        candidates.append(QStringLiteral("-%1%1.%1").arg(QLatin1Char(digit)));
        candidates.append(QStringLiteral("-%1%1%1").arg(QLatin1Char(digit)));
    }
    int widest = 0;
    for (const QString& text : candidates)
        widest = std::max(widest, metrics.horizontalAdvance(text + suffix));
    return widest + 2;
}

void setDbLabel(QLabel* label, double gain)
{
    if (!label)
        return;
    label->setText(dbText(float(gainToDb(gain))) + dbSuffix);
}
