#include "engine/editorwidget.h"

#include "engine/editorwindow.h"
#include "engine/mywindowcontroller.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>

namespace EditorHost {

namespace {

constexpr int idleIntervalMs = 30;

} // namespace

EditorWidget::EditorWidget(Window* owner)
    : window(owner)
{
    setObjectName(QStringLiteral("EditorWidget"));
    // The plug-in's window covers the content; there is nothing to erase or paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    idleTimer.setInterval(idleIntervalMs);
    connect(&idleTimer, &QTimer::timeout, this, [this] {
        if (window && window->controller)
            window->controller->onIdle();
    });
}

void EditorWidget::dispose()
{
    window = nullptr;
    idleTimer.stop();
    if (eventDepth > 0) {
        hide();
        deleteLater();
    } else {
        delete this;
    }
}

bool EditorWidget::event(QEvent* event)
{
    // The deferred deletion that dispose() asked for deletes this widget inside the call.
    if (event->type() == QEvent::DeferredDelete)
        return QWidget::event(event);
    ++eventDepth;
    const bool handled = QWidget::event(event);
    --eventDepth;
    return handled;
}

void EditorWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (window)
        window->onUserResize(event->size());
}

void EditorWidget::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (window)
        window->release();
}

// There is no window menu to carry the stay-on-top item on this desktop: Alt+T is the way.
void EditorWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_T && event->modifiers().testFlag(Qt::AltModifier)) {
        if (window)
            window->toggleAlwaysOnTop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EditorWidget::paintEvent(QPaintEvent*)
{
}

void EditorWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &EditorWidget::onScreenChanged, Qt::UniqueConnection);
    idleTimer.start();
}

void EditorWidget::hideEvent(QHideEvent* event)
{
    idleTimer.stop();
    QWidget::hideEvent(event);
}

void EditorWidget::onScreenChanged()
{
    if (window && window->controller)
        window->controller->onContentScaleFactorChanged(*window, window->scaleFactor());
}

} // namespace EditorHost
