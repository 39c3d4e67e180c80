#pragma once

#include <QString>

#include <cstdint>
#include <list>
#include <memory>

class EventMarker;
class Loop;
class SongContext;
class Song;
class Track;
class UndoAction;

// How UndoList::undo and redo go on beyond the record at the cursor.
struct UndoOptions {
    bool refreshView = false; // recompute the looper view's rows when the layout changed
    bool noTimeChain = false; // records pushed close in time are not taken along
};

// The song's undo history: a list of records with a cursor. Undo reverts the record
// before the cursor, redo re-applies the one at it. Records of one gesture share a group
// and go together; records pushed close in time are chained too (undo: under 200 ms,
// redo: under 5 ms). Pushes, undo and redo run on the GUI thread, with engineMutex not
// held: each record's change is built aside and swapped in with one short hold.
class UndoList {
public:
    // song: the song whose history this is; its context finds the loops that records name.
    explicit UndoList(Song* song = nullptr);
    ~UndoList();
    UndoList(const UndoList&) = delete;
    UndoList& operator=(const UndoList&) = delete;

    // Records an edit of one loop (kinds add, delete, move, relink, audio and curve
    // change). time <= 0 takes the precise clock.
    void pushLoopAction(int kind, Loop* loop, const QString& text, double time);
    // An audio or curve change recorded after it was made, with the copy of the loop
    // taken before it (copyForUndo): a change that fails records nothing and keeps the
    // redo branch.
    static std::unique_ptr<Loop> copyForUndo(Loop* loop);
    void pushLoopChange(int kind, Loop* loop, std::unique_ptr<Loop> before, double time);
    // Records a cut (after it) or a merge (before it) of two loops.
    void pushLoopPairAction(int kind, Loop* first, Loop* second, const QString& name, double time);
    // Records an edit of a marker; temporary and internal markers leave no record.
    void pushMarkerAction(int kind, EventMarker* marker, double time);
    void beginGroup();
    void endGroup();
    // Revert / re-apply; true when the loop layout changed.
    bool undo(UndoOptions options);
    bool redo(UndoOptions options);
    // Drops every record of the track (a chain is closed or a new song begins).
    void removeTrack(Track* track);

    bool canUndo() const;
    bool canRedo() const;
    int size() const { return int(records.size()); }

    int32_t groupId = 0;
    int32_t nextGroupId = 1;
    int32_t groupDepth = 0;

private:
    using Records = std::list<std::unique_ptr<UndoAction>>;

    void push(std::unique_ptr<UndoAction> record);
    // Each record takes engineMutex (then loopBufferMutex) itself, for one short hold:
    // buffers for new bounds, cuts and merges are built before it.
    bool revert(UndoAction& record);
    bool reapply(UndoAction& record);
    bool revertInPlace(UndoAction& record);
    bool reapplyInPlace(UndoAction& record);
    bool moveLoopOfRecord(UndoAction& record, double start, double end, bool redoing);
    bool reapplyCut(UndoAction& record);
    bool reapplyMerge(UndoAction& record);
    Loop* takeLoopOut(UndoAction& record);
    void takeMarkerOut(UndoAction& record);
    bool exchangeWithKeptCopy(UndoAction& record);
    void fillLoopRecord(UndoAction& record, int kind, Loop* loop, const QString& text, double time);
    void setLoopOfRecordsWithId(const QString& id, Loop* loop);
    void setMarkerOfRecordsWithId(const QString& id, EventMarker* marker);
    static bool shiftHeld();
    SongContext* context() const;

    Song* const song;
    Records records;
    Records::iterator cursor;
};
