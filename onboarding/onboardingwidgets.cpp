/*
 * Creates labels, push buttons and button boxes for the forms. Each one takes the given widget or
 * dialog as its Qt parent, which then owns it, and gets an object name by which it can be looked
 * up. None is added to a layout here, so placing it is left to the caller.
 */
#include "onboarding/onboardingwidgets.h"

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

template <typename Widget>
void setPointSize(Widget* widget, int pointSize, bool bold)
{
    QFont font = widget->font();
    // A size of 0, the builders' default, keeps the widget's present size; QFont::setPointSize
    // accepts only values above 0.
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace

QLabel* makeNamedLabel(QWidget* parent, const QString& objectName, const QString& text, int pointSize, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    setPointSize(label, pointSize, bold);
    return label;
}

QPushButton* makeLogoButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("pushButton"));
    button->setFlat(true);
    button->setIcon(QIcon(QStringLiteral(":/Graphics/logo64.png")));
    button->setIconSize(QSize(64, 64));
    return button;
}

QPushButton* makeNamedButton(QWidget* parent, const QString& objectName, const QString& text, int pointSize)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    setPointSize(button, pointSize, false);
    return button;
}

QDialogButtonBox* makeDialogButtons(QDialog* dialog, QDialogButtonBox::StandardButtons buttons)
{
    auto* buttonBox = new QDialogButtonBox(buttons, dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // The box merely emits signals; these two connections make a click close the dialog with the
    // matching result.
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttonBox;
}
