// What the model takes out or deletes leaves the view. Every pointer the view keeps into
// the song is listed here: a click, a key or a frame would otherwise reach freed memory
// through it. GUI thread, or a thread holding engineMutex while the GUI waits for it.
#include "looperview/myqopenglwidget.h"

#include <algorithm>

void MyQOpenGLWidget::forgetLoop(const Loop* loop)
{
    std::erase(selectedLoops, loop);
    if (hoveredLoop == loop) {
        hoveredLoop = nullptr;
        hoveredCurve = nullptr; // a curve of the hovered automation loop, gone with it
    }
    for (Loop** kept : {&currentLoop, &loopBeingDrawn}) {
        if (*kept == loop)
            *kept = nullptr;
    }
    repaintRequested = true;
}

void MyQOpenGLWidget::forgetMarker(const EventMarker* marker)
{
    std::erase(selectedMarkers, marker);
    for (EventMarker** kept : {&hoveredMarker, &hoveredMarkerDestination, &currentMarker}) {
        if (*kept == marker)
            *kept = nullptr;
    }
    repaintRequested = true;
}

// The chain's loops go one by one after it (forgetLoop).
void MyQOpenGLWidget::forgetChain(const FxChain* chain)
{
    for (FxChain** kept : {&selectedChain, &hoveredChain}) {
        if (*kept == chain)
            *kept = nullptr;
    }
    repaintRequested = true;
}
