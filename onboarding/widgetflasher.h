#pragma once

#include "onboarding/flashingoverlay.h"
#include "onboarding/tutorialstep.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>

class QMenu;
class QMenuBar;
class QQuickItem;
class QQuickView;

// Makes the current tutorial step's target blink: a FlashingOverlay over the widget (over
// its tab when it is a tab page; over the menu's title, or the action while the menu is
// open, for a menu step), shown and hidden every 500 ms, and a WidgetMonitor that watches
// the target and keeps the frame on it. Embedded in its DialogTutorial. GUI thread.
class WidgetFlasher : public QObject {
    Q_OBJECT

public:
    struct FlashEntry {
        bool visible = true; // the phase of the blinking
        QPointer<QObject> target;
        QPointer<QAction> action;
        QPointer<FlashingOverlay> overlay;
    };

    WidgetFlasher();
    ~WidgetFlasher() override;

    // Starts flashing the step's target, unless it is gone, already flashing, or the
    // flasher has no tutorial dialog as owner.
    void startFlashingWidget(const TutorialStep& step);
    // Hides and deletes the frame of that target.
    void stopFlashing(const QString& objectName);

    void placeOverlayOverTarget(QObject* target, FlashingOverlay* overlay);
    void placeOverlayOverMenuTitle(QMenu* menu, FlashingOverlay* overlay);
    void placeOverlayOverMenuAction(QMenu* menu, QAction* action, FlashingOverlay* overlay);
    void onMenuAboutToShow(const TutorialStep& step);
    void onMenuAboutToHide(const TutorialStep& step);

    bool menuOpen = false;
    QTimer flashTimer{this};
    std::map<QString, FlashEntry> entries;
    QObject* owner = nullptr; // the DialogTutorial

public Q_SLOTS:
    void onFlashTimeout();
};

// True when the application's active window is one of its top-level widgets or inside one.
bool isApplicationActive();
// The main window's menu bar "mainMenuBar", or null.
QMenuBar* findMainMenuBar();

// The blinking QML frame 4 pixels around item, bordered in colour; null without a QML
// engine. It emits qmlClicked() on a click; the tutorial then presses the button below.
QQuickItem* createFlashingQmlRect(QQuickItem* item, const QColor& colour);
// The view's first item marked "isFlashingRect", depth first, or null.
QQuickItem* findFlashingQmlRect(QQuickView* view);
// Removes the first flashing QML frame of the view whose title contains titlePart.
void removeFlashingQmlRect(QObject* dialog, const QString& titlePart, bool fromEnd);
