// The automation loop and curve commands of scripts, OSC and QML. The audio block reads
// the curves while it plays an automation loop: every curve edit holds engineMutex from
// the look-up of the curve to the end of the edit.
#include "mainwindow/windowtarno2.h"

#include "app/numberfunctions.h"
#include "commands/commandcall.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"
#include "preferences/colortexts.h"
#include "script/scriptkeywords.h"

#include <QMutexLocker>

namespace {

constexpr CurvePointOptions commandPoint{.dragging = false, .clamp = true};

} // namespace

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

// The automation loop of a curve command: a1 on the track of chain a0, else a1 anywhere.
AutomationLoop* WindowTarno2::automationLoopOf(const CommandCall& call) const
{
    const FxChain* chain = findChainByName(call.text(0));
    Loop* loop = chain && chain->track ? chain->track->findLoop(call.text(1)) : findLoopByNameOrId(call.text(1));
    return loop && loop->isAutomationLoop() ? static_cast<AutomationLoop*>(loop) : nullptr;
}

bool WindowTarno2::editCurveByName(const QString& curveName, const std::function<void(AutomationCurve&)>& edit)
{
    const QMutexLocker locker(&engineMutex);
    for (FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        for (Loop* loop : chain->track->loops) {
            if (!loop->isAutomationLoop())
                continue;
            if (AutomationCurve* curve = static_cast<AutomationLoop*>(loop)->findCurve(curveName)) {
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

bool WindowTarno2::clearAutomationCurveByName(const QString& curveName)
{
    return editCurveByName(curveName, [](AutomationCurve& curve) { curve.clearPoints(); });
}

// The curve a2 of the command's automation loop, edited under engineMutex; withUndo
// records the loop's curves first.
void WindowTarno2::editCommandCurve(const CommandCall& call, bool withUndo,
                                    const std::function<void(AutomationCurve&)>& edit)
{
    const QMutexLocker locker(&engineMutex);
    AutomationLoop* loop = automationLoopOf(call);
    AutomationCurve* curve = loop ? loop->findCurve(call.text(2)) : nullptr;
    if (!curve)
        return;
    if (withUndo)
        songInfo.undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
    edit(*curve);
}

bool WindowTarno2::runAutomationCommand(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("addAutomationLoop"):
        addAutomationLoop(call.text(0), call.text(1), call.number(2), call.number(3));
        return true;
    case scriptCode("addAutomationCurve"):
        if (AutomationLoop* loop = automationLoopOf(call)) {
            const QColor color =
                call.count() > 6 ? parseScriptColor(call.text(6), call.text(7), call.text(8)) : QColor();
            addAutomationCurve(loop, call.text(2), call.text(3), call.text(4), call.text(5), color);
        }
        return true;
    case scriptCode("addPointToAutomationCurve"):
        if (call.count() == 5) {
            const float x = call.number(3), y = call.number(4);
            editCommandCurve(call, true, [x, y](AutomationCurve& curve) { curve.setPoint(x, y, commandPoint); });
        } else if (call.count() == 3) {
            addPointToAutomationCurveByName(call.text(0), call.number(1), call.number(2));
        }
        return true;
    case scriptCode("clearAutomationCurve"):
        if (call.count() == 3)
            editCommandCurve(call, true, [](AutomationCurve& curve) { curve.clearPoints(); });
        else if (call.count() == 1)
            clearAutomationCurveByName(call.text(0));
        return true;
    case scriptCode("setAutomationCurveBaseline"): {
        const float value = call.number(3);
        editCommandCurve(call, false, [value](AutomationCurve& curve) { curve.setBaselineValue(value); });
        return true;
    }
    default:
        return false;
    }
}

void WindowTarno2::setAutomationDialogTarget(AutomationCurve* curve)
{
    looperView->hoveredCurve = curve;
}
