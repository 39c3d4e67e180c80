/*
 * Draws a check box whose label is shortened to the current width while text() keeps the full
 * name. shownText() is the one place that shortens; painting and the tool tip both use it, so they
 * agree on whether the name was cut.
 */
#include "dialogs/elidingcheckbox.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {

constexpr int lettersAlwaysShown = 4;
constexpr int lettersAskedFor = 32;

} // namespace

ElidingCheckBox::ElidingCheckBox(const QString& name, const QString& toolTip, QWidget* parent)
    : MyCheckBox(name, parent)
    , tip(toolTip)
{
    setToolTip(tip);
}

int ElidingCheckBox::indicatorWidth() const
{
    // With an indicator of 13, a spacing of 6 and the 2 extra pixels, 21 are reserved, and a box
    // 100 wide leaves 79 for the name.
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this)
           + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this) + 2;
}

QString ElidingCheckBox::shownText() const
{
    // A box narrower than its indicator would give a negative width, hence the floor of 0.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(0, width() - indicatorWidth()));
}

QSize ElidingCheckBox::minimumSizeHint() const
{
    return {indicatorWidth() + lettersAlwaysShown * fontMetrics().averageCharWidth(),
            MyCheckBox::minimumSizeHint().height()};
}

QSize ElidingCheckBox::sizeHint() const
{
    // At an average letter width of 7 the cap is 224 pixels: a name 300 wide asks for 224, one 50
    // wide for 50.
    const int asked =
        std::min(fontMetrics().horizontalAdvance(text()), lettersAskedFor * fontMetrics().averageCharWidth());
    return {indicatorWidth() + asked, MyCheckBox::sizeHint().height()};
}

void ElidingCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the style option gets the shortened name.
    option.text = shownText();
    painter.drawControl(QStyle::CE_CheckBox, option);
}

void ElidingCheckBox::updateTip()
{
    // The given tip is kept apart in the member because toolTip() may already hold the name in
    // front of it.
    const QString wanted = shownText() == text() ? tip : text() + QLatin1Char('\n') + tip;
    if (wanted != toolTip())
        setToolTip(wanted);
}

void ElidingCheckBox::resizeEvent(QResizeEvent* event)
{
    MyCheckBox::resizeEvent(event);
    updateTip();
}

void ElidingCheckBox::changeEvent(QEvent* event)
{
    MyCheckBox::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateTip();
}
