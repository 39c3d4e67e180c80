// The markers the commands make by name, with their undo records. The audio block walks
// the markers under engineMutex, so every edit of a marker holds it.
#include "mainwindow/windowtarno2.h"

#include "app/timebase.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "model/undoaction.h"

#include <QMutexLocker>

EventMarker* WindowTarno2::addMarkerWithUndo(const QString& name, int type, double bar)
{
    EventMarker* marker = songInfo.addMarker(name, type, bar, true);
    if (marker)
        songInfo.undoList.pushMarkerAction(UndoAction::addMarker, marker, double(clockNowMs()));
    return marker;
}

EventMarker* WindowTarno2::addGoToMarkerAt(double bar, double destinationBar)
{
    EventMarker* marker = songInfo.addMarker(QStringLiteral("GoTo"), EventMarker::gotoMarker, bar, true);
    if (!marker)
        return nullptr;
    {
        const QMutexLocker locker(&engineMutex);
        marker->setDestinationBar(destinationBar);
        marker->updateTicks();
    }
    songInfo.undoList.pushMarkerAction(UndoAction::addMarker, marker, double(clockNowMs()));
    return marker;
}

EventMarker* WindowTarno2::addTemporaryGoToMarkerAt(double bar, double destinationBar, bool removeWhenReached)
{
    EventMarker* marker =
        songInfo.addMarker(QStringLiteral("_TemporaryMarker_"), EventMarker::temporaryGotoMarker, bar, true);
    if (!marker)
        return nullptr;
    const QMutexLocker locker(&engineMutex);
    marker->setDestinationBar(destinationBar);
    marker->deleteAfterUse = removeWhenReached;
    marker->updateTicks();
    return marker;
}

bool WindowTarno2::addPauseMarkerAt(double bar, bool temporary, bool removeWhenReached)
{
    const int type = temporary ? EventMarker::temporaryPauseMarker : EventMarker::pauseMarker;
    EventMarker* marker = addMarkerWithUndo(QStringLiteral("Pause"), type, bar);
    if (marker && removeWhenReached) {
        const QMutexLocker locker(&engineMutex);
        marker->deleteAfterUse = true;
    }
    return marker;
}

bool WindowTarno2::addSectionMarkerAt(double bar, const QString& name, bool temporary, bool removeWhenReached)
{
    const int type = temporary ? EventMarker::temporarySectionMarker : EventMarker::sectionMarker;
    EventMarker* marker = songInfo.addMarker(name, type, bar, true);
    if (!marker)
        return false;
    if (removeWhenReached) {
        const QMutexLocker locker(&engineMutex);
        marker->deleteAfterUse = true;
    }
    structureUpdateRequested = true;
    songInfo.undoList.pushMarkerAction(UndoAction::addMarker, marker, double(clockNowMs()));
    return true;
}

bool WindowTarno2::addStopMarkerAt(double bar, bool temporary)
{
    return addMarkerWithUndo(QStringLiteral("Stop"),
                             temporary ? EventMarker::temporaryStopMarker : EventMarker::stopMarker, bar);
}
