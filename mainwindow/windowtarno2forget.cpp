// The window's share of the one forget path: what the model takes out of the song or
// deletes leaves the window's own lists and its looper view at once, wherever the model
// does it (a new or opened song, an undo, a closed strip, a merge, a script).
#include "mainwindow/windowtarno2.h"

#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"

#include <algorithm>

void WindowTarno2::forgetLoop(const Loop* loop)
{
    EngineContext::forgetLoop(loop);
    if (looperView)
        looperView->forgetLoop(loop);
}

void WindowTarno2::forgetMarker(const EventMarker* marker)
{
    EngineContext::forgetMarker(marker);
    std::erase(sectionMarkers, marker);
    if (chordsViewer)
        chordsViewer->forgetMarker(marker);
    if (looperView)
        looperView->forgetMarker(marker);
}

void WindowTarno2::forgetChain(const FxChain* chain)
{
    EngineContext::forgetChain(chain);
    if (looperView)
        looperView->forgetChain(chain);
}
