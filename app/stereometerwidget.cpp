#include "app/stereometerwidget.h"

#include "app/numberfunctions.h"

#include <QLinearGradient>
#include <QPainter>

#include <array>
#include <cmath>
#include <tuple>

namespace {

constexpr double holdDecay = 0.0005;
constexpr int margin = 2;
constexpr int fontSize = 8;
constexpr int segments = 35;
constexpr std::array<int, 14> scaleMarks{-40, -36, -32, -28, -24, -20, -16, -12, -9, -6, -3, 0, 3, 6};
constexpr double scaleBottom = -40.0;
constexpr double scaleRange = 46.0;
const QColor scaleColor(150, 150, 150);
const QColor midiColor(42, 130, 218);

// The larger one; a hold that is not a number gives way to the level, so a hold dropped
// by silence rises again with the next sound.
double larger(double candidate, double level)
{
    return candidate > level ? candidate : level;
}

} // namespace

StereoMeterWidget::StereoMeterWidget(QWidget* host)
    : QWidget(host)
    , host(host)
    , topBar(new QWidget(this))
    , bottomBar(new QWidget(this))
    , meterWidth(host->width() - 10 * margin)
{
    move(0, 0);
    setMinimumSize(host->size());
    resize(host->size());
    topBar->show();
    bottomBar->show();
}

bool StereoMeterWidget::setLevels(double left, double right, int activity)
{
    leftLevel = left;
    rightLevel = right;
    midiActivity = activity;
    leftDb = gainToDb(left);
    rightDb = gainToDb(right);
    return pictureChanges();
}

bool StereoMeterWidget::pictureChanges() const
{
    return nextPicture() != painted;
}

StereoMeterWidget::Picture StereoMeterWidget::nextPicture() const
{
    // The MIDI mark takes the bars' place: the levels it hides make no other picture, and
    // the holds wait meanwhile.
    if (midiActivity != 0)
        return {0.0, 0.0, leftHoldDb, rightHoldDb, midiActivity, mono, size()};
    const auto [leftHold, rightHold] = movedHolds();
    return {leftDb, rightDb, leftHold, rightHold, midiActivity, mono, size()};
}

void StereoMeterWidget::setMono(bool on)
{
    mono = on;
}

void StereoMeterWidget::paintEvent(QPaintEvent*)
{
    painted = nextPicture();
    QPainter painter(this);
    drawScale(painter);
    if (midiActivity != 0) {
        drawMidiIndicator(painter, topBar->geometry());
        if (!mono)
            drawMidiIndicator(painter, bottomBar->geometry());
        return;
    }
    std::tie(leftHoldDb, rightHoldDb) = movedHolds();
    if (!mono)
        drawLevel(painter, bottomBar->geometry(), rightDb);
    drawLevel(painter, topBar->geometry(), leftDb);
    if (!mono)
        drawSegment(painter, bottomBar->geometry(), rightHoldDb);
    drawSegment(painter, topBar->geometry(), leftHoldDb);
}

// A hold jumps up to a louder level at once and falls by (46 + 20 x its height above the
// level) x 0.0005 dB per paint.
std::pair<double, double> StereoMeterWidget::movedHolds() const
{
    return {larger(leftHoldDb - (scaleRange - 20.0 * (leftDb - leftHoldDb)) * holdDecay, leftDb),
            larger(rightHoldDb - (scaleRange - 20.0 * (rightDb - rightHoldDb)) * holdDecay, rightDb)};
}

// Segments every half segment of the scale while the level is above them. A level above
// the scale goes on past its end, up to the meter's edge.
void StereoMeterWidget::drawLevel(QPainter& painter, const QRect& bar, double db)
{
    const double step = scaleRange / segments * 0.5;
    const double edgeDb = scaleBottom + scaleRange * (width() - bar.x()) / std::max(meterWidth, 1);
    for (double value = scaleBottom; db > value && value <= edgeDb; value += step)
        drawSegment(painter, bar, value);
}

void StereoMeterWidget::drawSegment(QPainter& painter, const QRect& bar, double db)
{
    const int grid = meterWidth / segments;
    const double offset = (db - scaleBottom) * bar.width() / scaleRange;
    // Too narrow a meter has no segments; a value off the scale to the left shows nothing.
    if (grid <= 0 || !std::isfinite(offset) || offset < -bar.x() - grid)
        return;
    const int position = bar.x() + int(offset);
    const int left = position - position % grid;
    QLinearGradient gradient(0, 0, meterWidth, 0);
    gradient.setColorAt(0.0, Qt::green);
    gradient.setColorAt(22.0 / scaleRange, Qt::green);
    gradient.setColorAt(28.0 / scaleRange, Qt::yellow);
    gradient.setColorAt(34.0 / scaleRange, Qt::yellow);
    gradient.setColorAt(40.0 / scaleRange, Qt::red);
    gradient.setColorAt(1.0, Qt::red);
    painter.fillRect(QRect(left, bar.y(), bar.width() / segments - 2, bar.height()), gradient);
}

void StereoMeterWidget::drawMidiIndicator(QPainter& painter, const QRect& bar)
{
    const int grid = meterWidth / segments;
    if (grid <= 0)
        return;
    const int left = bar.x() - bar.x() % grid;
    painter.fillRect(QRect(left, bar.y(), bar.width() / segments - 2, bar.height()), midiColor);
}

// The labels, the ticks and numbers of the scale, and the bars' places, from the host's
// current size.
void StereoMeterWidget::drawScale(QPainter& painter)
{
    QFont font = painter.font();
    font.setPointSize(fontSize - 2);
    painter.setFont(font);
    painter.setPen(QPen(scaleColor, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QFontMetrics metrics(font);
    const int textHeight = metrics.height();
    const int hostHeight = host->height();
    const int hostWidth = host->width();
    const int gap = (hostHeight - 2 * margin - 3 * textHeight) / 2;
    const int middleBaseline = margin + 2 * textHeight + gap - 1;

    const auto drawLabel = [&](const QString& text, int baseline) {
        painter.drawText(hostWidth - 3 * margin - (margin + metrics.horizontalAdvance(text)) / 2, baseline, text);
    };
    if (mono) {
        drawLabel(QStringLiteral("M"), margin + textHeight);
    } else {
        drawLabel(QStringLiteral("L"), margin + textHeight);
        drawLabel(QStringLiteral("R"), 3 * textHeight + 2 * gap + margin);
    }
    drawLabel(QStringLiteral("dB"), middleBaseline);

    topBar->setGeometry(3 * margin, margin, meterWidth, textHeight);
    bottomBar->setGeometry(3 * margin, margin + 2 * (gap + textHeight), meterWidth, textHeight);

    for (int mark : scaleMarks) {
        const int x = int((mark - scaleBottom) * meterWidth / scaleRange) + 3 * margin;
        painter.drawLine(x, margin + 2 + textHeight, x, margin + textHeight + gap - 2);
        painter.drawLine(x, margin + 2 + 2 * textHeight + gap, x, margin - 2 + 2 * (gap + textHeight));
        // The digits centred on the tick, a minus sign to their left.
        const int digitsWidth = metrics.horizontalAdvance(QString::number(std::abs(mark)));
        const int fullWidth = metrics.horizontalAdvance(QString::number(mark));
        painter.drawText(x - digitsWidth / 2 - (fullWidth - digitsWidth), middleBaseline, QString::number(mark));
    }
}
