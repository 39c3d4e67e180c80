/*
 * Writes start-up steps as debug lines, off unless logging rules enable them.
 */
#include "app/startuptrace.h"

Q_LOGGING_CATEGORY(startupLog, "cadenzio.startup", QtInfoMsg)

void traceStartupStep(const char* phase, const char* step)
{
    qCDebug(startupLog, "%s: %s", phase, step);
}
