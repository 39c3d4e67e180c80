#pragma once

#include "model/objectidentity.h"

#include <QString>

class QWidget;
class Song;

// What a dialog keeps of the loop, marker or track it edits while its own event loop
// runs (and while a question or a chooser it opens runs one): the object's identity and
// its song, never its address. MIDI, OSC, scripts and timers keep running meanwhile and
// may delete the object or park it in the undo history; when the dialog applies, it
// finds the object again through this, and when it is gone, says so and changes nothing.
// Made from a live object; T is Loop, AutomationLoop, EventMarker or Track. GUI thread.
template <typename T>
class EditedObject {
public:
    EditedObject() = default;
    // Remembers the object (null: nothing, which is never found).
    explicit EditedObject(const T* object);

    // The object while it is still in its song, else null. The caller holds engineMutex.
    T* find() const;
    // The object again for an edit, looked up under engineMutex. When it is gone: a line
    // in the log and a message box over parent, "The loop was deleted while <during>;
    // nothing was changed.", and null. Use what it gives at once, before the GUI thread
    // runs an event loop again (a question, a dialog): that is when objects go.
    T* findForEdit(QWidget* parent, const QString& during) const;
    // The same without telling, for a caller whose dialog has told already.
    T* findQuietly() const;
    bool isSet() const { return identity != 0; }

private:
    Song* song = nullptr;
    ObjectIdentity identity = 0;
};

class AutomationLoop;
class EventMarker;
class Loop;
class Track;
using EditedLoop = EditedObject<Loop>;
using EditedAutomationLoop = EditedObject<AutomationLoop>;
using EditedMarker = EditedObject<EventMarker>;
using EditedTrack = EditedObject<Track>;
