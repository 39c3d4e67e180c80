// The automation loops and curve edits the commands reach by name. The audio block reads
// the curves while it plays an automation loop: every curve edit holds engineMutex from
// the look-up of the curve to the end of the edit.
#include "mainwindow/windowtarno2.h"

#include "app/numberfunctions.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"

#include <QMutexLocker>

namespace {

constexpr CurvePointOptions commandPoint{.dragging = false, .clamp = true};

} // namespace

// Returns null when no chain has that name, when the chain has no track, or when addLoop makes no
// loop. The bars are by-value parameters, so tidying them leaves the caller's numbers alone.
Loop* WindowTarno2::addAutomationLoop(const QString& chainText, const QString& name, float startBar, float endBar)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain || !chain->track)
        return nullptr;
    sanitizeLoopBars(startBar, endBar);
    Loop* loop = chain->track->addLoop(name, QString::fromStdString(makeUniqueId()), startBar, endBar,
                                       Loop::automationLoop, {.sort = true, .lockEngine = true, .placeRow = true});
    if (loop)
        finishNewLoop(loop);
    return loop;
}

// Searches the song chains only, in rack order, and stops at the first match: if two loops hold a
// curve of the same name, only the earlier one is edited.
bool WindowTarno2::editCurveByName(const QString& curveName, const std::function<void(AutomationCurve&)>& edit)
{
    const QMutexLocker locker(&engineMutex);
    for (FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        for (Loop* loop : chain->track->loops) {
            if (!loop->isAutomationLoop())
                continue;
            // The cast is valid only because of the isAutomationLoop check above.
            if (AutomationCurve* curve = static_cast<AutomationLoop*>(loop)->findCurve(curveName)) {
                // Pushed before the edit, while the loop still holds the old curve, and only after
                // a match, so an unknown name adds no undo step.
                songInfo.undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
                edit(*curve);
                return true;
            }
        }
    }
    return false;
}

bool WindowTarno2::addPointToAutomationCurveByName(const QString& curveName, float x, float y)
{
    return editCurveByName(curveName, [x, y](AutomationCurve& curve) { curve.setPoint(x, y, commandPoint); });
}

// A curve that is already empty still counts as found: the result is true and an undo step is
// added.
bool WindowTarno2::clearAutomationCurveByName(const QString& curveName)
{
    return editCurveByName(curveName, [](AutomationCurve& curve) { curve.clearPoints(); });
}

void WindowTarno2::setAutomationDialogTarget(AutomationCurve* curve)
{
    // No separate target is kept: this replaces whatever curve the looper view held as hovered.
    looperView->hoveredCurve = curve;
}
