#pragma once

#include "onboarding/flashingoverlay.h"
#include "onboarding/tutorialstep.h"

#include <QPointer>

class QEvent;
class WidgetFlasher;

// Decides whether a gesture that a WidgetMonitor reported (the object, the event or null
// for a signal, the notification's name) is the one the step asks for. On a match, and
// only while the step's tutorial exists, the tutorial counts it just after the gesture has
// finished (a zero-delay timer on the flasher). GUI thread.
void matchTutorialInteraction(WidgetFlasher* context, const TutorialStep& step,
                              const QPointer<FlashingOverlay>& overlay, QObject* object, QEvent* event,
                              const QString& name);

// The same decision alone: true when the gesture completes one count of the step.
bool isTutorialInteraction(const TutorialStep& step, QObject* object, QEvent* event, const QString& name);
