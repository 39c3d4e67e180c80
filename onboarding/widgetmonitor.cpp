/*
 * Ties a flashing frame to its target and turns events and widget signals into calls of
 * onInteraction. The constructor picks two roots, one for event filtering and position polling,
 * the other for signals, and hooks into the widget tree of each as it stands at that moment. From
 * then on the event loop drives everything: eventFilter, a signal passing through report, or a
 * tick of geometryTimer. The destructor removes the hooks and deletes the overlay, so the frame
 * does not outlast its monitor.
 */
#include "onboarding/widgetmonitor.h"

#include "app/myqdialog.h"
#include "mainwindow/windowtarno2.h"
#include "widgets/chainwidget.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

// The search starts at object itself, so a target that is a MyQDialog yields itself; with nested
// dialogs the nearest one wins.
MyQDialog* enclosingDialog(QObject* object)
{
    for (QObject* ancestor = object; ancestor; ancestor = ancestor->parent()) {
        if (auto* dialog = qobject_cast<MyQDialog*>(ancestor))
            return dialog;
    }
    return nullptr;
}

QList<QWidget*> widgetAndDescendants(QWidget* widget)
{
    QList<QWidget*> widgets{widget};
    widgets.append(widget->findChildren<QWidget*>());
    return widgets;
}

} // namespace

WidgetMonitor::WidgetMonitor(QObject* target, int kind, std::function<void()> onGeometryChanged,
                             FlashingOverlay* overlay, bool menuMode, Interaction onInteraction, int intervalMs)
    : QObject(target)
    , target(target)
    , onGeometryChanged(std::move(onGeometryChanged))
    , onInteraction(std::move(onInteraction))
    , overlay(overlay)
    , kind(kind)
{
    // deleteLater puts the deletion off until control is back in the event loop, so the other
    // handlers of aboutToHide still find the monitor alive.
    if (MyQDialog* dialog = enclosingDialog(target))
        connect(dialog, &MyQDialog::aboutToHide, this, &QObject::deleteLater);
    setObjectName(QStringLiteral("myMonitor"));
    // Menus are watched through the main window's widget tree; a drop may end on any chain.
    QWidget* targetWidget = qobject_cast<QWidget*>(target);
    // The two roots are chosen separately: kind 8 filters the target's own tree but takes signals
    // from the whole main window, and kind 1 does the reverse. A target that is not a QWidget
    // leaves its root null, and that half of the setup is skipped.
    watched = kind == 1 ? static_cast<QWidget*>(mainWindow) : targetWidget;
    QWidget* signalRoot = (kind == 8 || kind == 9) ? static_cast<QWidget*>(mainWindow) : targetWidget;
    connect(&geometryTimer, &QTimer::timeout, this, &WidgetMonitor::pollGeometry);
    geometryTimer.start(intervalMs);
    if (watched) {
        // Widgets added below the root later get no filter.
        for (QWidget* widget : widgetAndDescendants(watched))
            widget->installEventFilter(this);
    }
    if (signalRoot) {
        for (QWidget* widget : widgetAndDescendants(signalRoot))
            connectWidgetSignals(widget, menuMode);
    }
}

WidgetMonitor::~WidgetMonitor()
{
    if (watched) {
        for (QWidget* widget : widgetAndDescendants(watched))
            widget->removeEventFilter(this);
    }
    for (const auto& [widget, list] : connections) {
        for (const QMetaObject::Connection& connection : list)
            disconnect(connection);
    }
    // If the overlay is already gone, the QPointer is null and the delete does nothing.
    delete overlay.data();
}

bool WidgetMonitor::eventFilter(QObject* object, QEvent* event)
{
    if (object == target && onInteraction)
        onInteraction(object, event, QStringLiteral("Event"));
    return QObject::eventFilter(object, event);
}

void WidgetMonitor::pollGeometry()
{
    if (!watched)
        return;
    // Global coordinates also catch a move of the surrounding window, for which the widget itself
    // gets no move event: dragging the window 20 pixels right turns (100, 50) into (120, 50).
    const QRect geometry(watched->mapToGlobal(QPoint(0, 0)), watched->size());
    if (geometry == lastGeometry)
        return;
    lastGeometry = geometry;
    if (onGeometryChanged)
        onGeometryChanged();
}

void WidgetMonitor::report(QObject* object, const char* name)
{
    if (onInteraction)
        onInteraction(object, nullptr, QString::fromLatin1(name));
}

// Observes the first kind of signal that fits the widget; the arguments are not passed on.
void WidgetMonitor::connectWidgetSignals(QWidget* widget, bool menuMode)
{
    std::vector<QMetaObject::Connection>& list = connections[widget];
    // The inner lambda takes no parameters, which Qt accepts for signals that carry arguments. It
    // keeps the bare name pointer, so names must be string literals.
    const auto reporter = [this, widget](const char* name) { return [this, widget, name] { report(widget, name); }; };
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        list.push_back(connect(menu, &QMenu::triggered, this, reporter("MenuAction")));
        return;
    }
    if (menuMode)
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        list.push_back(connect(button, &QAbstractButton::clicked, this, reporter("ButtonClicked")));
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        list.push_back(connect(combo, &QComboBox::currentIndexChanged, this, reporter("IndexChanged")));
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        list.push_back(connect(edit, &QLineEdit::textEdited, this, reporter("TextEdited")));
    else if (auto* spin = qobject_cast<QSpinBox*>(widget))
        list.push_back(connect(spin, &QSpinBox::valueChanged, this, reporter("SpinBoxValueChanged")));
    else if (auto* chain = qobject_cast<ChainWidget*>(widget))
        list.push_back(connect(chain, &ChainWidget::itemDropped, this, reporter("ItemDropped")));
    else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        // A double click reports TreeItemClicked as well, because its first press and release
        // already count as a click.
        list.push_back(connect(tree, &QTreeWidget::itemClicked, this, reporter("TreeItemClicked")));
        list.push_back(connect(tree, &QTreeWidget::itemDoubleClicked, this, reporter("TreeItemDoubleClicked")));
    }
}
