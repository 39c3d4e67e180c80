#pragma once

#include <QPalette>
#include <QString>

class QApplication;

// The program's one dark look. GUI thread.

// The dark palette, filled by applyApplicationTheme.
extern QPalette applicationPalette;

// Fusion wrapped in the scroll-bar handle style, the dark palette and a small style sheet
// for tool tips and checked or disabled push buttons. Once, at start-up.
void applyApplicationTheme(QApplication* application);

// Replaces the application style sheet by the text of the file's "content" element (none:
// an empty style sheet) and returns it. A missing file changes nothing; a damaged one
// changes nothing and writes "Error parsing XML:" to the Qt log; one that is not a
// regular file, is beyond 16 MiB or nests too deep is never parsed, changes nothing and
// is named in the message log, as every configuration file is.
QString loadStyleSheetFromXml(QApplication* application, const QString& path);
