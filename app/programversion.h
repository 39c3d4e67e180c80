#pragma once

#include <QString>

// The running program's version text, major.minor.patch. Every file writer records it and
// readers compare it (through versionNumber) to convert files of older versions.
QString currentVersionText();
