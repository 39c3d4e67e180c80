#pragma once

#include <QPointer>

class QObject;
class Track;

// The properties dialog of a track (a DialogTrackProperties), kept here rather than in the
// Track so that the model includes no widgets: created on first use by the dialog's side,
// deleted with the track. GUI thread.
QPointer<QObject>& trackPropertiesDialog(const Track* track);
// The track goes: its dialog goes with it.
void deleteTrackPropertiesDialog(const Track* track);
