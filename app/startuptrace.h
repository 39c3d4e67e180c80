#pragma once

#include <QLoggingCategory>

// The category of the start-up and shutdown trace: QT_LOGGING_RULES=
// "cadenzio.startup.debug=true" shows each step of the program's start and stop and of the
// main window's construction and teardown.
Q_DECLARE_LOGGING_CATEGORY(startupLog)

// Writes the debug line "<phase>: <step>" ("start-up: clock started").
void traceStartupStep(const char* phase, const char* step);
