#pragma once

#include "model/automationloop.h"

// Asks what to do with the first or last point of an automation curve that a cut or
// delete would remove: keep its value or take the baseline. When the value already is
// the baseline it only tells that the point cannot be deleted. GUI thread; modal.
EndPointChoice askEndPointRemoval(bool first, const QString& currentValue, const QString& baselineValue,
                                  bool sameAsBaseline);
