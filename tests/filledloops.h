#pragma once

// Loops with content added to a song whose engine runs, the way the program adds loaded
// loops: filled aside, where nothing else sees them yet, then put in with short holds.

#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/track.h"

#include <QMutexLocker>
#include <QString>

#include <functional>

// A record loop of track from start to end whose content fill writes before the loop
// joins the track: an engine running meanwhile waits only for the short holds that add it.
inline Loop* addFilledLoop(Track* track, const QString& name, const QString& id, double start, double end,
                           const std::function<void(Loop*)>& fill)
{
    auto* loop = new Loop(track->song, track);
    loop->loopType = Loop::recordLoop;
    loop->loopName = track->makeUniqueLoopName(name);
    loop->loopID = id;
    loop->setStartEnd(start, end, {.resize = true, .placeRow = true});
    fill(loop);
    track->insertLoop(loop, {.sort = true, .lockEngine = true});
    const QMutexLocker locker(&engineMutex);
    track->updateContinuity();
    return loop;
}
