#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QWidget>

#include <initializer_list>
#include <utility>

// Small helpers for forms built in code: Qt binds a dialog's on_<object>_<signal> slots by
// object name, so every widget a slot or a test reaches carries its form's name.

template <typename Widget, typename... Args>
Widget* named(const char* objectName, Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

// The widgets side by side, left-aligned.
inline QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets)
{
    auto* layout = new QHBoxLayout;
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    layout->addStretch();
    return layout;
}

// The dialog's button box "buttonBox" with the buttons: accepted accepts the dialog and
// rejected rejects it (its on_buttonBox_ slots are bound by name besides).
inline QDialogButtonBox* dialogButtonBox(QDialog* dialog, QDialogButtonBox::StandardButtons buttons)
{
    auto* box = named<QDialogButtonBox>("buttonBox", buttons);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}
