/*
 * Marks widgets in two ways: some functions change the palette and switch on background filling,
 * the others write a style sheet. The highlight pair shares the map of saved palettes:
 * highlightButton stores the original before colouring, and restoreButtonPalette puts it back. The
 * style sheet functions keep no record of what was there before.
 */
#include "preferences/widgetstyles.h"

#include "app/desktophelpers.h"
#include "preferences/colorpalette.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace {

const QColor flashColor(0x2B, 0xC0, 0xFF);
const QColor scriptButtonColor(0, 128, 0);

// The palette of each widget before its first highlight. A widget's entry stays after
// the widget is gone; the key is never dereferenced.
QHash<const QWidget*, QPalette>& savedPalettes()
{
    static QHash<const QWidget*, QPalette> palettes;
    return palettes;
}

void setFaceColor(QWidget* widget, const QColor& color)
{
    // Starts from the widget's current palette, so the roles other than the face and its text keep
    // their colours.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Button, color);
    palette.setColor(QPalette::ButtonText, contrastingTextColor(color));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Starts from an empty palette, so colours set on the widget earlier are dropped and the other
    // roles are inherited again.
    QPalette palette;
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

void setButtonColor(QWidget* widget, const QColor& color)
{
    setFaceColor(widget, color);
}

void setButtonStyleSheet(QWidget* widget, const QColor& color)
{
    // The face and text colours are copied into the sheet as they are now; a later palette change
    // shows on the button after another call. The selector limits the rule to push buttons.
    const QPalette& palette = widget->palette();
    widget->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: 2px solid %3; border-radius: 4px; }")
            .arg(palette.color(QPalette::Button).name(), palette.color(QPalette::ButtonText).name(), color.name()));
}

void setFlashButtonStyle(QWidget* button)
{
    setButtonStyleSheet(button, flashColor);
}

void setGreenButtonStyle(QWidget* button)
{
    setButtonStyleSheet(button, scriptButtonColor);
}

void clearStyleSheet(QWidget* widget)
{
    widget->setStyleSheet(QString());
}

void setGroupBoxFlashStyle(QWidget* widget, const QColor& color)
{
    // Replaces the whole sheet, so each flashing phase overwrites the one before. The top margin
    // leaves room for the title above the border.
    widget->setStyleSheet(QStringLiteral("QGroupBox {\n"
                                         "    border: 3px solid %1;\n"
                                         "    margin-top: 19px;\n"
                                         "}\n"
                                         "QGroupBox::title {\n"
                                         "    subcontrol-origin: margin;\n"
                                         "    subcontrol-position: top left;\n"
                                         "    padding: 1px -1px;\n"
                                         "}")
                              .arg(color.name()));
}

void setCheckBoxCheckedColor(QWidget* widget, const QColor& color)
{
    // Appending keeps the rules already there. Of several rules for the same indicator the last
    // one wins, so the newest colour shows.
    widget->setStyleSheet(widget->styleSheet()
                          + QStringLiteral("\nQCheckBox::indicator:checked {    background-color: %1;    border: 1px "
                                           "solid %1;}")
                                .arg(color.name()));
}

void highlightButton(QWidget* widget)
{
    // Saved at the first highlight alone: a second one in a row would otherwise store the
    // highlight colour as the original. Restoring leaves the entry in place, so later rounds
    // return to the same palette.
    if (!savedPalettes().contains(widget))
        savedPalettes().insert(widget, widget->palette());
    setFaceColor(widget, colorPalette.color(softButtonHighlightColorId));
}

void restoreButtonPalette(QWidget* widget)
{
    const auto saved = savedPalettes().constFind(widget);
    if (saved == savedPalettes().constEnd())
        return;
    widget->setPalette(*saved);
    widget->setAutoFillBackground(false);
}

void setFlashTextColor(QWidget* widget)
{
    setTextColor(widget, flashColor);
}

void setWhiteTextColor(QWidget* widget)
{
    setTextColor(widget, Qt::white);
}

QPixmap recolorPixmap(const QPixmap& pixmap, const QColor& source, const QColor& target)
{
    // In this format a pixel is one 32-bit value whose alpha is not multiplied into the colours,
    // so it compares directly with QColor::rgba(): opaque red is 0xffff0000, and red at alpha 254
    // does not match.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb from = source.rgba();
    const QRgb to = target.rgba();
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) == from)
                image.setPixel(x, y, to);
        }
    }
    QPixmap recolored = QPixmap::fromImage(image);
    // Keeps the size on screen: 64 pixels at a ratio of 2 are still laid out as 32.
    recolored.setDevicePixelRatio(pixmap.devicePixelRatio());
    return recolored;
}
