#pragma once

#include <QCursor>

// The looper view's six mouse modes: what a left drag on empty track space does.
enum MouseModeValue {
    selectMode = 0,     // rubber-band selection
    recordMode = 1,     // draws a record loop
    playMode = 2,       // draws a play loop
    automationMode = 3, // draws an automation loop
    handMode = 4,       // pans the view
    cutMode = 5,        // a click on a loop cuts it
};

// What part of a loop (or curve) the pointer hovers: it decides what a drag there does.
enum HoverZone {
    noZone = 0,
    startEdgeZone = 1, // resizes the start
    bodyZone = 2,      // moves
    endEdgeZone = 3,   // resizes the end
    fadeInZone = 4,    // the fade-in handle
    fadeOutZone = 5,   // the fade-out handle
    propertiesZone = 6,
    curveZone = 7, // a curve of an automation loop
};

// The mode Control switches to while held: Select and Hand swap, Record and Play swap;
// Automation, Cut and unknown modes stay.
int toggledMouseMode(int mode);

// The cursor of a mode: arrows in the palette colours of the loops the mode draws (a white
// arrow for Select), an open hand for Hand, a blade for Cut, the standard arrow for any
// other value. Built at each call, so a palette change shows at the next mode change.
QCursor mouseModeCursor(int mode);
