#pragma once

class QColor;
class QPixmap;
class QWidget;

// The style changes that mark single widgets across the program, and the recolouring of
// small images. GUI thread.

// The widget's face in the colour, its text in black or white, whichever reads on it.
void setButtonColor(QWidget* widget, const QColor& color);
// The button keeps its colours and gains a 2-pixel rounded border in the colour.
void setButtonStyleSheet(QWidget* widget, const QColor& color);
// The border of a button that carries something set (a MIDI filter, a learned control).
void setFlashButtonStyle(QWidget* button);
// The border of a script button.
void setGreenButtonStyle(QWidget* button);
// Empties the widget's style sheet.
void clearStyleSheet(QWidget* widget);
// A 3-pixel border in the colour around a group box (one phase of its flashing).
void setGroupBoxFlashStyle(QWidget* widget, const QColor& color);
// Appends a rule colouring the ticked indicator of a check box; each call appends again.
void setCheckBoxCheckedColor(QWidget* widget, const QColor& color);
// The button's face in the palette's "Soft Button Highlight"; its palette before the
// first highlight is kept for restoreButtonPalette.
void highlightButton(QWidget* widget);
// The palette the button had before its first highlight; nothing for one never highlighted.
void restoreButtonPalette(QWidget* widget);
// Text in the accent colour, or white, over the application's palette.
void setFlashTextColor(QWidget* widget);
void setWhiteTextColor(QWidget* widget);

// A copy of the pixmap whose pixels of exactly the source colour (alpha included) take
// the target colour; pixels that only come close (anti-aliased edges) stay as they are.
// It visits every pixel: for icons and cursors.
QPixmap recolorPixmap(const QPixmap& pixmap, const QColor& source, const QColor& target);
