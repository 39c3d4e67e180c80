// The marker commands of scripts, OSC and QML: markers made, read, edited, selected and
// deleted, and jumpTo. The audio block walks the markers under engineMutex. Markers are
// made on the GUI thread, where the undo history lives: each is set up whole (a set-up
// function of the song's addMarker) before the song inserts it in one hold; the edits and
// queries hold the lock throughout.
#include "app/timebase.h"
#include "commands/commandcall.h"
#include "commands/commanddeclaration.h"
#include "commands/commandhost.h"
#include "engine/enginecontext.h"
#include "looperview/myqopenglwidget.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "model/undoaction.h"
#include "preferences/colortexts.h"

#include <QMutexLocker>

namespace {

using enum CommandThread;
using enum CommandAccess;
using Rule = ArgumentRule;

// The marker stands at argument 0 and keeps argument 1 in value2. Both are written in the set-up
// function, so the marker is complete when it is inserted.
void addChangeTempoMarker(CommandHost& host, CommandCall& call)
{
    host.addMarkerWithUndo(QStringLiteral("CT"), EventMarker::changeTempoMarker, call.number(0),
                           [&call](EventMarker& marker) {
                               // A third argument below 1 is no usable bar, so the destination
                               // falls back to the marker's own bar: 5, 120, 0 gives destination
                               // 5, while 5, 120, 9 gives 9.
                               marker.setDestinationBar(call.number(2) >= 1.0f ? call.number(2) : call.number(0));
                               marker.setValue2(call.number(1));
                           });
}

// The two flags cross over on their way into the marker: argument 3 becomes value2 and argument 2
// becomes value3. Code that reads the values must keep to that order.
void addJamMarker(CommandHost& host, CommandCall& call)
{
    host.addMarkerWithUndo(QStringLiteral("StartJam"), EventMarker::jamMarker, call.number(0),
                           [&](EventMarker& marker) {
                               marker.setTrackOrScriptFile(call.text(1));
                               marker.value2 = call.flag(3) ? 1.0 : 0.0;
                               marker.value3 = call.flag(2) ? 1.0 : 0.0;
                               // Comes after the name is stored, and still within the set-up, so
                               // the track is resolved before the marker can be walked.
                               host.commandEngine().resolveJamMarkerTrack(&marker);
                           });
}

// Serves both addScriptMarker and addTemporaryScriptMarker, whose argument lists are the same; the
// code of the call decides the marker's type.
void addScriptMarker(CommandHost& host, CommandCall& call)
{
    // Written as a negated comparison so that a NaN bar is refused along with bars below 1: 0.5
    // returns here, 1 goes on. A marker without a script file is refused too, before anything is
    // made.
    if (!(call.number(0) >= 1.0f) || call.text(2).isEmpty())
        return;
    const bool temporary = call.code() == scriptCode("addTemporaryScriptMarker");
    EventMarker* marker =
        host.addMarkerWithUndo(call.text(1), temporary ? EventMarker::temporaryScriptMarker : EventMarker::scriptMarker,
                               call.number(0), [&call](EventMarker& made) {
                                   made.setTrackOrScriptFile(call.text(2));
                                   made.setScriptArguments(call.text(3));
                                   made.deleteAfterUse = call.flag(4);
                               });
    // The script is attached only once the marker has been added, through the returned pointer,
    // which is tested because the call may give none.
    if (marker)
        marker->attachScript();
}

// The arguments run the other way round from the other adding commands: the name comes first and
// the bar second. The marker goes straight to the song instead of through addMarkerWithUndo.
void addTemporaryLockLoopMarker(CommandHost& host, CommandCall& call)
{
    host.commandSong().addMarker(QStringLiteral("Lock loop"), EventMarker::temporaryLockLoopMarker, call.number(1),
                                 true, [&call](EventMarker& marker) {
                                     marker.setTrackOrScriptFile(call.text(0));
                                     marker.deleteAfterUse = true;
                                 });
}

// Accepts an id or a name, where the edits below take an id only. An unknown marker is reported
// with the text as it was given, and nothing changes.
void deleteMarker(CommandHost& host, CommandCall& call)
{
    Song& song = host.commandSong();
    EventMarker* marker = song.findMarkerByIdOrName(call.text(0));
    if (!marker) {
        qInfo("Marker not found : %s", call.bytes(0).constData());
        return;
    }
    // Markers of lyrics lines are left in place, without a message, even when the id or name
    // matches.
    if (marker->markerType == EventMarker::lyricsLineMarker)
        return;
    // The undo record is made from the marker while it is still in the song, so this call has to
    // stay ahead of the removal.
    song.undoList.pushMarkerAction(UndoAction::deleteMarker, marker, double(clockNowMs()));
    song.removeMarker(marker, true);
}

// A goto marker at the play head, a block ahead so that the block that reads it is still
// to come: temporary unless a1 is 2, removed when reached unless a1 is 1. The name is given
// as it is, not made unique, so the hold that reads the play head only builds the marker
// and inserts it, found by halving; the undo record is written after the hold.
void jumpTo(CommandHost& host, CommandCall& call)
{
    Song& song = host.commandSong();
    const bool permanent = call.count() >= 2 && call.number(1) == 2.0f;
    const bool removeWhenReached = call.count() < 2 || call.number(1) != 1.0f;
    // An empty third argument counts as a missing one, and both give the default name.
    const QString name = call.count() > 2 && !call.text(2).isEmpty() ? call.text(2) : QStringLiteral("jumpTo");
    const auto setUp = [&](EventMarker& marker) {
        marker.setDestinationBar(call.number(0));
        // Both conditions are needed, since removeWhenReached is also true when argument 1 is 2.
        // Argument 0 gives true, 1 gives false, and 2 gives false because the marker is permanent.
        marker.deleteAfterUse = !permanent && removeWhenReached;
    };
    EventMarker* marker = nullptr;
    {
        // The play head is read and the marker inserted in the same hold, so the audio block
        // cannot walk the markers between the two and pass the computed bar.
        const QMutexLocker locker(&engineMutex);
        // Without a numerator of at least 1 the division below has no meaning. The return leaves
        // the whole function, so neither a marker nor an undo record is made.
        if (song.numerator < 1)
            return;
        // Ticks here count beats from 0 and bars count from 1. With tick 8, beatsPerBlock 0.02 and
        // numerator 4 the marker stands at 8.02 / 4 + 1 = 3.005, just past the start of bar 3.
        const double bar = (song.tick + song.beatsPerBlock) / song.numerator + 1.0;
        const int type = permanent ? EventMarker::gotoMarker : EventMarker::temporaryGotoMarker;
        marker = song.placeMarker(name, type, bar, false, setUp);
    }
    if (permanent)
        song.undoList.pushMarkerAction(UndoAction::addMarker, marker, double(clockNowMs()));
}

// Turns one field of a marker into text for getMarkerParameter. The indexes are what scripts pass,
// so a new field needs a new number and the existing ones must keep their meaning. Bar and values
// are narrowed to float before they are written.
QString markerParameter(const EventMarker& marker, int index)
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
    // Indexes 5 and 6 both answer the track name.
    case 5:
    case 6:
        return marker.trackName;
    case 7:
        return marker.scriptArguments;
    case 8:
        // The colour is written in the #rrggbb form, which leaves out any alpha.
        return marker.color.name();
    case 9: // markers keep no trace of the marker they were copied from
        return QString();
    case 10:
        return QString::number(marker.markerType);
    case 11:
        return marker.markerName;
    // A negative index, or one above 11, answers empty text instead of failing.
    default:
        return QString();
    }
}

