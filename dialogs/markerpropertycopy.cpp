/*
 * Finds which properties of a marker were edited and copies a selection of them to other markers.
 * changedMarkerProperties yields flags in the same form that copyMarkerProperties takes as its
 * selection. Each target is written under engineMutex, while the undo entry and the follow-up work
 * run after the lock is released. Sorting and marking the song as modified happen once, after the
 * last target.
 */
#include "dialogs/markerpropertycopy.h"

#include "engine/enginecontext.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "model/undoaction.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

// name, with "#" appended until no marker of the song but marker bears it (as the copies
// of markers are named).
QString uniqueName(const EventMarker& marker, QString name)
{
    // The marker itself is left out, so a target that already bears the wanted name keeps it
    // without a "#".
    const auto taken = [&marker](const QString& candidate) {
        const std::vector<EventMarker*>& markers = marker.song->markers;
        return std::any_of(markers.begin(), markers.end(), [&](const EventMarker* other) {
            return other != &marker && other->markerName == candidate;
        });
    };
    // If "Verse" and "Verse#" are taken, the result is "Verse##". When one name is copied to
    // several markers of a song, each sees the names given before it, so they come out different.
    // Without a song the name is used unchanged.
    while (marker.song && taken(name))
        name += QLatin1Char('#');
    return name;
}

// engineMutex held.
void copySelected(const EventMarker& edited, EventMarker& target, const MarkerPropertySelection& selection)
{
    // Both fields are set together, so activeBeforeToggle does not keep the target's earlier
    // state.
    if (selection[markerActiveProperty])
        target.active = target.activeBeforeToggle = edited.active;
    if (selection[markerNameProperty]) {
        target.markerName = uniqueName(target, edited.markerName);
    }
    if (selection[markerShowNameProperty])
        target.showMarkerName = edited.showMarkerName;
    if (selection[markerBarProperty])
        target.markerBar = edited.markerBar;
    if (selection[markerTypeProperty])
        target.markerType = edited.markerType;
    if (selection[markerValue1Property])
        target.setDestinationBar(float(edited.value1));
    if (selection[markerDestinationProperty])
        target.setDestinationBarClamped(float(edited.destinationBar));
    if (selection[markerJamTrackProperty])
        target.jamChain = edited.jamChain;
    if (selection[markerStartInOverdubProperty])
        target.setValue3(float(edited.value3));
    if (selection[markerLockOtherRecordProperty])
        target.setValue2(float(edited.value2));
    if (selection[markerScriptFileProperty])
        target.setTrackOrScriptFile(edited.trackName);
    if (selection[markerScriptArgumentsProperty])
        target.setScriptArguments(edited.scriptArguments);
    // These three run whatever was selected, and last, so that they work on the copied values.
    target.updateTicks();
    target.setColorMarker();
    target.setMarkerPriority();
}

// What follows a copy in the program around the marker.
void followCopy(EventMarker& target)
{
    // The target's type after the copy decides, so a marker that has just become a jam or script
    // marker is handled too. Without a current engine context a jam marker is not resolved here.
    if (target.markerType == EventMarker::jamMarker) {
        if (EngineContext* context = EngineContext::current())
            context->resolveJamMarkerTrack(&target);
    } else if (target.markerType == EventMarker::scriptMarker) {
        target.attachScript();
    }
}

} // namespace

bool isSectionMarkerType(int type)
{
    return type == EventMarker::sectionMarker || type == EventMarker::lyricsLineMarker;
}

// Both markers are compared field by field with exact inequality, so any difference in a number or
// in the case of a name sets the flag.
MarkerPropertySelection changedMarkerProperties(const EventMarker& edited, const EventMarker& before)
{
    MarkerPropertySelection changed;
    changed[markerActiveProperty] = edited.active != before.active;
    changed[markerNameProperty] = edited.markerName != before.markerName;
    changed[markerShowNameProperty] = edited.showMarkerName != before.showMarkerName;
    changed[markerBarProperty] = edited.markerBar != before.markerBar;
    changed[markerTypeProperty] = edited.markerType != before.markerType;
    changed[markerValue1Property] = edited.value1 != before.value1;
    changed[markerDestinationProperty] = edited.destinationBar != before.destinationBar;
    changed[markerJamTrackProperty] = edited.jamChain != before.jamChain;
    changed[markerStartInOverdubProperty] = edited.value3 != before.value3;
    changed[markerLockOtherRecordProperty] = edited.value2 != before.value2;
    changed[markerScriptFileProperty] = edited.trackName != before.trackName;
    changed[markerScriptArgumentsProperty] = edited.scriptArguments != before.scriptArguments;
    return changed;
}

// Returns whether any target is a section or lyrics line marker once written. Without a song the
// properties are still copied, but nothing goes to the undo list.
bool copyMarkerProperties(const EventMarker& edited, const std::vector<EventMarker*>& targets,
                          const MarkerPropertySelection& selection)
{
    Song* song = edited.song;
    const bool moves = selection[markerBarProperty] || selection[markerDestinationProperty];
    bool sectionWritten = false;
    // Encloses the entries of all targets in one group; the endGroup below must be reached on
    // every path, so do not return from within the loop.
    if (song)
        song->undoList.beginGroup();
    for (EventMarker* target : targets) {
        // The list may contain the edited marker itself, which already has the values.
        if (target == &edited)
            continue;
        {
            const QMutexLocker lock(&engineMutex);
            // Must come before copySelected, which can overwrite both the bar and the destination.
            target->saveBarAndDestination();
            copySelected(edited, *target, selection);
        }
        // Pushed after the copy, one entry per target, and only when the bar or the destination
        // was selected.
        if (moves && song)
            song->undoList.pushMarkerAction(UndoAction::modifyMarker, target, 0.0);
        followCopy(*target);
        // The type is read after the copy, so a target turned into a section marker by it counts.
        sectionWritten = sectionWritten || isSectionMarkerType(target->markerType);
    }
    if (song) {
        song->undoList.endGroup();
        song->insertMarkerSorted(nullptr, true);
        song->setModified(true);
    }
    return sectionWritten;
}
