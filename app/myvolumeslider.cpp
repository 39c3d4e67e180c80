#include "app/myvolumeslider.h"

#include "app/modalloops.h"
#include "app/numberfunctions.h"
#include "app/windowstacking.h"

#include <QLabel>
#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

float sharedMaxGain = 2.0f;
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
    currentGain = sharedMaxGain * fraction * fraction;
    Q_EMIT valueChanged(value());
}

void MyVolumeSlider::wheelEvent(QWheelEvent* event)
{
    QSlider::wheelEvent(event);
    Q_EMIT sliderMoved(value());
}

void MyVolumeSlider::placeHandle()
{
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

void setDbLabel(QLabel* label, double gain)
{
    if (!label)
        return;
    label->setText(QString::number(float(gainToDb(gain)), 'f', 1) + QStringLiteral(" dB"));
}
