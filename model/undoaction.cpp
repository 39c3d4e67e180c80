/*
 * Frees a record's kept objects here, where Loop and EventMarker are complete types.
 */
#include "model/undoaction.h"

#include "model/eventmarker.h"
#include "model/loop.h"

UndoAction::~UndoAction()
{
    delete keptLoop;
    delete keptMarker;
}
