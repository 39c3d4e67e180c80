/*
 * Lets the user choose a colour from 24 preset swatches or a few custom slots and edit a text next
 * to it. currentColor, kept with a leading #, holds the choice: event sets it from the clicked
 * swatch, and populateColorChooser then redraws the border around the match. A right-click on a
 * custom slot goes through showColorPicker, which stores the result in customColors, shared by all
 * dialogs. Callers read text() and colorName() after the dialog has closed.
 */
#include "widgets/dialogchoosecolor.h"

#include "ui_dialogchoosecolor.h"

#include "app/desktophelpers.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"

#include <QColorDialog>
#include <QFrame>
#include <QMouseEvent>
#include <QRegularExpression>

// Static, so a custom colour outlives the dialog in which it was picked.
std::array<QString, DialogChooseColor::customColorCount> DialogChooseColor::customColors;

namespace {

// 8 base colours times 3 shades. Swatch 24 uses base (24 - 1) / 3 = 7, the last one, so these
// constants and the table have to change together.
constexpr int swatchCount = 24;
constexpr int shadesPerRow = 3;
const char* const baseColors[] = {"#6C5100", "#7A370B", "#085462", "#422852",
                                  "#297123", "#742424", "#0D3A75", "#3F3F3F"};

enum class ClickAction { none, pick, pickAndClose, custom };

// The three shades of a row: doubled, divided by 0.8, times 0.8, truncated.
int shade(int component, int column)
{
    // Doubling has no upper limit. The largest base component, 0x7A, gives 244 and still fits two
    // hex digits; a base above 0x7F would give three and break the colour string.
    switch (column) {
    case 0:
        return int(component * 2.0);
    case 1:
        return int(component / 0.8);
    default:
        return int(component * 0.8);
    }
}

QString swatchStyle(const QString& color, bool chosen)
{
    const QString text = contrastingTextColor(QColor(color)).name();
    if (chosen)
        return QStringLiteral("background-color: %1; border: 2px solid white; color: %2;").arg(color, text);
    return QStringLiteral("background-color: %1; color: %2;").arg(color, text);
}

ClickAction actionOf(const QMouseEvent& event)
{
    // A double-click arrives after a first release, so the colour has already been picked by the
    // time pickAndClose closes the dialog.
    if (event.button() == Qt::LeftButton)
        return event.type() == QEvent::MouseButtonDblClick ? ClickAction::pickAndClose : ClickAction::pick;
    if (event.button() == Qt::RightButton && event.type() == QEvent::MouseButtonRelease)
        return ClickAction::custom;
    return ClickAction::none;
}

// The colour a widget shows: the one of its style sheet, else its window colour; without
// "#".
QString shownColor(const QWidget* widget)
{
    // Reads back what swatchStyle wrote. The # lies outside the captured group, so
    // "background-color: #564000;" yields 564000; the closing semicolon is required for a match.
    static const QRegularExpression background(QStringLiteral("background-color:\\s*#?([^;]+);"));
    const QRegularExpressionMatch match = background.match(widget->styleSheet());
    if (match.hasMatch())
        return match.captured(1);
    return widget->palette().color(QPalette::Window).name().mid(1);
}

} // namespace

QString presetSwatchColor(int number)
{
    // Numbers start at 1. Swatch 6 takes base 5 / 3 = 1, #7A370B, and column 5 % 3 = 2, which
    // multiplies by 0.8: 97, 44 and 8, or #612c08. The zero padding keeps the 8 at two digits.
    const QColor base(QLatin1String(baseColors[(number - 1) / shadesPerRow]));
    const int column = (number - 1) % shadesPerRow;
    return QStringLiteral("#%1%2%3")
        .arg(shade(base.red(), column), 2, 16, QLatin1Char('0'))
        .arg(shade(base.green(), column), 2, 16, QLatin1Char('0'))
        .arg(shade(base.blue(), column), 2, 16, QLatin1Char('0'));
}

DialogChooseColor::DialogChooseColor(QWidget* parent, const QString& colorHex)
    : MyQDialog(parent)
    , currentColor(QLatin1Char('#') + colorHex)
{
    // currentColor is already initialised at this point; build needs it to mark the matching
    // swatch.
    build();
}

