#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class EventMarker;
class Loop;
class Song;
class Track;

// One record of the song's undo history. Records refer to loops and markers by their
// identifiers and re-resolve them on every undo and redo, so that a record still finds its
// object after another step deleted and recreated it. A record owns the loop and marker it
// keeps while they are outside the song.
class UndoAction {
public:
    enum Kind {
        addLoop = 0,
        deleteLoop = 1,
        moveLoop = 2,
        relinkPlayLoop = 3,
        cutLoop = 4,
        mergeLoops = 5,
        audioChange = 6,
        curveChange = 7,
        addMarker = 8,
        deleteMarker = 9,
        modifyMarker = 10,
    };

    UndoAction() = default;
    // Deletes the kept loop and marker.
    ~UndoAction();
    UndoAction(const UndoAction&) = delete;
    UndoAction& operator=(const UndoAction&) = delete;

    Track* track = nullptr;            // track of the loop (loop records)
    Song* song = nullptr;              // owner of the marker (marker records)
    Loop* keptLoop = nullptr;          // owned: a removed loop or a copy
    Loop* loop = nullptr;              // the live loop
    EventMarker* marker = nullptr;     // the live marker
    EventMarker* keptMarker = nullptr; // owned: a copy of a deleted marker
    int32_t kind = addLoop;
    QString id;           // loopID or marker id
    QString recordLoopId; // the record loop a play loop plays, else "broken link"
    QString text;         // caller's text (a relink: the record loop played before)
    double time = 0.0;    // precise milliseconds when pushed
    int32_t group = 0;
    double savedStart = 0.0; // bounds (or bar and destination) before the edit
    double savedEnd = 0.0;
    double start = 0.0; // bounds (or bar and destination) after it
    double end = 0.0;
    Loop* secondLoop = nullptr; // second loop of a cut or merge
    QString secondId;
    double cutBar = 0.0;
    QString newName;               // name of the second part of a cut
    QStringList linkedPlayLoopIds; // play loops that played a deleted loop
};
