#pragma once

class QWidget;

// The style changes that mark a widget across the program. GUI thread.

// Empties the widget's style sheet.
void clearStyleSheet(QWidget* widget);
// The highlight of a button that carries something set (a MIDI filter, a learned control).
void setFlashButtonStyle(QWidget* button);
// Text in the highlight colour, or white, on the widget's own background.
void setFlashTextColor(QWidget* widget);
void setWhiteTextColor(QWidget* widget);
// A green frame around the button, its own colours kept: marks what belongs to the song.
void setGreenButtonStyle(QWidget* button);
