#pragma once

#include <bitset>
#include <vector>

class EventMarker;

// The properties of a marker that can be copied into the other selected markers, in the
// order they are copied.
enum MarkerProperty {
    markerActiveProperty,          // active, and the state remembered before a toggle
    markerNameProperty,            // markerName
    markerShowNameProperty,        // showMarkerName
    markerBarProperty,             // markerBar
    markerTypeProperty,            // markerType
    markerValue1Property,          // value1 (a resume marker's "don't play the metronome")
    markerDestinationProperty,     // the destination bar (at least bar 1)
    markerJamTrackProperty,        // the chain a Jam marker starts jam mode on
    markerStartInOverdubProperty,  // value3
    markerLockOtherRecordProperty, // value2
    markerScriptFileProperty,      // trackName: a Jam marker's track, a Script marker's file
    markerScriptArgumentsProperty, // scriptArguments
    markerPropertyCount
};

using MarkerPropertySelection = std::bitset<markerPropertyCount>;

// The properties in which the edited marker differs from its copy taken before the edit.
MarkerPropertySelection changedMarkerProperties(const EventMarker& edited, const EventMarker& before);

// Copies the selected properties of edited into every target but edited itself, each
// under engineMutex (the engine reads markers in every block), then sorts the song's
// markers again under it. A copied name is made unique among the song's markers (two
// markers of one name would share their script's name). A copied bar or destination is
// recorded for undo, as one step; a Jam target is bound to its track again and a Script
// target's script attached anew. Returns whether a section marker (of either section
// type) was written, so that the caller rebuilds the song structure. GUI thread.
bool copyMarkerProperties(const EventMarker& edited, const std::vector<EventMarker*>& targets,
                          const MarkerPropertySelection& selection);

// A section of the song structure: a section marker or a chord sheet's section line.
bool isSectionMarkerType(int type);
