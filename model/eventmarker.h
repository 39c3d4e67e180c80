#pragma once

#include "model/objectidentity.h"

#include <QColor>
#include <QString>
#include <QTextBlock>

#include <cstdint>

class FxChain;
class Song;
struct ScriptLoadOrigin;

// What EventMarker::assignFrom does besides copying the marker's properties.
struct MarkerCopyOptions {
    bool lock = false;           // take engineMutex for the copy
    bool makeUniqueName = false; // "#" is appended until no other marker of the song has the name
    bool newId = false;          // a fresh id instead of the source's
};

// A named point on the song timeline (a bar) whose type decides what happens when the
// play head reaches it. The song owns its markers in one sorted vector; undo records and
// clipboards own copies. Edited under engineMutex; the engine reads the list every block.
class EventMarker {
public:
    // Bit values, but a marker has exactly one.
    enum Type {
        noType = 0,
        stopMarker = 2,
        pauseMarker = 4,
        gotoMarker = 8,
        changeTempoMarker = 16,
        temporaryGotoMarker = 64,
        temporaryEndResumeMarker = 128,
        jamMarker = 256,
        sectionMarker = 512,
        temporaryLockLoopMarker = 513,
        lyricsLineMarker = 1024,
        scriptMarker = 2048,
        functionMarker = 2049,
        temporaryScriptMarker = 2050,
        temporaryFunctionMarker = 2051,
        temporaryStopMarker = 4096,
        temporaryPauseMarker = 8192,
        temporarySectionMarker = 16384,
    };

    // A marker of the type at the bar; it becomes the last created marker. An unknown
    // type turns into noType.
    EventMarker(Song* song, const QString& name, int type, double bar);
    // A copy with a new id (not the last created marker).
    EventMarker(const EventMarker& source);
    EventMarker& operator=(const EventMarker&) = delete;
    // Stops the marker's script; the song's context forgets the marker.
    ~EventMarker();

    // Takes every property of source (its script key excepted), under engineMutex when
    // options.lock; the name made unique and the id new when asked.
    void assignFrom(const EventMarker* source, MarkerCopyOptions options);
    // Recomputes the beats and the destination from bar, value1 and the numerator, grows
    // the song length, and stops being the song's current marker; every move of the
    // marker ends with it (it counts the change, noteChange).
    void updateTicks();
    void setDestinationBar(double bar);
    // Destination = max(bar, 1).
    void setDestinationBarClamped(double bar);
    void setValue2(float value);
    void setValue3(float value);
    void setTrackOrScriptFile(const QString& text);
    void setLockedLoopName(const QString& text);
    void setScriptArguments(const QString& text);
    // Active <-> inactive, remembering the state before.
    void toggleActiveState();
    // Remembers bar and destination when an edit begins (for the undo record).
    void saveBarAndDestination();
    // The colour of the type from the palette; an unknown type becomes noType (logged).
    void setColorMarker();
    // The rank among markers at the same bar; an unknown type gets 20 (logged).
    void setMarkerPriority();
    // Hands the script file and arguments to the script engine under the script key.
    void attachScript();
    // Who loads the marker's script: a script marker, which may name a file of its song's
    // folder by its path besides the files of the Scripts folder.
    ScriptLoadOrigin scriptOrigin() const;
    // Counts a change of what the looper view draws of the marker (Song::changeCount);
    // every writer of its bar, destination, name, type, colour, state or selection calls
    // it after the write. Any thread.
    void noteChange() const;

    int32_t sampleTick() const;
    double beatOnSampleGrid() const;
    double destinationBeatOnSampleGrid() const;

    bool isGoto() const { return markerType == gotoMarker || markerType == temporaryGotoMarker; }

    QString markerName;
    int32_t markerType = noType;
    QColor color{180, 180, 180};
    int32_t priority = 19;
    bool isScriptColor = false; // took the script or function colour
    bool showMarkerName = false;
    double markerBar = 1.0;      // 1-based
    double beat = 0.0;           // (markerBar - 1) x numerator
    QTextBlock lyricsBlock;      // the lyrics line of a lyrics marker
    bool refreshTag = false;     // the lyrics line's tag is rewritten at the next sort
    FxChain* jamChain = nullptr; // chain whose track a Jam marker starts
    bool selected = false;
    bool armed = false; // handled by the engine's look-ahead
    bool deleteAfterUse = false;
    bool awaitingRetirement = false; // the engine took it out of play; the GUI timer removes it
    Song* song = nullptr;
    QString scriptKey; // the script engine's key of the marker's script
    QString id;
    // This marker object's own number; a copy and assignFrom leave it (see ObjectIdentity).
    const ObjectIdentity identity = newObjectIdentity();
    QString trackName; // Jam target, script file or locked loop
    QString scriptArguments;
    double destinationBar = 1.0;
    double destinationBeat = 0.0;
    double value1 = 1.0; // goto destination bar
    double value2 = 0.0; // tempo; Jam lock option; lyrics line's own bar
    double value3 = 0.0; // Jam start in overdub
    bool active = true;
    bool activeBeforeToggle = true;
    double savedBar = 1.0;
    double savedDestination = 1.0;
    int32_t rulerRow = 0;

private:
    void makeNameUnique();
    void applyColorOfType();
};

// The sort order of the song's markers: null first, active before inactive, then by bar
// (single precision), then by priority.
bool compareMarkers(const EventMarker* a, const EventMarker* b);
// The bar truncated to an integer; for Goto and tempo markers the smaller of that and the
// truncated destination. Bars are taken within Song::maximumBar either way (NaN as 0).
int markerRulerKey(const EventMarker* marker);
// The type rounded down to a multiple of 256, plus 1 for the temporary types.
int markerTypeClass(int type);
// Whether the type is a temporary or internal one (64, 128, 4096, 8192, 16384): not on
// the marker rows and not selectable.
bool isTemporaryOrInternalMarker(int type);
// Whether markers of the type get an undo record (temporary and internal ones do not).
bool isUndoableMarkerType(int type);
// The lyrics line of a lyrics marker with its bar tag: "[" tag text "]", the tag "{bar}"
// or "{bar:second}" left out when the marker stands at the bar the line gives itself.
QString lyricsLineWithTag(const QString& line, double bar, double lineBar);
