#include "app/windowstacking.h"

#include "app/mynativeeventfilter.h"
#include "app/myqdialog.h"
#include "remote/qmlviewstacking.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace {

// The widget whose native window this is, or null (a QML view, a foreign window).
QWidget* widgetOfWindow(QWindow* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

QString opacityText(double percent)
{
    return QStringLiteral("Opacity: %1%").arg(percent, 0, 'g', 6);
}

} // namespace

bool applyAlwaysOnTop(QWindow* window, bool on)
{
    if (!window)
        return false;
    // Telling the widget through setWindowFlags would hide and re-create its window.
    if (QWidget* widget = widgetOfWindow(window))
        widget->overrideWindowFlags(widget->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
    window->setFlag(Qt::WindowStaysOnTopHint, on);
    return true;
}

void toggleAlwaysOnTop(QWindow* window)
{
    if (!window)
        return;
    const bool on = !window->flags().testFlag(Qt::WindowStaysOnTopHint);
    applyAlwaysOnTop(window, on);
    if (MyQDialog* dialog = dialogForWindowHandle(window))
        dialog->alwaysOnTop = on;
}

void installFilterOnChildren(QObject* object, QObject* filter)
{
    object->installEventFilter(filter);
    for (QObject* child : object->findChildren<QObject*>()) {
        if (child != filter)
            child->installEventFilter(filter);
    }
}

void addAlwaysOnTopMenuItems(QWindow* window)
{
    if (window && !window->findChild<MyNativeEventFilter*>(QString(), Qt::FindDirectChildrenOnly))
        window->installEventFilter(new MyNativeEventFilter(window));
}

QWindow* findWindowOfObject(QObject* object)
{
    for (; object; object = object->parent()) {
        if (auto* window = qobject_cast<QWindow*>(object))
            return window;
        if (auto* widget = qobject_cast<QWidget*>(object))
            return widget->window()->windowHandle();
    }
    return nullptr;
}

void showOpacityDialog(QWindow* window)
{
    if (!window)
        return;
    const double startOpacity = window->opacity();
    QPointer<QDialog> dialog = new QDialog(widgetOfWindow(window));
    dialog->setWindowTitle(QStringLiteral("Adjust Opacity"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(opacityText(startOpacity * 100.0), dialog);
    auto* slider = new QSlider(Qt::Horizontal, dialog);
    slider->setRange(0, 100);
    slider->setValue(int(startOpacity * 100.0));
    auto* okButton = new QPushButton(QStringLiteral("OK"), dialog);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), dialog);
    layout->addWidget(label);
    layout->addWidget(slider);
    layout->addWidget(okButton);
    layout->addWidget(cancelButton);

    const QPointer<QWindow> target = window;
    const auto restoreOpacity = [target, startOpacity] {
        if (target)
            target->setOpacity(startOpacity);
    };
    QObject::connect(slider, &QSlider::valueChanged, dialog, [label, target](int value) {
        label->setText(opacityText(value));
        if (target)
            target->setOpacity(value / 100.0);
    });
    QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, [dialog, restoreOpacity] {
        restoreOpacity();
        dialog->reject();
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [restoreOpacity](int result) {
        if (result == QDialog::Rejected)
            restoreOpacity();
    });
    const auto closeDialog = [dialog] {
        if (dialog)
            dialog->deleteLater();
    };
    QObject::connect(window, &QObject::destroyed, dialog, closeDialog);
    if (MyQDialog* owner = dialogForWindowHandle(window))
        QObject::connect(owner, &MyQDialog::aboutToHide, dialog, closeDialog);
    dialog->show();
}

void suspendAlwaysOnTop()
{
    suspendDialogsAlwaysOnTop();
    suspendQmlInterfacesAlwaysOnTop();
}

void restoreAlwaysOnTop()
{
    restoreQmlInterfacesAlwaysOnTop();
    restoreDialogsAlwaysOnTop();
}