DialogChooseColor::DialogChooseColor(QWidget* parent, const QColor& color)
    : MyQDialog(parent)
    , currentColor(color.name())
{
    build();
}

// Defined here, where the generated form class is complete, as destroying it requires.
DialogChooseColor::~DialogChooseColor() = default;

void DialogChooseColor::build()
{
    ui = std::make_unique<Ui::DialogChooseColor>();
    ui->setupUi(this);
    setAlwaysOnTop(true);
    populateColorChooser();
}

void DialogChooseColor::resetCustomColors()
{
    customColors.fill(QStringLiteral("#232323"));
}

QString DialogChooseColor::colorName() const
{
    return currentColor.mid(1);
}

QString DialogChooseColor::text() const
{
    return ui->chainLineEdit->text();
}

void DialogChooseColor::setText(const QString& text)
{
    ui->chainLineEdit->setText(text);
}

QFrame* DialogChooseColor::swatchFrame(int number) const
{
    // The frames are found by their object names in the form, color1 to color24; custom slots
    // count from 0 instead. Results are used without a null check, so the form has to contain them
    // all.
    return findChild<QFrame*>(QStringLiteral("color%1").arg(number));
}

QFrame* DialogChooseColor::customSlotFrame(int slot) const
{
    return findChild<QFrame*>(QStringLiteral("customColor%1").arg(slot));
}

int DialogChooseColor::customSlotOf(const QWidget* widget) const
{
    for (int slot = 0; slot < customColorCount; ++slot) {
        if (widget && widget == customSlotFrame(slot))
            return slot;
    }
    return -1;
}

void DialogChooseColor::populateColorChooser()
{
    for (int number = 1; number <= swatchCount; ++number) {
        const QString color = presetSwatchColor(number);
        QFrame* frame = swatchFrame(number);
        // A comparison of text, so letter case counts; the presets and QColor::name() are both
        // lower-case. If a preset and a custom slot hold the same colour, both get the border.
        frame->setStyleSheet(swatchStyle(color, color == currentColor));
        frame->setToolTip(color);
    }
    for (int slot = 0; slot < customColorCount; ++slot) {
        const QString& color = customColors[size_t(slot)];
        QFrame* frame = customSlotFrame(slot);
        frame->setStyleSheet(swatchStyle(color, color == currentColor));
        frame->setToolTip(color + tr(" - Right-click to select a custom color"));
    }
}

// The frames take no mouse events, so clicks on them reach the dialog. The widget under
// the pointer is looked up where the event happened.
bool DialogChooseColor::event(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const ClickAction action = actionOf(*mouse);
        QWidget* target = childAt(mouse->position().toPoint());
        if (!target)
            target = this;
        const QString color = shownColor(target);
        if (action == ClickAction::pick) {
            currentColor = QLatin1Char('#') + color;
            populateColorChooser();
        } else if (action == ClickAction::pickAndClose) {
            currentColor = QLatin1Char('#') + color;
            // No redraw is needed on this path, since the dialog closes.
            done(QDialog::Accepted);
        } else if (action == ClickAction::custom && customSlotOf(target) >= 0) {
            showColorPicker(static_cast<QFrame*>(target), QColor(QLatin1Char('#') + color));
        }
    }
    return MyQDialog::event(event);
}

void DialogChooseColor::showColorPicker(QFrame* frame, QColor color)
{
    // The matching restore below comes before the return for an invalid colour, so it runs after a
    // cancel as well.
    suspendAlwaysOnTop();
    QColorDialog picker(color, this);
    picker.setWindowTitle(tr("Choose Color"));
    picker.setWindowModality(Qt::ApplicationModal);
    picker.setWindowFlag(Qt::WindowStaysOnTopHint);
    // On cancel, color keeps the value passed in, so the slot retains its colour and that colour
    // becomes the current choice.
    if (runModal(picker) == QDialog::Accepted)
        color = picker.selectedColor();
    restoreAlwaysOnTop();
    if (!color.isValid())
        return;
    const int slot = customSlotOf(frame);
    if (slot >= 0)
        customColors[size_t(slot)] = color.name();
    currentColor = color.name();
    populateColorChooser();
}
