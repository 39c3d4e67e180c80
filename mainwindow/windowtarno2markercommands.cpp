// The marker commands of scripts, OSC and QML: markers made, read, edited, selected and
// deleted, and jumpTo. The audio block walks the markers under engineMutex, so every
// edit of a marker holds it.
#include "mainwindow/windowtarno2.h"

#include "app/timebase.h"
#include "commands/commandcall.h"
#include "looperview/myqopenglwidget.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "model/undoaction.h"
#include "preferences/colortexts.h"
#include "script/scriptkeywords.h"

#include <QMutexLocker>

#include <algorithm>

// --- Marker-making bodies ---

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

// --- The commands ---

bool WindowTarno2::runMarkerCommand(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("addChangeTempoMarker"):
        if (EventMarker* marker =
                addMarkerWithUndo(QStringLiteral("CT"), EventMarker::changeTempoMarker, call.number(0))) {
            const QMutexLocker locker(&engineMutex);
            marker->setDestinationBar(call.number(2) >= 1.0f ? call.number(2) : call.number(0));
            marker->setValue2(call.number(1));
            marker->updateTicks();
        }
        return true;
    case scriptCode("addGoToMarker"):
        addGoToMarkerAt(call.number(0), call.number(1));
        return true;
    case scriptCode("addJamMarker"):
        if (EventMarker* marker =
                addMarkerWithUndo(QStringLiteral("StartJam"), EventMarker::jamMarker, call.number(0))) {
            {
                const QMutexLocker locker(&engineMutex);
                marker->setTrackOrScriptFile(call.text(1));
                marker->value2 = call.flag(3) ? 1.0 : 0.0;
                marker->value3 = call.flag(2) ? 1.0 : 0.0;
            }
            resolveJamMarkerTrack(marker);
        }
        return true;
    case scriptCode("addPauseMarker"):
        addPauseMarkerAt(call.number(0), false, false);
        return true;
    case scriptCode("addTemporaryPauseMarker"):
        addPauseMarkerAt(call.number(0), true, call.flag(1));
        return true;
    case scriptCode("addScriptMarker"):
    case scriptCode("addTemporaryScriptMarker"):
        addScriptMarkerCommand(call);
        return true;
    case scriptCode("addSectionMarker"):
        addSectionMarkerAt(call.number(0), call.text(1), false, false);
        return true;
    case scriptCode("addTemporarySectionMarker"):
        addSectionMarkerAt(call.number(0), call.text(1), true, call.flag(2));
        return true;
    case scriptCode("addStopMarker"):
        addStopMarkerAt(call.number(0), false);
        return true;
    case scriptCode("addTemporaryStopMarker"):
        addStopMarkerAt(call.number(0), true);
        return true;
    case scriptCode("addTemporaryGoToMarker"):
        addTemporaryGoToMarkerAt(call.number(0), call.number(1), call.flag(2));
        return true;
    case scriptCode("addTemporaryLockLoopMarker"):
        if (EventMarker* marker = songInfo.addMarker(QStringLiteral("Lock loop"), EventMarker::temporaryLockLoopMarker,
                                                     call.number(1), true)) {
            const QMutexLocker locker(&engineMutex);
            marker->setTrackOrScriptFile(call.text(0));
            marker->deleteAfterUse = true;
        }
        return true;
    case scriptCode("deleteAllMarkers"):
        deleteMarkers(true, call.count() >= 1 ? call.integer(0) : 0);
        return true;
    case scriptCode("deleteMarker"):
        deleteMarkerCommand(call.text(0));
        return true;
    case scriptCode("deleteSelectedMarkers"):
        if (looperView)
            looperView->deleteLoopsAndMarkersPressed(false, true, true);
        return true;
    case scriptCode("jumpTo"):
        jumpToCommand(call);
        return true;
    case scriptCode("unselectAllMarkers"):
        if (looperView)
            looperView->clearMarkerSelection();
        return true;
    default:
        break;
    }
    return runMarkerQuery(call) || runMarkerSetter(call);
}

void WindowTarno2::addScriptMarkerCommand(CommandCall& call)
{
    if (!(call.number(0) >= 1.0f) || call.text(2).isEmpty())
        return;
    const bool temporary = call.code() == scriptCode("addTemporaryScriptMarker");
    EventMarker* marker = addMarkerWithUndo(
        call.text(1), temporary ? EventMarker::temporaryScriptMarker : EventMarker::scriptMarker, call.number(0));
    if (!marker)
        return;
    {
        const QMutexLocker locker(&engineMutex);
        marker->setTrackOrScriptFile(call.text(2));
        marker->setScriptArguments(call.text(3));
        marker->deleteAfterUse = call.flag(4);
    }
    marker->attachScript();
}

