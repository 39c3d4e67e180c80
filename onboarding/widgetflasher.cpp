/*
 * Marks a step's target on the screen: a widget gets a FlashingOverlay in global coordinates,
 * blinked by one shared timer, and a QML item gets a frame inserted into its item tree.
 * startFlashingWidget files an entry under the step's object name and gives the dialog a monitor,
 * whose callbacks reposition the overlay and pass gestures to matchTutorialInteraction. For a menu
 * action the overlay starts on the menu's title and moves to the action when the menu opens,
 * governed by menuOpen and the overlay's suppressed flag. Entries go through stopFlashing, or at a
 * timer tick once their target or overlay has been deleted.
 */
#include "onboarding/widgetflasher.h"

#include "mainwindow/windowtarno2.h"
#include "onboarding/dialogtutorial.h"
#include "onboarding/tutorialinteraction.h"
#include "onboarding/tutorialsearch.h"
#include "onboarding/widgetmonitor.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTabBar>
#include <QTabWidget>

namespace {

constexpr int flashIntervalMs = 500;
constexpr int geometryPollMs = 30;

// The frame of a QML button: blinks by itself. It takes the click itself and tells the
// tutorial, which presses the button below once (letting the click through as well would
// run the button's command twice).
const char* flashingRectQml = R"(import QtQuick 2.15
Rectangle {
    id: flashingRect
    color: "transparent"
    border.color: "%1"
    border.width: 3
    radius: 4
    visible: true
    signal qmlClicked()
    Timer {
        interval: 500
        repeat: true
        running: true
        onTriggered: flashingRect.opacity = flashingRect.opacity === 1 ? 0 : 1
    }
    MouseArea {
        anchors.fill: parent
        onClicked: flashingRect.qmlClicked()
    }
}
)";

// The tab of the tab widget (inside the target's window) of which the target is a page,
// in global coordinates; a null rectangle when it is no page.
QRect tabRectOfPage(QWidget* target)
{
    for (QTabWidget* tabs : target->window()->findChildren<QTabWidget*>()) {
        // indexOf knows the pages themselves; a widget nested deeper inside a page gives -1, and
        // placeOverlayOverTarget then uses the widget's own rectangle.
        const int index = tabs->indexOf(target);
        if (index != -1) {
            const QRect tab = tabs->tabBar()->tabRect(index);
            return QRect(tabs->tabBar()->mapToGlobal(tab.topLeft()), tab.size());
        }
    }
    return QRect();
}

QRect menuTitleRect(QMenuBar* bar, QMenu* menu)
{
    return bar->actionGeometry(menu->menuAction());
}

} // namespace

WidgetFlasher::WidgetFlasher()
{
    flashTimer.setInterval(flashIntervalMs);
    connect(&flashTimer, &QTimer::timeout, this, &WidgetFlasher::onFlashTimeout);
}

WidgetFlasher::~WidgetFlasher()
{
    flashTimer.stop();
    // The overlays were created without a parent, so the flasher has to dispose of them. Hiding
    // takes effect at once, while deleteLater waits for the event loop.
    for (auto& [name, entry] : entries) {
        if (entry.overlay) {
            entry.overlay->hide();
            entry.overlay->deleteLater();
        }
    }
    entries.clear();
}

