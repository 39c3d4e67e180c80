/*
 * Reduces a live object to its song and identity and later finds it again by them. The constructor
 * and find() are written once for every type; overloads of songOf, lookUp and nounOf supply what
 * differs. findQuietly adds the engine lock to find(), and findForEdit adds the message to
 * findQuietly. The song is held by plain pointer, so it must outlive the EditedObject.
 */
#include "dialogs/editedobject.h"

#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "model/track.h"

#include <QMutexLocker>

namespace {

// The song each kind of object belongs to, and how it is looked up there.
Song* songOf(const Loop* loop)
{
    return loop->song;
}

Song* songOf(const EventMarker* marker)
{
    return marker->song;
}

Song* songOf(const Track* track)
{
    return track->song;
}

// The out parameter's type selects the overload, which a return type could not do. A song without
// a context finds nothing.
void lookUp(const Song& song, ObjectIdentity identity, Loop*& found)
{
    found = song.context ? song.context->findLoopByIdentity(identity) : nullptr;
}

void lookUp(const Song& song, ObjectIdentity identity, AutomationLoop*& found)
{
    Loop* loop = nullptr;
    lookUp(song, identity, loop);
    // An identity can belong to a plain loop too, so the kind is tested before the downcast; a
    // plain loop gives null.
    found = loop && loop->isAutomationLoop() ? static_cast<AutomationLoop*>(loop) : nullptr;
}

void lookUp(const Song& song, ObjectIdentity identity, EventMarker*& found)
{
    found = song.findMarkerByIdentity(identity);
}

void lookUp(const Song& song, ObjectIdentity identity, Track*& found)
{
    found = song.context ? song.context->findTrackByIdentity(identity) : nullptr;
}

// The argument serves only to select the overload and is never read, so null will do. An
// AutomationLoop converts to Loop and is called a loop as well.
QString nounOf(const Loop*)
{
    return QStringLiteral("loop");
}

QString nounOf(const EventMarker*)
{
    return QStringLiteral("marker");
}

QString nounOf(const Track*)
{
    return QStringLiteral("track");
}

} // namespace

template <typename T>
EditedObject<T>::EditedObject(const T* object)
{
    if (!object)
        return;
    song = songOf(object);
    identity = object->identity;
}

template <typename T>
T* EditedObject<T>::find() const
{
    T* found = nullptr;
    if (song && identity != 0)
        lookUp(*song, identity, found);
    return found;
}

template <typename T>
T* EditedObject<T>::findQuietly() const
{
    const QMutexLocker engine(&engineMutex);
    return find();
}

template <typename T>
T* EditedObject<T>::findForEdit(QWidget* parent, const QString& during) const
{
    T* found = findQuietly();
    // An EditedObject made from null also finds nothing, but there was no object to lose, so no
    // message appears.
    if (found || !isSet())
        return found;
    const QString text = QStringLiteral("The %1 was deleted while %2; nothing was changed.")
                             .arg(nounOf(static_cast<const T*>(nullptr)), during);
    logMessage(text);
    showNonModalMessageBox(parent, QStringLiteral("Nothing changed"), text);
    return nullptr;
}

// The member templates are defined in this source file, so another T needs its own line here or it
// will not link.
template class EditedObject<Loop>;
template class EditedObject<AutomationLoop>;
template class EditedObject<EventMarker>;
template class EditedObject<Track>;