// Runs edit on the marker whose id is a0, when there is one, and has the view draw it.
template <typename Edit>
void editMarker(CommandHost& host, const CommandCall& call, Edit edit)
{
    // No lock is taken here, so a handler that runs on the GUI thread must hold engineMutex before
    // it calls, as setMarkerName does. Only ids are matched; an unknown id changes nothing and
    // reports nothing.
    if (EventMarker* marker = host.commandSong().findMarkerById(call.text(0))) {
        edit(marker);
        // Must follow the edit, so that the update works from the new bar, colour or name.
        marker->updateTicks();
    }
}

// The marker whose id is a1, for the queries.
const EventMarker* queriedMarker(CommandHost& host, const CommandCall& call)
{
    // Gives null for an unknown id, so each query has to choose its own answer for that case: 0
    // for numbers, empty text for the rest.
    return host.commandSong().findMarkerById(call.text(1));
}

// Each row ties a command name to its thread, its access, its argument rules and its handler.
// Handlers read arguments by position, so reordering a rule list means changing the indexes in the
// handler too. The two script marker commands are privileged; the other rows are open.
const CommandDeclaration markerCommands[] = {
    command("addChangeTempoMarker", gui, open, arguments(barArgument(), tempoArgument(), barArgument()),
            addChangeTempoMarker),
    command("addGoToMarker", gui, open, arguments(barArgument(), barArgument()),
            [](CommandHost& host, CommandCall& call) { host.addGoToMarkerAt(call.number(0), call.number(1)); }),
    command("addJamMarker", gui, open, arguments(barArgument(), Rule::name(), Rule::flag(), Rule::flag()),
            addJamMarker),
    command("addPauseMarker", gui, open, arguments(barArgument()),
            [](CommandHost& host, CommandCall& call) { host.addPauseMarkerAt(call.number(0), false, false); }),
    // A script marker names a script that runs when the song reaches it.
    command("addScriptMarker", gui, privileged,
            arguments(barArgument(), Rule::name(), Rule::scriptFile(), Rule::text(), Rule::flag()), addScriptMarker),
    command("addSectionMarker", gui, open, arguments(barArgument(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                // The permanent form passes false for both flags; addTemporarySectionMarker calls
                // the same host function with true and its own third argument.
                host.addSectionMarkerAt(call.number(0), call.text(1), false, false);
            }),
    command("addStopMarker", gui, open, arguments(barArgument()),
            [](CommandHost& host, CommandCall& call) { host.addStopMarkerAt(call.number(0), false); }),
    command("addTemporaryGoToMarker", gui, open, arguments(barArgument(), barArgument(), Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                host.addTemporaryGoToMarkerAt(call.number(0), call.number(1), call.flag(2));
            }),
    command("addTemporaryLockLoopMarker", gui, open, arguments(Rule::name(), barArgument()),
            addTemporaryLockLoopMarker),
    command("addTemporaryPauseMarker", gui, open, arguments(barArgument(), Rule::flag()),
            [](CommandHost& host, CommandCall& call) { host.addPauseMarkerAt(call.number(0), true, call.flag(1)); }),
    command("addTemporaryScriptMarker", gui, privileged,
            arguments(barArgument(), Rule::name(), Rule::scriptFile(), Rule::text(), Rule::flag()), addScriptMarker),
    command("addTemporarySectionMarker", gui, open, arguments(barArgument(), Rule::name(), Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                host.addSectionMarkerAt(call.number(0), call.text(1), true, call.flag(2));
            }),
    command("addTemporaryStopMarker", gui, open, arguments(barArgument()),
            [](CommandHost& host, CommandCall& call) { host.addStopMarkerAt(call.number(0), true); }),
    command("deleteAllMarkers", gui, open, arguments(countArgument()),
            [](CommandHost& host, CommandCall& call) {
                // The argument may be left out, in which case 0 is passed on.
                host.deleteMarkers(true, call.count() >= 1 ? call.integer(0) : 0);
            }),
    command("deleteMarker", gui, open, arguments(Rule::name()), deleteMarker),
    command("deleteSelectedMarkers", gui, open, arguments(),
            [](CommandHost& host, CommandCall&) {
                if (MyQOpenGLWidget* view = host.commandLooperView())
                    view->deleteLoopsAndMarkersPressed(false, true, true);
            }),
    // A permanent goto marker comes with an undo record.
    command("jumpTo", gui, open, arguments(barArgument(), Rule::flag(), Rule::name()), jumpTo),
    command("selectMarker", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                MyQOpenGLWidget* view = host.commandLooperView();
                const QMutexLocker locker(&engineMutex);
                EventMarker* marker = host.commandSong().findMarkerById(call.text(0));
                // Both must exist: the marker's own flag and the view's list describe the same
                // selection, so neither is changed without the other.
                if (marker && view) {
                    marker->selected = true;
                    view->selectedMarkers.push_back(marker);
                }
            }),
    // Its colour comes from the colour palette, which is the GUI thread's.
    command("setMarkerActiveState", gui, open, arguments(Rule::name(), Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                // This runs on the GUI thread, so it takes the lock itself. The lookup, the new
                // state, the colour and the notice to the song share one hold, and the audio block
                // never meets a marker half switched.
                const QMutexLocker locker(&engineMutex);
                if (EventMarker* marker = host.commandSong().findMarkerById(call.text(0))) {
                    // The name is shown exactly when the marker is active, so one flag sets both.
                    // The state is written before the colour is set.
                    marker->active = marker->showMarkerName = call.flag(1);
                    marker->setColorMarker();
                    host.commandSong().markersReordered(); // switched on or off in place
                }
            }),
    command("setMarkerBar", engine, open, arguments(Rule::name(), barArgument()),
            [](CommandHost& host, CommandCall& call) {
                editMarker(host, call, [&](EventMarker* marker) { marker->markerBar = call.number(1); });
            }),
    command("setMarkerColor", engine, open, arguments(Rule::name(), Rule::name(), Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                editMarker(host, call, [&](EventMarker* marker) {
                    marker->color = parseScriptColor(call.text(1), call.text(2), call.text(3));
                });
            }),
    // Marker names are written on the GUI thread, which lists and draws them.
    command("setMarkerName", gui, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                // Taken here because editMarker does not lock; it covers the lookup as well as the
                // write of the name.
                const QMutexLocker locker(&engineMutex);
                editMarker(host, call, [&](EventMarker* marker) { marker->markerName = call.text(1); });
            }),
    command("unselectAllMarkers", gui, open, arguments(),
            [](CommandHost& host, CommandCall&) {
                if (MyQOpenGLWidget* view = host.commandLooperView())
                    view->clearMarkerSelection();
            }),

    // --- Queries: the answer goes to the variable a0, the marker is a1 ---

    command("getMarkerActiveState", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                // This query also accepts a name, so it does not go through queriedMarker. An
                // unknown marker answers 0, the same as an inactive one.
                const EventMarker* named = host.commandSong().findMarkerByIdOrName(call.text(1));
                call.storeInteger(0, named && named->active ? 1 : 0);
            }),
    command("getMarkerBar", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                const EventMarker* marker = queriedMarker(host, call);
                call.storeNumber(0, marker ? float(marker->markerBar) : 0.0f);
            }),
    command("getMarkerName", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                const EventMarker* marker = queriedMarker(host, call);
                call.storeText(0, marker ? marker->markerName : QString());
            }),
    command("getMarkerParameter", engine, open, arguments(Rule::name(), Rule::name(), countArgument()),
            [](CommandHost& host, CommandCall& call) {
                const EventMarker* marker = queriedMarker(host, call);
                // Empty text can mean an unknown marker, an index without a field, or a field that
                // is itself empty; a script cannot tell these apart from the answer.
                call.storeText(0, marker ? markerParameter(*marker, call.integer(2)) : QString());
            }),
    command("getMarkerType", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                const EventMarker* marker = queriedMarker(host, call);
                call.storeInteger(0, marker ? marker->markerType : 0);
            }),
};

} // namespace

std::span<const CommandDeclaration> markerCommandDeclarations()
{
    // The span only refers to the table, which has static storage, so callers may keep it for the
    // life of the program.
    return markerCommands;
}
