/*
 * Tests whether a reported gesture completes the step and, if it does, passes it on to the step's
 * tutorial. The step's kind selects the test: some kinds look at the event and the widget, some
 * expect a signal (a null event), and some go by the notification's name alone. A match merely
 * queues a call to processStepInteraction, so counting and advancing run from the event loop.
 */
#include "onboarding/tutorialinteraction.h"

#include "onboarding/dialogtutorial.h"
#include "onboarding/widgetflasher.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace {

// The events a gesture can consist of; all others pass unseen.
bool isGestureEvent(const QEvent* event)
{
    // A drag is recognised by ChildAdded and a tab change by ZOrderChange. A kind that depends on
    // another event type needs it listed here, or matchTutorialInteraction drops the event before
    // the step is tested.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ZOrderChange:
        return true;
    default:
        return false;
    }
}

bool isReturnPress(const QEvent* event)
{
    if (!event || event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isPress(const QEvent* event)
{
    return event && event->type() == QEvent::MouseButtonPress;
}

bool isClickOnStepAction(const TutorialStep& step, QObject* object, const QEvent* event)
{
    auto* menu = qobject_cast<QMenu*>(step.target.data());
    if (!step.action || !isPress(event) || !qobject_cast<QMenu*>(object) || !menu)
        return false;
    // The press may have been delivered to a different QMenu than the step's, so its local
    // position cannot be used; the global one is mapped into the step's menu.
    const QPoint global = static_cast<const QMouseEvent*>(event)->globalPosition().toPoint();
    return menu->actionAt(menu->mapFromGlobal(global)) == step.action;
}

// A signal of a leaf widget: a check box or button inside a group or a button box.
bool isLeafSignal(QObject* object, const QEvent* event)
{
    // An object with children, such as a group holding check boxes, is turned down, so that the
    // leaf inside it is what counts.
    return !event && object->children().isEmpty();
}

} // namespace

bool isTutorialInteraction(const TutorialStep& step, QObject* object, QEvent* event, const QString& name)
{
    if (!object || !object->isWidgetType())
        return false;
    switch (step.kind) {
    case TutorialStep::ClickOnAction:
        return isClickOnStepAction(step, object, event);
    case TutorialStep::EnterInLineEdit:
        return qobject_cast<QLineEdit*>(object) && isReturnPress(event);
    case TutorialStep::ClickOnPushButton:
        return qobject_cast<QPushButton*>(object) && isPress(event);
    case TutorialStep::ClickInGroupCheckBox:
    case TutorialStep::ClickButtonInButtonBox:
        return isLeafSignal(object, event);
    case TutorialStep::ClickInGroupWidget:
        return isPress(event);
    case TutorialStep::ClickOnTabLabel:
        return event && event->type() == QEvent::ZOrderChange;
    case TutorialStep::StartDragging:
        return event && event->type() == QEvent::ChildAdded;
    case TutorialStep::DropItem:
        return name == QStringLiteral("ItemDropped");
    case TutorialStep::ClickTreeItem:
        return name == QStringLiteral("TreeItemClicked");
    case TutorialStep::DoubleClickTreeItem:
        return name == QStringLiteral("TreeItemDoubleClicked");
    // NoInteraction and ClickOnQmlButton end here and never match.
    default:
        return false;
    }
}

void matchTutorialInteraction(WidgetFlasher* context, const TutorialStep& step,
                              const QPointer<FlashingOverlay>& overlay, QObject* object, QEvent* event,
                              const QString& name)
{
    Q_UNUSED(overlay);
    if (!step.owner)
        return;
    static const QStringList unfiltered{QStringLiteral("ItemDropped"), QStringLiteral("ItemDragged"),
                                        QStringLiteral("TreeItemDoubleClicked")};
    // A signal has no event and passes. The listed names pass whatever event comes with them, so a
    // drop is still tested although its event type is no gesture event.
    if (event && !unfiltered.contains(name) && !isGestureEvent(event))
        return;
    if (!isTutorialInteraction(step, object, event, name))
        return;
    // Counted once the gesture has finished: the button's own click, the next dialog opening.
    QPointer<DialogTutorial> dialog = step.owner;
    // The guarded pointer is tested when the timer fires, since the tutorial may be deleted in
    // between. With the flasher as context, Qt drops the call if the flasher goes first.
    QTimer::singleShot(0, context, [dialog] {
        if (dialog)
            dialog->processStepInteraction();
    });
}
