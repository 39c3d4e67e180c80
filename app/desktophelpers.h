#pragma once

#include <QColor>
#include <QString>

class QLayout;
class QObject;
class QTableWidget;

// Small helpers between the program and the desktop: the clipboard text of a table, the
// file manager, dragging a file out, and a few widget chores. GUI thread.

// Copies the selected cells, row by row: "text; " per cell ("X;" or ";" before the text of
// a check box, or of an item whose Qt::UserRole data is true, for checked or not), the
// text of a push button or the current text of a combo box; "\n" ends a row that gave a
// cell. The text replaces the clipboard's.
void copyTableSelectionToClipboard(QTableWidget* table);

// Shows or hides every widget of the layout and of the layouts inside it.
void setLayoutWidgetsVisible(QLayout* layout, bool visible);

// Makes the object the event filter of every widget below it.
void installEventFilterOnChildWidgets(QObject* object);

// A menu at the mouse: "Display in physical order" / "Display in alphabetical order", the
// current one disabled. Choosing the other flips the flag and returns true.
bool askDisplayOrder(bool& alphabetical);

// Shows the file selected in the desktop's file manager; a missing file, or a desktop
// that cannot select it, opens the folder instead. Problems go to the Qt log only.
void showFileInExplorer(const QString& path);

// Starts dragging the file out of the program (copy or move) from the source; false for
// an empty path, else true once the drag has ended.
bool startFileDrag(QObject* source, const QString& path);

// Readable text on the background: dark grey (25, 25, 25) on light colours, else white.
QColor contrastingTextColor(const QColor& background);
