// The markers the commands make by name, with their undo records. The audio block walks
// the markers under engineMutex: each marker is set up whole before the song inserts it.
#include "mainwindow/windowtarno2.h"

#include "app/timebase.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "model/undoaction.h"

#include <QMutexLocker>

// Creates goto, pause, section and stop markers at a given bar, with a temporary variant of each.
// The callers choose a type and pass a set-up function, which the song's addMarker receives along
// with the name and bar. This helper then records the new marker for undo; temporary gotos bypass
// it and leave no undo record.
EventMarker* WindowTarno2::addMarkerWithUndo(const QString& name, int type, double bar,
                                             const std::function<void(EventMarker&)>& setUp)
{
    EventMarker* marker = songInfo.addMarker(name, type, bar, true, setUp);
    // A null marker means the song added none, so there is nothing to undo and the null goes back
    // to the caller.
    if (marker)
        songInfo.undoList.pushMarkerAction(UndoAction::addMarker, marker, double(clockNowMs()));
    return marker;
}

EventMarker* WindowTarno2::addGoToMarkerAt(double bar, double destinationBar)
{
    return addMarkerWithUndo(QStringLiteral("GoTo"), EventMarker::gotoMarker, bar,
                             [destinationBar](EventMarker& marker) { marker.setDestinationBar(destinationBar); });
}

EventMarker* WindowTarno2::addTemporaryGoToMarkerAt(double bar, double destinationBar, bool removeWhenReached)
{
    // The lambda copies its values, so it doesn't depend on this method's parameters.
    return songInfo.addMarker(QStringLiteral("_TemporaryMarker_"), EventMarker::temporaryGotoMarker, bar, true,
                              [=](EventMarker& marker) {
                                  marker.setDestinationBar(destinationBar);
                                  marker.deleteAfterUse = removeWhenReached;
                              });
}

namespace {

// A marker removed once the song reached it, or kept.
Song::MarkerSetUp removedWhenReached(bool removed)
{
    // Captured by value, since the function returned here runs after this call has ended.
    return [removed](EventMarker& marker) { marker.deleteAfterUse = removed; };
}

} // namespace

bool WindowTarno2::addPauseMarkerAt(double bar, bool temporary, bool removeWhenReached)
{
    const int type = temporary ? EventMarker::temporaryPauseMarker : EventMarker::pauseMarker;
    // The marker pointer turns into the result: true when one was added. Temporary pauses get an
    // undo record too.
    return addMarkerWithUndo(QStringLiteral("Pause"), type, bar, removedWhenReached(removeWhenReached));
}

bool WindowTarno2::addSectionMarkerAt(double bar, const QString& name, bool temporary, bool removeWhenReached)
{
    const int type = temporary ? EventMarker::temporarySectionMarker : EventMarker::sectionMarker;
    if (!addMarkerWithUndo(name, type, bar, removedWhenReached(removeWhenReached)))
        return false;
    // Requested only once the marker exists; the pause, stop and goto commands here don't set this
    // flag.
    structureUpdateRequested = true;
    return true;
}

bool WindowTarno2::addStopMarkerAt(double bar, bool temporary)
{
    // The empty braces pass an empty function: a stop marker needs no set-up, and its
    // deleteAfterUse is not touched here.
    return addMarkerWithUndo(QStringLiteral("Stop"),
                             temporary ? EventMarker::temporaryStopMarker : EventMarker::stopMarker, bar, {});
}