void WidgetFlasher::startFlashingWidget(const TutorialStep& step)
{
    auto* dialog = qobject_cast<DialogTutorial*>(owner);
    // A name that is already flashing is left as it is; to flash another target of the same name,
    // stopFlashing must be called first.
    if (!step.target || entries.count(step.objectName) || !dialog)
        return;
    auto* overlay = new FlashingOverlay;
    entries[step.objectName] = FlashEntry{true, step.target, step.action, overlay};
    QPointer<FlashingOverlay> guardedOverlay(overlay);
    // The step is captured by value because the monitor keeps this callback after the caller's
    // reference may have ended. Later changes to the caller's step are therefore not seen here.
    const auto interaction = [this, step, guardedOverlay](QObject* object, QEvent* event, const QString& name) {
        matchTutorialInteraction(this, step, guardedOverlay, object, event, name);
    };
    if (step.action) {
        auto* menu = qobject_cast<QMenu*>(step.target.data());
        if (menu) {
            // Drops the connections an earlier step made from this menu to the flasher; otherwise
            // the handlers would also run with that step's copy.
            disconnect(menu, &QMenu::aboutToShow, this, nullptr);
            disconnect(menu, &QMenu::aboutToHide, this, nullptr);
            connect(menu, &QMenu::aboutToShow, this, [this, step] { onMenuAboutToShow(step); });
            connect(menu, &QMenu::aboutToHide, this, [this, step] { onMenuAboutToHide(step); });
            placeOverlayOverMenuTitle(menu, overlay);
            // The dialog holds one monitor at a time. The old one is deleted explicitly, since
            // assigning a new pointer would not end it.
            delete dialog->monitor.data();
            QPointer<QMenu> guardedMenu(menu);
            dialog->monitor = new WidgetMonitor(
                menu, step.kind,
                [this, guardedMenu, guardedOverlay] {
                    // Menu and overlay can each be deleted while the monitor still exists, so both
                    // are tested at every call.
                    if (guardedMenu && guardedOverlay)
                        placeOverlayOverMenuTitle(guardedMenu, guardedOverlay);
                },
                overlay, true, interaction, geometryPollMs);
        }
    } else {
        placeOverlayOverTarget(step.target, overlay);
        delete dialog->monitor.data();
        QPointer<QObject> guardedTarget(step.target);
        dialog->monitor = new WidgetMonitor(
            step.target, step.kind,
            [this, guardedTarget, guardedOverlay] {
                if (guardedTarget && guardedOverlay)
                    placeOverlayOverTarget(guardedTarget, guardedOverlay);
            },
            overlay, false, interaction, geometryPollMs);
    }
    flashTimer.start();
}

void WidgetFlasher::stopFlashing(const QString& objectName)
{
    const auto found = entries.find(objectName);
    if (found == entries.end())
        return;
    if (found->second.overlay) {
        found->second.overlay->hide();
        delete found->second.overlay.data();
    }
    // The timer is left running: its next tick finds no entries and stops it, or goes on blinking
    // the others.
    entries.erase(found);
}

void WidgetFlasher::placeOverlayOverTarget(QObject* target, FlashingOverlay* overlay)
{
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget || !overlay)
        return;
    // For a tab page the overlay goes over its tab, which stays clickable while the page itself is
    // hidden behind another.
    QRect rectangle = tabRectOfPage(widget);
    if (rectangle.isNull())
        rectangle = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    overlay->setGeometry(rectangle);
    // The geometry is updated in any case, but the overlay does not appear while the program has
    // no active window.
    if (isApplicationActive() && !overlay->suppressed)
        overlay->show();
}

void WidgetFlasher::placeOverlayOverMenuTitle(QMenu* menu, FlashingOverlay* overlay)
{
    // While the menu is open the overlay belongs to the action, and the monitor's callback must
    // not pull it back to the title.
    if (!menu || !overlay || menuOpen)
        return;
    QMenuBar* bar = findMainMenuBar();
    if (!bar)
        return;
    // The title's rectangle is relative to the menu bar, which is taken to start at the main
    // window's top left corner.
    overlay->setGeometry(menuTitleRect(bar, menu).translated(mainWindow->mapToGlobal(QPoint(0, 0))));
    if (!overlay->suppressed)
        overlay->show();
}

// The open menu is taken to hang directly below its title.
void WidgetFlasher::placeOverlayOverMenuAction(QMenu* menu, QAction* action, FlashingOverlay* overlay)
{
    QMenuBar* bar = findMainMenuBar();
    if (!menu || !action || !overlay || !bar)
        return;
    const QRect title = menuTitleRect(bar, menu);
    const QRect inMenu = menu->actionGeometry(action);
    const QPoint origin = mainWindow->mapToGlobal(QPoint(0, 0));
    // With the window's origin at (100, 50), a title at (40, 0) that is 20 high and an action 22
    // down the menu, the overlay goes to (140, 92). Its size is the action's, not the title's.
    overlay->setGeometry(QRect(QPoint(title.x() + origin.x(), origin.y() + title.y() + title.height() + inMenu.y()),
                               inMenu.size()));
    if (!overlay->suppressed)
        overlay->show();
}

void WidgetFlasher::onMenuAboutToShow(const TutorialStep& step)
{
    // The menu stays connected after stopFlashing, so a missing entry is normal here.
    const auto found = entries.find(step.objectName);
    if (found == entries.end())
        return;
    menuOpen = true;
    if (FlashingOverlay* overlay = found->second.overlay) {
        // Lifts the suppression left by the last closing; without this the placing below would set
        // the geometry but not show the overlay.
        overlay->suppressed = false;
        placeOverlayOverMenuAction(qobject_cast<QMenu*>(step.target.data()), found->second.action, overlay);
    }
}

