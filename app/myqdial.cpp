/*
 * Draws a knob and changes its float value by mouse drag and wheel, leaving the integer value of
 * QDial alone. A press anchors the mouse position and the value, and each move computes the new
 * value from that anchor. Drag and wheel both end in setValueAndTell, which clamps, signals and
 * repaints.
 */
#include "app/myqdial.h"

#include "ui_myqdial.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float maximumValue = 2.0f;
constexpr float dragStep = 0.003f;
constexpr float fineDragStep = 0.009f;
constexpr float wheelStep = 0.0001f;
constexpr float ctrlWheelStep = 0.0004f;
constexpr double sweepDegrees = 310.0;
constexpr double startDegrees = 25.0; // value 0: this far clockwise from straight down

bool ctrlHeld(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier);
}

} // namespace

MyQDial::MyQDial(QWidget* parent)
    : QDial(parent)
    , ui(std::make_unique<Ui::MyQDial>())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MyQDial"));
    ui->setupUi(this);
    background = QPixmap(QStringLiteral(":/Graphics/knob.png"));
    setRange(0, 199);
    setInvertedControls(false);
}

MyQDial::~MyQDial() = default;

QPixmap MyQDial::backgroundImage() const
{
    return background;
}

void MyQDial::setBackgroundImage(const QPixmap& image)
{
    background = image;
    update();
}

void MyQDial::anchor(const QPoint& screenPosition)
{
    pressPosition = screenPosition;
    valueAtPress = value;
}

void MyQDial::setValueAndTell(float newValue)
{
    // The value is stored before the signal, because listeners get only a 0 and read the value
    // themselves.
    value = std::clamp(newValue, 0.0f, maximumValue);
    Q_EMIT valueChanged(0);
    update();
}

// The base class never sees the press, so the dial's own value stays.
void MyQDial::mousePressEvent(QMouseEvent* event)
{
    // ctrlAtPress keeps its state from earlier moves, so after a press with Ctrl in the other
    // state the first move only anchors again.
    anchor(event->globalPosition().toPoint());
}

void MyQDial::mouseReleaseEvent(QMouseEvent*)
{
}

void MyQDial::mouseMoveEvent(QMouseEvent* event)
{
    const bool ctrl = ctrlHeld(event->modifiers());
    const QPoint position = event->globalPosition().toPoint();
    // A change of step starts from here, so the value never jumps.
    if (ctrl != ctrlAtPress) {
        anchor(position);
        ctrlAtPress = ctrl;
        return;
    }
    const QPoint moved = position - pressPosition;
    // Screen y grows downward, hence the minus: from 1.0, a move of 100 right and 50 up gives 1.0
    // + 150 * 0.003 = 1.45. A drag past either end must come back the same way before the value
    // changes again.
    setValueAndTell(valueAtPress + float(moved.x() - moved.y()) * (ctrl ? fineDragStep : dragStep));
}

void MyQDial::wheelEvent(QWheelEvent* event)
{
    const float step = ctrlHeld(event->modifiers()) ? ctrlWheelStep : wheelStep;
    // Builds on the current value without moving the anchor, so the next move of a running drag
    // overrides it.
    setValueAndTell(value + float(event->angleDelta().y()) * step);
}

// Value 0 points about seven o'clock, 1 straight up, 2 about five o'clock.
void MyQDial::paintEvent(QPaintEvent*)
{
    if (background.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), background);
    // The angle runs clockwise from straight down: value 1 gives 155 + 25 = 180 degrees, where the
    // cosine is -1 and the dot sits above the centre.
    const double angle = (value * sweepDegrees * 0.5 + startDegrees) * std::numbers::pi / 180.0;
    const double radius = width() * 0.5 * 0.45;
    const QPointF dot(width() * 0.5 - std::sin(angle) * radius, height() * 0.5 + std::cos(angle) * radius);
    painter.setPen(Qt::gray);
    painter.setBrush(Qt::gray);
    painter.drawEllipse(dot, width() / 12.0, width() / 12.0);
}