void WindowTarno2::deleteMarkerCommand(const QString& text)
{
    EventMarker* marker = songInfo.findMarkerByIdOrName(text);
    if (!marker) {
        qInfo("Marker not found : %s", qUtf8Printable(text));
        return;
    }
    if (marker->markerType == EventMarker::lyricsLineMarker)
        return;
    songInfo.undoList.pushMarkerAction(UndoAction::deleteMarker, marker, double(clockNowMs()));
    songInfo.removeMarker(marker, true);
}

void WindowTarno2::jumpToCommand(CommandCall& call)
{
    const QMutexLocker locker(&engineMutex);
    Song& song = songInfo;
    if (song.numerator < 1)
        return;
    const double position = song.tick / song.numerator + 1.0;
    EventMarker* marker = nullptr;
    if (call.count() < 2)
        marker = addTemporaryGoToMarkerAt(position, call.number(0), true);
    else if (call.number(1) == 2.0f)
        marker = addGoToMarkerAt(position, call.number(0));
    else
        marker = addTemporaryGoToMarkerAt(position, call.number(0), call.number(1) != 1.0f);
    if (!marker)
        return;
    marker->markerName = call.count() > 2 && !call.text(2).isEmpty() ? call.text(2) : QStringLiteral("jumpTo");
    marker->markerBar += song.beatsPerBlock / song.numerator;
    marker->updateTicks();
}

bool WindowTarno2::runMarkerQuery(CommandCall& call)
{
    const QMutexLocker locker(&engineMutex);
    const EventMarker* marker = songInfo.findMarkerById(call.text(1));
    switch (call.code()) {
    case scriptCode("getMarkerActiveState"): {
        const EventMarker* named = songInfo.findMarkerByIdOrName(call.text(1));
        call.storeInteger(0, named && named->active ? 1 : 0);
        return true;
    }
    case scriptCode("getMarkerBar"):
        call.storeNumber(0, marker ? float(marker->markerBar) : 0.0f);
        return true;
    case scriptCode("getMarkerName"):
        call.storeText(0, marker ? marker->markerName : QString());
        return true;
    case scriptCode("getMarkerType"):
        call.storeInteger(0, marker ? marker->markerType : 0);
        return true;
    case scriptCode("getMarkerParameter"):
        call.storeText(0, marker ? markerParameter(*marker, call.integer(2)) : QString());
        return true;
    default:
        return false;
    }
}

QString WindowTarno2::markerParameter(const EventMarker& marker, int index)
{
    switch (index) {
    case 0:
        return scriptNumberText(float(marker.markerBar));
    case 1:
        return scriptNumberText(float(marker.value1));
    case 2:
        return scriptNumberText(float(marker.value2));
    case 3:
        return scriptNumberText(float(marker.value3));
    case 4:
        return QString::number(marker.selected ? 1 : 0);
    case 5:
    case 6:
        return marker.trackName;
    case 7:
        return marker.scriptArguments;
    case 8:
        return marker.color.name();
    case 9: // markers keep no trace of the marker they were copied from
        return QString();
    case 10:
        return QString::number(marker.markerType);
    case 11:
        return marker.markerName;
    default:
        return QString();
    }
}

bool WindowTarno2::runMarkerSetter(CommandCall& call)
{
    EventMarker* marker = nullptr;
    {
        const QMutexLocker locker(&engineMutex);
        marker = songInfo.findMarkerById(call.text(0));
    }
    switch (call.code()) {
    case scriptCode("selectMarker"):
        if (marker && looperView) {
            const QMutexLocker locker(&engineMutex);
            marker->selected = true;
            looperView->selectedMarkers.push_back(marker);
        }
        return true;
    case scriptCode("setMarkerActiveState"):
        if (marker) {
            const QMutexLocker locker(&engineMutex);
            marker->active = marker->showMarkerName = call.flag(1);
            marker->setColorMarker();
        }
        return true;
    case scriptCode("setMarkerBar"):
        if (marker) {
            const QMutexLocker locker(&engineMutex);
            marker->markerBar = call.number(1);
            marker->updateTicks();
        }
        return true;
    case scriptCode("setMarkerColor"):
        if (marker) {
            const QMutexLocker locker(&engineMutex);
            marker->color = parseScriptColor(call.text(1), call.text(2), call.text(3));
            marker->updateTicks();
        }
        return true;
    case scriptCode("setMarkerName"):
        if (marker) {
            const QMutexLocker locker(&engineMutex);
            marker->markerName = call.text(1);
            marker->updateTicks();
        }
        return true;
    default:
        return false;
    }
}