void WidgetFlasher::onMenuAboutToHide(const TutorialStep& step)
{
    // Cleared before the lookup: if the entry was removed while the menu was open, menuOpen would
    // otherwise stay true and block every later placing over a title.
    menuOpen = false;
    const auto found = entries.find(step.objectName);
    if (found != entries.end() && found->second.overlay) {
        found->second.overlay->hide();
        // Keeps the timer and the placing methods from showing the overlay over a closed menu;
        // onMenuAboutToShow clears it.
        found->second.overlay->suppressed = true;
    }
}

void WidgetFlasher::onFlashTimeout()
{
    for (auto entry = entries.begin(); entry != entries.end();) {
        FlashEntry& flash = entry->second;
        // The guarded pointers turn null when their objects are deleted. Deleting a null overlay
        // does nothing, so one branch serves both cases, and erase returns the entry to continue
        // with.
        if (!flash.target || !flash.overlay) {
            delete flash.overlay.data();
            entry = entries.erase(entry);
            continue;
        }
        flash.visible = !flash.visible;
        if (flash.visible && !flash.overlay->suppressed) {
            if (isApplicationActive())
                flash.overlay->show();
        } else {
            flash.overlay->hide();
        }
        ++entry;
    }
    if (entries.empty())
        flashTimer.stop();
}

bool isApplicationActive()
{
    // Null while another application has the focus.
    const QWidget* active = QApplication::activeWindow();
    if (!active)
        return false;
    for (const QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (topLevel == active || topLevel->isAncestorOf(active))
            return true;
    }
    return false;
}

QMenuBar* findMainMenuBar()
{
    return mainWindow ? mainWindow->findChild<QMenuBar*>(QStringLiteral("mainMenuBar")) : nullptr;
}

QQuickItem* createFlashingQmlRect(QQuickItem* item, const QColor& colour)
{
    // The frame is created in the engine the item already belongs to; an item without one gets no
    // frame.
    QQmlEngine* engine = item ? qmlEngine(item) : nullptr;
    if (!engine)
        return nullptr;
    QQmlComponent component(engine);
    // colour.name() has the form "#rrggbb" and replaces the %1 in the text, which must contain no
    // other place marker.
    component.setData(QString::fromLatin1(flashingRectQml).arg(colour.name()).toUtf8(), QUrl());
    QObject* created = component.create();
    auto* rectangle = qobject_cast<QQuickItem*>(created);
    if (!rectangle) {
        qWarning("The tutorial's QML frame could not be made: %s", qPrintable(component.errorString()));
        // The component may have made an object that is not an item; when it made nothing, this
        // deletes null.
        delete created;
        return nullptr;
    }
    // This sets the visual parent and not the owner, so removeFlashingQmlRect has to delete the
    // frame itself.
    rectangle->setParentItem(item);
    // The mark by which findFlashingQmlRect recognises the frame later.
    rectangle->setProperty("isFlashingRect", true);
    // The frame extends 4 pixels beyond the item on each side, so an item of 100 x 30 gets one of
    // 108 x 38. The size is read once and does not follow later changes of the item.
    rectangle->setX(-4);
    rectangle->setY(-4);
    rectangle->setWidth(item->width() + 8);
    rectangle->setHeight(item->height() + 8);
    return rectangle;
}

namespace {

QQuickItem* findFlashingItem(QQuickItem* item)
{
    if (!item)
        return nullptr;
    if (item->property("isFlashingRect").toBool())
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findFlashingItem(child))
            return found;
    }
    return nullptr;
}

} // namespace

QQuickItem* findFlashingQmlRect(QQuickView* view)
{
    return view ? findFlashingItem(view->rootObject()) : nullptr;
}

void removeFlashingQmlRect(QObject* dialog, const QString& titlePart, bool fromEnd)
{
    QQuickItem* rectangle = findFlashingQmlRect(findQuickViewByTitle(titlePart, fromEnd));
    if (!rectangle)
        return;
    QObject::disconnect(rectangle, nullptr, dialog, nullptr);
    rectangle->setVisible(false);
    // Out of the item tree at once, so a search made before the deferred deletion no longer finds
    // this frame. Deferring the deletion also allows the call to come from the frame's own
    // qmlClicked signal.
    rectangle->setParentItem(nullptr);
    QObject::disconnect(rectangle, nullptr, nullptr, nullptr);
    rectangle->deleteLater();
}
