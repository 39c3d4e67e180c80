#include "preferences/widgetstyles.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace {

const QColor flashColor(0x2B, 0xC0, 0xFF);

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

void clearStyleSheet(QWidget* widget)
{
    widget->setStyleSheet(QString());
}

void setFlashButtonStyle(QWidget* button)
{
    button->setStyleSheet(QStringLiteral("QPushButton{color: #2BC0FF; border: 1px solid #2BC0FF;}"));
}

void setFlashTextColor(QWidget* widget)
{
    setTextColor(widget, flashColor);
}

void setWhiteTextColor(QWidget* widget)
{
    setTextColor(widget, Qt::white);
}

void setGreenButtonStyle(QWidget* button)
{
    const QPalette palette = button->palette();
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: 2px solid %3; border-radius: 4px; }")
            .arg(palette.color(QPalette::Button).name(), palette.color(QPalette::ButtonText).name(),
                 QColor(0, 128, 0).name()));
}
