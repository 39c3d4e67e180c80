#pragma once

#include "onboarding/flashingoverlay.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <map>
#include <vector>

class QWidget;

// Watches a tutorial step's target for the user's gestures without taking part in them:
// an event filter on the watched widget and every descendant reports the events addressed
// to the target (never consuming one), and the signals of the signal root's widgets are
// reported by name ("ButtonClicked", "MenuAction", ...). It also polls the watched
// widget's place on the screen, so that the flashing frame can follow it. A child of the
// target; it goes when the dialog holding the target hides. GUI thread.
class WidgetMonitor : public QObject {
public:
    using Interaction = std::function<void(QObject* object, QEvent* event, const QString& name)>;

    WidgetMonitor(QObject* target, int kind, std::function<void()> onGeometryChanged, FlashingOverlay* overlay,
                  bool menuMode, Interaction onInteraction, int intervalMs);
    ~WidgetMonitor() override;

    bool eventFilter(QObject* object, QEvent* event) override;

    QPointer<QObject> target;
    QPointer<QWidget> watched;
    QRect lastGeometry;
    QTimer geometryTimer{this};
    std::function<void()> onGeometryChanged;
    Interaction onInteraction;
    QPointer<FlashingOverlay> overlay;
    int kind = 0;

private:
    void pollGeometry();
    void connectWidgetSignals(QWidget* widget, bool menuMode);
    void report(QObject* object, const char* name);

    std::map<QWidget*, std::vector<QMetaObject::Connection>> connections;
};
