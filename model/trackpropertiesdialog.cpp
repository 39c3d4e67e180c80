/*
 * Holds one guarded pointer per track in a map that lives as long as the program. Looking a track
 * up inserts an empty pointer, which the dialog's side fills through the returned reference; the
 * reference ends when deletion erases the entry.
 */
#include "model/trackpropertiesdialog.h"

#include <QObject>

#include <unordered_map>

namespace {

std::unordered_map<const Track*, QPointer<QObject>>& dialogsOfTracks()
{
    static std::unordered_map<const Track*, QPointer<QObject>> dialogs;
    return dialogs;
}

} // namespace

QPointer<QObject>& trackPropertiesDialog(const Track* track)
{
    return dialogsOfTracks()[track];
}

void deleteTrackPropertiesDialog(const Track* track)
{
    const auto found = dialogsOfTracks().find(track);
    if (found == dialogsOfTracks().end())
        return;
    // A dialog waiting for a question of its own deletes itself once it is answered.
    QObject* dialog = found->second.data();
    dialogsOfTracks().erase(found);
    // Stays true if releaseTrack cannot be called, so such a dialog is deleted here. Deleting a
    // null dialog does nothing.
    bool deletableNow = true;
    if (dialog && QMetaObject::invokeMethod(dialog, "releaseTrack", Qt::DirectConnection,
                                            Q_RETURN_ARG(bool, deletableNow))
        && !deletableNow)
        return;
    delete dialog;
}
