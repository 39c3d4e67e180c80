#pragma once

// What the tutorial tests read of the blinking frames: the frames that exist (each a window
// of its own, shown or hidden by the blinking) and where widgets lie on the screen.

#include "onboarding/flashingoverlay.h"

#include <QApplication>
#include <QList>
#include <QRect>

inline QList<FlashingOverlay*> flashingOverlays()
{
    QList<FlashingOverlay*> overlays;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* overlay = qobject_cast<FlashingOverlay*>(widget))
            overlays.append(overlay);
    }
    return overlays;
}

// A rectangle of the widget (its own by default) in global coordinates.
inline QRect globalRect(const QWidget* widget, const QRect& local)
{
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

inline QRect globalRect(const QWidget* widget)
{
    return globalRect(widget, widget->rect());
}
